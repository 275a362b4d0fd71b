// Opening a database and reporting its field list, on databases made by the builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "database_builder.h"
#include "filter/instance.h"
#include "format/field_definitions.h"
#include "io/buffered_stream.h"
#include "recording_host.h"

namespace {

using qadb::builder::BlockPlace;
using qadb::builder::Build;
using qadb::builder::BuildDatabase;
using qadb::builder::DatabasePlan;
using qadb::builder::FieldPlan;
using qadb::builder::Layout;
using qadb::builder::RecordPlan;
using qadb::testing::FilterSession;
using qadb::testing::SoEvent;

// Tests whose rules hold for both layouts loop over this and put LayoutName in the trace, so that
// a failure says which layout broke.
constexpr Layout kLayouts[] = {Layout::Older, Layout::Newer};

std::string LayoutName(Layout layout) { return layout == Layout::Older ? "older" : "newer"; }

// The common starting point of most tests here. They rely on its six fields, their order and its
// two records, so a change here reaches many expectations. The display settings are non-zero
// because a new instance is zeroed: a setting that was never read would show up as 0.
DatabasePlan EveryType(Layout layout) {
  DatabasePlan desc;
  desc.layout = layout;
  desc.fields = {FieldPlan::Text("Name"),
                 FieldPlan::Number("Qty", 0, false),
                 FieldPlan::Money("Amount", true),
                 FieldPlan::Date("Born"),
                 FieldPlan::Time("At"),
                 FieldPlan::Text3("Notes")};
  desc.display.currencySymbol = '#';
  desc.display.currencyPosition = 2;
  desc.display.currencySpace = 1;
  desc.display.moneyDecimals = 3;
  desc.display.decimalStyle = 2;
  desc.display.timeFormat = 1;
  desc.display.dateFormat = 19;
  desc.records = {RecordPlan{{"Ann", "12", "1234.5", "1994/03/07", "13:45", "x"}},
                  RecordPlan{{"Bob", "7", "3", "2004-11-25", "09:30", "y"}}};
  return desc;
}

// n fields named "F0".."F<n-1>", one record.
DatabasePlan ManyFields(Layout layout, int n) {
  DatabasePlan desc;
  desc.layout = layout;
  RecordPlan record;
  for (int i = 0; i < n; ++i) {
    // Fields 1, 4, 7 and so on are numbers and the others text. The period of three does not
    // divide 200, which lets ManyFieldsNameByName tell a reused descriptor from a field's own.
    desc.fields.push_back(i % 3 == 1 ? FieldPlan::Number("F" + std::to_string(i), 0, false)
                                     : FieldPlan::Text("F" + std::to_string(i)));
    record.values.push_back(std::to_string(i));
  }
  desc.records = {record};
  return desc;
}

// Takes the names from what the host recorded, so Section must have run before this is called.
std::vector<std::string> Names(const FilterSession &session) {
  std::vector<std::string> names;
  for (const FieldInfo &field : session.host.Fields()) names.emplace_back(field.name);
  return names;
}

// Patches a finished file, low byte first, to make contents that the plan cannot express. The
// caller must keep pos + 1 inside the vector.
void PutU16(std::vector<uint8_t> &bytes, uint32_t pos, uint16_t value) {
  bytes[pos] = static_cast<uint8_t>(value);
  bytes[pos + 1] = static_cast<uint8_t>(value >> 8);
}

TEST(StreamOpen, OpensBothLayoutsWithTheirSettings) {
  for (Layout layout : kLayouts) {
    SCOPED_TRACE(LayoutName(layout));
    auto built = Build(EveryType(layout));
    FilterSession session(built.bytes);
    ASSERT_EQ(session.Open(), VW_OPEN_OK);
    EXPECT_EQ(session.info.identifier, 122u);
    EXPECT_EQ(session.info.flags, 0x10100u);
    EXPECT_STREQ(session.info.displayName, "Q&A Database");
    const FilterState &s = session.instance->state;
    EXPECT_EQ(s.newLayout, layout == Layout::Newer ? 1u : 0u);
    // The size of one definition follows from the layout and drives the field count, so the wrong
    // size would also put each definition after the first out of step.
    EXPECT_EQ(s.fieldDefSize, layout == Layout::Newer ? 32 : 30);
    EXPECT_EQ(s.fieldCount, 6);
    // Positions are compared with those the builder noted while writing, since they differ between
    // the layouts.
    EXPECT_EQ(s.fieldDefPos, built.fieldDefPos);
    EXPECT_EQ(s.fieldNamePos, built.fieldNamePos);
    // Opening stops at the first record block without reading it, hence record number 0.
    EXPECT_EQ(s.save.recordBlockPos, built.recordBlockPos[0]);
    EXPECT_EQ(s.save.recordNumber, 0);
    EXPECT_EQ(s.currencySymbol, '#');
    EXPECT_EQ(s.currencyPosition, 2);
    EXPECT_EQ(s.currencySpace, 1);
    EXPECT_EQ(s.moneyDecimals, 3);
    EXPECT_EQ(s.decimalStyle, 2);
    EXPECT_EQ(s.timeFormat, 1);
    EXPECT_EQ(s.dateFormat, 19);
  }
}

TEST(StreamOpen, StoredMoneyDecimalsOfZeroGive255) {
  DatabasePlan desc = EveryType(Layout::Older);
  // The plan holds decoded settings, so the stored 0 goes through the conversion helper first;
  // after the file is read the state must hold 255.
  desc.display.moneyDecimals = qaformat::MoneyDecimalsFromStored(0);
  FilterSession session(BuildDatabase(desc));
  ASSERT_EQ(session.Open(), VW_OPEN_OK);
  EXPECT_EQ(session.instance->state.moneyDecimals, 255);
}

TEST(StreamOpen, RefusesWhatIsNotADatabaseAndStillFillsTheInfo) {
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
  };
  // Each variant changes one thing in a file that otherwise opens, so the refusal can be put down
  // to that change.
  auto without = [](auto change) {
    DatabasePlan desc = EveryType(Layout::Older);
    change(desc);
    return BuildDatabase(desc);
  };
  // The newer layout has its own form of name block, so its absence needs a case of its own.
  auto newerWithout = [](auto change) {
    DatabasePlan desc = EveryType(Layout::Newer);
    change(desc);
    return BuildDatabase(desc);
  };
  std::vector<uint8_t> text(5000, 'a');
  const std::vector<Case> cases = {
      {"empty file", {}},
      {"shorter than the first block", std::vector<uint8_t>(100, 0)},
      {"zeros", std::vector<uint8_t>(8000, 0)},
      {"text", text},
      {"no structure block", without([](DatabasePlan &s) { s.omitStructureBlock = true; })},
      {"no older name block", without([](DatabasePlan &s) { s.omitFieldNames = true; })},
      {"no newer name block", newerWithout([](DatabasePlan &s) { s.omitFieldNames = true; })},
      {"no definitions", without([](DatabasePlan &s) { s.omitFieldDefinitions = true; })},
      {"no header block", without([](DatabasePlan &s) { s.omitHeaderBlock = true; })},
      {"no records", without([](DatabasePlan &s) { s.records.clear(); })},
      {"no records, zero-length end", without([](DatabasePlan &s) {
         s.records.clear();
         s.endWithZeroLengthBlock = true;
       })},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FilterSession session(c.bytes);
    EXPECT_EQ(session.Open(), VW_OPEN_NOT_A_DATABASE);
    // The info must be the same as after a successful open, because a caller may look at it
    // whatever the result.
    EXPECT_EQ(session.info.identifier, 122u);
    EXPECT_EQ(session.info.flags, 0x10100u);
    EXPECT_STREQ(session.info.displayName, "Q&A Database");
  }
}

TEST(StreamOpen, LayoutByteFourMeansTheNewerLayout) {
  // 3 and 5 show that the byte is compared for equality with 4 and not used as a lower limit.
  for (int version : {0, 3, 4, 5, 255}) {
    auto built = Build(EveryType(Layout::Older));
    // The byte at offset 46 of the structure block selects the layout. Patching it leaves the rest
    // of the file in the older form.
    built.bytes[built.structurePos + 46] = static_cast<uint8_t>(version);
    FilterSession session(built.bytes);
    session.Open();  // an older file read as newer may not find its name block; the size is set first
    EXPECT_EQ(session.instance->state.fieldDefSize, version == 4 ? 32 : 30) << version;
  }
}

TEST(StreamOpen, FieldCountComesFromTheUsedLength) {
  struct Case {
    int used;
    int fields;
  };
  // The used length counts an 11-byte block header and then 30 bytes per definition. 106 gives
  // (106 - 11) / 30 = 3, with the remainder dropped; 100 is one byte short of three and gives 2.
  // Lengths below 11 must give 0 and not wrap round to a huge count.
  for (Case c : {Case{11 + 3 * 30 + 5, 3}, Case{11 + 3 * 30, 3}, Case{11 + 3 * 30 - 1, 2}, Case{11, 0},
                 Case{5, 0}, Case{0, 0}}) {
    SCOPED_TRACE(c.used);
    auto built = Build(EveryType(Layout::Older));
    // The used length is the 16-bit value at offset 6 of the definition block.
    PutU16(built.bytes, built.fieldDefPos + 6, static_cast<uint16_t>(c.used));
    FilterSession session(built.bytes);
    // A count of zero is no reason to refuse the file; it still opens.
    ASSERT_EQ(session.Open(), VW_OPEN_OK);
    EXPECT_EQ(session.instance->state.fieldCount, c.fields);
  }
}

TEST(StreamOpen, SearchesSkipBlocksTheyDoNotLookFor) {
  for (Layout layout : kLayouts) {
    SCOPED_TRACE(LayoutName(layout));
    DatabasePlan desc = EveryType(layout);
    // Using each of these places means that every search, wherever it starts, has foreign blocks
    // to step over. The third block has the same kind 7 as the real definitions, so a search that
    // looked at the kind and not at the class would stop there.
    for (BlockPlace place : {BlockPlace::BeforeStructure, BlockPlace::AfterStructure, BlockPlace::AfterHeader,
                             BlockPlace::AfterFieldDefinitions, BlockPlace::AfterFieldNames,
                             BlockPlace::BeforeRecords, BlockPlace::AfterFirstRecord, BlockPlace::AtEnd}) {
      desc.extraBlocks.push_back({0, 31, std::vector<uint8_t>(20, 1), place});    // kind 31
      desc.extraBlocks.push_back({3, 9, std::vector<uint8_t>(5, 0), place});      // a kind no search wants
      desc.extraBlocks.push_back({6, 7, std::vector<uint8_t>(40, 0x10), place});  // definitions of class 6
    }
    auto built = Build(desc);
    FilterSession session(built.bytes);
    ASSERT_EQ(session.Open(), VW_OPEN_OK);
    EXPECT_EQ(session.instance->state.fieldDefPos, built.fieldDefPos);
    EXPECT_EQ(session.instance->state.fieldNamePos, built.fieldNamePos);
    EXPECT_EQ(session.instance->state.save.recordBlockPos, built.recordBlockPos[0]);
    session.Section();
    session.Read();
    // The record reader has to pass the foreign blocks as well, including those after the first
    // record and at the end.
    EXPECT_EQ(session.host.Rows().size(), 2u);
    EXPECT_EQ(Names(session), (std::vector<std::string>{"Name", "Qty", "Amount", "Born", "At", "Notes"}));
  }
}

TEST(StreamOpen, DefinitionBlockOfClassFiveQualifies) {
  DatabasePlan desc = EveryType(Layout::Older);
  // Ahead of the real one: a class-5 kind-7 block with one definition (a date field).
  std::vector<uint8_t> data(30, 0);
  // Offset 3 of a definition holds the type class and offset 27 the attribute. 0x10 with 24 is the
  // first row of DecodeTable, a date.
  data[3] = 0x10;
  data[27] = 24;
  desc.extraBlocks.push_back({5, 7, data, BlockPlace::AfterStructure});
  auto built = Build(desc);
  FilterSession session(built.bytes);
  ASSERT_EQ(session.Open(), VW_OPEN_OK);
  // The search takes the first block that qualifies, so the added one wins over the real
  // definitions behind it. Its 30 data bytes make exactly one field.
  EXPECT_EQ(session.instance->state.fieldDefPos, built.extraBlockPos[0]);
  EXPECT_EQ(session.instance->state.fieldCount, 1);
  EXPECT_EQ(session.instance->state.fields[0].type, kDate);
}

TEST(StreamOpen, OlderNameBlockOfClassZeroQualifiesByItsMarkerBytes) {
  struct Case {
    uint8_t byte14;
    uint8_t byte15;
    bool qualifies;
  };
  // Either marker is enough: 50 at offset 14 or 48 at offset 15. The last case is one lower in
  // both, so the search must go on to the real name block.
  for (Case c : {Case{50, 0, true}, Case{0, 48, true}, Case{50, 48, true}, Case{49, 47, false}}) {
    DatabasePlan desc = EveryType(Layout::Older);
    std::vector<uint8_t> data(10, 0);
    // The marker offsets count from the start of the block, while data begins after the 11-byte
    // header; they therefore land at indexes 3 and 4.
    data[14 - 11] = c.byte14;
    data[15 - 11] = c.byte15;
    desc.extraBlocks.push_back({0, 2, data, BlockPlace::AfterStructure});
    auto built = Build(desc);
    FilterSession session(built.bytes);
    ASSERT_EQ(session.Open(), VW_OPEN_OK);
    EXPECT_EQ(session.instance->state.fieldNamePos, c.qualifies ? built.extraBlockPos[0] : built.fieldNamePos)
        << int{c.byte14} << " " << int{c.byte15};
  }
}

// The high four bits of the class choose the family: 1 for dates, times, numbers and money, 2 for
// second-class text, and the other values tested for plain text. The low four bits have no effect,
// as 0x1F and 0x2A show. For plain text the attribute matters for the alignment alone.
TEST(FieldDefinitions, DecodeTable) {
  struct Case {
    uint8_t typeClass;
    uint8_t attribute;
    uint16_t type;
    uint8_t align;
    uint8_t decimals;  // 0xEE: left as it was
    uint8_t groupDigits;
  };
  // A recognisable filler is needed because 0 is a valid result for both members and would hide
  // whether the decoder wrote them.
  constexpr uint8_t kKept = 0xEE;
  // The low five bits of the attribute are the format code and the upper three the alignment: 0x58
  // is code 24 with alignment 2. Alignment 0 becomes 2 for numbers and money and 1 otherwise.
  // Number codes up to 12 give code - 5 decimals in a byte, so 3 gives 254, except that 4 gives 0
  // and 5 gives 127. Codes 15 to 22 give code - 15 with digit grouping, so 0x13 gives 4.
  const Case cases[] = {
      {0x10, 24, kDate, 1, kKept, kKept},
      {0x10, 0x58, kDate, 2, kKept, kKept},
      {0x10, 25, kTime, 1, kKept, kKept},
      {0x10, 27, kTime, 1, kKept, kKept},
      {0x10, 29, kTime, 1, kKept, kKept},
      {0x10, 31, kTime, 1, kKept, kKept},
      {0x10, 0, kNumber, 2, 251, 0},
      {0x10, 3, kNumber, 2, 254, 0},
      {0x10, 4, kNumber, 2, 0, 0},
      {0x10, 5, kNumber, 2, 127, 0},
      {0x10, 6, kNumber, 2, 1, 0},
      {0x10, 12, kNumber, 2, 7, 0},
      {0x10, 13, kMoney, 2, kKept, 0},
      {0x10, 14, kMoney, 2, kKept, 0},
      {0x10, 15, kNumber, 2, 0, 1},
      {0x10, 0x13, kNumber, 2, 4, 1},
      {0x10, 22, kNumber, 2, 7, 1},
      {0x10, 23, kMoney, 2, kKept, 1},
      {0x10, 26, kMoney, 2, kKept, 1},
      {0x10, 28, kMoney, 2, kKept, 1},
      {0x10, 30, kMoney, 2, kKept, 1},
      {0x1F, 0x25, kNumber, 1, 127, 0},
      {0x10, 0x64, kNumber, 3, 0, 0},
      {0x20, 0x00, kSecondClassText, 1, kKept, kKept},
      {0x2A, 0x45, kSecondClassText, 2, kKept, kKept},
      {0x00, 24, kText, 1, kKept, kKept},
      {0x30, 0x13, kText, 1, kKept, kKept},
      {0xF0, 0x60, kText, 3, kKept, kKept},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "class " << int{c.typeClass} << " attribute " << int{c.attribute});
    FieldDescriptor field{};
    field.decimals = kKept;
    field.groupDigits = kKept;
    DecodeFieldDefinition(&field, c.typeClass, c.attribute);
    EXPECT_EQ(field.type, c.type);
    EXPECT_EQ(field.align, c.align);
    EXPECT_EQ(field.decimals, c.decimals);
    EXPECT_EQ(field.groupDigits, c.groupDigits);
  }
}

TEST(FieldDefinitions, ReadFromTheFileInBothLayouts) {
  for (Layout layout : kLayouts) {
    SCOPED_TRACE(LayoutName(layout));
    DatabasePlan desc;
    desc.layout = layout;
    // Raw puts class and attribute into the file unchanged, so the first two fields repeat rows of
    // DecodeTable, this time read through the block. The fourth field alone is unnamed, which
    // shows whether that flag leaks into its neighbours.
    desc.fields = {FieldPlan::Raw("a", 0x10, 0x58), FieldPlan::Raw("b", 0x10, 0x13),
                   FieldPlan::Raw("c", 0x30, 0), FieldPlan::Text("d").Unnamed(),
                   FieldPlan::Number("e", -1, false).Align(3)};
    desc.records = {RecordPlan{{"1994/03/07", "1", "x", "y", "2"}}};
    FilterSession session(BuildDatabase(desc));
    ASSERT_EQ(session.Open(), VW_OPEN_OK);
    const FieldDescriptor *f = session.instance->state.fields;
    EXPECT_EQ(f[0].type, kDate);
    EXPECT_EQ(f[0].align, 2);
    EXPECT_EQ(f[1].type, kNumber);
    EXPECT_EQ(f[1].decimals, 4);
    EXPECT_EQ(f[1].groupDigits, 1);
    EXPECT_EQ(f[2].type, kText);
    EXPECT_EQ(f[3].unnamed, 1);
    // The -1 in the plan comes back as 127, the value DecodeTable lists for code 5.
    EXPECT_EQ(f[4].decimals, 127);
    EXPECT_EQ(f[4].align, 3);
    for (int i : {0, 1, 2, 4}) EXPECT_EQ(f[i].unnamed, 0) << i;
  }
}

TEST(FieldDefinitions, AtMost200AreRead) {
  FilterSession session(BuildDatabase(ManyFields(Layout::Newer, 250)));
  ASSERT_EQ(session.Open(), VW_OPEN_OK);
  // The count keeps the full number although 200 descriptors are stored, so code that indexes the
  // table by field number must first bring that number below 200.
  EXPECT_EQ(session.instance->state.fieldCount, 250);
  // The table holds 200 descriptors; the instance bytes after it are untouched.
  EXPECT_EQ(session.instance->state.fields[199].type, 199 % 3 == 1 ? kNumber : kText);
}

TEST(FieldList, NamesKindsAndWidthsInBothLayouts) {
  for (Layout layout : kLayouts) {
    SCOPED_TRACE(LayoutName(layout));
    FilterSession session(BuildDatabase(EveryType(layout)));
    ASSERT_EQ(session.Open(), VW_OPEN_OK);
    EXPECT_EQ(session.Section(), 0u);
    const auto &events = session.host.events;
    ASSERT_GE(events.size(), 3u);
    // The host must receive the section kind first, then the list begin, the fields and the list
    // end.
    EXPECT_EQ(events[0].kind, SoEvent::kSectionKind);
    EXPECT_EQ(events[0].a, 2u);
    EXPECT_EQ(events[0].b, 0u);
    EXPECT_EQ(events[0].c, 0u);
    EXPECT_EQ(events[1].kind, SoEvent::kFieldListBegin);
    EXPECT_EQ(events.back().kind, SoEvent::kFieldListEnd);
    auto fields = session.host.Fields();
    ASSERT_EQ(fields.size(), 6u);
    EXPECT_EQ(Names(session), (std::vector<std::string>{"Name", "Qty", "Amount", "Born", "At", "Notes"}));
    // Plain text is reported as kind 12. The other types give 11, and so does Notes, although it
    // too is made by a text plan.
    const uint32_t kinds[] = {12, 11, 11, 11, 11, 11};
    // The leading text field has width 0. From Qty on the width is 20, for Notes as well.
    const uint32_t widths[] = {0, 20, 20, 20, 20, 20};
    // No field in EveryType sets an alignment, so these are the decoder's defaults: 2 for the
    // number and the money field, 1 for the others.
    const uint32_t aligns[] = {1, 2, 2, 1, 1, 1};
    for (size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ(fields[i].size, 68u);
      EXPECT_EQ(fields[i].hostValue, 15u);
      EXPECT_EQ(fields[i].kind, kinds[i]) << i;
      EXPECT_EQ(fields[i].width, widths[i]) << i;
      EXPECT_EQ(fields[i].alignment, aligns[i]) << i;
      EXPECT_EQ(fields[i].reserved1, 0u);
      EXPECT_EQ(fields[i].reserved2, 0u);
    }
  }
}

// The width depends on the fields before it. Here a number comes first, so the plain text field
// after it also gets 20, whereas the leading text field in EveryType gets 0.
TEST(FieldList, WidthIsTwentyFromTheFirstNonTextFieldOn) {
  DatabasePlan desc;
  desc.fields = {FieldPlan::Number("n", 0, false), FieldPlan::Text("t")};
  desc.records = {RecordPlan{{"1", "a"}}};
  FilterSession first(BuildDatabase(desc));
  ASSERT_EQ(first.Open(), VW_OPEN_OK);
  first.Section();
  EXPECT_EQ(first.host.Fields()[0].width, 20u);
  EXPECT_EQ(first.host.Fields()[1].width, 20u);
}

TEST(FieldList, ManyFieldsNameByName) {
  for (Layout layout : kLayouts) {
    // 200 fills the descriptor table exactly, and 250 goes past its end.
    for (int n : {1, 50, 51, 120, 200, 250}) {
      // With 7 names per block, 250 names spread over 36 blocks, so the scan must follow the
      // continuation blocks many times.
      for (size_t perBlock : {size_t{0}, size_t{7}}) {
        // Splitting the names over blocks is tried for the older layout alone.
        if (layout == Layout::Newer && perBlock != 0) continue;
        SCOPED_TRACE(testing::Message()
                     << LayoutName(layout) << " " << n << " fields, " << perBlock << " per block");
        DatabasePlan desc = ManyFields(layout, n);
        desc.namesPerBlock = perBlock;
        FilterSession session(BuildDatabase(desc));
        ASSERT_EQ(session.Open(), VW_OPEN_OK);
        session.Section();
        std::vector<std::string> expected;
        for (int i = 0; i < n; ++i) expected.push_back("F" + std::to_string(i));
        // Comparing whole lists catches a name that is lost, repeated or shifted where one block
        // gives way to the next.
        EXPECT_EQ(Names(session), expected);
        // In the older layout Section lowers the count when names run out, so an unchanged count
        // shows that the scan found them all.
        EXPECT_EQ(session.instance->state.fieldCount, n);
        // Fields from 200 on take the descriptor at the same place in the first group.
        auto fields = session.host.Fields();
        // Field 201 was planned as text, since 201 % 3 is 0, but it takes the descriptor of field
        // 1 and is reported as a number. Its name is still its own.
        for (int i = 200; i < n; ++i) EXPECT_EQ(fields[i].kind, fields[i - 200].kind) << i;
      }
    }
  }
}

TEST(FieldList, UnnamedFieldsAreEmptyAndConsumeNoNameBytes) {
  for (Layout layout : kLayouts) {
    SCOPED_TRACE(LayoutName(layout));
    DatabasePlan desc;
    desc.layout = layout;
    // Two names per block make the older scan cross into another block while unnamed fields lie
    // among the named ones.
    desc.namesPerBlock = layout == Layout::Older ? 2 : 0;
    // One unnamed field is text and the other a date, so skipping the name must depend on the flag
    // and not on the type.
    desc.fields = {FieldPlan::Text("one"), FieldPlan::Text("").Unnamed(), FieldPlan::Text("three"),
                   FieldPlan::Date("").Unnamed(), FieldPlan::Text("five")};
    desc.records = {RecordPlan{{"a", "b", "c", "1994/03/07", "e"}}};
    FilterSession session(BuildDatabase(desc));
    ASSERT_EQ(session.Open(), VW_OPEN_OK);
    session.Section();
    // If an unnamed field used up a name, "three" would move into the second place and the names
    // after it would shift as well.
    EXPECT_EQ(Names(session), (std::vector<std::string>{"one", "", "three", "", "five"}));
  }
}

TEST(FieldList, LongNamesAreCutToTheMemberAndTheScanStaysInStep) {
  for (Layout layout : kLayouts) {
    SCOPED_TRACE(LayoutName(layout));
    DatabasePlan desc;
    desc.layout = layout;
    std::string longest(255, 'x');
    longest[0] = 'L';
    // The name member has 40 bytes including the terminator: 39 characters just fit and 40 are the
    // first to be cut. The last field shows that the scan moves on by the stored length of a name
    // and not by the shortened one.
    desc.fields = {FieldPlan::Text(longest), FieldPlan::Text(std::string(39, 'y')),
                   FieldPlan::Text(std::string(40, 'z')), FieldPlan::Text("after")};
    desc.records = {RecordPlan{{"a", "b", "c", "d"}}};
    FilterSession session(BuildDatabase(desc));
    ASSERT_EQ(session.Open(), VW_OPEN_OK);
    session.Section();
    EXPECT_EQ(Names(session), (std::vector<std::string>{longest.substr(0, 39), std::string(39, 'y'),
                                                        std::string(39, 'z'), "after"}));
  }
}

TEST(FieldList, NewerLayoutOffsetsThatRunBackwardsStayInsideTheName) {
  auto built = Build(ManyFields(Layout::Newer, 3));
  // Entry 2 below entry 1: name 1 is "negative" in length, a wrap to 65535 bytes.
  uint32_t table = built.fieldNamePos + 12;
  uint16_t entry1 = static_cast<uint16_t>(built.bytes[table + 2] | built.bytes[table + 3] << 8);
  PutU16(built.bytes, table + 4, static_cast<uint16_t>(entry1 - 1));
  FilterSession session(built.bytes);
  ASSERT_EQ(session.Open(), VW_OPEN_OK);
  session.Section();
  auto fields = session.host.Fields();
  ASSERT_EQ(fields.size(), 3u);
  // Name 1 reads on through the following bytes, but never past the 40-byte member.
  EXPECT_LT(strnlen(fields[1].name, sizeof fields[1].name), sizeof fields[1].name);
  // The names are stored without separators, so reading on past "F1" runs straight into "F2".
  EXPECT_EQ(std::string(fields[1].name).substr(0, 4), "F1F2");
  // Name 0 is bounded by entries 0 and 1, which were not patched.
  EXPECT_STREQ(fields[0].name, "F0");
}

TEST(FieldList, OlderLayoutEndsEarlyWhenTheNamesRunOut) {
  // A seventh field whose name entry has lost its marker: the block names one field fewer than
  // the definitions hold.
  DatabasePlan desc = EveryType(Layout::Older);
  desc.fields.push_back(FieldPlan::Text("Extra"));
  auto built = Build(desc);
  const std::string extra = "Extra";
  // Starting at the name block keeps the search from matching the same letters earlier in the
  // file.
  auto name =
      std::search(built.bytes.begin() + built.fieldNamePos, built.bytes.end(), extra.begin(), extra.end());
  // The entry begins 10 bytes before its name, with the marker at offset 2. The check must come
  // before the write, which steps back from this iterator.
  ASSERT_NE(name, built.bytes.end());
  *(name - 10 + 2) = 0;  // the marker's 250
  FilterSession session(built.bytes);
  ASSERT_EQ(session.Open(), VW_OPEN_OK);
  // Opening counts definitions, not names, so the count is still 7 until Section scans the names.
  EXPECT_EQ(session.instance->state.fieldCount, 7);
  session.Section();
  EXPECT_EQ(session.host.Fields().size(), 6u);
  EXPECT_EQ(session.instance->state.fieldCount, 6);  // lowered for the records too
  // Removes the events of the field list, so that what follows comes from reading the records
  // alone.
  session.host.Clear();
  session.Read();
  auto rows = session.host.Rows();
  ASSERT_EQ(rows.size(), 2u);
  // The rows must have as many cells as the list has fields, which is why Section lowers the
  // shared count.
  EXPECT_EQ(rows[0].size(), 6u);
}

TEST(FieldList, NameScanStopsAtTheEndOfTheData) {
  // A name block as the last block of a file that ends in the middle of the names: the search for
  // the next marker meets the end of the data and must give up there.
  DatabasePlan desc = EveryType(Layout::Older);
  auto built = Build(desc);
  std::vector<uint8_t> bytes = built.bytes;
  // Move the name block to the very end: append a copy, point nothing else at it, and cut the
  // copy after its second entry.
  uint32_t copyPos = static_cast<uint32_t>(bytes.size());
  // The total length of a block is the 16-bit value at offset 4, low byte first.
  uint16_t length = static_cast<uint16_t>(bytes[built.fieldNamePos + 4] | bytes[built.fieldNamePos + 5] << 8);
  bytes.insert(bytes.end(), bytes.begin() + built.fieldNamePos, bytes.begin() + built.fieldNamePos + length);
  bytes.resize(copyPos + 30);
  FilterSession session(bytes);
  ASSERT_EQ(session.Open(), VW_OPEN_OK);
  // Redirected after opening, because the search during Open finds the intact name block, which
  // comes earlier in the file.
  session.instance->state.fieldNamePos = copyPos;
  session.Section();  // must return
  // Just an upper limit: the cut leaves part of the names, so the full six cannot be listed.
  EXPECT_LT(session.host.Fields().size(), 6u);
}

TEST(FieldList, LeavesTheReadingStateAsItFoundIt) {
  for (Layout layout : kLayouts) {
    SCOPED_TRACE(LayoutName(layout));
    DatabasePlan desc = EveryType(layout);
    desc.namesPerBlock = 2;  // older layout: names continue in two more blocks
    desc.recordBlockFlagA = 0;
    desc.recordBlockFlagB = 1;  // with record flag 1 the reader skips fields: flags must be the record's
    auto built = Build(desc);
    FilterSession session(built.bytes);
    ASSERT_EQ(session.Open(), VW_OPEN_OK);
    // A copy, not a reference, because Section works on the live state while it scans.
    FilterState before = session.instance->state;
    uint32_t position = StreamTell(session.stream);
    session.Section();
    const FilterState &after = session.instance->state;
    // Read carries on from the stream position and block values that Open left behind. The name
    // scan moves through other blocks, so it has to put each of these back.
    EXPECT_EQ(StreamTell(session.stream), position);
    EXPECT_EQ(after.save.nextBlockPos, before.save.nextBlockPos);
    EXPECT_EQ(after.blockStart, before.blockStart);
    EXPECT_EQ(after.blockEnd, before.blockEnd);
    EXPECT_EQ(after.blockType, before.blockType);
    EXPECT_EQ(after.blockFlagA, before.blockFlagA);
    EXPECT_EQ(after.blockFlagB, before.blockFlagB);
    // The scan of the older layout goes on into further name blocks, yet the stored position must
    // still name the first one.
    EXPECT_EQ(after.fieldNamePos, before.fieldNamePos);
    // Every record exactly once after the field list.
    session.host.Clear();
    session.Read();
    auto rows = session.host.Rows();
    // A wrong next-block position or wrong flags would show here as a missing or repeated record,
    // or as wrong cells.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "Ann");
    EXPECT_EQ(rows[1][0], "Bob");
  }
}

// Runs the whole sequence by hand instead of through FilterSession, so that no host routine is
// registered. VwLocalUp has put SODummy into the slots, and the filter can call through them
// without testing for null. The bytes and the MemoryIo are declared first, so they outlive the
// stream that reads them.
TEST(FieldList, WorksWithOnlyTheEmptyRoutines) {
  auto bytes = BuildDatabase(EveryType(Layout::Older));
  qadb::testing::MemoryIo io(bytes);
  FilterInstance *instance = VwAllocProc();
  BufferedStream *stream = nullptr;
  VwLocalUp(io.io(), &stream, instance);
  FilterInfo info{};
  // The calls must come in this order: Section relies on the positions Open found, and Read on the
  // place where Section leaves the stream.
  EXPECT_EQ(VwStreamOpen(stream, 0, 0, &info, instance), VW_OPEN_OK);
  EXPECT_EQ(VwStreamSection(stream, instance), 0u);
  EXPECT_EQ(VwStreamRead(stream, instance), 0u);
  HostIo *back = nullptr;
  VwLocalDown(stream, &back);
  VwFreeProc(instance);
}

}  // namespace
