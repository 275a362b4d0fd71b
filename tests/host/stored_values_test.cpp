// Stored values: the schema the host reads, the portable forms, and the proof that presenting
// typed fields to the filter as text delivers their stored bytes exactly.
#include "host/values/stored_values.h"

#include <gtest/gtest.h>

#include "host/database/database_schema.h"
#include "host/database/display_words.h"
#include "host/values/stored_value.h"
#include "sink_test_support.h"

namespace qadb::host {
namespace {

using builder::DatabasePlan;
using builder::FieldPlan;
using testing::CollectingConsumer;
using testing::TempDatabase;
using testing::Value;

TEST(Schema, DefinitionsDecodeAsTheFilterReadsThem) {
  struct Case {
    uint8_t classByte, attribute;
    const char *words;
    uint8_t align;
  } cases[] = {
      {0x10, 0x58, "date", 2},                // subtype 24, aligned right
      {0x10, 0x13, "number(4, grouped)", 2},  // subtype 19
      {0x10, 0x05, "number(as stored)", 2},   // subtype 5
      {0x10, 0x04, "number(0)", 2},           //
      {0x10, 0x0D, "money", 2},               // 13
      {0x10, 0x1E, "money(grouped)", 2},      // 30
      {0x10, 0x3B, "time", 1},                // 27 with alignment bits 0x20
      {0x20, 0x00, "text3", 1},
      {0x30, 0x18, "text", 1},  // class 0x30 is text, whatever the attribute
  };
  for (const Case &c : cases) {
    FieldFormat f = DecodeDefinition(c.classByte, c.attribute);
    EXPECT_EQ(TypeWords(f), c.words) << int(c.attribute);
    EXPECT_EQ(f.align, c.align) << int(c.attribute);
  }
}

TEST(Schema, ReadFromTheDescribingBlocks) {
  for (builder::Layout layout : {builder::Layout::Older, builder::Layout::Newer}) {
    DatabasePlan desc;
    desc.layout = layout;
    for (int k = 0; k < 250; ++k)
      desc.fields.push_back(k % 2 ? FieldPlan::Money("m", true) : FieldPlan::Date("d"));
    desc.fields[230] = FieldPlan::Text("t");  // read with the definition of field 30
    desc.display = {'#', 2, 1, 0, 2, 1, 17};  // money with no decimals
    desc.records = {{{"x"}}};
    TempDatabase db(desc);
    FileIo file;
    Error error;
    ASSERT_TRUE(file.Open(db.path(), &error)) << error.detail;
    DatabaseSchema schema;
    ASSERT_TRUE(ReadSchema(file, &schema, &error)) << error.detail;
    EXPECT_EQ(schema.newerLayout, layout == builder::Layout::Newer);
    EXPECT_EQ(schema.fieldCount, 250u);
    EXPECT_EQ(schema.definitions.size(), 200u);
    EXPECT_EQ(TypeWords(schema.ForField(230)), "date");
    EXPECT_EQ(TypeWords(schema.ForField(231)), "money(grouped)");
    const DisplaySettings &s = schema.settings;
    EXPECT_EQ(MoneyWords(s, "#"), "'#' after with a space, 0 decimals");
    EXPECT_TRUE(s.decimalComma());
    EXPECT_EQ(TimeWords(s.timeFormat), "12-hour (1:45 pm)");
    EXPECT_EQ(DatePattern(s.dateFormat), "DD.MM.YY");
  }
}

TEST(PortableValue, ExactDecimalsIsoDatesAndTimes) {
  struct Case {
    FieldType type;
    const char *stored;
    const char *portable;  // nullptr: not what the type says
    ValueKind kind;
  } cases[] = {
      {FieldType::kNumber, "-323", "-323", ValueKind::kInteger},
      {FieldType::kNumber, "1234.5678", "1234.5678", ValueKind::kDecimal},
      {FieldType::kNumber, "007.50", "7.50", ValueKind::kDecimal},
      {FieldType::kNumber, ".5", "0.5", ValueKind::kDecimal},
      {FieldType::kNumber, "5.", "5", ValueKind::kInteger},
      {FieldType::kNumber, "-0.00", "0.00", ValueKind::kDecimal},
      {FieldType::kNumber, "+12", "12", ValueKind::kInteger},
      {FieldType::kNumber, "123456789012345678901234567890.123456789",
       "123456789012345678901234567890.123456789", ValueKind::kDecimal},
      {FieldType::kMoney, "1999.9", "1999.9", ValueKind::kDecimal},
      // The usual numbers (up to 16 bytes, read as overlapping words): each length, the '.'
      // and a stray byte where the words meet and at the ends.
      {FieldType::kNumber, "9", "9", ValueKind::kInteger},
      {FieldType::kNumber, "0", "0", ValueKind::kInteger},
      {FieldType::kNumber, "0.5", "0.5", ValueKind::kDecimal},
      {FieldType::kNumber, "-0.5", "-0.5", ValueKind::kDecimal},
      {FieldType::kNumber, "1.5", "1.5", ValueKind::kDecimal},
      {FieldType::kNumber, "12.4", "12.4", ValueKind::kDecimal},
      {FieldType::kNumber, "12345678", "12345678", ValueKind::kInteger},
      {FieldType::kNumber, "1234567.8", "1234567.8", ValueKind::kDecimal},
      {FieldType::kNumber, "-12345678.25", "-12345678.25", ValueKind::kDecimal},
      {FieldType::kNumber, "1234567890123456", "1234567890123456", ValueKind::kInteger},
      {FieldType::kNumber, "12345678901234.5", "12345678901234.5", ValueKind::kDecimal},
      {FieldType::kNumber, "12345678901234567", "12345678901234567", ValueKind::kInteger},
      {FieldType::kNumber, "1234567890123456.", "1234567890123456", ValueKind::kInteger},
      {FieldType::kNumber, "1x", nullptr, ValueKind::kText},
      {FieldType::kNumber, "12x", nullptr, ValueKind::kText},
      {FieldType::kNumber, "12 ", nullptr, ValueKind::kText},
      {FieldType::kNumber, "1234.567.8", nullptr, ValueKind::kText},
      {FieldType::kNumber, "12345.6x7", nullptr, ValueKind::kText},
      {FieldType::kNumber, "123456789012345x", nullptr, ValueKind::kText},
      {FieldType::kNumber, "1234567/", nullptr, ValueKind::kText},
      {FieldType::kNumber, "--5", nullptr, ValueKind::kText},
      {FieldType::kNumber, "1,234", nullptr, ValueKind::kText},
      {FieldType::kNumber, "abc", nullptr, ValueKind::kText},
      {FieldType::kNumber, " 12", nullptr, ValueKind::kText},
      {FieldType::kNumber, ".", nullptr, ValueKind::kText},
      {FieldType::kNumber, "1.2.3", nullptr, ValueKind::kText},
      {FieldType::kNumber, "-", nullptr, ValueKind::kText},
      {FieldType::kDate, "1994/03/07", "1994-03-07", ValueKind::kDate},
      {FieldType::kDate, "2004-11-25", "2004-11-25", ValueKind::kDate},
      {FieldType::kDate, "1999-1/5", "1999-01-05", ValueKind::kDate},
      {FieldType::kDate, "2000/02/29", "2000-02-29", ValueKind::kDate},
      {FieldType::kDate, "1900/02/29", nullptr, ValueKind::kText},
      {FieldType::kDate, "1994/13/07", nullptr, ValueKind::kText},
      {FieldType::kDate, "1994/03/00", nullptr, ValueKind::kText},
      {FieldType::kDate, "94/03/07", nullptr, ValueKind::kText},
      {FieldType::kDate, "1994/03/07 ", nullptr, ValueKind::kText},
      {FieldType::kDate, "1994/03", nullptr, ValueKind::kText},
      {FieldType::kTime, "9:30", "09:30", ValueKind::kTime},
      {FieldType::kTime, "13:45:30", "13:45:30", ValueKind::kTime},
      {FieldType::kTime, "24:00", "24:00", ValueKind::kTime},
      {FieldType::kTime, "24:30", nullptr, ValueKind::kText},
      {FieldType::kTime, "25:00", nullptr, ValueKind::kText},
      {FieldType::kTime, "12:0", nullptr, ValueKind::kText},
      {FieldType::kTime, "12:60", nullptr, ValueKind::kText},
      {FieldType::kTime, "1230", nullptr, ValueKind::kText},
      {FieldType::kText, "12", nullptr, ValueKind::kText},
  };
  for (const Case &c : cases) {
    PortableScratch scratch;
    std::string_view out = "unchanged";
    ValueKind kind = ValueKind::kText;
    bool ok = ToPortable(c.type, c.stored, &scratch, &out, &kind);
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(ok, c.portable != nullptr);
    if (c.portable != nullptr) {
      EXPECT_EQ(out, c.portable);
      EXPECT_EQ(kind, c.kind);
    } else {
      EXPECT_EQ(out, "unchanged");
    }
  }
}

// The stored bytes of typed fields, values the display would change or cut among them.
std::vector<std::string> OddValues() {
  return {"1,234",
          " -12.50",
          "abc",
          std::string(150, '7') + ".25",
          "1994/13/07",
          "1994567/03/07",
          "25:00",
          "12:0",
          "x:y:z",
          "-0",
          ""};
}

DatabasePlan OddDatabase(builder::Layout layout) {
  DatabasePlan desc;
  desc.layout = layout;
  const FieldPlan kinds[] = {FieldPlan::Number("n", 2, true), FieldPlan::Number("s", -1, false),
                             FieldPlan::Money("m", true), FieldPlan::Date("d"), FieldPlan::Time("t")};
  for (int k = 0; k < 210; ++k) desc.fields.push_back(kinds[k % 5]);
  for (const std::string &value : OddValues()) desc.records.push_back({std::vector<std::string>(210, value)});
  return desc;
}

// Presented with text definitions, the filter hands over every typed field's stored bytes as they
// are, in full: also past 99 characters, past field 200, and whatever the bytes are.
TEST(StoredPresentation, TheFilterDeliversTheStoredBytes) {
  for (builder::Layout layout : {builder::Layout::Older, builder::Layout::Newer}) {
    TempDatabase db(OddDatabase(layout));
    CollectingConsumer consumer;
    DatabaseReader reader(testing::Filter());
    reader.SetConsumer(&consumer);
    Error error;
    ASSERT_TRUE(reader.Open(db.path(), &error, ValueMode::kStored)) << error.detail;
    reader.ReadFields();
    reader.ReadRecords();
    ASSERT_EQ(consumer.rows.size(), OddValues().size());
    for (size_t r = 0; r < consumer.rows.size(); ++r) {
      for (size_t k = 0; k < 210; ++k) ASSERT_EQ(consumer.rows[r][k], Value(OddValues()[r])) << r << " " << k;
    }
    // The field list still says what the file says.
    EXPECT_EQ(TypeWords(consumer.fields[203].format), "date");
    EXPECT_EQ(consumer.fields[0].alignment, 2u);
  }
}

// Without the presentation the filter shows display text, as before.
TEST(StoredPresentation, DisplayModeShowsTheDisplayText) {
  TempDatabase db(OddDatabase(builder::Layout::Older));
  CollectingConsumer consumer;
  DatabaseReader reader(testing::Filter());
  reader.SetConsumer(&consumer);
  Error error;
  ASSERT_TRUE(reader.Open(db.path(), &error, ValueMode::kDisplay)) << error.detail;
  reader.ReadFields();
  reader.ReadRecords();
  EXPECT_EQ(consumer.rows[0][0], Value("1,,234.00"));  // the filter groups whatever it is given
  EXPECT_EQ(consumer.rows[6][4], Value("25:00"));
  EXPECT_EQ(consumer.rows[10][0], Value());  // an empty number is a null cell
}

// The stored values once converted: typed cells, the others kept as text and counted per column.
TEST(StoredValuesConsumer, ConvertsAndCountsWhatIsNotOfItsType) {
  TempDatabase db(OddDatabase(builder::Layout::Newer));
  CollectingConsumer consumer;
  StoredValues values(&consumer);
  DatabaseReader reader(testing::Filter());
  reader.SetConsumer(&values);
  Error error;
  ASSERT_TRUE(reader.Open(db.path(), &error, ValueMode::kStored)) << error.detail;
  reader.ReadFields();
  reader.ReadRecords();
  // "-0" (record 10) is a number in every numeric column, and not a date or a time.
  EXPECT_EQ(consumer.rows[9][0], Value("0"));
  EXPECT_EQ(consumer.kinds[9][0], ValueKind::kInteger);
  EXPECT_EQ(consumer.rows[9][3], Value("-0"));
  EXPECT_EQ(consumer.kinds[9][3], ValueKind::kText);
  EXPECT_EQ(consumer.rows[3][2], Value(std::string(150, '7') + ".25"));
  EXPECT_EQ(consumer.kinds[3][2], ValueKind::kDecimal);
  EXPECT_EQ(consumer.rows[10][1], Value());  // empty: null, as displayed
  // Number columns: "1,234", " -12.50", "abc" and the date and time texts are not numbers.
  EXPECT_EQ(values.doubts()[0].count, 8u);
  EXPECT_EQ(values.doubts()[0].firstRecord, 1u);
  EXPECT_EQ(values.doubts()[205].count, values.doubts()[0].count);
  std::vector<std::string> columns(210, "x");
  columns[4] = "At";
  std::vector<std::string> warnings = values.Warnings(columns);
  ASSERT_EQ(warnings.size(), 210u);
  EXPECT_EQ(warnings[4], "column At: 10 values are not times, kept as text (the first in record 1)");
}

// Passes everything on as it comes, a row as its cells one by one (the consumer's default).
class CellByCell : public TableStage {
 public:
  explicit CellByCell(TableStage &next) : next_(next) {}
  void OnFields(const std::vector<Field> &fields) override { next_.OnFields(fields); }
  void OnCell(size_t index, const Cell &cell) override { next_.OnCell(index, cell); }
  bool OnRowEnd(size_t cells, uint32_t blockPos) override { return next_.OnRowEnd(cells, blockPos); }

 private:
  TableStage &next_;
};

// The stored values of a row handed over at once are those of its cells one by one: the same
// values, kinds and doubts, with empty texts kept or not.
TEST(StoredValuesConsumer, ARowGivesWhatItsCellsGive) {
  TempDatabase db(OddDatabase(builder::Layout::Newer));
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    CollectingConsumer byRow, byCell;
    StoredValues rowValues(&byRow), cellValues(&byCell);
    rowValues.KeepEmptyText(keep);
    cellValues.KeepEmptyText(keep);
    CellByCell cells(cellValues);
    for (TableStage *first : {static_cast<TableStage *>(&rowValues), static_cast<TableStage *>(&cells)}) {
      DatabaseReader reader(testing::Filter());
      reader.SetConsumer(first);
      Error error;
      ASSERT_TRUE(reader.Open(db.path(), &error, ValueMode::kStored)) << error.detail;
      reader.ReadFields();
      reader.ReadRecords();
    }
    EXPECT_EQ(byRow.rows, byCell.rows);
    EXPECT_EQ(byRow.kinds, byCell.kinds);
    ASSERT_EQ(rowValues.doubts().size(), cellValues.doubts().size());
    for (size_t i = 0; i < rowValues.doubts().size(); ++i) {
      EXPECT_EQ(rowValues.doubts()[i].count, cellValues.doubts()[i].count) << i;
      EXPECT_EQ(rowValues.doubts()[i].firstRecord, cellValues.doubts()[i].firstRecord) << i;
    }
  }
}

}  // namespace
}  // namespace qadb::host
