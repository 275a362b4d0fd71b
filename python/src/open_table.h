// One database opened for Python: the file, the filter's reader, the field list in UTF-8 with
// unique column names and the kind of Python value each column gives. The cells go on, converted
// to UTF-8, to a CellTarget, a row at a time, always one cell per column.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/encoding/encoding.h"
#include "host/export/export_pipeline.h"
#include "host/filter/database_reader.h"
#include "host/filter/recovered_reading.h"
#include "host/values/value_check.h"

namespace qadb::python {

using host::ValueKind;
using host::ValueMode;

// What the values of a column become in Python: by the field's type with stored values, text
// with display values. A cell whose kind the host found not to be its type's stays text.
enum class ValueType { kText, kInteger, kDecimal, kDate, kTime };

struct Column {
  std::string name;    // the field's name, UTF-8; empty for an unnamed field
  std::string column;  // the column name: unique, never empty
  std::string type;    // "text", "text3", "number", "money", "date" or "time"
  int decimals = -1;   // number fields: the places shown, -1 as stored; money: the money decimals
  bool grouping = false;
  ValueType value = ValueType::kText;
};

class CellTarget {
 public:
  virtual ~CellTarget() = default;
  // A cell's UTF-8 text, valid only during the call, and what it holds (a stored value's kind as
  // the host checked it, kText for display text); null for a null cell (no value).
  virtual void OnCell(size_t column, std::string_view text, bool null, ValueKind kind) = 0;
  // After the last cell of a row; false stops the reading after this row.
  virtual bool OnRowEnd() = 0;
};

class OpenTable : host::TableStage {
 public:
  // Opens the database and reads its field list; with the GIL held, as it raises OSError,
  // qadb.NotADatabase or ValueError (an unknown encoding).
  // keepEmptyText: with stored values, an empty text as '' rather than None.
  // recover: the records the block chain does not reach are searched for too and read in file
  // order, with a last column qadb_recovered_at (host/database/recovery.h); no record is damaged.
  OpenTable(const std::string &path, const std::string &encoding, ValueMode mode, bool keepEmptyText = false,
            bool recover = false);
  OpenTable(const OpenTable &) = delete;
  OpenTable &operator=(const OpenTable &) = delete;

  const std::string &path() const { return path_; }
  const std::vector<Column> &columns() const { return columns_; }
  const host::DisplaySettings &settings() const { return reader_.schema().settings; }
  // The settings' currency symbol in UTF-8.
  std::string CurrencySymbol() const;
  // Passes records to target until it stops or the data ends, going on after the record the last
  // call stopped at; false once no record is left. Touches nothing of Python: call it with the
  // GIL released.
  bool Read(CellTarget &target);
  // Records read so far.
  uint64_t rows() const { return reader_.sink().rows(); }
  // With stored values: one line per column that had values not of its type, kept as text.
  std::vector<std::string> Warnings() const;

  // The first damaged record (1-based, in the order records are delivered), from a walk of the
  // file's block chain; 0 when the database is whole. damage: what is wrong with it.
  uint64_t FirstDamage(std::string *damage, uint64_t *records = nullptr);
  // Raises qadb.DamagedDatabase when one of the first `upTo` records (all when nullopt) is
  // damaged (GIL held); else gives the number of records the filter will deliver.
  uint64_t RequireWhole(std::optional<uint64_t> upTo = std::nullopt);
  // Raises OSError when a read of the file failed (the filter takes a failed read for the end of
  // the data, so the rows would be cut short). GIL held.
  void RequireNoReadError() const;
  // The first failed read of the file, empty when none failed.
  const host::Error &readError() const { return reader_.readError(); }

 private:
  void OnFields(const std::vector<host::Field> &fields) override;
  void OnCell(size_t index, const host::Cell &cell) override;
  void OnRow(host::Cell *cells, size_t count) override;
  void PassCell(size_t index, const host::Cell &cell);
  bool OnRowEnd(size_t cells, uint32_t blockPos) override;

  std::string path_;
  ValueMode mode_;
  std::unique_ptr<host::ByteTranscoder> transcoder_;
  host::DatabaseReader reader_;
  std::unique_ptr<host::ExportPipeline> stages_;  // between the sink and this: the stored values
  std::vector<Column> columns_;
  CellTarget *target_ = nullptr;
  std::string scratch_;  // a cell converted to UTF-8
  std::unique_ptr<host::TypedValueCheck> valueCheck_;
  // With recovery: the mark column before the rest, the map of the file and the reading of it.
  bool recover_ = false;
  std::unique_ptr<host::RecoveredMark> mark_;
  host::RecoveryMap map_;
  std::unique_ptr<host::MappedReading> mapped_;
  bool mappedDone_ = false;
};

}  // namespace qadb::python
