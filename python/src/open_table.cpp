#include "src/open_table.h"

#include <pybind11/pybind11.h>

#include "host/writers/column_names.h"
#include "src/filter_handle.h"
#include "src/python_errors.h"

namespace py = pybind11;

namespace qadb::python {
namespace {

const char *TypeInWords(const host::Field &field) {
  return field.kind == QAFILTER_KIND_TEXT ? "text" : "other";
}

}  // namespace

OpenTable::OpenTable(const std::string &path, const std::string &encoding, ValueMode mode)
    : path_(path), mode_(mode), reader_(Filter()) {
  std::string error;
  // Python's strings are Unicode: the cells need a code page to be read in.
  if (encoding != "raw") transcoder_ = host::ByteTranscoder::Create(encoding, &error);
  if (!transcoder_) {
    throw py::value_error(encoding == "raw" ? "encoding='raw' gives bytes, not text: name the database's code page"
                                            : error);
  }
  CheckReadableFile(path);
  if (!reader_.Open(path, &error)) RaiseNotADatabase(error, path);
  reader_.SetConsumer(this);
  reader_.ReadFields();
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
    column.type = TypeInWords(fields[i]);
    column.value = ValueType::kText;
    columns_.push_back(std::move(column));
  }
}

bool OpenTable::Read(CellTarget &target) {
  if (reader_.sink().ended()) return false;
  target_ = &target;
  reader_.ReadRecords();
  target_ = nullptr;
  return !reader_.sink().ended();
}

void OpenTable::OnCell(size_t index, const host::Cell &cell) {
  if (cell.null) {
    target_->OnCell(index, {}, true);
  } else {
    target_->OnCell(index, transcoder_->ToOutput(cell.text(), scratch_), false);
  }
}

bool OpenTable::OnRowEnd(size_t cells, uint32_t) {
  // A record that ended early: the fields it did not deliver have no value.
  for (size_t i = cells; i < columns_.size(); ++i) target_->OnCell(i, {}, true);
  return target_->OnRowEnd();
}

}  // namespace qadb::python
