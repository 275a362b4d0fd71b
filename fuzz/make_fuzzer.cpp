// `qadb make` on a CSV and a field-type list from the input: the CSV reader, the type grammar, the
// value forms and the builder, through the command's own RunMake; then the database it wrote read
// back through the filter.
//
// Input: 4 settings bytes, the type list up to the first NUL, the CSV after it.
//   byte 0: bit 0 newer layout, 1 --as-given, 2 --replace-ff, 3 the types from a file (one a
//           line) rather than --types, bits 4-6 the code page (cp437, cp850, cp1252, latin1, raw),
//           bit 7 --decimal-comma
//   byte 1: --date-format, byte 2: --time-format, byte 3: bits 0-6 --money-decimals, bit 7 --pad
//
// The property: make either refuses with a message and leaves no file behind, or the database it
// wrote opens and gives back the CSV: the field names, the fields' types, one record a row, and
// every value's bytes in the code page as make stored them (typed fields as stored values).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/cli/commands.h"
#include "host/cli/field_types.h"
#include "host/database/database_schema.h"
#include "host/database/file_io.h"
#include "host/database/stored_presentation.h"
#include "host/encoding/encoding.h"
#include "host/filter/table_sink.h"
#include "host/input/csv_reader.h"
#include "host/values/stored_value.h"
#include "static_filter.h"

namespace qadb::cli {

// The command's messages, kept for the check that a refusal says why (in place of the CLI's
// stderr).
std::string complaints;
void Complain(const std::string &message) { complaints += message + "\n"; }
// Only the command-line parsing, which this target does not run, checks file names.
CLI::Validator FileNameValidator() { return CLI::Validator(); }

}  // namespace qadb::cli

namespace {

using namespace qadb::host;
using qadb::cli::StoredForm;

[[noreturn]] void Fail(const char *what, const std::string &detail = "") {
  std::fprintf(stderr, "make_fuzzer: %s %s\nmessages: %s\n", what, detail.c_str(),
               qadb::cli::complaints.c_str());
  std::abort();
}

std::vector<std::string> FolderEntries();

// One scratch folder a process, removed when it exits (a fork campaign starts many).
const std::string &Folder() {
  // Never destroyed: the exit handler below runs after the static destructors.
  static const std::string &folder = *new std::string([] {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/make_fuzzer.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
    std::atexit([] {
      for (const std::string &name : FolderEntries()) unlink((Folder() + "/" + name).c_str());
      rmdir(Folder().c_str());
    });
    return pattern;
  }());
  return folder;
}

void WriteFile(const std::string &path, const uint8_t *data, size_t size) {
  std::FILE *out = std::fopen(path.c_str(), "wb");
  if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) Fail("write", path);
}

std::vector<std::string> FolderEntries() {
  std::vector<std::string> names;
  DIR *dir = opendir(Folder().c_str());
  if (dir == nullptr) Fail("opendir");
  while (dirent *entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

struct Table : TableStage {
  std::vector<Field> fields;
  std::vector<std::vector<std::optional<std::string>>> rows;
  std::vector<std::optional<std::string>> row;

  void OnFields(const std::vector<Field> &list) override { fields = list; }
  void OnCell(size_t index, const Cell &cell) override {
    if (index != row.size()) Fail("a cell out of order");
    row.push_back(cell.null ? std::nullopt : std::optional<std::string>(cell.text()));
  }
  bool OnRowEnd(size_t cells, uint32_t) override {
    if (cells != row.size()) Fail("a row's cell count");
    rows.push_back(std::move(row));
    row.clear();
    return true;
  }
};

// The database through the filter, typed fields as their stored text; false when it does not open.
bool ReadBack(const std::string &path, Table *table) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("make succeeded without a database");
  FileIo file;
  Error error;
  if (!file.Adopt(fd, &error)) Fail("the database made does not open:", error.detail);
  DatabaseSchema schema;
  if (!ReadSchema(file, &schema, &error)) Fail("the database made has no schema:", error.detail);
  file.Present(StoredPresentation(schema));
  TableSink sink;
  sink.SetSchema(&schema);
  sink.SetConsumer(table);
  FilterRoutines routines = qadb::fuzz::StaticRoutines();  // the session keeps a reference
  FilterSession session(routines, file.io());
  if (session.Start() != FilterSession::Status::kOk) Fail("no filter instance");
  sink.Register(session);
  FilterInfo info{};
  if (session.Open(&info) != VW_OPEN_OK) Fail("the filter does not open the database made");
  session.Section();
  session.Read();
  if (file.error().failed()) Fail("a read error:", file.error().detail);
  return true;
}

// The type a field of a type-list entry reads back with, and its decimals (numbers only).
FieldFormat ExpectedFormat(const std::string &entry) {
  FieldFormat format;
  // The type's name, without the white space around it that the list may have.
  std::string type = entry.substr(0, entry.find(':'));
  const char *space = " \t\r\n";
  type.erase(0, type.find_first_not_of(space));
  type.erase(type.find_last_not_of(space) + 1);
  format.type = type == "text3"    ? FieldType::kSecondClassText
                : type == "number" ? FieldType::kNumber
                : type == "money"  ? FieldType::kMoney
                : type == "date"   ? FieldType::kDate
                : type == "time"   ? FieldType::kTime
                                   : FieldType::kText;
  return format;
}

// The reader keeps the definitions of the first 200 fields.
constexpr size_t kFieldGroup = 200;
constexpr size_t kLongestText3 = 251;

// A value as the reader gives it back: ended at a NUL, and a text3 one after 251 bytes.
std::string ReaderCut(const std::string &value, FieldType type) {
  std::string cut = value.substr(0, value.find('\0'));
  if (type == FieldType::kSecondClassText && cut.size() > kLongestText3) cut.resize(kLongestText3);
  return cut;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  static const char *const kCodePages[] = {"cp437", "cp850", "cp1252", "latin1",
                                           "raw",   "cp437", "cp850",  "raw"};
  qadb::cli::MakeArgs args;
  args.layout = (data[0] & 1) != 0 ? "newer" : "older";
  args.asGiven = (data[0] & 2) != 0;
  args.replaceFf = (data[0] & 4) != 0;
  bool typesFile = (data[0] & 8) != 0;
  args.encoding = kCodePages[(data[0] >> 4) & 7];
  args.decimalComma = (data[0] & 0x80) != 0;
  args.dateFormat = data[1];
  args.timeFormat = data[2];
  args.moneyDecimals = data[3] & 0x7F;
  args.pad = (data[3] & 0x80) != 0;
  args.force = true;
  data += 4;
  size -= 4;
  const uint8_t *split = static_cast<const uint8_t *>(std::memchr(data, 0, size));
  if (split == nullptr) return 0;
  std::string types(reinterpret_cast<const char *>(data), split - data);
  const uint8_t *csv = split + 1;
  size_t csvSize = size - (csv - data);

  const std::string &folder = Folder();
  args.csv = folder + "/in.csv";
  args.output = folder + "/out.qadb";
  WriteFile(args.csv, csv, csvSize);
  if (typesFile) {
    args.fieldsFile = folder + "/types";
    WriteFile(args.fieldsFile, data, types.size());
  } else {
    args.types = types;
    if (types.empty()) return 0;  // the command line asks for a list
  }
  unlink(args.output.c_str());
  if (!typesFile) unlink((folder + "/types").c_str());
  qadb::cli::complaints.clear();
  int status = qadb::cli::RunMake(args);
  std::vector<std::string> entries = FolderEntries();
  size_t inputs = typesFile ? 2 : 1;
  if (status != 0) {
    if (qadb::cli::complaints.empty()) Fail("a refusal without a message");
    if (entries.size() != inputs) Fail("a refusal left a file behind");
    return 0;
  }
  if (entries.size() != inputs + 1) Fail("a scratch file left behind, or no database");

  // What make was given, read as make read it.
  Error error;
  auto codePage = ByteTranscoder::Create(args.encoding, &error);
  std::FILE *in = std::fopen(args.csv.c_str(), "rb");
  CsvReader reader(in);
  std::vector<std::string> names;
  if (!reader.Next(names)) Fail("make took a CSV without a header");
  std::vector<std::vector<std::string>> rows;
  for (std::vector<std::string> row; reader.Next(row);) rows.push_back(row);
  std::fclose(in);
  std::vector<std::string> typeList =
      typesFile ? qadb::cli::SplitTypeLines(types) : qadb::cli::SplitTypeList(types);
  if (typeList.size() != names.size()) Fail("make took a type list of another length");
  std::string shownFf = codePage->Convert("\xFF");
  char replacement = shownFf == "\xC3\xBF" ? 'y' : ' ';
  // --replace-ff is for the values; a name is stored as it is.
  auto encoded = [&](const std::string &text) {
    std::string bytes, bad;
    if (!codePage->Encode(text, bytes, &bad)) Fail("make stored a text the code page does not hold");
    return bytes;
  };
  auto stored = [&](const std::string &value) {
    std::string bytes = encoded(value);
    for (char &c : bytes) {
      if (c == '\xFF') c = replacement;
    }
    return bytes;
  };

  bool warned = args.asGiven && qadb::cli::complaints.find("warning: ") != std::string::npos;
  Table table;
  ReadBack(args.output, &table);
  if (table.fields.size() != names.size()) Fail("the field count read back");
  for (size_t i = 0; i < names.size(); ++i) {
    bool unnamed = typeList[i].find("unnamed") != std::string::npos;
    std::string name = encoded(names[i]);
    if (!unnamed && table.fields[i].name != name)
      Fail("a field name read back",
           std::to_string(i + 1) + ": '" + table.fields[i].name + "' for '" + name + "'");
    FieldFormat want = ExpectedFormat(typeList[i]);
    // With --as-given and a warning, a field from 201 on has the type of the field 200 before it.
    FieldFormat grouped = ExpectedFormat(typeList[i % kFieldGroup]);
    bool retyped = warned && table.fields[i].format.type == grouped.type;
    if (table.fields[i].format.type != want.type && !retyped)
      Fail("a field's type read back", std::to_string(i + 1));
  }
  if (table.rows.size() != rows.size()) Fail("the record count read back");
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto &got = table.rows[r];
    if (got.size() < rows[r].size()) Fail("a record read back is short, row", std::to_string(r + 1));
    for (size_t i = 0; i < got.size(); ++i) {
      std::string want = i < rows[r].size() ? stored(rows[r][i]) : "";
      FieldType type = table.fields[i].format.type;
      // With --as-given and a warning, a value comes back as the reader cuts it.
      if (got[i].value_or("") != want && !(warned && got[i].value_or("") == ReaderCut(want, type)))
        Fail("a value read back differs, row", std::to_string(r + 1) + " column " + std::to_string(i + 1));
      // A typed value make took for its type must be one the export takes as that type too.
      StoredForm form = qadb::cli::FormOfType(typeList[i]);
      if (!args.asGiven && form != StoredForm::kText && !want.empty()) {
        PortableScratch scratch;
        std::string_view portable;
        ValueKind kind;
        if (!ToPortable(type, want, &scratch, &portable, &kind))
          Fail("make took a value the export keeps as text, row",
               std::to_string(r + 1) + " column " + std::to_string(i + 1));
      }
    }
  }
  return 0;
}
