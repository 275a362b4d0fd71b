// JSON Lines: one object per record, its keys the column names in field order, every value a
// string, a number (a stored number's exact digits) or null for a null cell.
#pragma once

#include <string>
#include <vector>

#include "host/writers/text_writer.h"

namespace qadb::host {

class JsonlWriter : public TextWriter {
 public:
  explicit JsonlWriter(OutputBuffer &out) : TextWriter(out) {}
  bool Begin(const TableLayout &layout) override;
  void WriteCell(size_t index, const Cell &cell) override;
  void WriteRow(const Cell *cells, size_t count) override;
  bool EndRow(size_t cells) override;

 private:
  void WriteKey(size_t index);
  void PutCell(size_t index, const Cell &cell);
  std::vector<std::string> keys_;  // each key literal with its colon, made once
};

}  // namespace qadb::host
