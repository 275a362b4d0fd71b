// Byte-level checks of what the builder writes: the block chain, definitions, name tables, records
// and the limits it refuses.
#include "database_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace qadb::builder {
namespace {

// Reads two bytes, low byte first. The at() calls throw on a position past the end, so a file that
// is too short fails the test instead of reading stray memory.
unsigned U16(const std::vector<uint8_t> &bytes, size_t pos) {
  return bytes.at(pos) | (bytes.at(pos + 1) << 8);
}

// One block header as found in the file: class at byte 0, length at 4, used bytes at 6 and kind at
// 10, counted from pos.
struct ChainEntry {
  uint32_t pos;
  unsigned blockClass, kind, length, used;
  bool operator==(const ChainEntry &) const = default;
};

// Follows the block lengths from the first block header to a zero length or the end of the file.
std::vector<ChainEntry> WalkChain(const std::vector<uint8_t> &bytes) {
  std::vector<ChainEntry> chain;
  size_t pos = kFirstBlockPos;
  // A header takes 11 bytes and must fit whole. It is recorded before the zero-length test, so a
  // closing empty header appears in the chain too.
  while (pos + 11 <= bytes.size()) {
    const unsigned length = U16(bytes, pos + 4);
    chain.push_back({static_cast<uint32_t>(pos), bytes[pos], bytes[pos + 10], length, U16(bytes, pos + 6)});
    if (length == 0) break;
    pos += length;
  }
  return chain;
}

std::vector<unsigned> Kinds(const std::vector<ChainEntry> &chain) {
  std::vector<unsigned> kinds;
  for (const ChainEntry &entry : chain) kinds.push_back(entry.kind);
  return kinds;
}

TEST(BuilderChain, BlocksFollowEachOtherInOrderWithTheirKinds) {
  DatabasePlan desc;
  desc.fields = {FieldPlan::Text("Name"), FieldPlan::Number("Qty", 0, false), FieldPlan::Date("When")};
  desc.records = {{{"Ann", "12", "1994/03/07"}}, {{"Bo"}}};
  // Three names at two per block need two name blocks, which are the two 2s in the expected kinds.
  desc.namesPerBlock = 2;
  // One extra block at every place, its kind telling the place.
  const BlockPlace places[] = {BlockPlace::BeforeStructure,  BlockPlace::AfterStructure,
                               BlockPlace::AfterHeader,      BlockPlace::AfterFieldDefinitions,
                               BlockPlace::AfterFieldNames,  BlockPlace::BeforeRecords,
                               BlockPlace::AfterFirstRecord, BlockPlace::AtEnd};
  for (uint8_t i = 0; i < std::size(places); ++i) {
    // Kinds 40 to 47 follow the order of places, so a misplaced block shows up by number; each
    // carries two data bytes equal to its index.
    desc.extraBlocks.push_back({3, static_cast<uint8_t>(40 + i), {i, i}, places[i]});
  }
  desc.endWithZeroLengthBlock = true;
  const BuiltDatabase built = Build(desc);
  const std::vector<ChainEntry> chain = WalkChain(built.bytes);

  // Without the extra blocks the order is structure 8, header 4, definitions 7, names 2, records
  // 1. The last 0 is the kind byte of the closing zero-length header.
  EXPECT_EQ(Kinds(chain), (std::vector<unsigned>{40, 8, 41, 4, 42, 7, 43, 2, 2, 44, 45, 1, 46, 1, 47, 0}));
  ASSERT_EQ(chain.size(), 16u);
  EXPECT_EQ(chain[1].pos, built.structurePos);
  EXPECT_EQ(chain[3].pos, built.headerPos);
  EXPECT_EQ(chain[3].blockClass, 1u);  // the header block is exactly class 1, kind 4
  EXPECT_EQ(chain[5].pos, built.fieldDefPos);
  EXPECT_LE(chain[5].blockClass, 5u);
  EXPECT_EQ(chain[7].pos, built.fieldNamePos);
  EXPECT_EQ(built.nameContinuationPos, std::vector<uint32_t>{chain[8].pos});
  EXPECT_EQ(chain[7].blockClass, 8u);
  EXPECT_EQ(chain[8].blockClass, 8u);
  EXPECT_EQ(built.recordBlockPos, (std::vector<uint32_t>{chain[11].pos, chain[13].pos}));
  // Positions of extra blocks are reported in the order of the plan, so index 6 is kind 46,
  // between the two records.
  EXPECT_EQ(built.extraBlockPos[6], chain[12].pos);
  // Every block but the final zero-length header holds its used bytes; the file ends with that header.
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    EXPECT_GE(chain[i].length, chain[i].used) << "block " << i;
    EXPECT_GE(chain[i].used, 11u) << "block " << i;
  }
  EXPECT_EQ(chain.back().pos + 11, built.bytes.size());
  EXPECT_EQ(built.bytes[chain[0].pos + 11], 0);  // extra block data starts at position 11
  // An 11-byte header and two data bytes.
  EXPECT_EQ(chain[0].used, 13u);
}

TEST(BuilderChain, WithoutZeroLengthHeaderTheLastBlockEndsTheFile) {
  DatabasePlan desc;
  desc.fields = {FieldPlan::Text("A")};
  desc.records = {{{"x"}}};
  const std::vector<ChainEntry> chain = WalkChain(BuildDatabase(desc));
  ASSERT_EQ(Kinds(chain), (std::vector<unsigned>{8, 4, 7, 2, 1}));
  // With no closing header, the last block's length must lead exactly to the end of the file,
  // which is also what stops the walk.
  EXPECT_EQ(chain.back().pos + chain.back().length, BuildDatabase(desc).size());
}

TEST(BuilderChain, OmittedBlocksLeaveTheRestInPlace) {
  DatabasePlan desc;
  desc.fields = {FieldPlan::Text("A")};
  desc.records = {{{"x"}}};
  desc.omitStructureBlock = desc.omitFieldNames = true;
  const BuiltDatabase built = Build(desc);
  EXPECT_EQ(Kinds(WalkChain(built.bytes)), (std::vector<unsigned>{4, 7, 1}));
  // A position of 0 stands for a block that was not written; the header block moves up to the
  // first block's place.
  EXPECT_EQ(built.structurePos, 0u);
  EXPECT_EQ(built.fieldNamePos, 0u);
  EXPECT_EQ(built.headerPos, kFirstBlockPos);
}

TEST(BuilderSettings, LayoutByteAndDisplaySettingsSitAtTheirPositions) {
  DatabasePlan desc;
  desc.layout = Layout::Newer;
  // The first value lands at byte 51 of the header block and the other six at 57 to 62. The money
  // decimals go through the conversion from stored form, so the builder must turn them back into
  // the stored 0.
  desc.display = {'E', 2, 1, qaformat::MoneyDecimalsFromStored(0), 2, 3, 19};
  const BuiltDatabase built = Build(desc);
  EXPECT_EQ(built.bytes[built.structurePos + 46], 4);
  const uint8_t *header = built.bytes.data() + built.headerPos;
  EXPECT_EQ(header[51], 'E');
  EXPECT_EQ(std::vector<uint8_t>(header + 57, header + 63), (std::vector<uint8_t>{2, 1, 0, 2, 3, 19}));

  desc.layout = Layout::Older;
  const BuiltDatabase older = Build(desc);
  EXPECT_EQ(older.bytes[older.structurePos + 46], 3);
}

// A field plan with the two bytes its definition must hold: the class at byte 3 and the attribute
// at byte 27.
struct DefinitionCase {
  const char *label;
  FieldPlan field;
  uint8_t typeClass, attribute;
};

TEST(BuilderDefinitions, EachFieldKindWritesItsClassAndAttribute) {
  // Plain numbers use 4 for no decimals, 5 for as stored and 5 plus the decimals from 1 to 7;
  // grouped ones use 15 plus the decimals. Alignment adds 32 times its value: a date is 24, and 24
  // + 2 * 32 gives 0x58. A later Align replaces the earlier one, so 19 with 3 and then 1 gives 19
  // + 32, or 0x33.
  const DefinitionCase cases[] = {
      {"text", FieldPlan::Text("t"), 0x00, 0x00},
      {"text3", FieldPlan::Text3("t"), 0x20, 0x00},
      {"number as stored", FieldPlan::Number("n", -1, false), 0x10, 5},
      {"number 0 decimals", FieldPlan::Number("n", 0, false), 0x10, 4},
      {"number 1 decimal", FieldPlan::Number("n", 1, false), 0x10, 6},
      {"number 7 decimals", FieldPlan::Number("n", 7, false), 0x10, 12},
      {"grouped 0 decimals", FieldPlan::Number("n", 0, true), 0x10, 15},
      {"grouped 4 decimals", FieldPlan::Number("n", 4, true), 0x10, 19},
      {"grouped 7 decimals", FieldPlan::Number("n", 7, true), 0x10, 22},
      {"money", FieldPlan::Money("m", false), 0x10, 13},
      {"grouped money", FieldPlan::Money("m", true), 0x10, 23},
      {"date", FieldPlan::Date("d"), 0x10, 24},
      {"time", FieldPlan::Time("t"), 0x10, 25},
      {"date aligned right", FieldPlan::Date("d").Align(2), 0x10, 0x58},
      {"alignment replaced", FieldPlan::Number("n", 4, true).Align(3).Align(1), 0x10, 0x33},
      {"alignment cleared", FieldPlan::Time("t").Align(3).Align(0), 0x10, 25},
      {"raw", FieldPlan::Raw("r", 0x37, 0xFF), 0x37, 0xFF},
  };
  for (Layout layout : {Layout::Older, Layout::Newer}) {
    DatabasePlan desc;
    desc.layout = layout;
    for (const DefinitionCase &c : cases) desc.fields.push_back(c.field);
    const BuiltDatabase built = Build(desc);
    // Only the size of a definition differs between the layouts; the byte positions checked below
    // are the same in both.
    const size_t size = layout == Layout::Newer ? 32 : 30;
    const unsigned used = U16(built.bytes, built.fieldDefPos + 6);
    // An assertion that ends the test, since the loop below would otherwise read definitions that
    // are not there.
    ASSERT_EQ((used - 11) / size, std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
      const uint8_t *definition = built.bytes.data() + built.fieldDefPos + 11 + k * size;
      SCOPED_TRACE(cases[k].label);
      EXPECT_EQ(definition[2], 0);
      EXPECT_EQ(definition[3], cases[k].typeClass);
      EXPECT_EQ(definition[4], 0);
      EXPECT_EQ(definition[27], cases[k].attribute);
    }
  }
}

TEST(BuilderDefinitions, UnnamedFieldCarriesTheMarkerAndHasNoOlderNameEntry) {
  DatabasePlan desc;
  desc.fields = {FieldPlan::Text("A"), FieldPlan::Number("", 2, false).Unnamed(), FieldPlan::Text("B")};
  const BuiltDatabase built = Build(desc);
  // Skips one definition of 30 bytes, so this relies on the plan's default being the older layout.
  const uint8_t *definition = built.bytes.data() + built.fieldDefPos + 11 + 30;
  // The marker is 64 at byte 2 together with 1 at byte 4, both 0 for a named field. Class and
  // attribute stay those of a number with two decimals, 5 + 2.
  EXPECT_EQ(definition[2], 64);
  EXPECT_EQ(definition[3], 0x10);
  EXPECT_EQ(definition[4], 1);
  EXPECT_EQ(definition[27], 7);
  // Two entries of 10 + 1 bytes each.
  EXPECT_EQ(U16(built.bytes, built.fieldNamePos + 6), 11u + 2 * 11);
}

TEST(BuilderDefinitions, MoreThan200FieldsAreAllWritten) {
  DatabasePlan desc;
  desc.layout = Layout::Newer;
  for (int i = 0; i < 250; ++i)
    desc.fields.push_back(FieldPlan::Number("n" + std::to_string(i), i % 8, true));
  const BuiltDatabase built = Build(desc);
  // The definitions stay in one block: 11 + 250 * 32 is 8011 used bytes.
  EXPECT_EQ(U16(built.bytes, built.fieldDefPos + 6), 11u + 250 * 32);
  // The last field has 249 % 8 = 1 decimal, so its grouped attribute is 16.
  EXPECT_EQ(built.bytes[built.fieldDefPos + 11 + 249 * 32 + 27], 15 + 249 % 8);
}

TEST(BuilderNames, NewerLayoutTableGivesEachNameItsStart) {
  DatabasePlan desc;
  desc.layout = Layout::Newer;
  desc.fields = {FieldPlan::Text("Id"), FieldPlan::Text(""), FieldPlan::Date("Born").Unnamed()};
  const BuiltDatabase built = Build(desc);
  const std::vector<uint8_t> &b = built.bytes;
  const uint32_t block = built.fieldNamePos;
  EXPECT_EQ(b[block + 10], 25);
  // Four entries from position 12 (relative to 11: 1..8); names from relative 9.
  EXPECT_EQ(U16(b, block + 12), 9u);
  EXPECT_EQ(U16(b, block + 14), 11u);
  EXPECT_EQ(U16(b, block + 16), 11u);
  EXPECT_EQ(U16(b, block + 18), 15u);
  // Names are joined without separators, and here the unnamed field's name is written as well,
  // unlike in the older layout.
  EXPECT_EQ(std::string(b.begin() + block + 11 + 9, b.begin() + block + 11 + 15), "IdBorn");
  EXPECT_EQ(U16(b, block + 6), 11u + 15);
}

TEST(BuilderRecords, OffsetTableEndsEachFieldAndMissingValuesAreEmpty) {
  DatabasePlan desc;
  desc.fields = {FieldPlan::Text("A"), FieldPlan::Text("B"), FieldPlan::Text("C")};
  desc.recordBlockFlagB = 1;
  // After the values come the byte written at position 11 and then flags A and B, where -1 takes
  // the database's default. The first record lacks its third value and the second lacks all three.
  desc.records = {{{"ab", std::string("\xFF\x20x", 3)}, 1, -1, -1}, {{}, 0, 7, -1}};
  const BuiltDatabase built = Build(desc);
  const std::vector<uint8_t> &b = built.bytes;
  const uint32_t first = built.recordBlockPos[0];
  EXPECT_EQ(b[first + 8], 0);  // flag A: the database default
  EXPECT_EQ(b[first + 9], 1);  // flag B: the database default
  EXPECT_EQ(b[first + 11], 1);
  // Offsets count from position 11. One byte and four 2-byte entries come first, so the data
  // starts at 9; "ab" ends at 11, the three bytes of the second value at 14, and the missing third
  // value repeats 14.
  EXPECT_EQ(U16(b, first + 12), 3u + 2 * 3);
  EXPECT_EQ(U16(b, first + 14), 11u);
  EXPECT_EQ(U16(b, first + 16), 14u);
  EXPECT_EQ(U16(b, first + 18), 14u);
  EXPECT_EQ(std::string(b.begin() + first + 11 + 9, b.begin() + first + 11 + 14),
            std::string("ab\xFF\x20x", 5));
  EXPECT_EQ(U16(b, first + 6), 11u + 14);
  // Length equals used bytes, so the record block has no padding.
  EXPECT_EQ(U16(b, first + 4), 11u + 14);

  const uint32_t second = built.recordBlockPos[1];
  EXPECT_EQ(b[second + 8], 7);  // per-record flag A
  EXPECT_EQ(b[second + 9], 1);
  // With no values, even the last field ends at 9, where the data would start.
  EXPECT_EQ(U16(b, second + 18), 9u);
}

TEST(BuilderRecords, OffsetTableOfManyFieldsContinuesPastTheFirst200) {
  DatabasePlan desc;
  desc.fields.assign(250, FieldPlan::Text("f"));
  RecordPlan record;
  // Lengths run 0, 1, 2 and over again, so empty fields occur throughout and a slip of one entry
  // changes the expected offsets.
  for (int i = 0; i < 250; ++i) record.values.push_back(std::string(static_cast<size_t>(i % 3), 'a'));
  desc.records = {record};
  const BuiltDatabase built = Build(desc);
  const uint32_t block = built.recordBlockPos[0];
  size_t end = 3 + 2 * 250;
  for (size_t k = 0; k < 250; ++k) {
    end += k % 3;
    // The entry at 12 is the start of the data, so field k's end is at 14 + 2 * k: 503, 504, 506
    // for the first three fields.
    ASSERT_EQ(U16(built.bytes, block + 14 + 2 * k), end) << "field " << k;
  }
  EXPECT_EQ(U16(built.bytes, block + 4), 11 + end);
}

TEST(BuilderLimits, WhatTheFormatCannotHoldIsRefused) {
  // Builds a plan with one field and one record, so that each case below breaks a single limit.
  auto withOneField = [](FieldPlan field, std::string value) {
    DatabasePlan desc;
    desc.fields = {std::move(field)};
    desc.records = {{{std::move(value)}}};
    return desc;
  };
  // A record of exactly the longest block fits; one byte more does not.
  const size_t fullRecord = kMaxBlockLength - 11 - 5;
  const BuiltDatabase full = Build(withOneField(FieldPlan::Text("A"), std::string(fullRecord, 'x')));
  EXPECT_EQ(U16(full.bytes, full.recordBlockPos[0] + 4), kMaxBlockLength);
  EXPECT_THROW(Build(withOneField(FieldPlan::Text("A"), std::string(fullRecord + 1, 'x'))),
               std::invalid_argument);

  DatabasePlan tooManyDefinitions;
  tooManyDefinitions.fields.assign(1092, FieldPlan::Text(""));  // 11 + 1092 * 30 > 32767
  EXPECT_THROW(Build(tooManyDefinitions), std::invalid_argument);
  // 11 + 1091 * 30 is 32741, which fits, so the limit lies between these two counts.
  tooManyDefinitions.fields.resize(1091);
  EXPECT_NO_THROW(Build(tooManyDefinitions));

  // The older layout refuses a name of 256 characters, while the newer one, which locates names by
  // offsets, takes it.
  EXPECT_THROW(Build(withOneField(FieldPlan::Text(std::string(256, 'n')), "")), std::invalid_argument);
  DatabasePlan newerLongName = withOneField(FieldPlan::Text(std::string(256, 'n')), "");
  newerLongName.layout = Layout::Newer;
  EXPECT_NO_THROW(Build(newerLongName));

  DatabasePlan tooManyValues = withOneField(FieldPlan::Text("A"), "x");
  // Fewer values than fields are filled up as empty, but more than fields are an error.
  tooManyValues.records[0].values.push_back("y");
  EXPECT_THROW(Build(tooManyValues), std::invalid_argument);

  DatabasePlan bigExtra;
  // With the 11-byte header this data comes to one byte over the longest block.
  bigExtra.extraBlocks.push_back({0, 31, std::vector<uint8_t>(kMaxBlockLength - 10), BlockPlace::AtEnd});
  EXPECT_THROW(Build(bigExtra), std::invalid_argument);

  DatabasePlan badFlag = withOneField(FieldPlan::Text("A"), "x");
  // A flag is stored in one byte, and 256 is the first value that does not fit.
  badFlag.records[0].blockFlagA = 256;
  EXPECT_THROW(Build(badFlag), std::invalid_argument);

  // These are refused while the field is being described, before any Build. Decimals run from -1
  // to 7, grouping cannot be combined with -1, and alignment ends at 3.
  EXPECT_THROW(FieldPlan::Number("n", 8, false), std::invalid_argument);
  EXPECT_THROW(FieldPlan::Number("n", -2, false), std::invalid_argument);
  EXPECT_THROW(FieldPlan::Number("n", -1, true), std::invalid_argument);
  EXPECT_THROW(FieldPlan::Text("t").Align(4), std::invalid_argument);
}

TEST(BuilderFile, WritesTheBuiltBytesAndReportsIoErrors) {
  DatabasePlan desc;
  desc.fields = {FieldPlan::Text("A")};
  desc.records = {{{"x"}}};
  const std::string path = ::testing::TempDir() + "builder_test.qadb";
  WriteDatabase(desc, path);
  // Binary mode keeps line-ending translation from altering the bytes compared.
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, BuildDatabase(desc));
  std::remove(path.c_str());

  // A missing directory is not created; the failure to write comes out as a runtime_error, unlike
  // the invalid_argument of a bad plan.
  EXPECT_THROW(WriteDatabase(desc, ::testing::TempDir() + "no-such-dir/x.qadb"), std::runtime_error);
}

}  // namespace
}  // namespace qadb::builder
