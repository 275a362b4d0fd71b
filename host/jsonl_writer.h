// JSON Lines: one object per record, its keys the column names in field order, every value a
// string or null for a null cell.
#pragma once

#include <string>
#include <vector>

#include "host/output_buffer.h"
#include "host/table_writer.h"

namespace qadb::host {

class JsonlWriter : public TableWriter {
 public:
  explicit JsonlWriter(OutputBuffer &out) : out_(out) {}
  bool Begin(const TableLayout &layout) override;
  bool WriteRow(std::span<const Cell> cells) override;
  bool Finish() override;

 private:
  OutputBuffer &out_;
  std::vector<std::string> keys_;  // each key literal with its colon, made once
};

}  // namespace qadb::host
