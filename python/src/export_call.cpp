#include "src/export_call.h"

#include <pybind11/pybind11.h>

#include <memory>

#include "host/export/export_job.h"
#include "src/filter_handle.h"
#include "src/python_errors.h"

namespace py = pybind11;

namespace qadb::python {
namespace {

std::string FormatName(host::Format format) { return host::FormatExtension(format) + 1; }

host::Format ChooseFormat(const ExportRequest &request) {
  if (!request.format.empty()) {
    auto named = host::FormatFromName(request.format);
    if (!named) {
      std::string names;
      for (const std::string &name : host::FormatNames()) names += (names.empty() ? "" : ", ") + name;
      throw py::value_error("unknown format '" + request.format + "' (" + names + ")");
    }
    return *named;
  }
  auto fromPath = host::FormatFromPath(request.output);
  if (!fromPath)
    throw py::value_error(request.output + ": cannot tell the format from the name; use format=");
  return *fromPath;
}

}  // namespace

uint64_t ExportDatabase(const ExportRequest &request) {
  host::Format format = ChooseFormat(request);
  if (request.values != "stored" && request.values != "display") {
    throw py::value_error("values must be 'stored' or 'display', not '" + request.values + "'");
  }
  std::optional<host::SqlDialect> dialect =
      host::SqlDialectFromName(request.dialect.empty() ? "sqlite" : request.dialect);
  if (!request.dialect.empty() && format != host::Format::kSql)
    throw py::value_error("dialect is for format='sql'");
  if (!request.header && !host::HasHeaderRow(format))
    throw py::value_error(std::string("header=False is for ") + host::HeaderRowFormats() +
                          ", which have a header row");
  if (!dialect)
    throw py::value_error("unknown dialect '" + request.dialect + "' (sqlite, postgresql or mysql)");
  host::Error error;
  auto transcoder = host::ByteTranscoder::Create(request.encoding, &error);
  if (!transcoder) throw py::value_error(error.detail);
  if (transcoder->raw() && host::NeedsUtf8(format)) {
    throw py::value_error("encoding='" + request.encoding + "' cannot be used with " + FormatName(format) +
                          ", which must be UTF-8; name the database's code page instead");
  }
  const host::FilterLibrary &library = Filter();

  host::ExportOptions options;
  options.format = format;
  options.header = request.header;
  options.limit = request.limit;
  options.table = request.table;
  options.force = request.force;
  options.salvage = request.salvage;
  options.recover = request.recover;
  options.keepEmptyText = request.keepEmptyText;
  options.dialect = *dialect;
  options.transcoder = transcoder.get();
  options.values = request.values == "stored" ? host::ValueMode::kStored : host::ValueMode::kDisplay;
  host::ExportTask task{request.input, request.output};
  host::ExportOutcome outcome;
  {
    py::gil_scoped_release release;
    outcome = host::ExportOne(library, task, options);
  }
  WarnAll(outcome.warnings);
  WarnAll(outcome.damage);
  WarnAll(outcome.recovery);
  if (!outcome.ok) RaiseError(outcome.error);
  return outcome.rows;
}

}  // namespace qadb::python
