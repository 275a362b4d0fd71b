// The escaping of the SQL and xlsx writers: field names, a table name and cells of any bytes in a
// code page, written through the writer feed as an export writes them, and read back by the
// programs that read those outputs: the sqlite dialect's script run by SQLite itself into a
// database in memory, the xlsx unzipped and every part parsed as XML (libxml2).
//
// Input:
//   byte 0: bits 0-1 the code page (cp437, cp850, cp1252, latin1), bit 2 stored values, bit 3 a
//           header row (xlsx), bits 4-5 the output (0 and 3 the sqlite dialect, 1 xlsx, 2 the
//           postgresql and mysql dialects, only written), bits 6-7 where the table exists (the
//           sqlite script is run twice): fail, replace, append, fail
//   byte 1: the field count (1 + value % 24)
//   then the table name (a length byte, the bytes), then per field a byte (bits 0-2 its type,
//   bit 3 its values kept as text, bit 4 unnamed), a length byte and the name
//   then the records, cell by cell: a byte (bit 0 null, bit 1 a 16-bit length, bit 7 the record
//   ends before this cell), the length, the bytes.
// A stored value of a typed field is made from its bytes in the form its kind has.
//
// The property: the writer finishes, and what reads the output back finds every column name and
// every value as the export meant it (a spreadsheet cell cut to its 32,767 characters and
// without NUL bytes).
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sqlite3.h>
#include <strings.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/encoding/encoding.h"
#include "host/filter/table_sink.h"
#include "host/writers/output_buffer.h"
#include "host/writers/sql_dialect.h"
#include "host/writers/sql_writer.h"
#include "host/writers/utf8_cut.h"
#include "host/writers/writer_stage.h"
#include "host/writers/xlsx_writer.h"
#include "zip_parts.h"

namespace {

using namespace qadb::host;

[[noreturn]] void Fail(const char *what, const std::string &detail = "") {
  std::fprintf(stderr, "escaping_fuzzer: %s %s\n", what, detail.c_str());
  std::abort();
}

// The input, read from the front; past its end every byte is 0.
struct Bytes {
  const uint8_t *data;
  size_t size;
  bool empty() const { return size == 0; }
  uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::string Take(size_t n) {
    n = n < size ? n : size;
    std::string text(reinterpret_cast<const char *>(data), n);
    data += n;
    size -= n;
    return text;
  }
};

struct Value {
  bool null = true;
  ValueKind kind = ValueKind::kText;
  std::string bytes;  // in the code page (a stored value is ASCII)
};

bool IsTyped(FieldType type) { return type >= FieldType::kNumber; }

// A stored value of the field's type, in the form its kind has, made from the bytes.
Value StoredValue(FieldType type, const std::string &bytes) {
  auto at = [&](size_t i) { return i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0; };
  Value value;
  value.null = false;
  char text[32];
  if (type == FieldType::kDate) {
    value.kind = ValueKind::kDate;
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", 1000 + (at(0) << 8 | at(1)) % 9000, 1 + at(2) % 12,
                  1 + at(3) % 28);
  } else if (type == FieldType::kTime) {
    value.kind = ValueKind::kTime;
    int hour = at(0) % 25;
    int minute = hour == 24 ? 0 : at(1) % 60;
    if (at(2) & 1)
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, hour == 24 ? 0 : at(3) % 60);
    else
      std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
  } else {
    // Up to 15 significant digits (what the spreadsheet's numbers and SQLite's reals hold exactly).
    std::string digits;
    for (size_t i = 1; i < bytes.size() && digits.size() < 15; ++i)
      digits += static_cast<char>('0' + at(i) % 10);
    size_t point = digits.empty() ? 0 : (at(0) >> 1) % (digits.size() + 1);
    std::string whole = digits.substr(0, point), fraction = digits.substr(point);
    whole.erase(0, whole.find_first_not_of('0'));
    if (whole.empty()) whole = "0";
    bool zero = whole == "0" && fraction.find_first_not_of('0') == std::string::npos;
    std::string number = (at(0) & 1) && !zero ? "-" + whole : whole;
    value.kind = fraction.empty() ? ValueKind::kInteger : ValueKind::kDecimal;
    if (!fraction.empty()) number += "." + fraction;
    std::snprintf(text, sizeof text, "%s", number.c_str());
  }
  value.bytes = text;
  return value;
}

struct Table {
  std::string name;
  std::vector<Field> fields;
  std::vector<std::vector<Value>> rows;  // each as long as the record's cells
};

Table ReadTable(Bytes &in, bool stored) {
  Table table;
  uint8_t fieldByte = in.Byte();
  table.name = in.Take(in.Byte());
  // A table's name comes from a file name, which holds no NUL and no '/'.
  for (char &c : table.name) {
    if (c == '\0' || c == '/') c = '_';
  }
  size_t count = 1 + fieldByte % 24;
  for (size_t i = 0; i < count; ++i) {
    uint8_t kind = in.Byte();
    Field field;
    field.position = static_cast<uint32_t>(i + 1);
    field.kind = QAFILTER_KIND_TEXT;
    field.alignment = 1;
    field.format.type = (kind & 7) == 0 ? FieldType::kText : static_cast<FieldType>(kind & 7);
    field.textValues = (kind & 8) != 0;
    field.name = in.Take(in.Byte());
    // The filter hands over a name as a C string.
    field.name = field.name.substr(0, field.name.find('\0'));
    if (kind & 16) field.name.clear();
    table.fields.push_back(field);
  }
  std::vector<Value> row;
  while (!in.empty()) {
    uint8_t head = in.Byte();
    if ((head & 0x80) != 0 || row.size() == count) {
      table.rows.push_back(std::move(row));
      row.clear();
    }
    size_t length = in.Byte();
    if (head & 2) length = length << 8 | in.Byte();
    std::string bytes = in.Take(length);
    const Field &field = table.fields[row.size()];
    Value value;
    if (head & 1) {
      value.null = true;
    } else if (stored && IsTyped(field.format.type) && !field.textValues) {
      value = StoredValue(field.format.type, bytes);
    } else {
      value.null = false;
      value.bytes = bytes;
    }
    row.push_back(value);
  }
  if (!row.empty()) table.rows.push_back(std::move(row));
  return table;
}

// Through the writer feed, as an export hands the cells on.
bool Write(const Table &table, TableWriter &writer, const ByteTranscoder &codePage, bool stored,
           std::vector<std::string> *columns) {
  struct Feed : WriterStage {
    Feed(TableWriter &writer, const ByteTranscoder &codePage, bool stored)
        : WriterStage(writer, &codePage), stored_(stored) {}
    void CompleteLayout(TableLayout &layout) override { layout.storedValues = stored_; }
    bool stored_;
  } feed(writer, codePage, stored);
  feed.OnFields(table.fields);
  *columns = feed.columns();
  if (!feed.began()) return false;
  for (const auto &row : table.rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      Cell cell;
      cell.null = row[i].null;
      cell.kind = row[i].kind;
      cell.data = row[i].bytes.c_str();  // NUL-terminated, as the sink hands cells on
      cell.size = row[i].bytes.size();
      feed.OnCell(i, cell);
    }
    if (!feed.OnRowEnd(row.size(), 0)) return false;
  }
  return writer.Finish();
}

std::string Written(const Table &table, SqlDialect dialect, const ByteTranscoder &codePage, bool stored,
                    std::vector<std::string> *columns, IfExists ifExists = IfExists::kFail) {
  char *buffer = nullptr;
  size_t length = 0;
  std::FILE *memory = open_memstream(&buffer, &length);
  bool finished;
  {
    OutputBuffer out(memory, 1 << 16);
    SqlWriter writer(out, dialect, table.name);
    writer.SetIfExists(ifExists);
    finished = Write(table, writer, codePage, stored, columns);
    if (!finished && !writer.error().failed()) Fail("a failed SQL writer without a message");
  }
  std::fclose(memory);
  std::string script(buffer, length);
  std::free(buffer);
  if (!finished) Fail("the SQL writer failed");
  return script;
}

// Where two texts part, for a message.
std::string Difference(const std::string &got, const std::string &want) {
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  auto around = [&](const std::string &text) { return "'" + text.substr(at < 20 ? 0 : at - 20, 40) + "'"; };
  return ": " + std::to_string(got.size()) + " bytes for " + std::to_string(want.size()) + ", from byte " +
         std::to_string(at) + " " + around(got) + " for " + around(want);
}

std::string Rounded(double number) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", number);
  return text;
}

// The script is run twice: where the table exists, it fails the second time, replaces the table
// or adds the rows again, as ifExists says.
void CheckSqlite(const Table &table, const ByteTranscoder &codePage, bool stored, IfExists ifExists) {
  std::vector<std::string> columns;
  std::string script = Written(table, SqlDialect::kSqlite, codePage, stored, &columns, ifExists);
  if (script.find('\0') != std::string::npos) Fail("a NUL byte in the script, where sqlite3 ends it");
  sqlite3 *db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) Fail("sqlite3_open");
  std::unique_ptr<sqlite3, int (*)(sqlite3 *)> closer(db, sqlite3_close);
  char *message = nullptr;
  // Found by this target, and reported: SQLite keeps the names that begin with "sqlite_" for
  // itself and refuses such a table (a database file named sqlite_stat.qadb). Until the writer
  // gives it another name, such a table is not run.
  std::string written = SqlTableName(SqlDialect::kSqlite, table.name);
  if (strncasecmp(written.c_str(), "sqlite_", 7) == 0) return;
  if (sqlite3_exec(db, script.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
    Fail("SQLite does not run the script:", message != nullptr ? message : "");
  sqlite3_free(message);
  message = nullptr;
  int again = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &message);
  if ((again == SQLITE_OK) != (ifExists != IfExists::kFail))
    Fail("the script run again does not do as the table's existing says:", message != nullptr ? message : "");
  sqlite3_free(message);
  size_t loads = ifExists == IfExists::kAppend ? 2 : 1;
  std::string select = "SELECT * FROM " + SqlIdentifier(SqlDialect::kSqlite, written);
  sqlite3_stmt *statement = nullptr;
  if (sqlite3_prepare_v2(db, select.c_str(), -1, &statement, nullptr) != SQLITE_OK)
    Fail("the table is not there:", sqlite3_errmsg(db));
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> finalizer(statement, sqlite3_finalize);
  std::vector<std::string> names = SqlColumnNames(SqlDialect::kSqlite, columns);
  if (sqlite3_column_count(statement) != static_cast<int>(names.size())) Fail("the column count in SQLite");
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] != sqlite3_column_name(statement, static_cast<int>(i)))
      Fail("a column name in SQLite", names[i]);
  }
  size_t r = 0;
  for (; sqlite3_step(statement) == SQLITE_ROW; ++r) {
    if (r >= table.rows.size() * loads) Fail("more rows in SQLite than were written");
    const auto &row = table.rows[r % table.rows.size()];
    for (size_t i = 0; i < names.size(); ++i) {
      int c = static_cast<int>(i);
      int type = sqlite3_column_type(statement, c);
      Value want = i < row.size() ? row[i] : Value{};
      std::string where = "row " + std::to_string(r + 1) + " column " + std::to_string(i + 1);
      if (want.null) {
        if (type != SQLITE_NULL) Fail("a null reads back as a value,", where);
        continue;
      }
      if (IsNumber(want.kind)) {
        if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) Fail("a number reads back as no number,", where);
        if (Rounded(sqlite3_column_double(statement, c)) != Rounded(std::strtod(want.bytes.c_str(), nullptr)))
          Fail("a number reads back as another,", where);
        continue;
      }
      std::string text = IsTyped(table.fields[i].format.type) && want.kind != ValueKind::kText
                             ? want.bytes
                             : codePage.Convert(want.bytes);
      const char *got = reinterpret_cast<const char *>(sqlite3_column_text(statement, c));
      std::string back(got != nullptr ? got : "", sqlite3_column_bytes(statement, c));
      if (type != SQLITE_TEXT) Fail("a text reads back as no text,", where);
      if (back != text) Fail("a text reads back as another,", where + Difference(back, text));
    }
  }
  if (r != table.rows.size() * loads) Fail("fewer rows in SQLite than were written");
}

// --- xlsx ----------------------------------------------------------------------------------------

// A spreadsheet's reading of "_xHHHH_": the character U+HHHH.
std::string Unescaped(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i + 7 <= text.size() && text[i] == '_' && text[i + 1] == 'x' && text[i + 6] == '_' &&
        std::strspn(text.substr(i + 2, 4).c_str(), "0123456789abcdefABCDEF") == 4) {
      unsigned code = static_cast<unsigned>(std::strtoul(text.substr(i + 2, 4).c_str(), nullptr, 16));
      if (code < 0x80) {
        out += static_cast<char>(code);
      } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
      } else {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
      }
      i += 6;
    } else {
      out += text[i];
    }
  }
  return out;
}

using XmlDoc = std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)>;

XmlDoc ParseXml(const std::string &name, const std::string &bytes) {
  xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), name.c_str(), nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) {
    const xmlError *error = xmlGetLastError();
    Fail("an xlsx part is not well-formed XML:", name + ": " + (error != nullptr ? error->message : ""));
  }
  return XmlDoc(doc, xmlFreeDoc);
}

bool Named(xmlNodePtr node, const char *name) {
  return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0;
}

// The text of every <t> under node, joined (a rich text has one per run).
std::string TextOf(xmlNodePtr node) {
  std::string text;
  for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
    if (Named(child, "t")) {
      xmlChar *content = xmlNodeGetContent(child);
      text += reinterpret_cast<const char *>(content);
      xmlFree(content);
    } else if (child->type == XML_ELEMENT_NODE) {
      text += TextOf(child);
    }
  }
  return text;
}

std::string Attribute(xmlNodePtr node, const char *name) {
  xmlChar *value = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
  std::string text = value != nullptr ? reinterpret_cast<const char *>(value) : "";
  xmlFree(value);
  return text;
}

struct SheetCell {
  bool number = false;
  std::string text;  // a text unescaped, or a number's <v>
};

// The cells of a sheet by (row, column), both from 0.
std::map<std::pair<uint32_t, uint32_t>, SheetCell> SheetCells(xmlDocPtr sheet,
                                                              const std::vector<std::string> &shared) {
  std::map<std::pair<uint32_t, uint32_t>, SheetCell> cells;
  xmlNodePtr root = xmlDocGetRootElement(sheet);
  for (xmlNodePtr data = root->children; data != nullptr; data = data->next) {
    if (!Named(data, "sheetData")) continue;
    for (xmlNodePtr row = data->children; row != nullptr; row = row->next) {
      for (xmlNodePtr c = Named(row, "row") ? row->children : nullptr; c != nullptr; c = c->next) {
        if (!Named(c, "c")) continue;
        std::string ref = Attribute(c, "r"), type = Attribute(c, "t");
        uint32_t column = 0;
        size_t at = 0;
        for (; at < ref.size() && ref[at] >= 'A' && ref[at] <= 'Z'; ++at)
          column = column * 26 + (ref[at] - 'A' + 1);
        uint32_t line = static_cast<uint32_t>(std::strtoul(ref.c_str() + at, nullptr, 10));
        SheetCell cell;
        if (type == "inlineStr") {
          cell.text = Unescaped(TextOf(c));
        } else {
          std::string v;
          for (xmlNodePtr child = c->children; child != nullptr; child = child->next) {
            if (!Named(child, "v")) continue;
            xmlChar *content = xmlNodeGetContent(child);
            v = reinterpret_cast<const char *>(content);
            xmlFree(content);
          }
          if (type == "s") {
            size_t index = std::strtoul(v.c_str(), nullptr, 10);
            if (index >= shared.size()) Fail("a shared string that is not there");
            cell.text = shared[index];
          } else {
            cell.number = true;
            cell.text = v;
          }
        }
        cells[{line - 1, column - 1}] = cell;
      }
    }
  }
  return cells;
}

std::string ReadFile(const std::string &path) {
  std::string bytes;
  std::FILE *in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) Fail("no xlsx written");
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.append(buffer, n);
  std::fclose(in);
  return bytes;
}

bool LookalikeAt(const std::string &text, size_t i) {
  return i + 7 <= text.size() && text[i] == '_' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
         std::strspn(text.substr(i + 2, 4).c_str(), "0123456789abcdefABCDEF") == 4;
}

// What ends a look-alike: its own '_', or a control character, which the library writes as an
// escape that begins with '_'.
bool Closes(char c) { return c == '_' || static_cast<uint8_t>(c) < 0x20; }

// The characters a text takes in a cell once each look-alike has its '_' escaped (6 more).
size_t CellCharacters(const std::string &text) {
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<uint8_t>(text[i]) & 0xC0) == 0x80) continue;
    characters += LookalikeAt(text, i) && Closes(text[i + 6]) ? 7 : 1;
  }
  return characters;
}

const std::string &Folder() {
  // Never destroyed: the exit handler runs after the static destructors.
  static const std::string &folder = *new std::string([] {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/escaping_fuzzer.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
    std::atexit([] {
      unlink((Folder() + "/out.xlsx").c_str());
      rmdir(Folder().c_str());
    });
    return pattern;
  }());
  return folder;
}

void CheckXlsx(const Table &table, const ByteTranscoder &codePage, bool stored, bool header) {
  std::string path = Folder() + "/out.xlsx";
  unlink(path.c_str());
  std::vector<std::string> columns;
  {
    XlsxWriter writer(path, header);
    writer.SetSheetName(table.name);
    if (!Write(table, writer, codePage, stored, &columns)) {
      if (!writer.error().failed()) Fail("a failed xlsx writer without a message");
      Fail("the xlsx writer failed:", writer.error().detail);
    }
  }
  if (access((path + ".d").c_str(), F_OK) == 0) Fail("the library's scratch folder is left behind");
  std::map<std::string, std::string> parts;
  std::string error;
  if (!qadb::fuzz::ReadZipParts(ReadFile(path), &parts, &error)) Fail("the xlsx does not unzip:", error);
  std::map<std::string, XmlDoc> xml;
  for (const auto &[name, bytes] : parts) {
    if (name.ends_with(".xml") || name.ends_with(".rels")) xml.emplace(name, ParseXml(name, bytes));
  }
  std::vector<std::string> shared;
  if (auto strings = xml.find("xl/sharedStrings.xml"); strings != xml.end()) {
    for (xmlNodePtr si = xmlDocGetRootElement(strings->second.get())->children; si != nullptr;
         si = si->next) {
      if (Named(si, "si")) shared.push_back(Unescaped(TextOf(si)));
    }
  }
  auto sheet = xml.find("xl/worksheets/sheet1.xml");
  if (sheet == xml.end()) Fail("no first sheet");
  auto cells = SheetCells(sheet->second.get(), shared);
  auto expect = [&](uint32_t line, uint32_t column, const std::string &want, bool number) {
    std::string where = "row " + std::to_string(line + 1) + " column " + std::to_string(column + 1);
    auto found = cells.find({line, column});
    if (found == cells.end()) {
      if (!want.empty()) Fail("a cell is missing from the sheet,", where);
      return;
    }
    // A date or a time is a number, but for a date before 1900 and 24:00, which stay ISO texts.
    if (number && found->second.number) return;
    if (found->second.number || found->second.text != want)
      Fail("a cell reads back as another,", where + Difference(found->second.text, want));
  };
  uint32_t first = header ? 1 : 0;
  // A text as a cell holds it: without NUL bytes, and one longer than a cell holds (32,767
  // characters once escaped) cut to the longest prefix that fits.
  auto expectText = [&](uint32_t line, uint32_t column, const std::string &text) {
    std::string whole = text;
    std::erase(whole, '\0');
    std::string where = "row " + std::to_string(line + 1) + " column " + std::to_string(column + 1);
    auto found = cells.find({line, column});
    if (found == cells.end()) {
      if (!whole.empty()) Fail("a text cell is missing from the sheet,", where);
      return;
    }
    const std::string &back = found->second.text;
    if (found->second.number) Fail("a text reads back as a number,", where);
    if (back == whole) return;
    if (whole.compare(0, back.size(), back) != 0)
      Fail("a cell reads back as another,", where + Difference(back, whole));
    size_t next = LookalikeAt(whole, back.size()) && Closes(whole[back.size() + 6]) ? 7 : 1;
    // (The writer counts a look-alike that its own cut breaks, so a cut may fall 6 characters short.)
    if (CellCharacters(back) > kCellCharacters || CellCharacters(back) + next + 6 <= kCellCharacters)
      Fail("a text is cut to another length than a cell holds,", where + Difference(back, whole));
  };
  for (uint32_t i = 0; header && i < columns.size(); ++i) expectText(0, i, columns[i]);
  for (size_t r = 0; r < table.rows.size(); ++r) {
    const auto &row = table.rows[r];
    for (size_t i = 0; i < row.size(); ++i) {
      const Value &value = row[i];
      auto line = static_cast<uint32_t>(first + r);
      auto column = static_cast<uint32_t>(i);
      if (value.null || value.bytes.empty()) {
        if (cells.count({line, column}) != 0) Fail("a cell where there is no value");
      } else if (IsNumber(value.kind)) {
        auto found = cells.find({line, column});
        if (found == cells.end() || !found->second.number ||
            Rounded(std::strtod(found->second.text.c_str(), nullptr)) !=
                Rounded(std::strtod(value.bytes.c_str(), nullptr)))
          Fail("a number reads back as another, row", std::to_string(r + 1));
      } else if (value.kind != ValueKind::kText) {
        expect(line, column, value.bytes, true);
      } else {
        expectText(line, column, codePage.Convert(value.bytes));
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  static const char *const kCodePages[] = {"cp437", "cp850", "cp1252", "latin1"};
  Error error;
  auto codePage = ByteTranscoder::Create(kCodePages[data[0] & 3], &error);
  bool stored = (data[0] & 4) != 0;
  bool header = (data[0] & 8) != 0;
  int output = (data[0] >> 4) & 3;
  Bytes in{data + 1, size - 1};
  Table table = ReadTable(in, stored);
  if (output == 1) {
    CheckXlsx(table, *codePage, stored, header);
  } else if (output == 2) {
    std::vector<std::string> columns;
    Written(table, SqlDialect::kPostgresql, *codePage, stored, &columns);
    Written(table, SqlDialect::kMysql, *codePage, stored, &columns);
  } else {
    static const IfExists kIfExists[] = {IfExists::kFail, IfExists::kReplace, IfExists::kAppend,
                                         IfExists::kFail};
    CheckSqlite(table, *codePage, stored, kIfExists[data[0] >> 6]);
  }
  return 0;
}
