/*
 * Checks the CSV reader by passing text through a temporary file and comparing the records and
 * error that come out.
 */
#include "host/input/csv_reader.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace qadb::host {
namespace {

struct Parsed {
  std::vector<std::vector<std::string>> records;
  std::string error;
};

Parsed Parse(const std::string &text) {
  std::FILE *file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  // Writing left the position at the end, so the reader would otherwise find no records.
  std::rewind(file);
  CsvReader reader(file);
  Parsed parsed;
  std::vector<std::string> fields;
  while (reader.Next(fields)) parsed.records.push_back(fields);
  // Next returns false at the end and on broken quoting alike; the error text tells them apart.
  parsed.error = reader.error();
  std::fclose(file);
  return parsed;
}

using Records = std::vector<std::vector<std::string>>;

// A blank line is a record with one empty field, while empty text has no records.
TEST(CsvReader, ReadsRfc4180) {
  struct Case {
    std::string text;
    Records records;
  } cases[] = {
      {"a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
      {"a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
      {"a,b\n1,2", {{"a", "b"}, {"1", "2"}}},  // no line end at the end
      {"\"x,y\",\"say \"\"hi\"\"\"\n", {{"x,y", "say \"hi\""}}},
      {"\"two\nlines\",b\n", {{"two\nlines", "b"}}},
      {",,\n", {{"", "", ""}}},
      {"\"\",x\n", {{"", "x"}}},
      {"a\n\nb\n", {{"a"}, {""}, {"b"}}},
      {"caf\xE9,\xFF\n", {{"caf\xE9", "\xFF"}}},  // bytes pass unchanged
      {"", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    Parsed parsed = Parse(c.text);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.records, c.records);
  }
}

TEST(CsvReader, ReportsBrokenQuoting) {
  EXPECT_NE(Parse("a\n\"open,b\n").error.find("line 2"), std::string::npos);
  EXPECT_NE(Parse("\"closed\"x,b\n").error.find("after a closing quote"), std::string::npos);
}

}  // namespace
}  // namespace qadb::host
