/*
 * Draws records from a seeded generator and hands them on in three forms: the values of one field,
 * a database plan, and a CSV file with its list of field types. Each form starts its own generator
 * and draws whole records in order, so one seed gives the same values in all three. Every draw
 * advances a single state, so adding, dropping or reordering a draw changes the values that follow
 * it.
 */
#include "reference_table.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace qadb::bench {
namespace {

// Positions within a ReferenceRecord. The name and type arrays and the plan's field list follow
// the same order, so a new field has to go into all of them at the same place.
enum Column : size_t { kName, kCity, kNotes, kQty, kRatio, kAmount, kDate, kTime };

constexpr uint32_t kLongNotesPercent = 10;

struct FileCloser {
  void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenForWriting(const std::string &path) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) throw std::runtime_error(path + ": cannot be written");
  return file;
}

// Closes by hand because the deleter drops the result of fclose, and buffered data may fail to
// reach the disk only at that point. release() gives up ownership first, so the file is not closed
// twice; if ferror already reports a failure, the file is still owned and the deleter closes it.
void Close(File file, const std::string &path) {
  if (std::ferror(file.get()) != 0 || std::fclose(file.release()) != 0) {
    throw std::runtime_error(path + ": write failed");
  }
}

bool IsLeapYear(uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

uint32_t DaysIn(uint32_t year, uint32_t month) {
  constexpr uint32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// snprintf into a reused string, which keeps its capacity from record to record.
template <typename... Args>
void Format(std::string &out, const char *format, Args... args) {
  // Every value formatted here has to stay under 32 characters, because snprintf returns the
  // untruncated length and assign copies that many. The longest now are 10 characters, such as
  // 1234567.89 or 1994/03/07.
  char text[32];
  int length = std::snprintf(text, sizeof text, format, args...);
  out.assign(text, static_cast<size_t>(length));
}

}  // namespace

const std::array<const char *, kReferenceFieldCount> kReferenceFieldNames = {
    "name", "city", "notes", "qty", "ratio", "amount", "date", "time"};
const std::array<const char *, kReferenceFieldCount> kReferenceFieldTypes = {
    "text", "text", "text", "number:grouped", "number:2", "money:grouped", "date", "time"};

uint64_t SeededRandom::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint32_t SeededRandom::Between(uint32_t low, uint32_t high) {
  // Computed in 64 bits so that the full range, 0 to 0xFFFFFFFF, has a span of 2^32; in 32 bits it
  // would wrap to 0 and the remainder would divide by zero.
  uint64_t span = static_cast<uint64_t>(high) - low + 1;
  return low + static_cast<uint32_t>(Next() % span);
}

// Lower-case letters with about one space in six, never leading or trailing.
void ReferenceRecords::Letters(std::string &out, uint32_t low, uint32_t high) {
  uint32_t length = random_.Between(low, high);
  out.resize(length);
  for (uint32_t i = 0; i < length; ++i) {
    uint64_t draw = random_.Next();
    // One draw decides both things: its remainder by 6 whether a space is wanted, its bits from 8
    // up which letter. A draw of 0x1B01 is 6913, remainder 1, so no space; 0x1B is 27, and 27 % 26
    // = 1 gives 'b'. The check of out[i - 1] keeps two spaces from standing together.
    bool space = i > 0 && i + 1 < length && out[i - 1] != ' ' && draw % 6 == 0;
    out[i] = space ? ' ' : static_cast<char>('a' + (draw >> 8) % 26);
  }
}

void ReferenceRecords::Next(ReferenceRecord &record) {
  Letters(record[kName], 12, 24);
  Letters(record[kCity], 6, 14);
  // True for 10 of the 100 possible draws, so about a tenth of the records get notes of 200 to 400
  // characters and the others 20 to 40.
  bool longNotes = random_.Between(1, 100) <= kLongNotesPercent;
  Letters(record[kNotes], longNotes ? 200 : 20, longNotes ? 400 : 40);
  Format(record[kQty], "%u", random_.Between(0, 99999));
  uint32_t ratio = random_.Between(0, 99999);
  // The decimals come from whole-number arithmetic, with no floating-point rounding: 1205 becomes
  // 12.05.
  Format(record[kRatio], "%u.%02u", ratio / 100, ratio % 100);
  uint32_t cents = random_.Between(0, 123456789);
  Format(record[kAmount], "%u.%02u", cents / 100, cents % 100);
  uint32_t year = random_.Between(1950, 2010);
  uint32_t month = random_.Between(1, 12);
  // Drawn after the year and month, whose length bounds it, so that the date exists: 29 can come
  // up for 1996/02 but not for 1995/02.
  uint32_t day = random_.Between(1, DaysIn(year, month));
  Format(record[kDate], "%04u/%02u/%02u", year, month, day);
  Format(record[kTime], "%02u:%02u", random_.Between(0, 23), random_.Between(0, 59));
}

// Whole records are drawn though one field is kept, because a value depends on all the draws
// before it. A field index of 8 or more makes at() throw.
std::vector<std::string> ReferenceRecords::Column(size_t field, size_t count, uint64_t seed) {
  ReferenceRecords records(seed);
  ReferenceRecord record;
  std::vector<std::string> values;
  values.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    records.Next(record);
    values.push_back(record.at(field));
  }
  return values;
}

builder::DatabasePlan ReferencePlan(uint64_t records, uint64_t seed) {
  builder::DatabasePlan desc;
  desc.fields = {builder::FieldPlan::Text(kReferenceFieldNames[kName]),
                 builder::FieldPlan::Text(kReferenceFieldNames[kCity]),
                 builder::FieldPlan::Text(kReferenceFieldNames[kNotes]),
                 builder::FieldPlan::Number(kReferenceFieldNames[kQty], 0, true),
                 builder::FieldPlan::Number(kReferenceFieldNames[kRatio], 2, false),
                 builder::FieldPlan::Money(kReferenceFieldNames[kAmount], true),
                 builder::FieldPlan::Date(kReferenceFieldNames[kDate]),
                 builder::FieldPlan::Time(kReferenceFieldNames[kTime])};
  ReferenceRecords draw(seed);
  ReferenceRecord record;
  desc.records.resize(records);
  for (builder::RecordPlan &out : desc.records) {
    draw.Next(record);
    // Copied, because the next draw overwrites the strings in record.
    out.values.assign(record.begin(), record.end());
  }
  return desc;
}

void WriteReferenceCsv(const std::string &csvPath, const std::string &fieldsPath, uint64_t records,
                       uint64_t seed) {
  File fields = OpenForWriting(fieldsPath);
  for (const char *type : kReferenceFieldTypes) std::fprintf(fields.get(), "%s\n", type);
  Close(std::move(fields), fieldsPath);

  // No value holds a comma, a quote or a line end, so none needs quoting.
  File csv = OpenForWriting(csvPath);
  std::vector<char> buffer(1 << 20);
  // The larger buffer has to be set before the first output to the stream.
  std::setvbuf(csv.get(), buffer.data(), _IOFBF, buffer.size());
  for (size_t k = 0; k < kReferenceFieldCount; ++k) {
    std::fprintf(csv.get(), k == 0 ? "%s" : ",%s", kReferenceFieldNames[k]);
  }
  std::fputc('\n', csv.get());
  ReferenceRecords draw(seed);
  ReferenceRecord record;
  for (uint64_t i = 0; i < records; ++i) {
    draw.Next(record);
    for (size_t k = 0; k < kReferenceFieldCount; ++k) {
      if (k > 0) std::fputc(',', csv.get());
      std::fwrite(record[k].data(), 1, record[k].size(), csv.get());
    }
    std::fputc('\n', csv.get());
  }
  Close(std::move(csv), csvPath);
}

}  // namespace qadb::bench
