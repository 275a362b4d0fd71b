// qadb.export: the qadb tool's export of one database, run in this process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qadb::python {

struct ExportRequest {
  std::string input;
  std::string output;
  std::string format;  // empty: from the output's extension
  std::string encoding = "cp437";
  std::string values = "stored";
  std::string table;
  std::string dialect;  // for format "sql": sqlite (when empty), postgresql or mysql
  bool header = true;
  std::optional<uint64_t> limit;
  bool force = false;
  bool salvage = false;        // a damaged database: write its whole records, with a warning per damage
  bool keepEmptyText = false;  // stored values: an empty text as '' rather than null
  std::vector<std::string> columns;  // only these, in this order; empty: every column
  uint64_t offset = 0;               // records left out first
  bool recover = false;        // also the records found off the chain, marked; the report as warnings
};

// The number of records written. Raises ValueError for options the tool refuses, OSError,
// qadb.NotADatabase and qadb.DamagedDatabase as the tool fails; a warning of the tool's (and with
// salvage, each damage) becomes a RuntimeWarning.
uint64_t ExportDatabase(const ExportRequest &request);

}  // namespace qadb::python
