// JSON Lines: one object per record, its keys the column names in field order, every value a
// string, a number (a stored number's exact digits) or null for a null cell. As one JSON array
// (--format json), the same objects a line each between "[" and "]", separated by commas.
#pragma once

#include <string>
#include <vector>

#include "host/writers/text_writer.h"

namespace qadb::host {

class JsonlWriter : public TextWriter {
 public:
  explicit JsonlWriter(OutputBuffer &out, bool array = false) : TextWriter(out), array_(array) {}
  bool Begin(const TableLayout &layout) override;
  void WriteCell(size_t index, const Cell &cell) override;
  void WriteRow(const Cell *cells, size_t count) override;
  bool EndRow(size_t cells) override;
  bool Finish() override;

 private:
  void OpenObject();
  void WriteKey(size_t index);
  void PutCell(size_t index, const Cell &cell);
  std::vector<std::string> keys_;  // each key literal with its colon, made once
  bool array_;
  bool anyRow_ = false;  // an object written: the next comes after a comma
};

}  // namespace qadb::host
