// Reading builder-made databases through the real filter library in tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "builder/database_builder.h"
#include "host/filter/database_reader.h"
#include "host/filter/filter_library.h"

namespace qadb::host::testing {

using Value = std::optional<std::string>;

// Every row as values, nullopt for a null cell, filled up to the field list's width as a writer
// fills it, and the kind of each value; cellCounts holds how many cells each record had. Checks
// that cells come in order, at most one per field. Stops after `stopAfter` rows when set.
class CollectingConsumer : public TableStage {
 public:
  std::vector<Field> fields;
  std::vector<std::vector<Value>> rows;
  std::vector<std::vector<ValueKind>> kinds;
  std::vector<size_t> cellCounts;
  std::vector<uint32_t> blockPositions;
  std::optional<size_t> stopAfter;

  void OnFields(const std::vector<Field> &f) override { fields = f; }
  void OnCell(size_t index, const Cell &cell) override {
    EXPECT_EQ(index, row_.size());
    EXPECT_LT(index, fields.size());
    row_.push_back(cell.null ? Value() : Value(std::string(cell.text())));
    kinds_.push_back(cell.kind);
  }
  bool OnRowEnd(size_t cells, uint32_t blockPos) override {
    EXPECT_EQ(cells, row_.size());
    row_.resize(fields.size());
    kinds_.resize(fields.size(), ValueKind::kText);
    rows.push_back(std::move(row_));
    kinds.push_back(std::move(kinds_));
    row_.clear();
    kinds_.clear();
    cellCounts.push_back(cells);
    blockPositions.push_back(blockPos);
    return !stopAfter || rows.size() < *stopAfter;
  }

 private:
  std::vector<Value> row_;
  std::vector<ValueKind> kinds_;
};

inline const FilterLibrary &Filter() {
  static std::unique_ptr<FilterLibrary> library = [] {
    Error error;
    auto loaded = FilterLibrary::Load(QAFILTER_PATH, &error);
    EXPECT_NE(loaded, nullptr) << error.detail;
    return loaded;
  }();
  return *library;
}

// A database file in the test's temporary folder, removed at the end of the scope.
class TempDatabase {
 public:
  explicit TempDatabase(const builder::DatabasePlan &desc) {
    char name[] = "/tmp/qadb-sink-XXXXXX";
    int fd = mkstemp(name);
    close(fd);
    path_ = name;
    built_ = builder::Build(desc);
    std::FILE *file = std::fopen(path_.c_str(), "wb");
    std::fwrite(built_.bytes.data(), 1, built_.bytes.size(), file);
    std::fclose(file);
  }
  ~TempDatabase() { unlink(path_.c_str()); }
  const std::string &path() const { return path_; }
  const builder::BuiltDatabase &built() const { return built_; }

 private:
  std::string path_;
  builder::BuiltDatabase built_;
};

}  // namespace qadb::host::testing
