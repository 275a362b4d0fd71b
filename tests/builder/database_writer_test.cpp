// The streaming writer against the in-memory builder: the same description gives the same bytes,
// and a database whose writing fails leaves no file behind.
#include "database_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "database_builder.h"

namespace qadb::builder {
namespace {

// Binary mode keeps newline bytes untranslated. A path that cannot be opened gives an empty
// vector, so a missing file shows up as a byte mismatch in the caller's comparison.
std::vector<uint8_t> ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> ReadBack(std::FILE *file) {
  std::rewind(file);
  std::vector<uint8_t> bytes;
  // c stays an int until after the EOF test, so a stored 0xFF byte is not taken for the end of the
  // file.
  for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
  return bytes;
}

// Every part the builder can write: continuation name blocks, an unnamed field, an extra block at
// every place, per-record block flags, record flags, short records and the zero-length end block.
DatabasePlan EveryFeature(Layout layout) {
  DatabasePlan desc;
  desc.layout = layout;
  desc.fields = {FieldPlan::Text("Name"),         FieldPlan::Number("Qty", 2, true),
                 FieldPlan::Money("Cost", false), FieldPlan::Date("When"),
                 FieldPlan::Time("At").Align(3),  FieldPlan::Text3("x").Unnamed(),
                 FieldPlan::Raw("Odd", 0x10, 31)};
  desc.display = {'E', 2, 1, qaformat::MoneyDecimalsFromStored(0), 2, 3, 19};
  desc.recordBlockFlagA = 3;
  desc.recordBlockFlagB = 1;
  // Six of the seven fields are named, so two names to a block leave four of them to continuation
  // blocks.
  desc.namesPerBlock = 2;
  // One extra block at every place, in the order the places are declared.
  for (uint8_t i = 0; i <= static_cast<uint8_t>(BlockPlace::AtEnd); ++i) {
    // All the values change with the place: i = 0 gives 2, 40 and {0, 0xFF, 0}, i = 1 gives 3, 41
    // and {1, 0xFF, 1}. Two swapped blocks would therefore change the bytes.
    desc.extraBlocks.push_back({static_cast<uint8_t>(i + 2),
                                static_cast<uint8_t>(40 + i),
                                {i, 0xFF, i},
                                static_cast<BlockPlace>(i)});
  }
  desc.endWithZeroLengthBlock = true;
  return desc;
}

std::vector<RecordPlan> SomeRecords() {
  RecordPlan flagged{{"Zo\xEB", "1234.5", "12.30", "1994/03/07", "13:05", "hidden", "\xFF\x20"}, 2, 0, 7};
  // Seven fields meet records of two values, seven, none, and seven of which only the last has
  // text, so both missing and empty values are compared.
  return {{{"Ann", "12"}}, flagged, {{}}, {{"", "", "", "", "", "", "last"}}};
}

TEST(DatabaseWriter, WritesWhatBuildDatabaseMakesOfTheSameDescription) {
  const std::string path = ::testing::TempDir() + "database_writer_test.qadb";
  const std::vector<RecordPlan> records = SomeRecords();
  for (Layout layout : {Layout::Older, Layout::Newer}) {
    for (size_t recordCount : {size_t{0}, size_t{1}, records.size()}) {
      SCOPED_TRACE(testing::Message()
                   << (layout == Layout::Newer ? "newer" : "older") << ", " << recordCount << " records");
      const DatabasePlan description = EveryFeature(layout);
      DatabasePlan whole = description;
      // Only the copy given to Build carries records; the writer gets the bare description, as its
      // constructor refuses one that has them.
      whole.records.assign(records.begin(), records.begin() + static_cast<long>(recordCount));
      const BuiltDatabase built = Build(whole);

      std::vector<uint32_t> positions;
      {
        // The inner scope destroys the writer before the path is read, and its destructor must
        // keep a file that Finish completed.
        DatabaseWriter writer(path, description);
        for (const RecordPlan &record : whole.records) positions.push_back(writer.Append(record));
        writer.Finish();
        EXPECT_EQ(writer.recordCount(), recordCount);
      }
      EXPECT_EQ(ReadFile(path), built.bytes);
      EXPECT_EQ(positions, built.recordBlockPos);

      std::FILE *file = std::tmpfile();
      ASSERT_NE(file, nullptr);
      // The handle stays the caller's: it is read after Finish and closed while toFile still
      // exists, so the destructor, which runs later, must not touch it.
      DatabaseWriter toFile(file, description);
      for (const RecordPlan &record : whole.records) toFile.Append(record);
      toFile.Finish();
      EXPECT_EQ(ReadBack(file), built.bytes);
      std::fclose(file);
    }
  }
  std::remove(path.c_str());
}

TEST(DatabaseWriter, RefusedInputWritesNothingAndAnAbandonedFileIsRemoved) {
  const std::string path = ::testing::TempDir() + "database_writer_abandoned.qadb";
  DatabasePlan desc;
  desc.fields = {FieldPlan::Text("A")};
  {
    DatabaseWriter writer(path, desc);
    writer.Append({{"a"}});
    // A record the format cannot hold is refused whole; the writer goes on.
    EXPECT_THROW(writer.Append({{"too", "many"}}), std::invalid_argument);
    // The text alone fills kMaxBlockLength, which leaves no room for the rest of a record block.
    EXPECT_THROW(writer.Append({{std::string(kMaxBlockLength, 'x')}}), std::invalid_argument);
    writer.Append({{"b"}});
    EXPECT_EQ(writer.recordCount(), 2u);
    // Destroyed without Finish.
  }
  EXPECT_FALSE(std::ifstream(path).good());

  DatabasePlan withRecords = desc;
  withRecords.records = {{{"a"}}};
  EXPECT_THROW(DatabaseWriter(path, withRecords), std::invalid_argument);
  DatabasePlan tooLongName = desc;
  // A name's length is stored in one byte, so 256 is one more than fits.
  tooLongName.fields[0].name.assign(256, 'n');
  EXPECT_THROW(DatabaseWriter(path, tooLongName), std::invalid_argument);
  EXPECT_FALSE(std::ifstream(path).good());
  EXPECT_THROW(DatabaseWriter(::testing::TempDir() + "no-such-dir/x.qadb", desc), std::runtime_error);

  DatabaseWriter finished(path, desc);
  finished.Finish();
  EXPECT_THROW(finished.Append({{"late"}}), std::logic_error);
  desc.records = {};
  // The late record added nothing: the file still equals a database without records.
  EXPECT_EQ(ReadFile(path), BuildDatabase(desc));
  std::remove(path.c_str());
}

}  // namespace
}  // namespace qadb::builder
