// The text writers' cell-by-cell path (what qadb export uses) against each format's rules written
// out the plain way, byte for byte: values of every length around the scans' 4, 8 and 16-byte
// steps, each byte a format escapes or quotes and a high byte at every position, through raw
// bytes and a code page, in a buffer small enough to drain in the middle of rows.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/encoding/encoding.h"
#include "host/writers/csv_writer.h"
#include "host/writers/json_text.h"
#include "host/writers/jsonl_writer.h"
#include "host/writers/tsv_writer.h"
#include "tests/host/writer_test_support.h"

namespace qadb::host {
namespace {

using testing::Value;

std::vector<std::string> Values() {
  std::vector<std::string> values;
  for (size_t length = 0; length <= 40; ++length) {
    values.push_back(std::string(length, 'a'));
    for (char special : {',', '"', '\n', '\r', '\t', '\\', '\x01', '\x82'}) {
      for (size_t at = 0; at < length; ++at) {
        std::string value(length, 'b');
        value[at] = special;
        values.push_back(value);
      }
    }
  }
  return values;
}

// One row of the columns a, b and c as each format's rules say, one character at a time.
std::string CsvRow(const std::vector<Value> &row) {
  std::string line;
  for (size_t i = 0; i < row.size(); ++i) {
    if (i > 0) line += ',';
    if (!row[i]) continue;
    const std::string &v = *row[i];
    if (!v.empty() && v.find_first_of(",\"\r\n") == std::string::npos) {
      line += v;
      continue;
    }
    line += '"';
    for (char c : v) line += c == '"' ? std::string("\"\"") : std::string(1, c);
    line += '"';
  }
  return line + "\n";
}

std::string TsvRow(const std::vector<Value> &row) {
  std::string line;
  for (size_t i = 0; i < row.size(); ++i) {
    if (i > 0) line += '\t';
    if (!row[i]) continue;
    for (char c : *row[i]) {
      size_t escape = std::string_view("\t\n\r\\").find(c);
      if (escape == std::string_view::npos) {
        line += c;
      } else {
        line += '\\';
        line += "tnr\\"[escape];
      }
    }
  }
  return line + "\n";
}

std::string JsonlRow(const std::vector<Value> &row) {
  const char *keys[] = {"\"a\":", "\"b\":", "\"c\":"};
  std::string line;
  for (size_t i = 0; i < row.size(); ++i) {
    line += i > 0 ? "," : "{";
    line += keys[i];
    line += row[i] ? JsonString(*row[i]) : "null";
  }
  return line + "}\n";
}

using MakeWriter = std::function<std::unique_ptr<TextWriter>(OutputBuffer &)>;

struct Format {
  const char *name;
  MakeWriter make;
  std::function<std::string(const std::vector<Value> &)> row;
  const char *header;
};

TEST(TextCells, WriteWhatTheFormatsRulesSay) {
  const Format formats[] = {
      {"csv", [](OutputBuffer &out) { return std::make_unique<CsvWriter>(out, true); }, CsvRow, "a,b,c\n"},
      {"tsv", [](OutputBuffer &out) { return std::make_unique<TsvWriter>(out, true); }, TsvRow, "a\tb\tc\n"},
      {"jsonl", [](OutputBuffer &out) { return std::make_unique<JsonlWriter>(out); }, JsonlRow, ""},
  };
  std::vector<std::string> values = Values();
  TableLayout layout;
  layout.columns = {"a", "b", "c"};
  for (const Format &format : formats) {
    for (const char *encoding : {"raw", "cp437"}) {
      SCOPED_TRACE(std::string(format.name) + " " + encoding);
      Error error;
      auto transcoder = ByteTranscoder::Create(encoding, &error);
      ASSERT_NE(transcoder, nullptr) << error.detail;
      // Rows of the three cells value, null and value, and rows of only the first cell (the rest
      // filled in by the row's end); then a record with no cells at all, and one left unfinished
      // at the end, which is not written.
      std::string expected = format.header;
      for (const std::string &value : values) {
        std::string converted = transcoder->Convert(value);
        expected += format.row({converted, std::nullopt, converted});
        expected += format.row({converted, std::nullopt, std::nullopt});
      }
      expected += format.row({std::nullopt, std::nullopt, std::nullopt});
      std::string written = testing::Captured(
          [&](OutputBuffer &out) {
            auto writer = format.make(out);
            writer->SetConversion(transcoder.get());
            writer->Begin(layout);
            for (const std::string &value : values) {
              Cell cell{value.data(), value.size(), false};
              writer->WriteCell(0, cell);
              writer->WriteCell(1, Cell{});
              writer->WriteCell(2, cell);
              writer->EndRow(3);
              writer->WriteCell(0, cell);
              writer->EndRow(1);
            }
            writer->EndRow(0);
            writer->WriteCell(0, Cell{"unfinished", 10, false});
            writer->Finish();
          },
          64);
      EXPECT_EQ(written, expected);
    }
  }
}

}  // namespace
}  // namespace qadb::host
