// The CSV writer's cell-at-a-time path (what qadb export uses) against its row path, byte for
// byte: values of every length around the scan's 4, 8 and 16-byte steps, each special byte and a
// high byte at every position, through raw bytes and a code page, in a buffer small enough to
// drain in the middle of rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/csv_writer.h"
#include "host/encoding.h"
#include "tests/host/writer_test_support.h"

namespace qadb::host {
namespace {

std::vector<std::string> Values() {
  std::vector<std::string> values;
  for (size_t length = 0; length <= 40; ++length) {
    values.push_back(std::string(length, 'a'));
    for (char special : {',', '"', '\n', '\r', '\x82'}) {
      for (size_t at = 0; at < length; ++at) {
        std::string value(length, 'b');
        value[at] = special;
        values.push_back(value);
      }
    }
  }
  return values;
}

TEST(CsvCells, WriteWhatRowsWrite) {
  std::vector<std::string> values = Values();
  TableLayout layout;
  layout.columns = {"a", "b", "c"};
  for (const char *encoding : {"raw", "cp437"}) {
    std::string error;
    auto transcoder = ByteTranscoder::Create(encoding, &error);
    ASSERT_NE(transcoder, nullptr) << error;
    // Rows of the three cells value, null and value; one of only the first cell; and one left
    // unfinished at the end, which is not written.
    std::string byRows = testing::Captured(
        [&](OutputBuffer &out) {
          CsvWriter writer(out, true);
          writer.Begin(layout);
          for (const std::string &value : values) {
            std::string converted = transcoder->Convert(value);
            Cell cell{converted.data(), converted.size(), false};
            std::vector<Cell> row = {cell, Cell{}, cell};
            writer.WriteRow(row);
            std::vector<Cell> shortRow = {cell, Cell{}, Cell{}};
            writer.WriteRow(shortRow);
          }
          writer.Finish();
        },
        64);
    std::string byCells = testing::Captured(
        [&](OutputBuffer &out) {
          CsvWriter writer(out, true);
          writer.TakeCells(transcoder.get());
          writer.Begin(layout);
          for (const std::string &value : values) {
            Cell cell{value.data(), value.size(), false};
            writer.WriteCell(0, cell);
            writer.WriteCell(1, Cell{});
            writer.WriteCell(2, cell);
            writer.EndRow(3);
            writer.WriteCell(0, cell);
            writer.EndRow(1);
          }
          writer.WriteCell(0, Cell{"unfinished", 10, false});
          writer.Finish();
        },
        64);
    EXPECT_EQ(byCells, byRows) << encoding;
  }
}

}  // namespace
}  // namespace qadb::host
