// The text writers' cell-at-a-time path (what qadb export uses) against their row path, byte for
// byte: values of every length around the scans' 4, 8 and 16-byte steps, each byte a format
// escapes or quotes and a high byte at every position, through raw bytes and a code page, in a
// buffer small enough to drain in the middle of rows.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/writers/csv_writer.h"
#include "host/encoding/encoding.h"
#include "host/writers/jsonl_writer.h"
#include "host/writers/tsv_writer.h"
#include "tests/host/writer_test_support.h"

namespace qadb::host {
namespace {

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

using MakeWriter = std::function<std::unique_ptr<TextWriter>(OutputBuffer &)>;

struct Format {
  const char *name;
  MakeWriter make;
};

TEST(TextCells, WriteWhatRowsWrite) {
  const Format formats[] = {
      {"csv", [](OutputBuffer &out) { return std::make_unique<CsvWriter>(out, true); }},
      {"tsv", [](OutputBuffer &out) { return std::make_unique<TsvWriter>(out, true); }},
      {"jsonl", [](OutputBuffer &out) { return std::make_unique<JsonlWriter>(out); }},
  };
  std::vector<std::string> values = Values();
  TableLayout layout;
  layout.columns = {"a", "b", "c"};
  for (const Format &format : formats) {
    for (const char *encoding : {"raw", "cp437"}) {
      SCOPED_TRACE(std::string(format.name) + " " + encoding);
      std::string error;
      auto transcoder = ByteTranscoder::Create(encoding, &error);
      ASSERT_NE(transcoder, nullptr) << error;
      // Rows of the three cells value, null and value, and rows of only the first cell; by cells
      // also one left unfinished at the end, which is not written.
      std::string byRows = testing::Captured(
          [&](OutputBuffer &out) {
            auto writer = format.make(out);
            writer->Begin(layout);
            for (const std::string &value : values) {
              std::string converted = transcoder->Convert(value);
              Cell cell{converted.data(), converted.size(), false};
              std::vector<Cell> row = {cell, Cell{}, cell};
              writer->WriteRow(row);
              std::vector<Cell> shortRow = {cell, Cell{}, Cell{}};
              writer->WriteRow(shortRow);
            }
            writer->WriteRow(std::vector<Cell>(3));  // a record with no cells at all
            writer->Finish();
          },
          64);
      std::string byCells = testing::Captured(
          [&](OutputBuffer &out) {
            auto writer = format.make(out);
            writer->TakeCells(transcoder.get());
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
      EXPECT_EQ(byCells, byRows);
    }
  }
}

}  // namespace
}  // namespace qadb::host
