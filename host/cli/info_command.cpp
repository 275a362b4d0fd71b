// qadb info: what the filter says about a database: its identity, the fields and the records.
#include <cinttypes>
#include <cstdio>

#include "host/cli/commands.h"
#include "host/cli/filter_loading.h"
#include "host/filter/database_reader.h"
#include "host/encoding/encoding.h"

namespace qadb::cli {
namespace {

class Counter : public host::TableConsumer {
 public:
  void OnFields(const std::vector<host::Field> &fields) override { fields_ = fields.size(); }
  void OnCell(size_t, const host::Cell &) override {}
  bool OnRowEnd(size_t, uint32_t) override {
    ++records_;
    return true;
  }
  size_t fields() const { return fields_; }
  uint64_t records() const { return records_; }

 private:
  size_t fields_ = 0;
  uint64_t records_ = 0;
};

std::string DisplayName(const FilterInfo &info) {
  size_t n = 0;
  while (n < QAFILTER_DISPLAY_NAME_SIZE && info.displayName[n] != '\0') ++n;
  return std::string(info.displayName, n);
}

}  // namespace

CLI::App *AddInfo(CLI::App &app, InfoArgs &args) {
  CLI::App *command = app.add_subcommand("info", "show the filter's identity and a database's size");
  command->add_option("database", args.database, "the database file")->required();
  AddEncodingOption(*command, args.encoding);
  AddFilterOption(*command, args.filter);
  return command;
}

int RunInfo(const InfoArgs &args) {
  std::string error;
  auto transcoder = host::ByteTranscoder::Create(args.encoding, &error);
  if (!transcoder) {
    Complain(error);
    return kExitUsage;
  }
  auto library = LoadFilter(args.filter);
  if (!library) return kExitFailure;
  Counter counter;
  host::DatabaseReader reader(*library);
  reader.SetConsumer(&counter);
  if (!reader.Open(args.database, &error)) {
    Complain(args.database + ": " + error);
    return kExitFailure;
  }
  reader.ReadFields();
  reader.ReadRecords();
  const FilterInfo &info = reader.info();
  host::FilterBuild build = library->Build();
  std::printf("database:  %s (%" PRIu64 " bytes)\n", args.database.c_str(), reader.fileSize());
  std::printf("format:    %s (filter identifier %u, flags 0x%X)\n",
              transcoder->Convert(DisplayName(info)).c_str(), info.identifier, info.flags);
  std::printf("filter:    %s (built %s %s)\n", library->path().c_str(), build.date.c_str(),
              build.time.c_str());
  std::printf("fields:    %zu\n", counter.fields());
  std::printf("records:   %" PRIu64 "\n", counter.records());
  return std::fflush(stdout) == 0 ? 0 : kExitFailure;
}

}  // namespace qadb::cli
