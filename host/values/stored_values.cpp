/*
 * Passes a table's events to the next stage, rewriting typed cells on the way. OnFields has to
 * come first, since it picks each column's converter and sizes the per-column state. Cells then
 * come singly through OnCell or a row at a time through OnRow, and both convert through the same
 * helper. OnRowEnd moves on the record number that doubts are noted under; Absorb and Warnings
 * work on the collected counts.
 */
#include "host/values/stored_values.h"

namespace qadb::host {
namespace {

// "number", "date", "time": what a value of the type is.
const char *TypeNoun(FieldType type) {
  switch (type) {
    case FieldType::kDate:
      return "date";
    case FieldType::kTime:
      return "time";
    default:
      return "number";
  }
}

}  // namespace

void StoredValues::OnFields(const std::vector<Field> &fields) {
  fields_ = fields;
  converters_.clear();
  typedColumns_.clear();
  textColumns_.clear();
  for (const Field &field : fields) {
    // The size of converters_ is this column's index until its converter is pushed, so both index
    // lists ascend.
    PortableConverter convert = ConverterFor(field.format.type);
    (convert != nullptr ? typedColumns_ : textColumns_).push_back(converters_.size());
    converters_.push_back(convert);
  }
  // Doubts start afresh with new fields, but record_ keeps a number set earlier by StartAtRecord.
  doubts_.assign(fields.size(), ColumnDoubt{});
  rowScratch_.assign(fields.size(), PortableScratch{});
  if (next_ != nullptr) next_->OnFields(fields);
}

void StoredValues::Doubt(size_t index) {
  ColumnDoubt &doubt = doubts_[index];
  if (doubt.count++ == 0) doubt.firstRecord = record_;
}

// The result may point into scratch or into the stored text, so it holds only until either is
// reused.
inline Cell StoredValues::Converted(size_t index, PortableConverter convert, const Cell &cell,
                                    PortableScratch &scratch) {
  Cell converted;  // an empty value of a typed field is a null cell, as displayed
  if (cell.size != 0) {
    std::string_view portable;
    if (convert(cell.text(), &scratch, &portable, &converted.kind)) {
      converted.data = portable.data();
      converted.size = portable.size();
      converted.null = false;
    } else {
      Doubt(index);
      converted = cell;
    }
  }
  return converted;
}

void StoredValues::OnCell(size_t index, const Cell &cell) {
  PortableConverter convert = index < converters_.size() ? converters_[index] : nullptr;
  if (convert == nullptr || cell.null) {
    if (next_ == nullptr) return;
    if (!cell.null && cell.size == 0 && !keepEmptyText_) {
      next_->OnCell(index, Cell{});  // an empty text: no value
      return;
    }
    next_->OnCell(index, cell);
    return;
  }
  // Converted even with no next stage, so that doubts are still counted.
  Cell converted = Converted(index, convert, cell, scratch_);
  if (next_ != nullptr) next_->OnCell(index, converted);
}

void StoredValues::OnRow(Cell *cells, size_t count) {
  for (size_t i : typedColumns_) {
    // The indexes ascend, so the first one past a short row ends the loop.
    if (i >= count) break;
    if (!cells[i].null) cells[i] = Converted(i, converters_[i], cells[i], rowScratch_[i]);
  }
  // As OnCell: an empty text is no value.
  if (!keepEmptyText_) {
    for (size_t i : textColumns_) {
      if (i >= count) break;
      if (cells[i].size == 0) cells[i] = Cell{};
    }
  }
  if (next_ != nullptr) next_->OnRow(cells, count);
}

bool StoredValues::OnRowEnd(size_t cells, uint32_t blockPos) {
  // Counted after the row's cells, so a doubt in the first row names record 1.
  ++record_;
  return next_ == nullptr || next_->OnRowEnd(cells, blockPos);
}

void StoredValues::Absorb(const std::vector<ColumnDoubt> &doubts) {
  for (size_t i = 0; i < doubts.size() && i < doubts_.size(); ++i) {
    if (doubts[i].count == 0) continue;
    ColumnDoubt &mine = doubts_[i];
    // An untouched column has firstRecord 0, which would beat any real record, hence the test of
    // count. With 2 doubts from record 40 here and 3 from record 17 there, the result is 5 from
    // record 17.
    if (mine.count == 0 || doubts[i].firstRecord < mine.firstRecord) mine.firstRecord = doubts[i].firstRecord;
    mine.count += doubts[i].count;
  }
}

std::vector<std::string> StoredValues::Warnings(const std::vector<std::string> &columns) const {
  std::vector<std::string> warnings;
  for (size_t i = 0; i < doubts_.size() && i < columns.size(); ++i) {
    const ColumnDoubt &d = doubts_[i];
    if (d.count == 0) continue;
    std::string noun = TypeNoun(fields_[i].format.type);
    std::string what =
        d.count == 1 ? "1 value is not a " + noun : std::to_string(d.count) + " values are not " + noun + "s";
    warnings.push_back("column " + columns[i] + ": " + what + ", kept as text (the first in record " +
                       std::to_string(d.firstRecord) + ")");
  }
  return warnings;
}

}  // namespace qadb::host
