// qadb info: what the filter says about a database: its identity, the fields and the records.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "host/cli/commands.h"
#include "host/cli/encoding_choice.h"
#include "host/cli/error_words.h"
#include "host/cli/filter_loading.h"
#include "host/database/display_words.h"
#include "host/encoding/code_page_guess.h"
#include "host/encoding/encoding.h"
#include "host/export/recovery_report.h"
#include "host/filter/database_reader.h"
#include "host/platform/system_error.h"
#include "host/values/value_check.h"
#include "host/writers/terminal_text.h"

namespace qadb::cli {
namespace {

// Counts the fields and records, and keeps the first texts outside ASCII.
class Counter : public host::TableStage {
 public:
  void OnFields(const std::vector<host::Field> &fields) override {
    fields_ = fields.size();
    // Field names are sampled as well as values, which is why PrintCodePages speaks of names and
    // values.
    samples_.OnFields(fields);
  }
  void OnCell(size_t index, const host::Cell &cell) override { samples_.OnCell(index, cell); }
  bool OnRowEnd(size_t, uint32_t) override {
    // Counted at the end of a row and not by its cells, so the count does not depend on how many
    // cells a record brings.
    ++records_;
    return true;
  }
  size_t fields() const { return fields_; }
  uint64_t records() const { return records_; }
  const host::NonAsciiSamples &samples() const { return samples_; }

 private:
  size_t fields_ = 0;
  uint64_t records_ = 0;
  host::NonAsciiSamples samples_;
};

// Whether the text is ASCII, and if not how each code page reads its first texts outside ASCII,
// so that the eye can tell which gives words; then the page --encoding auto chooses.
void PrintCodePages(const host::NonAsciiSamples &samples, const host::CodePageGuess &guess) {
  // Returns before the guess is looked at: with no samples there is nothing to compare, and no
  // auto line is printed.
  if (samples.count() == 0) {
    std::printf("text:      ASCII only (every code page reads it alike)\n");
    return;
  }
  uint64_t n = samples.count();
  std::printf("text:      bytes outside ASCII in %" PRIu64 " %s; the first, as each code page reads them:\n",
              n, n == 1 ? "name or value" : "names and values");
  for (const host::CodePageReading &reading : guess.readings) {
    // The colon joins the name before padding, so the pad falls after it: "auto:" has five
    // characters and gets four spaces to fill nine. A longer label is not cut; it pushes its text
    // to the right.
    std::string label = std::string(reading.name) + ":";
    std::printf("  %-9s%s\n", label.c_str(), host::ShownOnTerminal(reading.firstText).c_str());
  }
  // Printed whether or not the auto encoding was asked for, so the user can see what it would
  // choose.
  std::printf("  %-9s%s\n", "auto:", ChoiceWords(guess).c_str());
}

std::string DisplayName(const FilterInfo &info) {
  // The name may fill the array without a closing zero, so the bound is tested before each
  // character is read and the string is made from a counted length.
  size_t n = 0;
  while (n < QAFILTER_DISPLAY_NAME_SIZE && info.displayName[n] != '\0') ++n;
  return std::string(info.displayName, n);
}

}  // namespace

// The options are bound to members of args and are filled in when the command line is parsed,
// after this function has returned, so args must outlive the parsing.
CLI::App *AddInfo(CLI::App &app, InfoArgs &args) {
  CLI::App *command = app.add_subcommand(
      "info", "show the filter, and each database's layout, counts, settings and whether it is whole");
  command->add_option("databases", args.databases, "the database files (- for standard input)")
      ->required()
      ->check(FileNameValidator());
  AddEncodingOption(*command, args.encoding);
  command->add_flag("--recover", args.recover,
                    "also search what the block chain does not reach and show the map of the file: the "
                    "records the chain reaches, the record blocks found beside it, the stretches skipped "
                    "(status 3 when anything was found or skipped)");
  AddFilterOption(*command, args.filter);
  return command;
}

int RunInfo(const InfoArgs &args) {
  host::Error error;
  // Done before the filter is loaded, so a bad encoding is a usage error even where no filter can
  // be found.
  auto transcoder = EncodingFromOption(args.encoding, &error);
  if (!transcoder) {
    Complain(Sentence(error));
    return kExitUsage;
  }
  auto library = LoadFilter(args.filter);
  if (!library) return kExitFailure;
  // Shared by the calls of the lambda through its reference capture. It is cleared only when a
  // database gets as far as being printed, so one that fails earlier causes no stray blank line.
  bool first = true;
  int status = ForEachDatabase(
      *library, args.databases, host::ValueMode::kDisplay,
      [&](const std::string &name, host::DatabaseReader &reader) {
        // New for each database, so the counts and samples start from nothing.
        Counter counter;
        reader.SetConsumer(&counter);
        reader.ReadFields();
        // Made after ReadFields because it works from the schema, and handed over before the
        // records are read.
        host::TypedValueCheck valueCheck(reader.schema());
        reader.SetValueCheck(&valueCheck);
        host::ChainReport chain = reader.CheckChain();
        reader.ReadRecords();
        // One test covers the reading steps above. Nothing of this database has been printed yet,
        // so a failure here gives a complaint and no half-filled block.
        if (reader.readError().failed()) {
          host::Error failure = reader.readError();
          failure.path = name;
          Complain(Sentence(failure));
          return kExitFailure;
        }
        // Has to follow ReadRecords, as the samples come from the values as well as the names.
        host::CodePageGuess guess = host::GuessCodePage(counter.samples().samples());
        std::unique_ptr<host::ByteTranscoder> chosen;
        // With auto the page is chosen anew for each database from its own samples; with a fixed
        // encoding chosen stays null.
        if (IsAutoEncoding(args.encoding))
          chosen = host::ByteTranscoder::Create(ChosenEncoding(guess), &error);
        // Falls back to the option's transcoder when chosen is null, which is also the case if
        // Create fails. The reference borrows from one of the two owners, and both live to the end
        // of the call.
        const host::ByteTranscoder &codePage = chosen ? *chosen : *transcoder;
        const FilterInfo &info = reader.info();
        host::FilterBuild build = library->Build();
        if (!first) std::printf("\n");
        first = false;
        std::printf("database:  %s (%" PRIu64 " bytes)\n", host::ShownOnTerminal(name).c_str(),
                    reader.fileSize());
        std::printf("format:    %s (filter identifier %u, flags 0x%X)\n",
                    host::ShownOnTerminal(codePage.Convert(DisplayName(info))).c_str(), info.identifier,
                    info.flags);
        std::printf("filter:    %s (built %s %s)\n", library->path().c_str(), build.date.c_str(),
                    build.time.c_str());
        const host::DatabaseSchema &schema = reader.schema();
        const host::DisplaySettings &settings = schema.settings;
        std::printf("layout:    %s (%u-byte field definitions)\n", schema.newerLayout ? "newer" : "older",
                    schema.definitionSize);
        std::printf("fields:    %zu\n", counter.fields());
        std::printf("records:   %" PRIu64 "\n", counter.records());
        // The currency symbol is read through the code page, so this line can change with the
        // encoding option.
        std::printf(
            "money:     %s\n",
            host::ShownOnTerminal(host::MoneyWords(settings, host::CurrencySymbol(settings, codePage)))
                .c_str());
        std::printf("decimals:  %s\n", settings.decimalComma() ? "decimal comma" : "decimal point");
        std::printf("dates:     %s (date format %u)\n", host::DatePattern(settings.dateFormat).c_str(),
                    settings.dateFormat);
        std::printf("times:     %s\n", host::TimeWords(settings.timeFormat).c_str());
        PrintCodePages(counter.samples(), guess);
        if (chain.whole()) {
          std::printf("whole:     yes\n");
        } else {
          for (const host::Damage &damage : chain.damage) std::printf("damaged:   %s\n", damage.what.c_str());
        }
        bool found = false;
        if (args.recover) {
          // Builds on the report from CheckChain, so that call must come first. It can fail with a
          // read error of its own, hence the second test; by then the lines above are already
          // printed, and the database still counts as failed.
          host::RecoveryMap map = reader.MapRecovery(chain);
          if (reader.readError().failed()) {
            host::Error failure = reader.readError();
            failure.path = name;
            Complain(Sentence(failure));
            return kExitFailure;
          }
          for (const std::string &line : host::RecoveryLines(map)) std::printf("recovery:  %s\n", line.c_str());
          found = host::RecoveryFoundAnything(map);
        }
        // A chain that is whole still gives the damaged status when the recovery map found
        // anything. Without --recover, found stays false and the chain alone decides.
        return chain.whole() && !found ? 0 : kExitDamaged;
      },
      kExitDamaged);  // a database cut before its first record is damage that info finds
  // The results of printf are not looked at and output is buffered, so a write error, such as a
  // full disk, may come up only at this flush. It then replaces the status of the databases, since
  // what was shown may be incomplete.
  if (std::fflush(stdout) != 0) {
    Complain(std::string("stdout: ") + host::SystemErrorText(errno));
    return kExitFailure;
  }
  return status;
}

}  // namespace qadb::cli
