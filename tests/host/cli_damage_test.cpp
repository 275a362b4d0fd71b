// Damaged databases and failing reads, through the real qadb: a cut file, a read error and a file
// that shrinks are failures that name the file and the place, with no output committed; --salvage
// writes what is whole and says what was left out, with a status of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli_test_support.h"
#include "qaformat/layout.h"

namespace qadb::cli::testing {
namespace {

builder::DatabasePlan FiveRecords() {
  builder::DatabasePlan desc;
  desc.fields = {builder::FieldPlan::Text("Name"), builder::FieldPlan::Number("N", 0, false)};
  for (int r = 1; r <= 5; ++r) desc.records.push_back({{"r" + std::to_string(r), std::to_string(r)}});
  return desc;
}

std::string Rows(int from, int to) {
  std::string csv = "Name,N\n";
  for (int r = from; r <= to; ++r) csv += "r" + std::to_string(r) + "," + std::to_string(r) + "\n";
  return csv;
}

class Damaged : public ::testing::Test {
 protected:
  void SetUp() override {
    built = builder::Build(FiveRecords());
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  }
  std::string Write(std::vector<uint8_t> bytes) {
    WriteFile(db, std::string(bytes.begin(), bytes.end()));
    return db;
  }
  ScratchDir dir;
  std::string db = dir / "db.qadb";
  std::string out = dir / "out";
  builder::BuiltDatabase built;
};

TEST_F(Damaged, ACutOrDamagedDatabaseFailsAndSalvageWritesTheWholeRecords) {
  const std::vector<uint8_t> &whole = built.bytes;
  uint32_t last = built.recordBlockPos.back();
  auto cut = [&](size_t size) { return std::vector<uint8_t>(whole.begin(), whole.begin() + size); };
  // The last record's first field claims to end far past the end of the file.
  std::vector<uint8_t> longField = whole;
  longField[last + 14] = 0xF0;
  longField[last + 15] = 0x7F;
  // The same in the middle record: the whole records on both sides of it are written.
  uint32_t middle = built.recordBlockPos[2];
  std::vector<uint8_t> longMiddleField = whole;
  longMiddleField[middle + 14] = 0xF0;
  longMiddleField[middle + 15] = 0x7F;
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    std::string damage;  // "" for a whole database
    std::string salvaged;
  } cases[] = {
      {"whole", whole, "", Rows(1, 5)},
      {"cut inside the last record", cut(whole.size() - 3),
       "record 5 is cut short: its block runs past the end of the file", Rows(1, 4)},
      {"cut inside the last header", cut(last + 8),
       "the file ends inside a block header at byte " + std::to_string(last) + ", after record 4",
       Rows(1, 4)},
      {"cut in the middle", cut(built.recordBlockPos[2] + 14),
       "record 3 is cut short: its block runs past the end of the file", Rows(1, 2)},
      {"a field past the end", longField, "record 5 is cut short: its fields run past the end of the file",
       Rows(1, 4)},
      {"a field past the end in the middle", longMiddleField,
       "record 3 is cut short: its fields run past the end of the file", Rows(1, 2) + Rows(4, 5).substr(7)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.bytes);
    std::string target = out + "/t.csv";
    Result plain = Qadb({"export", db, "-o", target});
    Result info = Qadb({"info", db});
    if (c.damage.empty()) {
      EXPECT_EQ(plain.status, 0) << plain.err;
      EXPECT_EQ(info.status, 0) << info.err;
      EXPECT_NE(info.out.find("whole:     yes\n"), std::string::npos) << info.out;
      unlink(target.c_str());
    } else {
      EXPECT_EQ(plain.status, 1);
      EXPECT_EQ(plain.err,
                "qadb: " + db + ": damaged: " + c.damage + " (--salvage writes the whole records)\n");
      EXPECT_EQ(Listing(out), std::vector<std::string>{});
      EXPECT_EQ(info.status, 3);
      EXPECT_NE(info.out.find("damaged:   " + c.damage + "\n"), std::string::npos) << info.out;
    }
    for (const char *format : {"csv", "sqlite"}) {
      std::string salvageTarget = out + "/s." + format;
      Result salvage = Qadb({"export", db, "--salvage", "-o", salvageTarget});
      EXPECT_EQ(salvage.status, c.damage.empty() ? 0 : 3) << salvage.err;
      if (!c.damage.empty()) {
        EXPECT_NE(salvage.err.find("qadb: damaged: " + db + ": " + c.damage), std::string::npos)
            << salvage.err;
      }
      // Nothing is said about the values of a record that was not written.
      EXPECT_EQ(salvage.err.find("kept as text"), std::string::npos) << salvage.err;
      if (std::string(format) == "csv") {
        EXPECT_EQ(ReadFile(salvageTarget), c.salvaged);
      }
      unlink(salvageTarget.c_str());
    }
    Result toStdout = Qadb({"export", db, "--salvage"});
    EXPECT_EQ(toStdout.out, c.salvaged);
  }
}

// A file cut before its first record is one the filter refuses; its beginning is still a
// database's, so it is called damaged (and where), not "not a Q&A database".
TEST_F(Damaged, ADatabaseCutBeforeItsFirstRecordIsDamagedNotForeign) {
  uint32_t first = built.recordBlockPos.front();
  auto cut = [&](size_t size) {
    return std::vector<uint8_t>(built.bytes.begin(), built.bytes.begin() + size);
  };
  const std::string foreign = "not a Q&A database (the filter cannot read it)";
  struct Case {
    const char *name;
    size_t size;
    std::string message;
  } cases[] = {
      {"just past the describing blocks", first,
       "damaged: the file ends at byte " + std::to_string(first) +
           ", before the first record (cut short, or written without records, which no reader can open)"},
      {"inside the first record's header", first + 5,
       "damaged: the file ends inside a block header at byte " + std::to_string(first) +
           ", before the first record"},
      {"inside the describing blocks", qaformat::kFirstBlockPos + qaformat::kSettingsBlockLength + 20,
       "damaged: the block at byte " +
           std::to_string(qaformat::kFirstBlockPos + qaformat::kSettingsBlockLength) +
           ", before the first record, runs past the end of the file"},
      {"before the first block: nothing of a database", qaformat::kFirstBlockPos, foreign},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Write(cut(c.size));
    bool damaged = c.message != foreign;
    std::string line = "qadb: " + db + ": " + c.message + "\n";
    Result plain = Qadb({"export", db, "-o", out + "/t.csv"});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.err, line);
    EXPECT_EQ(Listing(out), std::vector<std::string>{});
    Result info = Qadb({"info", db});
    EXPECT_EQ(info.status, damaged ? 3 : 1);
    EXPECT_EQ(info.err, line);
    Result schema = Qadb({"schema", db});
    EXPECT_EQ(schema.status, 1);
    EXPECT_EQ(schema.err, line);
  }
}

// A failing disk and a file cut while it is read: the filter sees only the end of the data, so
// without the host's own check these were exports that succeeded with part of the records.
TEST_F(Damaged, AReadErrorOrAShrinkingFileFailsEveryCommand) {
  builder::DatabasePlan desc = FiveRecords();
  for (int r = 6; r <= 20000; ++r) desc.records.push_back({{"r" + std::to_string(r), std::to_string(r)}});
  MakeDatabase(desc, db);
  std::string preload = "LD_PRELOAD=" + std::string(READ_FAULT_LIBRARY);
  struct Case {
    std::string fault;
    std::string message;
  } cases[] = {
      {":65536:eio", ": read error at byte 65536: Input/output error"},
      {":65536:shrink", ": the file became shorter while it was read (it ends before byte 65537)"},
      {":3600:eio", ": read error at byte 3600: Input/output error"},  // inside the field list
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fault);
    std::vector<std::string> env = {preload, "QADB_TEST_READ_FAULT=" + db + c.fault};
    for (const char *format : {"csv", "xlsx"}) {
      Result run = Qadb({"export", db, "-o", out + "/t." + format}, env);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "qadb: " + db + c.message + "\n");
      EXPECT_EQ(Listing(out), std::vector<std::string>{});
    }
    Result info = Qadb({"info", db}, env);
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.err, "qadb: " + db + c.message + "\n");
  }
  Result schema = Qadb({"schema", db}, {preload, "QADB_TEST_READ_FAULT=" + db + ":3600:eio"});
  EXPECT_EQ(schema.status, 1);
  EXPECT_EQ(schema.err, "qadb: " + db + ": read error at byte 3600: Input/output error\n");
}

TEST_F(Damaged, AFileLargerThanTheFormatCanAddressIsRefusedAtOnce) {
  Write(built.bytes);
  ASSERT_EQ(truncate(db.c_str(), (5LL << 30)), 0);  // sparse: no disk space taken
  for (const char *command : {"export", "info", "schema"}) {
    Result run = Qadb({command, db});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        run.err,
        "qadb: " + db + ": larger than 4 GiB, more than a database can address (its positions are 32-bit)\n");
  }
}

}  // namespace
}  // namespace qadb::cli::testing
