// Writes the seed corpus of the three fuzz targets from builder-made databases:
//   seed_generator OUTPUT_DIR  ->  OUTPUT_DIR/{session,options,converters}/<name>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "database_builder.h"
#include "feature_database.h"

namespace {

namespace fs = std::filesystem;
using qadb::builder::Build;
using qadb::builder::BuiltDatabase;
using qadb::builder::DatabasePlan;
using qadb::builder::FieldPlan;
using qadb::builder::kFirstBlockPos;
using qadb::builder::Layout;
using Bytes = std::vector<uint8_t>;

void Write(const fs::path &path, const Bytes &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "seed_generator: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

struct NamedPlan {
  std::string name;
  DatabasePlan desc;
};

std::vector<NamedPlan> Databases() {
  std::vector<NamedPlan> all;
  for (Layout layout : {Layout::Older, Layout::Newer}) {
    std::string tag = layout == Layout::Older ? "older" : "newer";
    all.push_back({tag + "-every-feature", qadb::hostile::EveryFeaturePlan(layout)});

    DatabasePlan wide;
    wide.layout = layout;
    for (int k = 0; k < 205; ++k) wide.fields.push_back(FieldPlan::Text("f" + std::to_string(k)));
    wide.records = {{{"a", "b"}}};
    wide.records[0].values.resize(205, "v");
    wide.endWithZeroLengthBlock = true;
    all.push_back({tag + "-205-fields", wide});

    DatabasePlan settings = qadb::hostile::EveryFeaturePlan(layout);
    settings.display.moneyDecimals = qaformat::MoneyDecimalsFromStored(0);
    settings.display.timeFormat = 3;
    settings.display.dateFormat = 3;
    settings.display.currencyPosition = 1;
    settings.records.resize(1);
    all.push_back({tag + "-other-settings", settings});
  }
  DatabasePlan noNames = qadb::hostile::EveryFeaturePlan(Layout::Older);
  noNames.omitFieldNames = true;
  all.push_back({"older-no-name-block", noNames});
  return all;
}

// Settings bytes of the options target (see options_fuzzer.cpp) before a database.
Bytes WithSettings(const BuiltDatabase &db, uint8_t kib, uint8_t flags, uint8_t shortReads, uint8_t failing) {
  Bytes out = {kib, flags, shortReads, failing};
  for (size_t k = 0; k < 4; ++k) {
    uint32_t offset = k < db.recordBlockPos.size() ? db.recordBlockPos[k] - kFirstBlockPos : 0;
    out.push_back(static_cast<uint8_t>(offset));
    out.push_back(static_cast<uint8_t>(offset >> 8));
  }
  out.insert(out.end(), db.bytes.begin(), db.bytes.end());
  return out;
}

struct ConverterSeed {
  uint8_t type;
  uint8_t decimals;
  std::string stored;
};

void WriteConverterSeeds(const fs::path &dir) {
  const ConverterSeed seeds[] = {
      {1, 0, std::string(130, 'x') + "\xFF"},
      {2, 0, "plain \xFF text"},
      {3, 0, std::string(260, 'y')},
      {4, 2, "1234567.891"},
      {4, 127, "12.3456"},
      {4, 252, "7"},
      {5, 0, "1234.5"},
      {5, 0, "-12.50"},
      {6, 0, "1994/03/07"},
      {6, 0, "2004-11-25"},
      {7, 0, "12:00:00"},
      {7, 0, "99999:00"},
  };
  int n = 0;
  for (const ConverterSeed &seed : seeds) {
    // symbol, position, space, money decimals, decimal style, time format, date format,
    // type, decimals, grouping, length (2), short reads
    auto length = static_cast<uint16_t>(seed.stored.size());
    Bytes out = {'$',
                 1,
                 1,
                 2,
                 2,
                 1,
                 static_cast<uint8_t>(n % 21),
                 seed.type,
                 seed.decimals,
                 1,
                 static_cast<uint8_t>(length),
                 static_cast<uint8_t>(length >> 8),
                 static_cast<uint8_t>(n % 3 == 0 ? 5 : 0)};
    out.insert(out.end(), seed.stored.begin(), seed.stored.end());
    Write(dir / ("type" + std::to_string(seed.type) + "-" + std::to_string(n++)), out);
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: seed_generator OUTPUT_DIR\n");
    return 2;
  }
  fs::path root = argv[1];
  for (const char *target : {"session", "options", "converters"}) fs::create_directories(root / target);

  for (const NamedPlan &named : Databases()) {
    BuiltDatabase db = Build(named.desc);
    Write(root / "session" / named.name, db.bytes);
    // Every option: 8 KiB buffer, 64-bit positioning, direct reads, section, save and restore,
    // sequential reading; the same with short reads of 7 bytes over 32-bit positioning; a failing
    // read and a second sequential read; direct reads at positions where 32 bits wrap.
    Write(root / "options" / (named.name + "-64"), WithSettings(db, 8, 1 | 4 | 8 | 16 | 32, 0, 0));
    Write(root / "options" / (named.name + "-32-short"), WithSettings(db, 1, 4 | 8 | 32, 7, 0));
    Write(root / "options" / (named.name + "-failing-read"), WithSettings(db, 2, 1 | 8 | 128, 0, 3));
    Write(root / "options" / (named.name + "-near-the-top"), WithSettings(db, 4, 64 | 8, 0, 0));
  }
  // Inputs that made the filter work far beyond their size, kept as regression cases: name blocks
  // without markers (each read to the end of the file once per block) and a definition block
  // claiming 0xFFFF bytes (2,047 fields).
  Write(root / "session" / "regression-marker-free-name-blocks",
        Build(qadb::hostile::MarkerFreeNameBlocksPlan(1900, 64, false)).bytes);
  Write(root / "session" / "regression-marker-free-name-blocks-one-at-the-end",
        Build(qadb::hostile::MarkerFreeNameBlocksPlan(1900, 64, true)).bytes);
  for (Layout layout : {Layout::Older, Layout::Newer}) {
    std::string tag = layout == Layout::Older ? "older" : "newer";
    Write(root / "session" / ("regression-" + tag + "-definitions-claim-0xffff"),
          qadb::hostile::DefinitionsClaimingAllBytes(layout));
  }
  WriteConverterSeeds(root / "converters");
  return 0;
}
