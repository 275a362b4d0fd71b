/*
 * Gathers, in one pass of Open, what the virtual table's cursors later look up about a database.
 * The field list runs through a writer stage into a layout, which gives the column names; in
 * stored mode a second reader first goes over the records, since their values can turn a column's
 * type into text. The chain walk comes last and yields the record positions and the damage report.
 * The const methods then answer from those results alone, without reading the file again.
 */
#include "sqlite/database_table.h"

#include <algorithm>

#include "host/filter/database_reader.h"
#include "host/values/stored_values.h"
#include "host/writers/sql_dialect.h"
#include "host/writers/sqlite_value.h"
#include "host/writers/text_columns.h"
#include "host/writers/writer_stage.h"
#include "sqlite/error_words.h"

namespace qadb::sqlite {
namespace {

// Keeps the layout the writer feed makes of the field list: the column names every export gives.
class LayoutTaker : public host::TableWriter {
 public:
  bool Begin(const host::TableLayout &layout) override {
    layout_ = layout;
    return true;
  }
  void WriteCell(size_t, const host::Cell &) override {}
  bool EndRow(size_t) override { return false; }
  bool Finish() override { return true; }
  const host::TableLayout &layout() const { return layout_; }

 private:
  host::TableLayout layout_;
};

// The fields with those marked whose values are not all what their type says, read as the SQLite
// export reads them before it declares its columns: such a column is a text column.
bool MarkTextColumns(const host::FilterLibrary &library, const std::string &path,
                     std::vector<host::Field> *fields, host::Error *error) {
  host::DatabaseReader reader(library);
  if (!reader.Open(path, error, host::ValueMode::kStored)) return false;
  host::TextColumnScan scan(host::SqlDialect::kSqlite, std::nullopt);
  host::StoredValues values(&scan);
  reader.SetConsumer(&values);
  reader.ReadFields();
  reader.ReadRecords();
  // One check covers both reads, because the reader holds on to its failure.
  if (reader.readError().failed()) {
    *error = reader.readError();
    return false;
  }
  *fields = scan.fields();
  scan.MarkTextColumns(values.doubts(), fields);
  return true;
}

}  // namespace

std::unique_ptr<DatabaseTable> DatabaseTable::Open(std::shared_ptr<const host::FilterLibrary> library,
                                                   TableOptions options, std::string *error) {
  std::unique_ptr<DatabaseTable> table(new DatabaseTable);
  // A reference into options, so options may be moved only at the end, after the last message that
  // needs the path.
  const std::string &in = options.path;
  host::Error why;
  table->transcoder_ = host::ByteTranscoder::Create(options.encoding, &why);
  if (table->transcoder_ == nullptr) {
    *error = ErrorWords("", why);
    return nullptr;
  }
  host::DatabaseReader reader(*library);
  if (!reader.Open(in, &why, options.values)) {
    *error = ErrorWords(in, why);
    return nullptr;
  }
  LayoutTaker taker;
  host::WriterStage feed(taker, table->transcoder_.get());
  reader.SetConsumer(&feed);
  reader.ReadFields();
  const host::TableLayout &layout = taker.layout();
  if (layout.columns.empty()) {
    *error = in + ": the database has no fields, so there is nothing to export";
    return nullptr;
  }
  bool stored = options.values == host::ValueMode::kStored;
  // A copy, so that the text marks change the declared types only and layout_ keeps the fields as
  // they were read.
  std::vector<host::Field> fields = layout.fields;
  if (stored && !MarkTextColumns(*library, in, &fields, &why)) {
    *error = ErrorWords(in, why);
    return nullptr;
  }
  // The names the export gives the columns of its SQLite table.
  table->columns_ = host::SqlColumnNames(host::SqlDialect::kSqlite, layout.columns);
  // types_ and numeric_ grow in step with columns_, as Declaration and numeric() use one index for
  // them.
  for (size_t i = 0; i < layout.columns.size(); ++i) {
    table->types_.push_back(host::SqlColumnType(host::SqlDialect::kSqlite, fields.at(i), stored));
    table->numeric_.push_back(host::HasNumericAffinity(table->types_.back()));
  }
  table->layout_ = layout;
  table->layout_.storedValues = stored;
  // Positions are appended in walk order, so positions_[0] belongs to record 1, as position()
  // expects.
  table->chain_ = reader.CheckChain([&](uint32_t pos, bool) { table->positions_.push_back(pos); });
  if (reader.readError().failed()) {
    *error = ErrorWords(in, reader.readError());
    return nullptr;
  }
  for (const host::Damage &damage : table->chain_.damage) {
    if (damage.delivered) table->leftOut_.push_back(damage.record);
  }
  // leftOut and nextLeftOut search by halves and need this order.
  std::sort(table->leftOut_.begin(), table->leftOut_.end());
  table->fileSize_ = reader.fileSize();
  table->library_ = std::move(library);
  table->options_ = std::move(options);
  return table;
}

std::string DatabaseTable::Declaration() const {
  std::string sql = "CREATE TABLE x(";
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += host::SqlIdentifier(host::SqlDialect::kSqlite, columns_[i]) + " " + types_[i];
  }
  return sql + ")";
}

// Without salvage the answer is false even for a listed record.
bool DatabaseTable::leftOut(uint64_t record) const {
  return options_.salvage && std::binary_search(leftOut_.begin(), leftOut_.end(), record);
}

// With records 4 and 9 left out, 4 gives 4, 5 gives 9 and 10 gives 0, which cannot be mistaken for
// a record because numbers start at 1.
uint64_t DatabaseTable::nextLeftOut(uint64_t record) const {
  auto it = std::lower_bound(leftOut_.begin(), leftOut_.end(), record);
  return options_.salvage && it != leftOut_.end() ? *it : 0;
}

// Needs at least one damage entry, so call it only when firstDamage() is not 0.
std::string DatabaseTable::DamageError() const {
  host::Error damaged = host::MakeError(host::ErrorKind::kDamaged, chain_.damage.front().what);
  damaged.record = chain_.damage.front().record;
  return ErrorWords(options_.path, damaged);
}

}  // namespace qadb::sqlite
