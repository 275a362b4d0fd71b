// The host's path on the input bytes: the file I/O object over a file in memory (memfd), the chain
// check, the filter, the table sink, the code-page conversion and a text writer into memory. The
// first byte picks the code page, the format, the header and stored or display values (as
// `--values`); the rest is the database file.
//
// The property: a run either stops with a message, or its output reads back as the rows the sink
// delivered (CSV through the host's own CSV reader, TSV and JSON Lines through small readers here;
// SQL is written but not read back). With recovery, the map of the file keeps its own rules (records
// in file order, each found one a record block by the rule, the stretches skipped in order and
// inside the file) and the reading delivers exactly the map's records.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/database/chain_check.h"
#include "host/database/database_schema.h"
#include "host/database/display_words.h"
#include "host/database/file_io.h"
#include "host/database/recovery.h"
#include "host/database/stored_presentation.h"
#include "host/encoding/encoding.h"
#include "host/filter/filter_library.h"
#include "host/filter/recovered_reading.h"
#include "host/filter/table_sink.h"
#include "host/input/csv_reader.h"
#include "host/table/value_kind.h"
#include "host/values/stored_values.h"
#include "host/values/value_check.h"
#include "host/writers/csv_writer.h"
#include "host/writers/jsonl_writer.h"
#include "host/writers/output_buffer.h"
#include "host/writers/sql_writer.h"
#include "host/writers/tsv_writer.h"
#include "host/writers/writer_stage.h"
#include "qafilter.h"
#include "static_filter.h"

namespace {

using namespace qadb::host;
using Row = std::vector<std::optional<std::string>>;

[[noreturn]] void Fail(const char *what, const std::string &detail = "") {
  std::fprintf(stderr, "host_fuzzer: %s %s\n", what, detail.c_str());
  std::abort();
}

// The writer's feed, as the export has it, keeping what it passed on.
class Recorder : public WriterStage {
 public:
  Recorder(TableWriter &writer, const ByteTranscoder &codePage, const DatabaseSchema &schema, bool stored)
      : WriterStage(writer, &codePage, 2000), codePage_(codePage), schema_(schema), stored_(stored) {}
  void OnFields(const std::vector<Field> &fields) override {
    WriterStage::OnFields(fields);
    ready = began() && !columns().empty();
  }
  void OnCell(size_t index, const Cell &cell) override {
    if (!ready) return;
    Keep(index, cell);
    WriterStage::OnCell(index, cell);
  }
  // The sink hands a record of plain texts on at once.
  void OnRow(Cell *cells, size_t count) override {
    if (!ready) return;
    for (size_t i = 0; i < count; ++i) Keep(i, cells[i]);
    WriterStage::OnRow(cells, count);
  }
  bool OnRowEnd(size_t cells, uint32_t blockPos) override {
    if (!ready) return false;
    if (cells != row_.size()) Fail("a row's cell count");
    row_.resize(columns().size());
    numbers_.resize(columns().size(), false);
    rows.push_back(std::move(row_));
    numbers.push_back(std::move(numbers_));
    row_.clear();
    numbers_.clear();
    return WriterStage::OnRowEnd(cells, blockPos);
  }

  std::vector<Row> rows;
  std::vector<std::vector<bool>> numbers;  // per row and column: a stored number, bare in JSON
  bool ready = false;                      // the writer began, with at least one column

 protected:
  void Keep(size_t index, const Cell &cell) {
    if (index != row_.size()) Fail("a cell out of order");
    row_.push_back(cell.null ? std::nullopt : std::optional<std::string>(codePage_.Convert(cell.text())));
    numbers_.push_back(IsNumber(cell.kind));
  }
  void CompleteLayout(TableLayout &layout) override {
    layout.storedValues = stored_;
    layout.settings = schema_.settings;
    layout.currencySymbol = CurrencySymbol(schema_.settings, codePage_);
  }

 private:
  const ByteTranscoder &codePage_;
  const DatabaseSchema &schema_;
  bool stored_;
  Row row_;
  std::vector<bool> numbers_;
};

std::string Text(const std::optional<std::string> &cell) { return cell.value_or(""); }

void ExpectCells(const std::vector<std::string> &read, const Row &want, bool nullsAreEmpty, size_t line) {
  if (read.size() != want.size()) Fail("a row read back has another width at line", std::to_string(line));
  for (size_t i = 0; i < want.size(); ++i) {
    if (read[i] != (nullsAreEmpty ? Text(want[i]) : want[i].value_or(""))) {
      Fail("a cell read back differs at line", std::to_string(line) + " column " + std::to_string(i + 1));
    }
  }
}

void CheckCsv(const std::string &output, const Recorder &recorder, bool header) {
  std::FILE *in = fmemopen(const_cast<char *>(output.data()), output.size(), "rb");
  if (in == nullptr) {
    if (output.empty() && recorder.rows.empty() && !header) return;
    Fail("fmemopen");
  }
  CsvReader reader(in);
  std::vector<std::string> fields;
  size_t line = 0;
  if (header) {
    if (!reader.Next(fields)) Fail("no header read back");
    ExpectCells(fields, Row(recorder.columns().begin(), recorder.columns().end()), true, line++);
  }
  for (const Row &row : recorder.rows) {
    if (!reader.Next(fields)) Fail("a CSV row is missing:", reader.error());
    ExpectCells(fields, row, true, line++);
  }
  if (reader.Next(fields)) Fail("more CSV rows than were delivered");
  if (!reader.error().empty()) Fail("the CSV does not read back:", reader.error());
  std::fclose(in);
}

std::vector<std::string> TsvLine(const std::string &line) {
  std::vector<std::string> cells(1);
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\t') {
      cells.emplace_back();
    } else if (c == '\\') {
      if (++i == line.size()) Fail("a TSV escape at the line end");
      char e = line[i];
      cells.back() += e == 't'    ? '\t'
                      : e == 'n'  ? '\n'
                      : e == 'r'  ? '\r'
                      : e == '\\' ? '\\'
                                  : (Fail("a TSV escape"), ' ');
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

std::vector<std::string> Lines(const std::string &output) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(output.substr(start, end - start));
  }
  if (start != output.size()) Fail("output does not end with a line end");
  return lines;
}

void CheckTsv(const std::string &output, const Recorder &recorder, bool header) {
  std::vector<std::string> lines = Lines(output);
  size_t first = header ? 1 : 0;
  if (lines.size() != recorder.rows.size() + first) Fail("TSV line count");
  if (header)
    ExpectCells(TsvLine(lines[0]), Row(recorder.columns().begin(), recorder.columns().end()), true, 0);
  for (size_t r = 0; r < recorder.rows.size(); ++r)
    ExpectCells(TsvLine(lines[r + first]), recorder.rows[r], true, r + first);
}

// A JSON string literal from at (the opening quote); at moves past it.
std::string JsonLiteral(const std::string &line, size_t &at) {
  if (at >= line.size() || line[at] != '"') Fail("a JSON string expected");
  std::string text;
  for (++at; at < line.size() && line[at] != '"'; ++at) {
    char c = line[at];
    if (static_cast<unsigned char>(c) < 0x20) Fail("a raw control character in JSON");
    if (c != '\\') {
      text += c;
      continue;
    }
    char e = line.at(++at);
    if (e == 'u') {
      text += static_cast<char>(std::strtol(line.substr(at + 1, 4).c_str(), nullptr, 16));
      at += 4;
    } else {
      text += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
    }
  }
  if (at >= line.size()) Fail("an unclosed JSON string");
  ++at;
  return text;
}

void CheckJsonl(const std::string &output, const Recorder &recorder) {
  std::vector<std::string> lines = Lines(output);
  if (lines.size() != recorder.rows.size()) Fail("JSON Lines line count");
  for (size_t r = 0; r < lines.size(); ++r) {
    const std::string &line = lines[r];
    size_t at = 0;
    for (size_t i = 0; i < recorder.columns().size(); ++i) {
      if (line.at(at++) != (i == 0 ? '{' : ',')) Fail("JSON member separator");
      if (JsonLiteral(line, at) != recorder.columns()[i] || line.at(at++) != ':') Fail("JSON key");
      const std::optional<std::string> &want = recorder.rows[r][i];
      if (line.compare(at, 4, "null") == 0) {
        if (want) Fail("a JSON null for a value");
        at += 4;
      } else if (recorder.numbers[r][i]) {
        size_t end = line.find_first_of(",}", at);
        if (!want || end == std::string::npos || line.compare(at, end - at, *want) != 0)
          Fail("a JSON number differs");
        at = end;
      } else if (!want || JsonLiteral(line, at) != *want) {
        Fail("a JSON value differs at line", std::to_string(r));
      }
    }
    if (line.substr(at) != "}") Fail("JSON object end");
  }
}

// A session over the file, as ReadMapped drives a DatabaseReader.
struct SessionReader {
  FilterSession &session;
  TableSink &sink;
  FileIo &file;
  void SetConsumer(TableStage *consumer) { sink.SetConsumer(consumer); }
  void RestoreData(const StreamSaveData &data) {
    session.SetData(data);
    sink.Restart();
  }
  void SetSkippingRecords(SkippingRecords records) { sink.SetSkippingRecords(std::move(records)); }
  void ReadRecords() {
    if (!sink.Resume()) return;
    if (sink.anySkipping()) sink.StartAt(session.GetData().recordBlockPos);
    session.Read();
  }
  const Error &readError() const { return file.error(); }
};

// The map of the file as recovery makes it, checked against its own rules.
RecoveryMap CheckedMap(FileIo &file, const RecordRule &rule, ChainReport &chain) {
  if (chain.end < file.size()) AddRecordsBeyondChain(MapBeyondChain(file, rule, chain), &chain);
  std::vector<uint64_t> leftOut;
  for (const Damage &damage : chain.damage) {
    if (damage.delivered) leftOut.push_back(damage.record);
  }
  std::sort(leftOut.begin(), leftOut.end());
  RecoveryMap map = MapWholeFile(file, rule, leftOut);
  ByteWindow bytes(file, 1u << 16);
  uint64_t previous = 0;
  uint64_t found = 0;
  for (const MappedRecord &record : map.records) {
    if (record.pos <= previous && previous != 0) Fail("mapped records out of file order");
    if (record.next != 0 && record.next <= record.pos) Fail("a record read on backwards");
    if (record.origin != RecordOrigin::kChain) {
      ++found;
      if (!IsRecordBlock(bytes, record.pos, rule, nullptr)) Fail("a recovered block the rule refuses");
    }
    previous = record.pos;
  }
  if (found != map.recovered()) Fail("runs and records disagree");
  uint64_t end = map.chainEnd;
  for (const Stretch &stretch : map.skipped) {
    if (stretch.from < end || stretch.to <= stretch.from || stretch.to > file.size())
      Fail("a stretch skipped");
    end = stretch.to;
  }
  return map;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  static const char *const kCodePages[] = {"cp437", "cp850", "cp1252", "latin1"};
  Error error;
  auto codePage = ByteTranscoder::Create(kCodePages[data[0] & 3], &error);
  int format = (data[0] >> 2) & 3;
  bool header = (data[0] & 0x10) != 0;
  bool stored = (data[0] & 0x20) != 0;   // typed fields as stored values, as `--values stored`
  bool recover = (data[0] & 0x40) != 0;  // as `--recover`
  ++data;
  --size;

  int fd = memfd_create("database", MFD_CLOEXEC);
  if (fd < 0 || (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size))) Fail("memfd");
  FileIo file;
  if (!file.Adopt(fd, &error)) {
    if (error.detail.empty()) Fail("a refused file without a message");
    return 0;
  }
  DatabaseSchema schema;
  if (!ReadSchema(file, &schema, &error)) schema = DatabaseSchema{};
  if (stored) file.Present(StoredPresentation(schema));

  char *buffer = nullptr;
  size_t length = 0;
  std::FILE *memory = open_memstream(&buffer, &length);
  std::string output;
  {
    OutputBuffer out(memory);
    CsvWriter csv(out, header);
    TsvWriter tsv(out, header);
    JsonlWriter jsonl(out);
    SqlWriter sql(out, SqlDialect::kPostgresql, "records");
    TableWriter *writers[] = {&csv, &tsv, &jsonl, &sql};
    TableWriter &writer = *writers[format];
    Recorder recorder(writer, *codePage, schema, stored);
    StoredValues values(&recorder);
    TableStage &consumer = stored ? static_cast<TableStage &>(values) : recorder;
    RecoveredMark mark(consumer);

    FilterRoutines routines = qadb::fuzz::StaticRoutines();
    TableSink sink;
    sink.SetSchema(&schema);
    FilterSession session(routines, file.io());
    if (session.Start() != FilterSession::Status::kOk) Fail("no filter instance");
    sink.Register(session);
    sink.SetConsumer(recover ? &mark : &consumer);
    FilterInfo info{};
    bool opened = session.Open(&info) == VW_OPEN_OK;
    if (file.error().failed()) Fail("a read error on a file in memory:", file.error().detail);
    if (opened) {
      session.Section();
      ChainReport chain = CheckChain(file, sink.fields().size());
      // At most one damage per record, and one for the chain's end.
      if (chain.damage.size() > chain.records + 1) Fail("more damage than there are records");
      for (const Damage &damage : chain.damage) {
        if (damage.what.empty()) Fail("damage without a message");
      }
      // As the reader does: the sink puts the cells of records that skip fields in their columns.
      sink.SetSkippingRecords(chain.skipping);
      if (sink.anySkipping()) sink.StartAt(session.GetData().recordBlockPos);
      if (recover) {
        TypedValueCheck check(schema);
        RecoveryMap map = CheckedMap(file, {file.size(), sink.fields().size(), &check}, chain);
        mark.SetMap(&map);
        SessionReader reader{session, sink, file};
        if (recorder.ready) ReadMapped(reader, map, mark);
        if (recorder.ready && recorder.rows.size() > map.records.size())
          Fail("more rows than mapped records");
      } else if (recorder.ready && sink.Resume()) {
        session.Read();
      }
    }
    if (recorder.ready) {
      bool finished = writer.Finish();
      if (!finished && !writer.error().failed()) Fail("a failed writer without a message");
      std::fclose(memory);
      memory = nullptr;
      output.assign(buffer, length);
      if (finished && format == 0) CheckCsv(output, recorder, header);
      if (finished && format == 1) CheckTsv(output, recorder, header);
      if (finished && format == 2) CheckJsonl(output, recorder);
    }
  }
  if (memory != nullptr) std::fclose(memory);
  std::free(buffer);
  return 0;
}
