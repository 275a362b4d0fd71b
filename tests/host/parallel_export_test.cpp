// One database exported by several filter instances at once, against the export by one: every
// corpus database that opens and the example, in CSV, TSV and JSON Lines, stored and display
// values, with ranges of one record and of a few, gives exactly the bytes, the warnings and the
// outcome of the single-threaded export.
#include "host/export/parallel_export.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "feature_database.h"
#include "host/values/value_check.h"
#include "host/encoding/encoding.h"
#include "host/export/export_job.h"
#include "host/platform/usable_cpus.h"

namespace qadb::host {
namespace {

std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The example, every feature of the format in both layouts (the skip flags, kind-31 and unknown
// blocks between records, long texts), and the corpus.
std::vector<std::string> Databases(const std::string &dir) {
  std::vector<std::string> paths = {std::string(EXAMPLES_DIR) + "/every-type.qadb"};
  for (builder::Layout layout : {builder::Layout::Newer, builder::Layout::Older}) {
    paths.push_back(dir + "/features-" + std::to_string(static_cast<int>(layout)) + ".qadb");
    builder::WriteDatabase(hostile::EveryFeaturePlan(layout), paths.back());
  }
  for (const auto &entry : std::filesystem::directory_iterator(CORPUS_DIR)) {
    if (entry.path().extension() != ".md") paths.push_back(entry.path().string());
  }
  return paths;
}

TEST(ParallelExport, GivesTheBytesOfOneThread) {
  Error error;
  auto library = FilterLibrary::Load(QAFILTER_PATH, &error);
  ASSERT_NE(library, nullptr) << error.detail;
  auto transcoder = ByteTranscoder::Create("cp437", &error);
  ASSERT_NE(transcoder, nullptr) << error.detail;
  // Ranges of one record refill the stream buffer at every record: keep it small.
  ASSERT_TRUE(SetStreamBufferKib(1));
  std::string dir = std::filesystem::temp_directory_path() / ("parallel_export_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);

  int compared = 0;
  for (const std::string &database : Databases(dir)) {
    struct Variant {
      Format format;
      ValueMode values;
      bool salvage;          // the chain checked before the reading, not while it goes on
      bool dialect = false;  // another CSV: its byte-order mark first, once
    };
    bool opens = true;  // a damaged database is read by one instance with --salvage: not tried here
    for (Variant variant : {Variant{Format::kCsv, ValueMode::kStored, false},
                            {Format::kCsv, ValueMode::kDisplay, false},
                            {Format::kTsv, ValueMode::kDisplay, false},
                            {Format::kJsonl, ValueMode::kStored, false},
                            {Format::kCsv, ValueMode::kStored, true},
                            {Format::kCsv, ValueMode::kStored, false, true}}) {
      if (variant.salvage && !opens) continue;
      Format format = variant.format;
      ExportOptions options;
      options.format = format;
      options.values = variant.values;
      options.salvage = variant.salvage;
      options.force = true;
      options.transcoder = transcoder.get();
      if (variant.dialect) options.csv = {';', CsvDialect::Quote::kNonnumeric, "NULL", true, true};
      // Named otherwise than its path, as a database read from stdin is: the instances open the path.
      std::string name = "db-" + std::filesystem::path(database).filename().string();
      ExportTask one{database, dir + "/one", name};
      ExportOutcome single = ExportOne(*library, one, options);
      std::string expected = single.ok ? ReadAll(one.output) : "";
      if (!single.ok) opens = false;
      // Ranges of one record (in CSV only: they read the file again at every record), and of a few.
      for (uint32_t rangeBytes : {1u, 2000u}) {
        if (rangeBytes == 1 && format != Format::kCsv) continue;
        ExportTask many{database, dir + "/many", name};
        SplitSettings split;
        split.smallestFile = 0;
        split.rangeBytes = rangeBytes;
        ExportOutcome parallel = ExportOne(*library, many, options, nullptr, 0, 3, split);
        ASSERT_EQ(parallel.ok, single.ok) << database << ": " << parallel.error.detail;
        EXPECT_EQ(parallel.error, single.error) << database;
        if (!single.ok) continue;
        EXPECT_EQ(parallel.rows, single.rows) << database;
        EXPECT_EQ(parallel.warnings, single.warnings) << database;
        EXPECT_EQ(parallel.damage, single.damage) << database;
        ASSERT_EQ(ReadAll(many.output), expected)
            << database << " as " << FormatOf(format).name << ", ranges of " << rangeBytes << " bytes";
        ++compared;
      }
    }
  }
  std::filesystem::remove_all(dir);
  EXPECT_GT(compared, 100);  // damaged databases are not split, and fail alike
}

// Takes the field list only, as a description of the database does before its chain check.
class FieldsOnly : public TableStage {
 public:
  void OnFields(const std::vector<Field> &) override {}
  void OnCell(size_t, const Cell &) override {}
  bool OnRowEnd(size_t, uint32_t) override { return false; }
};

// An export given the chain an earlier walk found (the browser page's description) writes what
// one that walks it itself writes, damaged databases and salvage included.
TEST(CheckedChain, GivesTheBytesOfTheExportsOwnCheck) {
  Error error;
  auto library = FilterLibrary::Load(QAFILTER_PATH, &error);
  ASSERT_NE(library, nullptr) << error.detail;
  auto transcoder = ByteTranscoder::Create("cp437", &error);
  ASSERT_NE(transcoder, nullptr) << error.detail;
  ASSERT_TRUE(SetStreamBufferKib(kStreamBufferKib));
  std::string dir = std::filesystem::temp_directory_path() / ("checked_chain_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  int compared = 0;
  for (const std::string &database : Databases(dir)) {
    DatabaseReader reader(*library);
    if (!reader.Open(database, &error, ValueMode::kStored)) continue;
    FieldsOnly fields;
    reader.SetConsumer(&fields);
    reader.ReadFields();
    TypedValueCheck valueCheck(reader.schema());  // as the export checks the chain
    reader.SetValueCheck(&valueCheck);
    ChainReport chain = reader.CheckChain();
    for (bool salvage : {false, true}) {
      ExportOptions options;
      options.salvage = salvage;
      options.force = true;
      options.transcoder = transcoder.get();
      ExportTask walked{database, dir + "/walked", "db"};
      ExportOutcome expected = ExportOne(*library, walked, options);
      ExportTask given{database, dir + "/given", "db"};
      given.checkedChain = &chain;
      ExportOutcome outcome = ExportOne(*library, given, options);
      ASSERT_EQ(outcome.ok, expected.ok) << database;
      EXPECT_EQ(outcome.error, expected.error) << database;
      EXPECT_EQ(outcome.damage, expected.damage) << database;
      EXPECT_EQ(outcome.rows, expected.rows) << database;
      if (expected.ok) {
        EXPECT_EQ(ReadAll(given.output), ReadAll(walked.output)) << database;
      }
      ++compared;
    }
  }
  std::filesystem::remove_all(dir);
  EXPECT_GT(compared, 20);
}

TEST(ParallelExport, OnlyTextFormatsWithoutALimitAndLargeFilesAreSplit) {
  ExportOptions options;
  EXPECT_TRUE(ParallelExportFits(options, 4u << 20));
  EXPECT_FALSE(ParallelExportFits(options, 1u << 20));
  options.limit = 10;
  EXPECT_FALSE(ParallelExportFits(options, 4u << 20));
  options.limit.reset();
  for (Format whole : {Format::kSqlite, Format::kXlsx, Format::kSql}) {
    options.format = whole;
    EXPECT_FALSE(ParallelExportFits(options, 4u << 20));
  }
}

}  // namespace
}  // namespace qadb::host

// The default number of threads: a cgroup's quota read as the CPUs it gives, rounded up, and
// never below one; no limit for "max" and for text that is not a quota.
TEST(UsableCpus, QuotaAsCpus) {
  struct Case {
    const char *cpuMax;
    std::optional<unsigned> cpus;
  };
  for (const Case &c :
       {Case{"max 100000", std::nullopt}, Case{"200000 100000", 2u}, Case{"250000 100000", 3u},
        Case{"1000 100000", 1u}, Case{"", std::nullopt}, Case{"abc 100000", std::nullopt},
        Case{"100000 0", std::nullopt}, Case{"-1 100000", std::nullopt}}) {
    EXPECT_EQ(qadb::host::CpusOfQuota(c.cpuMax), c.cpus) << c.cpuMax;
  }
  EXPECT_GE(qadb::host::UsableCpus(), 1u);
}
