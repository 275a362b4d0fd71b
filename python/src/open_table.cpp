#include "src/open_table.h"

#include <pybind11/pybind11.h>

#include "host/writers/column_names.h"
#include "src/filter_handle.h"
#include "src/python_errors.h"

namespace py = pybind11;

namespace qadb::python {
namespace {

const char *TypeName(host::FieldType type) {
  switch (type) {
    case host::FieldType::kText:
    case host::FieldType::kTextReserved:
      return "text";
    case host::FieldType::kSecondClassText:
      return "text3";
    case host::FieldType::kNumber:
      return "number";
    case host::FieldType::kMoney:
      return "money";
    case host::FieldType::kDate:
      return "date";
    case host::FieldType::kTime:
      return "time";
  }
  return "text";
}

// Whole numbers for a number field shown without decimals, exact decimals for the other numbers
// and for money.
ValueType StoredType(const host::FieldFormat &format) {
  switch (format.type) {
    case host::FieldType::kNumber:
      return format.decimals == 0 ? ValueType::kInteger : ValueType::kDecimal;
    case host::FieldType::kMoney:
      return ValueType::kDecimal;
    case host::FieldType::kDate:
      return ValueType::kDate;
    case host::FieldType::kTime:
      return ValueType::kTime;
    default:
      return ValueType::kText;
  }
}

}  // namespace

OpenTable::OpenTable(const std::string &path, const std::string &encoding, ValueMode mode, bool keepEmptyText,
                     bool recover)
    : path_(path), mode_(mode), reader_(Filter()), recover_(recover) {
  host::Error error;
  // Python's strings are Unicode: the cells need a code page to be read in.
  transcoder_ = host::ByteTranscoder::Create(encoding, &error);
  if (!transcoder_) throw py::value_error(error.detail);
  // raw, utf8 and utf-8 (in any letter case) name the bytes unchanged, as for the tool: bytes that
  // are not UTF-8 would become U+FFFD without a word.
  if (transcoder_->raw()) {
    throw py::value_error("encoding='" + encoding + "' gives bytes, not text: name the database's code page");
  }
  if (!reader_.Open(path, &error, mode)) {
    error.path = path;
    RaiseError(error);
  }
  valueCheck_ = std::make_unique<host::TypedValueCheck>(reader_.schema());
  reader_.SetValueCheck(valueCheck_.get());
  // No damaged record is left out: the reading fails at the first (with recovery, the map leaves
  // them out).
  host::TableStage &self = *this;
  stages_ = std::make_unique<host::ExportPipeline>(self, mode, keepEmptyText);
  stages_->LeaveOut({});
  if (recover_) mark_ = std::make_unique<host::RecoveredMark>(stages_->input());
  reader_.SetConsumer(recover_ ? static_cast<host::TableStage *>(mark_.get()) : &stages_->input());
  reader_.ReadFields();
  RequireNoReadError();
}

uint64_t OpenTable::FirstDamage(std::string *damage, uint64_t *records) {
  host::ChainReport chain = reader_.CheckChain();
  if (recover_) {
    // The map's records are read: the damaged ones are never among them.
    if (!mapped_) {
      map_ = reader_.MapRecovery(chain);
      mark_->SetMap(&map_);
      mapped_ = std::make_unique<host::MappedReading>(map_);
    }
    if (records != nullptr) *records = map_.records.size();
    return 0;
  }
  if (records != nullptr) *records = chain.records;
  if (chain.whole()) return 0;
  *damage = chain.damage.front().what;
  return chain.damage.front().record;
}

uint64_t OpenTable::RequireWhole(std::optional<uint64_t> upTo) {
  std::string damage;
  uint64_t records = 0;
  uint64_t record = FirstDamage(&damage, &records);
  RequireNoReadError();
  if (record != 0 && (!upTo || record <= *upTo)) RaiseDamagedDatabase(damage, path_, record);
  return records;
}

void OpenTable::RequireNoReadError() const {
  if (reader_.readError().failed()) RaiseOsMessage(reader_.readError().detail, path_);
}

void OpenTable::OnFields(const std::vector<host::Field> &fields) {
  std::vector<std::string> names;
  for (const host::Field &field : fields) names.push_back(transcoder_->Convert(field.name));
  std::vector<std::string> unique = host::MakeColumnNames(names);
  columns_.clear();
  for (size_t i = 0; i < fields.size(); ++i) {
    Column column;
    column.name = names[i];
    column.column = unique[i];
    const host::FieldFormat &format = fields[i].format;
    column.type = TypeName(format.type);
    if (format.type == host::FieldType::kNumber) column.decimals = format.asStored() ? -1 : format.decimals;
    if (format.type == host::FieldType::kMoney) column.decimals = settings().moneyDecimals;
    column.grouping =
        (format.type == host::FieldType::kNumber || format.type == host::FieldType::kMoney) && format.grouped;
    column.value = mode_ == ValueMode::kStored ? StoredType(format) : ValueType::kText;
    columns_.push_back(std::move(column));
  }
}

bool OpenTable::Read(CellTarget &target) {
  if (recover_) {
    std::string damage;
    if (!mapped_) FirstDamage(&damage);
    if (mappedDone_) return false;
    target_ = &target;
    mappedDone_ = !mapped_->Read(reader_, *mark_);
    target_ = nullptr;
    return !mappedDone_;
  }
  if (reader_.sink().ended()) return false;
  target_ = &target;
  reader_.ReadRecords();
  target_ = nullptr;
  return !reader_.sink().ended();
}

void OpenTable::OnCell(size_t index, const host::Cell &cell) { PassCell(index, cell); }

// A whole record: the cells without a call of the stage's own for each.
void OpenTable::OnRow(host::Cell *cells, size_t count) {
  for (size_t i = 0; i < count; ++i) PassCell(i, cells[i]);
}

void OpenTable::PassCell(size_t index, const host::Cell &cell) {
  if (cell.null) {
    target_->OnCell(index, {}, true, ValueKind::kText);
  } else if (cell.kind != ValueKind::kText) {
    target_->OnCell(index, cell.text(), false, cell.kind);  // ASCII, in the portable form
  } else {
    target_->OnCell(index, transcoder_->ToOutput(cell.text(), scratch_), false, ValueKind::kText);
  }
}

bool OpenTable::OnRowEnd(size_t cells, uint32_t) {
  // A record that ended early: the fields it did not deliver have no value.
  for (size_t i = cells; i < columns_.size(); ++i) target_->OnCell(i, {}, true, ValueKind::kText);
  return target_->OnRowEnd();
}

std::string OpenTable::CurrencySymbol() const {
  char symbol = static_cast<char>(settings().currencySymbol);
  return transcoder_->Convert(std::string_view(&symbol, 1));
}

std::vector<std::string> OpenTable::Warnings() const {
  const host::StoredValues *stored = stages_->values();
  if (stored == nullptr) return {};
  std::vector<std::string> names;
  for (const Column &column : columns_) names.push_back(column.column);
  std::vector<std::string> warnings = stored->Warnings(names);
  for (std::string &warning : warnings) warning = path_ + ": " + warning;
  return warnings;
}

}  // namespace qadb::python
