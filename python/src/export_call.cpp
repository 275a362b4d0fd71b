/*
 * Runs one database export for Python. The arguments are checked first, and a bad one raises
 * ValueError before the export starts. The request is then copied into the host's options, the
 * export runs without the GIL, and its warnings and any error are raised once the GIL is held
 * again.
 */
#include "src/export_call.h"

#include <pybind11/pybind11.h>

#include <memory>

#include "host/export/export_job.h"
#include "src/filter_handle.h"
#include "src/python_errors.h"

namespace py = pybind11;

namespace qadb::python {
namespace {

// A format given by name wins over the output's file name, which is consulted only when the name
// is empty. An unknown name is an error listing the known ones, not a reason to fall back to the
// path.
host::Format ChooseFormat(const ExportRequest &request) {
  if (!request.format.empty()) {
    const host::FormatEntry *named = host::FormatNamed(request.format);
    if (named == nullptr) {
      std::string names;
      for (const std::string &name : host::FormatNames()) names += (names.empty() ? "" : ", ") + name;
      throw py::value_error("unknown format '" + request.format + "' (" + names + ")");
    }
    return named->format;
  }
  const host::FormatEntry *fromPath = host::FormatForPath(request.output);
  if (fromPath == nullptr)
    throw py::value_error(request.output + ": cannot tell the format from the name; use format=");
  return fromPath->format;
}

// The export's rules (host::FirstBrokenRule), in the words of the keyword arguments.
void KeepRules(const host::ExportChoices &choices, const ExportRequest &request) {
  const host::FormatEntry &format = host::FormatOf(choices.format);
  // One broken rule is reported at a time, the first the host finds; returning normally means the
  // choices may be used.
  switch (host::FirstBrokenRule(choices)) {
    case host::BrokenRule::kNone:
    case host::BrokenRule::kNeedsFile:  // an export here always has a file
      return;
    case host::BrokenRule::kUnavailable:
      throw py::value_error(host::UnavailableReason(format));
    case host::BrokenRule::kDialectNotSql:
      throw py::value_error("dialect is for format='sql'");
    case host::BrokenRule::kNoHeaderRow:
      throw py::value_error("header=False is for " + host::HeaderRowFormats() + ", which have a header row");
    case host::BrokenRule::kRawNotUtf8:
      throw py::value_error("encoding='" + request.encoding + "' cannot be used with " + format.name +
                            ", which must be UTF-8; name the database's code page instead");
  }
}

}  // namespace

uint64_t ExportDatabase(const ExportRequest &request) {
  host::Format format = ChooseFormat(request);
  if (request.values != "stored" && request.values != "display") {
    throw py::value_error("values must be 'stored' or 'display', not '" + request.values + "'");
  }
  // An empty dialect stands for sqlite here, but choices records whether one was actually named,
  // so the default does not count as a dialect given for a format other than SQL.
  std::optional<host::SqlDialect> dialect =
      host::SqlDialectFromName(request.dialect.empty() ? "sqlite" : request.dialect);
  host::ExportChoices choices{format, false, !request.dialect.empty(), request.header, false};
  // Checked before the dialect's own validity, so a dialect given with a format that takes none is
  // reported as misplaced even if its name is also unknown.
  KeepRules(choices, request);
  if (!dialect)
    throw py::value_error("unknown dialect '" + request.dialect + "' (sqlite, postgresql or mysql)");
  host::Error error;
  auto transcoder = host::ByteTranscoder::Create(request.encoding, &error);
  if (!transcoder) throw py::value_error(error.detail);
  // Whether the encoding passes bytes through raw is known only once the transcoder exists, so the
  // rules are checked a second time with that answer filled in.
  choices.rawBytes = transcoder->raw();
  KeepRules(choices, request);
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
  options.columns = request.columns;
  options.offset = request.offset;
  options.dialect = *dialect;
  // The options hold a plain pointer; the transcoder stays owned by this function and must outlive
  // the export call.
  options.transcoder = transcoder.get();
  options.values = request.values == "stored" ? host::ValueMode::kStored : host::ValueMode::kDisplay;
  host::ExportTask task{request.input, request.output};
  host::ExportOutcome outcome;
  {
    // Other Python threads can run during the export, so nothing in this block may touch a Python
    // object. The outcome is declared outside it, to be read after the GIL is back.
    py::gil_scoped_release release;
    outcome = host::ExportOne(library, task, options);
  }
  // Warnings go out before the error check, so a failed export still reports what it met on the
  // way.
  WarnAll(outcome.warnings);
  WarnAll(outcome.damage);
  WarnAll(outcome.recovery);
  if (!outcome.ok) RaiseError(outcome.error);
  return outcome.rows;
}

}  // namespace qadb::python
