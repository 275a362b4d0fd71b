// The field-text reader and the cell converters, each driven on one field of stored bytes in
// memory, with the cells caught by a recording host.
#include "records/converters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "filter/instance.h"
#include "memory_io.h"
#include "recording_host.h"
#include "records/decimal_text.h"

namespace {

using Converter = void (*)(FilterInstance *, const FieldDescriptor &);

// The descriptor of the field the instance is at, as the record loop hands it to a converter.
FieldDescriptor &CurrentDescriptor(FilterInstance *instance) {
  // The array holds one group of descriptors, so the field's number is taken relative to the
  // group's first: field 203 in a group based at 200 is entry 3.
  FilterState &state = instance->state;
  return state.fields[state.currentField - state.fieldGroupBase];
}

using qadb::testing::MemoryIo;
using qadb::testing::MemoryIoOptions;
using qadb::testing::RecordingHost;
using qadb::testing::SoEvent;

constexpr int kCellCapacity = kOutTextSize - 1;

std::vector<uint8_t> Bytes(const std::string &text) { return {text.begin(), text.end()}; }

// One instance over the stored bytes, with field 0 as the current field and its length set to
// the whole of them. The text buffers start out full of junk, so a converter that reads past
// the end of the field's text shows it in its cell.
class Field {
 public:
  // The stream opened below reads through io_, so io_ is built first. The stream must be in the
  // state before a converter runs, because converters get only the instance and a descriptor.
  explicit Field(const std::string &stored, MemoryIoOptions options = {}) : io_(Bytes(stored), options) {
    instance_ = VwAllocProc();
    VwLocalUp(io_.io(), &stream_, instance_);
    host_.Register(instance_);
    state().stream = stream_;
    // The '/' is also a date separator, so a date scan that ran past a text copied here would find
    // one and split off pieces that are not stored.
    memset(state().rawText, '/', sizeof(state().rawText));
    memset(state().outText, '#', sizeof(state().outText));
    descriptor().length = static_cast<int16_t>(stored.size());
  }
  ~Field() {
    HostIo *io = nullptr;
    VwLocalDown(stream_, &io);
    VwFreeProc(instance_);
  }
  // The destructor releases the raw stream and instance, so a copy would release them twice.
  Field(const Field &) = delete;
  Field &operator=(const Field &) = delete;

  FilterState &state() { return instance_->state; }
  FieldDescriptor &descriptor() { return instance_->state.fields[0]; }
  FilterInstance *instance() { return instance_; }
  BufferedStream *stream() { return stream_; }

  // Each run starts with an empty event list. The returned reference points into host_, so it
  // holds only until the next run or the end of the Field.
  const std::vector<SoEvent> &Run(Converter convert) {
    host_.Clear();
    convert(instance_, CurrentDescriptor(instance_));
    return host_.events;
  }

  // The one SOCellText call the converter must make: its text, or "<null>".
  std::string Cell(Converter convert) {
    const std::vector<SoEvent> &events = Run(convert);
    EXPECT_EQ(events.size(), 1u);
    // EXPECT_EQ does not stop the test, so this check keeps events[0] from being read when there
    // is none; the marker text then fails the caller's comparison as well.
    if (events.size() != 1 || events[0].kind != SoEvent::kCellText) return "<not one cell>";
    return events[0].null ? "<null>" : events[0].text;
  }

 private:
  MemoryIo io_;
  BufferedStream *stream_ = nullptr;
  FilterInstance *instance_ = nullptr;
  RecordingHost host_;
};

// Both ways the stream can hand out bytes: a buffer that holds the whole field, and short
// host reads that make every run end early and every few bytes a refill.
const MemoryIoOptions kStreamShapes[] = {MemoryIoOptions{}, MemoryIoOptions{.maxReadBytes = 5}};

// A value converter's cell for the stored text, checked to be the same in both stream shapes:
// the value read where it lies in the buffer, and copied across refills.
template <typename Setup>
std::string ValueCell(const std::string &stored, Converter convert, Setup setup) {
  std::string cells[2];
  for (size_t shape = 0; shape < 2; ++shape) {
    Field field(stored, kStreamShapes[shape]);
    setup(field);
    cells[shape] = field.Cell(convert);
  }
  EXPECT_EQ(cells[0], cells[1]) << stored << ": with refills";
  return cells[0];
}

// ---- The field-text reader ----

TEST(ReadFieldText, CopiesTheFieldAndCutsItAt99) {
  struct Case {
    int stored;
    int length;
    int expected;
  };
  // A length of 100 is cut to 99, while 99 passes whole. Zero and negative lengths give an empty
  // text even though five bytes are stored.
  const Case cases[] = {{1, 1, 1},      {40, 40, 40}, {99, 99, 99}, {100, 100, 99},
                        {250, 250, 99}, {5, 0, 0},    {5, -3, 0}};
  for (const MemoryIoOptions &shape : kStreamShapes) {
    for (const Case &c : cases) {
      std::string stored;
      // The letters run on through the alphabet, so bytes lost or read twice at a five-byte refill
      // shift the text and show.
      for (int i = 0; i < c.stored; ++i) stored.push_back(static_cast<char>('A' + i % 26));
      Field field(stored, shape);
      field.descriptor().length = static_cast<int16_t>(c.length);
      int16_t got =
          ReadFieldText(field.state().rawText, field.instance(), CurrentDescriptor(field.instance()));
      EXPECT_EQ(got, c.expected) << "length " << c.length;
      // rawText was filled with '/', so the text ends here only if the reader wrote a NUL right
      // after the last byte taken.
      EXPECT_EQ(std::string(field.state().rawText), stored.substr(0, static_cast<size_t>(c.expected)));
      // Only the bytes taken are read: the rest of a long field is left to the record reader.
      EXPECT_EQ(StreamTell(field.stream()), static_cast<uint32_t>(c.expected));
    }
  }
}

TEST(ReadFieldText, BytesPastTheEndOfDataRead0xFF) {
  for (const MemoryIoOptions &shape : kStreamShapes) {
    Field field("ab", shape);
    field.descriptor().length = 9;
    // The count is the declared 9, not the 2 bytes that exist, so a caller cannot see the shortage
    // from it.
    ASSERT_EQ(ReadFieldText(field.state().rawText, field.instance(), CurrentDescriptor(field.instance())), 9);
    EXPECT_EQ(std::string(field.state().rawText), "ab\xFF\xFF\xFF\xFF\xFF\xFF\xFF");
  }
}

TEST(ReadFieldText, UsesTheDescriptorOfTheCurrentGroup) {
  Field field("abcdef");
  // Entry 0 is a decoy: a reader that used it would return 1 instead of the 4 of entry 203 - 200 =
  // 3.
  field.descriptor().length = 1;
  field.state().fields[3].length = 4;
  field.state().fieldGroupBase = 200;
  field.state().currentField = 203;
  ASSERT_EQ(ReadFieldText(field.state().rawText, field.instance(), CurrentDescriptor(field.instance())), 4);
  EXPECT_STREQ(field.state().rawText, "abcd");
}

// ---- Text cells ----

struct Chunk {
  SoEvent::Kind kind;
  std::string text;
  // 1 while further chunks of the same cell follow, 0 on the last one.
  uint32_t more;
};

std::vector<Chunk> Chunks(const std::vector<SoEvent> &events) {
  std::vector<Chunk> chunks;
  for (const SoEvent &e : events) {
    EXPECT_TRUE(e.kind == SoEvent::kCellTextFirst || e.kind == SoEvent::kCellTextNext);
    EXPECT_EQ(e.a, e.text.size());
    chunks.push_back({e.kind, e.text, e.b});
  }
  return chunks;
}

// 128 is not a multiple of 26, so the second chunk of a long text starts with 'y', not 'a', and a
// chunk sent twice would not match.
std::string Letters(int count, int from = 0) {
  std::string text;
  for (int i = 0; i < count; ++i) text.push_back(static_cast<char>('a' + (from + i) % 26));
  return text;
}

TEST(TextCell, LongTextsGoOutInChunksOf128) {
  struct Case {
    int length;
    std::vector<int> chunkLengths;
  };
  // An empty text still makes one chunk of length 0, and 256 makes two full chunks without an
  // empty third.
  const Case cases[] = {{0, {0}},        {1, {1}},          {128, {128}},
                        {129, {128, 1}}, {256, {128, 128}}, {300, {128, 128, 44}}};
  for (const MemoryIoOptions &shape : kStreamShapes) {
    for (const Case &c : cases) {
      std::string stored = Letters(c.length);
      // The bytes after the field would show in the last chunk if the converter read too far; the
      // length set below leaves them out of the field.
      Field field(stored + "NEXT", shape);
      field.descriptor().type = kText;
      field.descriptor().length = static_cast<int16_t>(c.length);
      std::vector<Chunk> chunks = Chunks(field.Run(&ConvertTextCell));
      ASSERT_EQ(chunks.size(), c.chunkLengths.size()) << "length " << c.length;
      size_t at = 0;
      for (size_t i = 0; i < chunks.size(); ++i) {
        size_t size = static_cast<size_t>(c.chunkLengths[i]);
        EXPECT_EQ(chunks[i].kind, i == 0 ? SoEvent::kCellTextFirst : SoEvent::kCellTextNext);
        EXPECT_EQ(chunks[i].text, stored.substr(at, size));
        EXPECT_EQ(chunks[i].more, i + 1 < chunks.size() ? 1u : 0u);
        at += size;
      }
    }
  }
}

TEST(TextCell, OtherTextTypesGoOutWholeInOneCell) {
  for (uint16_t type : {kTextReserved, kSecondClassText}) {
    std::string stored = Letters(200);
    Field field(stored);
    field.descriptor().type = type;
    EXPECT_EQ(field.Cell(&ConvertTextCell), stored);

    Field empty("abc");
    empty.descriptor().type = type;
    empty.descriptor().length = 0;
    EXPECT_EQ(empty.Cell(&ConvertTextCell), "");  // an empty text, not a null one
  }
}

TEST(TextCell, A0xFFPairShowsAsTwoSpaces) {
  struct Case {
    std::string stored;
    int length;
    std::string cell;
  };
  // A pair counts as two bytes of the length and gives two characters, so the first case stays six
  // long. A pair begun on the last byte adds one: length 4 gives the five characters of "abc" and
  // two spaces, and length 5 over "ab" gives six.
  const Case cases[] = {
      {"ab\xFFxcd", 6, "ab  cd"},
      {"\xFF\xFF\xFFz", 4, "    "},    // the byte after a 0xFF is dropped, even another 0xFF
      {"abcd\xFFxyz", 8, "abcd  yz"},  // the pair straddles a refill with short reads
      {"abc\xFF"
       "ZZ",
       4, "abc  "},         // the last byte starts a pair: its partner is taken too
      {"ab", 6, "ab    "},  // the end of data reads as 0xFF pairs
      {"ab", 5, "ab    "},
  };
  for (const MemoryIoOptions &shape : kStreamShapes) {
    for (const Case &c : cases) {
      Field field(c.stored, shape);
      field.descriptor().type = kTextReserved;
      field.descriptor().length = static_cast<int16_t>(c.length);
      EXPECT_EQ(field.Cell(&ConvertTextCell), c.cell) << c.stored;
    }
  }
}

TEST(TextCell, APairAtTheEndOfAChunkTakesTheFirstByteOfTheNext) {
  // 130 stored bytes; the 128th is a 0xFF, so the first chunk is 129 characters and the second
  // chunk starts one byte later, taking a byte that follows the field.
  std::string stored = Letters(127) +
                       "\xFF"
                       "Xbc"
                       "N";
  for (const MemoryIoOptions &shape : kStreamShapes) {
    Field field(stored, shape);
    field.descriptor().type = kText;
    field.descriptor().length = 130;
    std::vector<Chunk> chunks = Chunks(field.Run(&ConvertTextCell));
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].text, Letters(127) + "  ");
    EXPECT_EQ(chunks[0].more, 1u);
    // The rest is counted as 130 - 128 = 2 characters, whatever the pair took, so this chunk runs
    // from byte 130 to byte 131, the 'c' behind the field.
    EXPECT_EQ(chunks[1].text, "bc");
    EXPECT_EQ(chunks[1].more, 0u);
  }
}

TEST(TextCell, AWholeTextLongerThanTheBufferIsCutAtItsEnd) {
  struct Case {
    std::string stored;
    std::string cell;
  };
  // 400 letters are cut, a text of exactly the capacity is not, and a pair is cut between its
  // spaces when only one place is left.
  const Case cases[] = {
      {Letters(400), Letters(kCellCapacity)},
      {Letters(kCellCapacity), Letters(kCellCapacity)},
      // A pair whose first space is the last that fits.
      {Letters(kCellCapacity - 1) +
           "\xFF"
           "x" +
           Letters(20),
       Letters(kCellCapacity - 1) + " "},
  };
  for (const MemoryIoOptions &shape : kStreamShapes) {
    for (const Case &c : cases) {
      Field field(c.stored, shape);
      field.descriptor().type = kSecondClassText;
      EXPECT_EQ(field.Cell(&ConvertTextCell), c.cell);
      EXPECT_EQ(field.state().outText[kCellCapacity], '\0');
    }
  }
}

// ---- Empty fields ----

TEST(Converters, AnEmptyFieldIsANullCell) {
  // ConvertTextCell is left out because an empty text field gives an empty cell, not a null one.
  for (Converter convert : {&ConvertNumberCell, &ConvertMoneyCell, &ConvertDateCell, &ConvertTimeCell}) {
    for (int length : {0, -1}) {
      // The stored bytes would yield a visible cell if the converter looked past the length.
      Field field("12:30");
      field.descriptor().length = static_cast<int16_t>(length);
      field.state().moneyDecimals = 2;
      EXPECT_EQ(field.Cell(convert), "<null>");
    }
  }
}

// ---- Number cells ----

struct NumberCase {
  std::string stored;
  // 127 keeps the fraction as stored. The other counts used here cut it or fill it with zeros, and
  // 0 drops the separator too.
  uint8_t decimals;
  bool grouped;
  // 0 and 1 put a point before the decimals, 2 a comma. Digit groups use a comma in each case, so
  // 1234.5 with two decimals reads 1,234,50 in style 2.
  uint8_t decimalStyle;
  std::string cell;
};

TEST(NumberCell, Conversions) {
  // Extra decimals are cut, not rounded: 1234.5678 with two gives .56. Grouping counts characters
  // from the right of the integer part whether they are digits or not, so "ab12" becomes "a,b12"
  // and is then given seven zeros.
  const NumberCase cases[] = {
      {"1234567", 0, true, 1, "1,234,567"},
      {"123", 0, true, 1, "123"},
      {"123456", 0, true, 1, "123,456"},
      {"1234.5678", 2, true, 1, "1,234.56"},
      {"1234.5", 3, true, 1, "1,234.500"},
      {"1234.5678", 127, true, 1, "1,234.5678"},
      {"12.75", 0, false, 1, "12"},
      {"1234.5", 2, true, 2, "1,234,50"},
      {"1234", 2, true, 1, "1,234.00"},
      {"1234", 2, false, 1, "1234.00"},
      {"1234", 127, true, 1, "1,234"},
      {"1234.", 127, true, 1, "1,234."},
      {".5", 2, false, 1, ".50"},
      {"1.2.3", 127, false, 1, "1.2.3"},
      {"-1234.5", 1, true, 0, "-1,234.5"},  // every character counts for the grouping
      {"ab12", 7, true, 2, "a,b12,0000000"},
      {"1234", 0, true, 2, "1,234"},
  };
  for (const NumberCase &c : cases) {
    std::string cell = ValueCell(c.stored, &ConvertNumberCell, [&](Field &field) {
      field.descriptor().decimals = c.decimals;
      field.descriptor().groupDigits = c.grouped ? 1 : 0;
      field.state().decimalStyle = c.decimalStyle;
    });
    EXPECT_EQ(cell, c.cell) << c.stored << " decimals " << int{c.decimals};
  }
}

TEST(NumberCell, LongValuesUseTheFirst99CharactersOnly) {
  Field field(std::string(150, '1'));
  field.descriptor().groupDigits = 1;
  std::string cell = field.Cell(&ConvertNumberCell);
  // 99 digits form 33 groups of three with 32 commas between them.
  EXPECT_EQ(cell.size(), 99u + 32u);
  EXPECT_EQ(cell.substr(0, 8), "111,111,");
}

TEST(NumberCell, ManyDecimalsAreCutAtTheEndOfTheBuffer) {
  for (int places : {251, 252, 253, 254}) {
    auto decimals = static_cast<uint8_t>(places);
    Field small("1");
    small.descriptor().decimals = decimals;
    std::string cell = small.Cell(&ConvertNumberCell);
    EXPECT_EQ(cell, "1." + std::string(kCellCapacity - 2, '0'));

    // 99 grouped digits and a fraction: the longest integer part there is.
    Field large(std::string(97, '9') + ".5");
    large.descriptor().decimals = decimals;
    large.descriptor().groupDigits = 1;
    cell = large.Cell(&ConvertNumberCell);
    ASSERT_EQ(cell.size(), static_cast<size_t>(kCellCapacity));
    EXPECT_EQ(cell.substr(0, 4), "9,99");
    // 97 digits and 32 commas take places 0 to 128; the last group starts at 126, the point is at
    // 129, the stored 5 at 130, and the added zeros begin at 131.
    EXPECT_EQ(cell.substr(126, 5), "999.5");
    EXPECT_EQ(cell.substr(131), std::string(kCellCapacity - 131, '0'));
    EXPECT_EQ(large.state().outText[kCellCapacity], '\0');
  }
}

// ---- Money cells ----

struct MoneyCase {
  std::string stored;
  // 1 puts the symbol before the amount and 2 after it; 0 and 3 leave it out, and with 3 a space
  // of 1 adds nothing either.
  uint8_t position;
  uint8_t space;
  uint8_t decimals;
  uint8_t decimalStyle;
  bool grouped;
  std::string cell;
};

TEST(MoneyCell, Conversions) {
  // The part before the point decides whether the text is an amount. Digits, or nothing, get the
  // symbol, grouping and decimals; a sign, blank, comma or letter there sends the whole text out
  // unchanged, without a symbol. After the point letters pass, so "12.ab" becomes "$12.ab", and
  // "12.345" is cut to "$12.34".
  const MoneyCase cases[] = {
      {"1234.5", 1, 0, 2, 1, true, "$1,234.50"},
      {"1234567.891", 1, 0, 2, 1, true, "$1,234,567.89"},
      {"123.4", 1, 0, 2, 1, true, "$123.40"},
      {"1234.5", 1, 1, 2, 1, true, "$ 1,234.50"},
      {"1234.5", 2, 0, 2, 1, true, "1,234.50$"},
      {"1234.5", 2, 1, 2, 2, true, "1,234,50 $"},
      {"1234.5", 0, 0, 2, 1, true, "1,234.50"},
      {"1234.5", 3, 1, 2, 1, true, "1,234.50"},
      {"1234.5", 1, 0, 2, 1, false, "$1234.50"},
      {"1234.56", 1, 0, 0, 1, true, "$1,234"},
      {"12345.6", 1, 0, 3, 1, true, "$12,345.600"},
      {"1234", 1, 0, 2, 1, true, "$1,234.00"},
      {"1234", 1, 0, 0, 1, true, "$1,234"},
      {"000123.1", 1, 0, 2, 1, true, "$000,123.10"},
      {".5", 1, 0, 2, 1, true, "$.50"},
      {".", 1, 0, 2, 1, true, "$.00"},
      {"1.", 1, 0, 2, 1, true, "$1.00"},
      {"12.345", 1, 0, 2, 1, true, "$12.34"},
      {"12.ab", 1, 0, 2, 1, true, "$12.ab"},
      {"-12.50", 1, 0, 2, 1, true, "-12.50"},  // not a plain number: shown as stored
      {"12,345.00", 1, 0, 2, 1, true, "12,345.00"},
      {" 12.50", 1, 0, 2, 1, true, " 12.50"},
      {"1x", 1, 0, 2, 1, true, "1x"},
  };
  for (const MoneyCase &c : cases) {
    std::string cell = ValueCell(c.stored, &ConvertMoneyCell, [&](Field &field) {
      field.state().currencySymbol = '$';
      field.state().currencyPosition = c.position;
      field.state().currencySpace = c.space;
      field.state().moneyDecimals = c.decimals;
      field.state().decimalStyle = c.decimalStyle;
      field.descriptor().groupDigits = c.grouped ? 1 : 0;
    });
    EXPECT_EQ(cell, c.cell) << c.stored;
  }
}

TEST(MoneyCell, ManyDecimalsAreCutAtTheEndOfTheBuffer) {
  for (int places : {100, 200, 250, 255}) {
    auto decimals = static_cast<uint8_t>(places);
    Field field(std::string(99, '9'));
    field.state().currencySymbol = 'E';
    field.state().currencyPosition = 2;
    field.state().currencySpace = 1;
    field.state().moneyDecimals = decimals;
    field.descriptor().groupDigits = 1;
    std::string cell = field.Cell(&ConvertMoneyCell);
    std::string integer = "999";
    // The loop adds 32 groups to the first: 99 digits and 32 commas, 131 characters before the
    // point.
    for (int group = 1; group < 33; ++group) integer += ",999";
    // The symbol comes last, so it is lost first: with 200 decimals the whole is 334 characters,
    // more than the buffer holds.
    std::string whole = integer + "." + std::string(decimals, '0') + " E";
    EXPECT_EQ(cell, whole.substr(0, kCellCapacity)) << int{decimals};
    EXPECT_EQ(field.state().outText[cell.size()], '\0');
  }
}

// ---- Date cells ----

struct DateCase {
  int code;
  std::string stored;
  std::string cell;
};

std::string DateCell(const std::string &stored, int code) {
  return ValueCell(stored, &ConvertDateCell,
                   [&](Field &field) { field.state().dateFormat = static_cast<uint8_t>(code); });
}

TEST(DateCell, EveryCodeOnBothExampleTexts) {
  struct Row {
    int code;
    const char *first;
    const char *second;
  };
  // The short-year codes 3, 4, 7, 8, 13, 15 and 17 drop a leading 19 and nothing else, so 1994
  // becomes 94 but 2004 stays whole. Code 0 gives the same as 9 here, and 21, 100 and 255 the same
  // as 16.
  const Row rows[] = {
      {1, "Mar 7, 1994", "Nov 25, 2004"},
      {2, "7 Mar 1994", "25 Nov 2004"},
      {3, "3/7/94", "11/25/2004"},
      {4, "7/3/94", "25/11/2004"},
      {5, "3/7/1994", "11/25/2004"},
      {6, "7/3/1994", "25/11/2004"},
      {7, "03/07/94", "11/25/2004"},
      {8, "07/03/94", "25/11/2004"},
      {9, "03/07/1994", "11/25/2004"},
      {10, "07/03/1994", "25/11/2004"},
      {11, "March  7, 1994", "November  25, 2004"},
      {12, "7 March  1994", "25 November  2004"},
      {13, "3-7-94", "11-25-2004"},
      {14, "3-7-1994", "11-25-2004"},
      {15, "03-07-94", "11-25-2004"},
      {16, "03-07-1994", "11-25-2004"},
      {17, "07.03.94", "25.11.2004"},
      {18, "07.03.1994", "25.11.2004"},
      {19, "1994-03-07", "2004-11-25"},
      {20, "1994/03/07", "2004/11/25"},
      {0, "03/07/1994", "11/25/2004"},
      {21, "03-07-1994", "11-25-2004"},
      {100, "03-07-1994", "11-25-2004"},
      {255, "03-07-1994", "11-25-2004"},
  };
  for (const Row &row : rows) {
    EXPECT_EQ(DateCell("1994/03/07", row.code), row.first) << "code " << row.code;
    EXPECT_EQ(DateCell("2004-11-25", row.code), row.second) << "code " << row.code;
  }
}

TEST(DateCell, EveryMonthName) {
  const char *names[] = {"January", "February", "March",     "April",   "May",      "June",
                         "July",    "August",   "September", "October", "November", "December"};
  for (int month = 1; month <= 12; ++month) {
    // Months 1 to 9 are stored without a leading zero here, and must be found just as "03" is.
    std::string stored = "1994/" + std::to_string(month) + "/05";
    std::string name = names[month - 1];
    EXPECT_EQ(DateCell(stored, 11), name + "  5, 1994");
    EXPECT_EQ(DateCell(stored, 2), "5 " + name.substr(0, 3) + " 1994");
  }
}

TEST(DateCell, PiecesAndTheirRules) {
  // The year piece holds 6 characters, the month 15 and the day 3. When a piece fills up, the next
  // character is skipped as if it were the separator. "1994567/03/07" gives year 199456 and skips
  // the 7; the month then meets the slash at once and stays empty, and the day takes "03/". Code 9
  // joins these to "/03//199456". A month outside 1 to 12 gives ERR or ERROR where a name is
  // wanted, but is copied as it stands by code 9.
  const DateCase cases[] = {
      {1, "1994/00/07", "ERR 7, 1994"},
      {2, "1994/13/07", "7 ERR 1994"},
      {11, "1994/xx/07", "ERROR 7, 1994"},
      {12, "1994/99/07", "7 ERROR 1994"},
      {9, "1994/13/07", "13/07/1994"},
      {3, "19/3/7", "3/7/"},
      {3, "195/3/7", "3/7/5"},
      {3, "0094/3/7", "3/7/0094"},
      {1, "1994/ 3/07", "Mar 7, 1994"},
      {9, "1994-03/07", "03/07/1994"},
      {9, "1994567/03/07", "/03//199456"},
      {9, "1994/03/0789", "03/078/1994"},
      {9, "1994/03/07 ", "03/07 /1994"},
      {3, "1994/03/07 ", "3/7/94"},
      {5, "1994/0003/07", "0/7/1994"},
      {5, "1994/0/0", "//1994"},
      {9, "1994/123456789012345678/1", "123456789012345/78//1994"},
  };
  for (const DateCase &c : cases)
    EXPECT_EQ(DateCell(c.stored, c.code), c.cell) << c.stored << " code " << c.code;
}

TEST(DateCell, ATextWithoutItsSeparatorsEndsItsPiecesAtTheEnd) {
  // Missing pieces stay empty but their separators are still written. "199403071" fills the year
  // with 199403, skips the 0 and leaves 71 as the month; "199403" fills it exactly, so nothing may
  // be skipped beyond the end.
  const DateCase cases[] = {
      {9, "1994", "//1994"},          {9, "1994/03", "03//1994"}, {9, "1994/03/", "03//1994"},
      {19, "19940", "19940--"},       {9, "199403", "//199403"},  // the year piece is full exactly at the end
      {9, "199403071", "71//199403"},                             // a full year piece skips one character
      {1, "1994/3", "Mar , 1994"},    {3, "1994", "//94"},
  };
  for (const DateCase &c : cases)
    EXPECT_EQ(DateCell(c.stored, c.code), c.cell) << c.stored << " code " << c.code;
}

// ---- Time cells ----

TEST(TimeCell, TheThreeClockStyles) {
  struct Row {
    const char *stored;
    const char *twelveHour;
    const char *dot;
    const char *colon;
  };
  // The hour is read as a number and written anew, which drops a leading zero; the rest is copied.
  // It is held in 16 bits: 99999 - 131072 = -31073, and a negative hour counts as am. The 12-hour
  // style takes 12 off hours above 12, so 25 becomes 13. The dot style replaces only the first
  // colon.
  const Row rows[] = {
      {"09:30", "9:30 am", "9.30", "9:30"},
      {"12:00", "12:00 N", "12.00", "12:00"},
      {"12:30", "12:30 pm", "12.30", "12:30"},
      {"00:00", "12:00 am", "0.00", "0:00"},
      {"24:00", "12:00 M", "24.00", "24:00"},
      {"13:45", "1:45 pm", "13.45", "13:45"},
      {"23:59", "11:59 pm", "23.59", "23:59"},
      {"25:00", "13:00 pm", "25.00", "25:00"},
      {"-5:30", "-5:30 am", "-5.30", "-5:30"},
      {"9:30:15", "9:30:15 am", "9.30:15", "9:30:15"},
      {"99999:00", "-31073:00 am", "-31073.00", "-31073:00"},
      {"32768:00", "-32768:00 am", "-32768.00", "-32768:00"},
      {"4294967297:00", "1:00 am", "1.00", "1:00"},  // atoi's rules, wrapping instead of overflowing
      {"0930", "0930", "0930", "0930"},              // no ':': shown as stored
  };
  for (const Row &row : rows) {
    const std::pair<uint8_t, const char *> styles[] = {
        {1, row.twelveHour}, {3, row.dot}, {0, row.colon}, {2, row.colon}};
    for (const auto &[style, expected] : styles) {
      // A structured binding cannot be captured by a lambda before C++20, so the value is copied
      // to a plain variable.
      uint8_t timeFormat = style;
      std::string cell = ValueCell(row.stored, &ConvertTimeCell,
                                   [&](Field &field) { field.state().timeFormat = timeFormat; });
      EXPECT_EQ(cell, expected) << row.stored << " style " << int{style};
    }
  }
}

TEST(TimeCell, TwelveHourClockLetters) {
  // N for hour 12 and M for hour 24 need exactly "00" or "00:00" after the colon. "12:0" and
  // "12:00 " with its trailing blank get pm, as does 24:30. An empty hour reads as 0, which the
  // 12-hour clock shows as 12 am.
  const std::pair<const char *, const char *> cases[] = {
      {"12:05", "12:05 pm"},   {"12:0", "12:0 pm"},   {"12:00:00", "12:00:00 N"}, {"24:30", "12:30 pm"},
      {"12:00 ", "12:00  pm"}, {" 9:30", "9:30 am"},  {"7:5", "7:5 am"},          {"12:", "12: pm"},
      {":00", "12:00 am"},     {"11:00", "11:00 am"}, {"24:00:00", "12:00:00 M"},
  };
  for (const auto &[stored, expected] : cases) {
    Field field(stored);
    field.state().timeFormat = 1;
    EXPECT_EQ(field.Cell(&ConvertTimeCell), expected) << stored;
  }
}

TEST(ShortToDecimal, WritesSignAndDigitsWithinTheLimit) {
  struct Case {
    int16_t value;
    int16_t maxLength;
    const char *text;
  };
  // Digits are dropped from the front: 12345 in 3 gives 345. The sign uses up one place, so -32768
  // in 3 gives -68, yet -7 in 1 still gets its digit. -32768 has no positive counterpart in 16
  // bits, so its digits cannot come from a value negated within int16_t.
  const Case cases[] = {
      {0, 10, "0"},           {-7, 10, "-7"},       {5, 1, "5"},
      {12345, 3, "345"},      {12345, 10, "12345"}, {32767, 10, "32767"},
      {-32768, 10, "-32768"}, {-32768, 3, "-68"},   {-7, 1, "-7"},
      {100, 2, "00"},
  };
  for (const Case &c : cases) {
    char text[16];
    memset(text, '#', sizeof(text));
    ShortToDecimal(c.value, text, c.maxLength);
    EXPECT_STREQ(text, c.text) << c.value << " in " << c.maxLength;
  }
}

TEST(ParseDecimal, FollowsAtoiAndWrapsInsteadOfOverflowing) {
  // Leading white space and one sign are accepted, then digits up to the first other character; "-
  // 5" has no digit right after the sign and gives 0. Larger values keep their low 32 bits:
  // 4294967301 is 2^32 + 5 and gives 5.
  const std::pair<const char *, int32_t> cases[] = {
      {"", 0},
      {"abc", 0},
      {"42", 42},
      {" \t\n-12x", -12},
      {"+7", 7},
      {"- 5", 0},
      {"12 3", 12},
      {"99999", 99999},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"4294967296", 0},
      {"4294967301", 5},
      {"99999999999999999999", 1661992959},  // 10^20 - 1, modulo 2^32
  };
  for (const auto &[text, value] : cases) {
    EXPECT_EQ(ParseDecimal(text, static_cast<int>(strlen(text))), value) << text;
  }
  // Only the counted characters are read.
  EXPECT_EQ(ParseDecimal("12345", 2), 12);
}

}  // namespace
