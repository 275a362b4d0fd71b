/*
 * Measures the non-null values of a first reading column by column, then puts the results on a
 * field list as text marks and extents. OnFields has to run first, because it sizes the per-column
 * vectors that OnCell fills and MarkTextColumns reads. OnRowEnd ends the reading at the limit.
 */
#include "host/writers/text_columns.h"

namespace qadb::host {
namespace {

struct DecimalLimit {
  size_t digits, fractionDigits;
};

// What the dialect's decimal column holds exactly (SQLite holds any number, in its own way).
std::optional<DecimalLimit> LimitOf(SqlDialect dialect) {
  if (dialect == SqlDialect::kMysql) return DecimalLimit{kMysqlDecimalDigits, kMysqlDecimalScale};
  if (dialect == SqlDialect::kPostgresql) return DecimalLimit{131072 + 16383, 16383};
  return std::nullopt;
}

}  // namespace

void TextColumnScan::OnFields(const std::vector<Field> &fields) {
  fields_ = fields;
  tooLong_.assign(fields.size(), false);
  extents_.assign(fields.size(), ValueExtent{});
  // Set for each column up front, so a column that receives no value still counts as measured.
  for (ValueExtent &extent : extents_) extent.known = true;
}

void TextColumnScan::OnCell(size_t index, const Cell &cell) {
  if (cell.null || index >= extents_.size()) return;
  ValueExtent &extent = extents_[index];
  if (cell.size > extent.longestText) extent.longestText = cell.size;
  if (!IsNumber(cell.kind)) return;
  std::string_view text = cell.text();
  // The sign is no digit: "-123.45" counts as 3 integer and 2 fraction digits.
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  size_t point = text.find('.');
  size_t integer = point == std::string_view::npos ? text.size() : point;
  size_t fraction = point == std::string_view::npos ? 0 : text.size() - point - 1;
  if (integer > extent.integerDigits) extent.integerDigits = static_cast<uint32_t>(integer);
  if (fraction > extent.fractionDigits) extent.fractionDigits = static_cast<uint32_t>(fraction);
  extent.fraction = extent.fraction || fraction > 0;
  std::optional<DecimalLimit> limit = LimitOf(dialect_);
  // The two maxima may come from different values, since one declared type must hold both: in
  // MySQL, 40 integer digits in one row and 30 decimals in another need 70 digits, over the 65, so
  // the column becomes text.
  if (limit && (extent.fractionDigits > limit->fractionDigits ||
                extent.integerDigits + extent.fractionDigits > limit->digits))
    tooLong_[index] = true;
}

bool TextColumnScan::OnRowEnd(size_t, uint32_t) { return !limit_ || ++rows_ < *limit_; }

void TextColumnScan::MarkTextColumns(const std::vector<ColumnDoubt> &doubts,
                                     std::vector<Field> *fields) const {
  for (size_t i = 0; i < fields->size(); ++i) {
    // Either list may be shorter than the fields; a column past its end gets no mark from it.
    bool doubted = i < doubts.size() && doubts[i].count > 0;
    (*fields)[i].textValues = doubted || (i < tooLong_.size() && tooLong_[i]);
    if (i < extents_.size()) (*fields)[i].extent = extents_[i];
  }
}

std::string TooLongWarning(SqlDialect dialect, const std::string &column) {
  const char *type = dialect == SqlDialect::kMysql ? "MySQL's DECIMAL holds (65 digits, 30 after the point)"
                                                   : "PostgreSQL's numeric holds";
  return "column " + column + ": numbers longer than " + std::string(type) + ", so it is a text column";
}

}  // namespace qadb::host
