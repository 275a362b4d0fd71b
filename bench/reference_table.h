// The reference table that every performance figure is measured on: N records of eight fields
// (name, city, notes, qty, ratio, amount, date, time) drawn from a fixed seed, so that the same N
// always gives the same bytes. One generator serves the in-memory benchmarks (a builder
// description) and the end-to-end script (a CSV file and the field list `qadb make` takes).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "database_builder.h"

namespace qadb::bench {

inline constexpr uint64_t kReferenceRecords = 1000000;
inline constexpr uint64_t kReferenceSeed = 0x5EED0F0A11DB1234ull;
inline constexpr size_t kReferenceFieldCount = 8;

// The field names, in order, and their types as `qadb make --fields` reads them.
extern const std::array<const char *, kReferenceFieldCount> kReferenceFieldNames;
extern const std::array<const char *, kReferenceFieldCount> kReferenceFieldTypes;

// A small, fast generator with a fixed algorithm (splitmix64), so that the table does not depend
// on the standard library's distributions.
class SeededRandom {
 public:
  explicit SeededRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  // Uniform in [low, high].
  uint32_t Between(uint32_t low, uint32_t high);

 private:
  uint64_t state_;
};

// The values of one record, as stored and as written to the CSV.
using ReferenceRecord = std::array<std::string, kReferenceFieldCount>;

// Draws the records one after another; Next reuses the strings of the record it fills.
class ReferenceRecords {
 public:
  explicit ReferenceRecords(uint64_t seed = kReferenceSeed) : random_(seed) {}
  void Next(ReferenceRecord &record);

  // The values of one field alone, as many as asked, from the same generator.
  static std::vector<std::string> Column(size_t field, size_t count, uint64_t seed = kReferenceSeed);

 private:
  void Letters(std::string &out, uint32_t low, uint32_t high);
  SeededRandom random_;
};

// The database description, with the display settings the end-to-end script uses too (the
// builder's defaults: '$' before the amount, two money decimals, dates as code 9, 24-hour time).
builder::DatabasePlan ReferencePlan(uint64_t records = kReferenceRecords, uint64_t seed = kReferenceSeed);

// The CSV that `qadb make` reads (a header row of the field names, then one line per record) and
// the field list beside it, one type a line. Throws std::runtime_error when a file cannot be written.
void WriteReferenceCsv(const std::string &csvPath, const std::string &fieldsPath,
                       uint64_t records = kReferenceRecords, uint64_t seed = kReferenceSeed);

}  // namespace qadb::bench
