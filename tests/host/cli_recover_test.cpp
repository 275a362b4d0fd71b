// A chain that ends early with record blocks after it, through the real qadb: damage that export
// fails on and names --recover, that --salvage writes the reached records of, and that --recover
// reads past, marking the records it recovers and reporting on stderr and in JSON.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli_test_support.h"
#include "qaformat/layout.h"

namespace qadb::cli::testing {
namespace {

// Keeps a database of five records in memory; the file at db exists only once a test calls Write.
// Each test therefore copies built.bytes, damages the copy and writes that, while the positions in
// built still describe the undamaged layout.
class Recover : public ::testing::Test {
 protected:
  void SetUp() override {
    builder::DatabasePlan plan;
    plan.fields = {builder::FieldPlan::Text("Name"), builder::FieldPlan::Number("N", 0, false)};
    // Record k holds the text "rk" and the number k, so a row in the output tells which record it
    // came from.
    for (int r = 1; r <= 5; ++r) plan.records.push_back({{"r" + std::to_string(r), std::to_string(r)}});
    built = builder::Build(plan);
  }
  void Write(const std::vector<uint8_t> &bytes) { WriteFile(db, std::string(bytes.begin(), bytes.end())); }
  // Takes the record's number counted from 1, to match the names r1 to r5: Pos(3) reads
  // recordBlockPos[2]. Passing 0 would index outside the vector.
  std::string Pos(size_t record) const { return std::to_string(built.recordBlockPos[record - 1]); }

  // Declared before db because members are initialized in declaration order and db's path is made
  // from it.
  ScratchDir dir;
  std::string db = dir / "db.qadb";
  builder::BuiltDatabase built;
};

TEST_F(Recover, AChainEndingBeforeRecordBlocksIsDamageThatRecoverReadsPast) {
  std::vector<uint8_t> bytes = built.bytes;
  uint32_t third = built.recordBlockPos[2];
  // The length takes two bytes and both are cleared. Nothing is removed, so the file keeps its
  // size and the blocks of r4 and r5 stay at their built positions.
  bytes[third + qaformat::kBlockLengthPos] = 0;  // a header read as zeros ends the chain
  bytes[third + qaformat::kBlockLengthPos + 1] = 0;
  Write(bytes);
  std::string size = std::to_string(bytes.size());
  // The same wording is expected from export, info and the recovery report. The 2 records beyond
  // are r4 and r5; r3 is not counted, since its own header is the one cleared.
  std::string ends = "the chain ends at byte " + Pos(3) + ", before the end of the file (byte " + size +
                     "), with 2 records beyond it";

  // Without an option the export fails with status 1 and prints no rows at all, not even the two
  // that the chain reaches.
  Result plain = Qadb({"export", db});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.out, "");
  EXPECT_EQ(plain.err, "qadb: " + db + ": damaged: " + ends +
                           " (--recover reads them; --salvage writes the records the chain reaches)\n");
  // For info the damage is a finding rather than a failure: it prints its report and ends with
  // status 3.
  Result info = Qadb({"info", db});
  EXPECT_EQ(info.status, 3);
  EXPECT_NE(info.out.find("damaged:   " + ends + "\n"), std::string::npos) << info.out;
  // Salvage stops where the chain does, so r1 and r2 come out, without the extra column that
  // --recover adds.
  Result salvage = Qadb({"export", db, "--salvage"});
  EXPECT_EQ(salvage.status, 3);
  EXPECT_EQ(salvage.out, "Name,N\nr1,1\nr2,2\n");

  std::string report = dir / "report.json";
  // The added column is empty for records the chain reached and holds the block's byte position
  // for recovered ones. r3 appears in neither group, and status 3 tells a script that the output
  // is not from a whole database.
  Result recover = Qadb({"export", db, "--recover", "--report", report});
  EXPECT_EQ(recover.status, 3) << recover.err;
  EXPECT_EQ(recover.out, "Name,N,qadb_recovered_at\nr1,1,\nr2,2,\nr4,4," + Pos(4) + "\nr5,5," + Pos(5) + "\n");
  // Compared in full, so the order counts: damage, totals, stretches found, stretches skipped. The
  // skipped stretch is exactly the third block, from its cleared header up to the fourth block.
  EXPECT_EQ(recover.err, "qadb: damaged: " + db + ": " + ends + "\nqadb: recovery: " + db +
                             ": 2 records reached by the chain (the chain ends at byte " + Pos(3) +
                             "), 2 records recovered (2 beyond the chain's end, 0 outside the chain)\n"
                             "qadb: recovery: " + db + ": found 2 records beyond the chain's end, blocks from byte " +
                             Pos(4) + " to " + size + "\nqadb: recovery: " + db + ": skipped bytes " + Pos(3) +
                             " to " + Pos(4) + " (" +
                             std::to_string(built.recordBlockPos[3] - built.recordBlockPos[2]) +
                             " bytes): no record block of this database\n");
  std::string json = ReadFile(report);
  EXPECT_NE(json.find("\"records_reached\": 2, \"records_recovered\": 2"), std::string::npos) << json;
  EXPECT_NE(json.find("\"found\": [{\"from\": " + Pos(4) + ", \"to\": " + size + ", \"records\": 2"),
            std::string::npos)
      << json;
  // JSON lines write the position as a bare number and, for a reached record, null where CSV has
  // an empty cell.
  Result jsonl = Qadb({"export", db, "--recover", "--format", "jsonl"});
  EXPECT_NE(jsonl.out.find("{\"Name\":\"r4\",\"N\":4,\"qadb_recovered_at\":" + Pos(4) + "}"), std::string::npos)
      << jsonl.out;
  EXPECT_NE(jsonl.out.find("{\"Name\":\"r1\",\"N\":1,\"qadb_recovered_at\":null}"), std::string::npos) << jsonl.out;

  Result map = Qadb({"info", db, "--recover"});
  EXPECT_EQ(map.status, 3);
  EXPECT_NE(map.out.find("recovery:  found 2 records beyond the chain's end, blocks from byte " + Pos(4) + " to " +
                         size + "\n"),
            std::string::npos)
      << map.out;
}

TEST_F(Recover, AWholeDatabaseIsWholeWithRecoverToo) {
  // A chain may end in either of two ways, and neither may be taken for damage.
  for (bool endMark : {false, true}) {
    SCOPED_TRACE(endMark ? "ended by a zero-length header" : "ended by the end of the file");
    builder::DatabasePlan plan;
    plan.fields = {builder::FieldPlan::Text("Name"), builder::FieldPlan::Number("N", 0, false)};
    for (int r = 1; r <= 3; ++r) plan.records.push_back({{"r" + std::to_string(r), std::to_string(r)}});
    // Has to be set before Build lays out the bytes, which is why this test makes its own plan
    // instead of using built.
    plan.endWithZeroLengthBlock = endMark;
    Write(builder::Build(plan).bytes);
    Result plain = Qadb({"export", db});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, "Name,N\nr1,1\nr2,2\nr3,3\n");
    // The column depends on the option and not on what was found, so it is present here with every
    // cell empty, and the status stays 0.
    Result recover = Qadb({"export", db, "--recover"});
    EXPECT_EQ(recover.status, 0) << recover.err;
    EXPECT_EQ(recover.out, "Name,N,qadb_recovered_at\nr1,1,\nr2,2,\nr3,3,\n");
    Result info = Qadb({"info", db, "--recover"});
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("whole:     yes\n"), std::string::npos) << info.out;
  }
}

// Bytes after the chain's end that hold no record block: the database is whole, as before; with
// --recover they are a stretch skipped, reported, and the status says so.
TEST_F(Recover, NothingButZerosAfterTheEndIsWholeAndRecoverSaysWhatItSkipped) {
  std::vector<uint8_t> bytes = built.bytes;
  // Appends 4096 zero bytes and leaves the database's own bytes as they were, so the skipped
  // stretch runs from the old size to the new one.
  bytes.resize(bytes.size() + 4096, 0);
  Write(bytes);
  EXPECT_EQ(Qadb({"export", db}).status, 0);
  Result recover = Qadb({"export", db, "--recover"});
  EXPECT_EQ(recover.status, 3);
  EXPECT_NE(recover.err.find("skipped bytes " + std::to_string(built.bytes.size()) + " to " +
                             std::to_string(bytes.size()) + " (4096 bytes)"),
            std::string::npos)
      << recover.err;
  EXPECT_EQ(Qadb({"export", db, "--report", dir / "r.json"}).status, 2);  // --report is for --recover
}

// A chain that breaks before the describing blocks or the first record: the filter cannot open the
// database, and qadb says why rather than calling it foreign.
TEST_F(Recover, AChainBrokenBeforeItsFirstRecordIsDamageThatSaysSo) {
  struct Case {
    // Here header is the position of the block whose length gets cleared, and before is the
    // message's wording for what the chain then fails to reach.
    const char *name;
    uint32_t header;
    std::string before;
  } cases[] = {
      {"the structure block's header", built.structurePos, "the first record and the field definitions"},
      {"the first record's header", built.recordBlockPos[0], "the first record"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so the second is not also damaged by the first.
    std::vector<uint8_t> bytes = built.bytes;
    bytes[c.header + qaformat::kBlockLengthPos] = 0;
    bytes[c.header + qaformat::kBlockLengthPos + 1] = 0;
    Write(bytes);
    // The first intact record block after the break: record 1 when the structure block is cut, but
    // record 2 when record 1's own header is cleared.
    uint32_t beyond = c.header == built.structurePos ? built.recordBlockPos[0] : built.recordBlockPos[1];
    std::string line = "qadb: " + db + ": damaged: the chain ends at byte " + std::to_string(c.header) + ", before " +
                       c.before + ", with record blocks beyond it (the first at byte " + std::to_string(beyond) +
                       "); a database is read only through a chain that reaches its describing blocks and a record\n";
    // Even with --recover both commands print this same line; only the status differs, 1 for
    // export and 3 for info.
    for (const char *command : {"export", "info"}) {
      Result result = Qadb({command, db, "--recover"});
      EXPECT_EQ(result.status, std::string(command) == "info" ? 3 : 1);
      EXPECT_EQ(result.err, line);
    }
  }
}

}  // namespace
}  // namespace qadb::cli::testing
