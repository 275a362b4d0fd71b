// qadb make: writes a database from a CSV file (its first row the field names) and a list of
// field types, with the database's display settings and layout.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "builder/database_builder.h"
#include "builder/database_writer.h"
#include "host/cli/commands.h"
#include "host/cli/error_words.h"
#include "host/cli/field_types.h"
#include "host/encoding/encoding.h"
#include "host/input/csv_reader.h"
#include "host/platform/atomic_output.h"
#include "host/platform/open_file.h"
#include "host/platform/system_error.h"

namespace qadb::cli {
namespace {

struct FileCloser {
  void operator()(std::FILE *file) const { std::fclose(file); }
};

bool ReadWholeFile(const std::string &path, std::string *text, std::string *error) {
  std::unique_ptr<std::FILE, FileCloser> in(host::OpenFile(path, "rb"));
  if (!in) {
    *error = errno == ENOENT ? "no such file" : std::string("not readable: ") + host::SystemErrorText(errno);
    return false;
  }
  text->clear();
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;) text->append(buffer, n);
  if (std::ferror(in.get())) {
    *error = std::string("not readable: ") + host::SystemErrorText(errno);
    return false;
  }
  return true;
}

// The reader keeps the definitions of the first 200 fields: a field from 201 on is read with the
// definition of the field 200 places before it. One whose own differs is refused (with --as-given
// written anyway, with a warning), since its values would come back as another type.
constexpr size_t kFieldGroup = 200;

bool FieldsKeepTheirTypes(const MakeArgs &args, const std::string &typesFrom,
                          const std::vector<std::string> &types, const builder::DatabasePlan &desc) {
  for (size_t i = kFieldGroup; i < desc.fields.size(); ++i) {
    const builder::FieldPlan &own = desc.fields[i];
    const builder::FieldPlan &read = desc.fields[i % kFieldGroup];
    if (own.typeClass == read.typeClass && own.attribute == read.attribute) continue;
    std::string what = typesFrom + ": field " + std::to_string(i + 1) + " is " + types[i] +
                       ", but a field from 201 on is read as the field 200 before it, field " +
                       std::to_string(i % kFieldGroup + 1) + ": " + types[i % kFieldGroup];
    if (!args.asGiven) {
      Complain(what + " (--as-given writes it anyway)");
      return false;
    }
    Complain("warning: " + what);
  }
  return true;
}

// Everything the command line says about the database, but its records.
bool Describe(const MakeArgs &args, const host::ByteTranscoder &codePage,
              const std::vector<std::string> &names, builder::DatabasePlan *desc,
              std::vector<StoredForm> *forms) {
  std::vector<std::string> types;
  if (!args.fieldsFile.empty()) {
    std::string text, error;
    if (!ReadWholeFile(args.fieldsFile, &text, &error)) {
      Complain(args.fieldsFile + ": " + error);
      return false;
    }
    types = SplitTypeLines(text);
  } else {
    types = SplitTypeList(args.types);
  }
  const std::string &typesFrom = args.fieldsFile.empty() ? std::string("--types") : args.fieldsFile;
  if (types.size() != names.size()) {
    Complain(typesFrom + ": " + std::to_string(types.size()) + " field types for the " +
             std::to_string(names.size()) + " columns of " + args.csv);
    return false;
  }
  for (size_t i = 0; i < types.size(); ++i) {
    std::string error;
    auto field = ParseFieldType(types[i], names[i], &error);
    if (!field) {
      Complain(typesFrom + ": field " + std::to_string(i + 1) + ": " + error);
      return false;
    }
    desc->fields.push_back(std::move(*field));
    forms->push_back(FormOfType(types[i]));
  }
  if (!FieldsKeepTheirTypes(args, typesFrom, types, *desc)) return false;
  desc->layout = args.layout == "newer" ? builder::Layout::Newer : builder::Layout::Older;

  builder::DisplaySettings &display = desc->display;
  std::string symbol, bad;
  if (!codePage.Encode(args.currencySymbol, symbol, &bad) || symbol.size() != 1) {
    Complain("--currency-symbol must be one character of the code page");
    return false;
  }
  display.currencySymbol = static_cast<uint8_t>(symbol[0]);
  display.currencyPosition = args.currencyPosition == "before" ? 1 : args.currencyPosition == "after" ? 2 : 0;
  display.currencySpace = args.currencySpace ? 1 : 0;
  display.moneyDecimals = static_cast<uint8_t>(args.moneyDecimals);
  display.decimalStyle = args.decimalComma ? 2 : 1;
  display.timeFormat = static_cast<uint8_t>(args.timeFormat);
  display.dateFormat = static_cast<uint8_t>(args.dateFormat);
  return true;
}

// The reader gives back at most this many bytes of a field name.
constexpr size_t kLongestName = 39;
// In a stored value this byte starts a pair that the reader shows as two spaces.
constexpr char kPairByte = '\xFF';
// The reader gives back at most this many bytes of a text3 value.
constexpr size_t kLongestText3 = 251;

// Why the reader would give back less than the stored value, or "" when it gives it whole: it
// ends a value at a NUL byte (but a text field's), and cuts a long text3 value.
std::string ReaderLoss(const builder::FieldPlan &field, const std::string &value) {
  const builder::FieldPlan text = builder::FieldPlan::Text("");
  bool keepsNul = field.typeClass == text.typeClass && (field.attribute & 0x1F) == (text.attribute & 0x1F);
  if (!keepsNul && value.find('\0') != std::string::npos) return "holds a NUL byte, where the reader ends it";
  if (field.typeClass == builder::FieldPlan::Text3("").typeClass && value.size() > kLongestText3) {
    return "is " + std::to_string(value.size()) + " bytes, and the reader gives back at most " +
           std::to_string(kLongestText3) + " of a text3 value";
  }
  return "";
}

// Values stored with --as-given that the reader gives back short: how many, and where the first is.
struct ShortValues {
  uint64_t count = 0;
  std::string first;
};

// What --replace-ff puts for 0xFF: a space where the code page has a non-breaking space there,
// 'y' where it has 'ÿ'.
char PairByteReplacement(const host::ByteTranscoder &codePage) {
  std::string shown = codePage.Convert(std::string(1, kPairByte));
  if (shown == "\xC3\xBF") return 'y';
  return ' ';
}

// Streams the CSV's remaining rows into the database, one record at a time, so memory stays flat
// however long the file is. False, having said why, on a row that cannot be stored.
bool AppendRows(const MakeArgs &args, const host::ByteTranscoder &codePage, const builder::DatabasePlan &desc,
                const std::vector<StoredForm> &forms, const std::vector<std::string> &names,
                host::CsvReader &reader, builder::DatabaseWriter &writer) {
  ShortValues cut;
  std::vector<std::string> row;
  builder::RecordPlan record;
  std::string bad;
  size_t fieldCount = forms.size();
  char replacement = PairByteReplacement(codePage);
  uint64_t replaced = 0;
  std::string firstReplaced;
  uint64_t records = 0;
  while (reader.Next(row)) {
    ++records;
    auto where = [&] { return args.csv + ": line " + std::to_string(reader.recordLine()) + ": "; };
    auto at = [&](size_t i) {
      return args.csv + ": line " + std::to_string(reader.recordLine()) + ", column " +
             std::to_string(i + 1) + " (" + codePage.Convert(names[i]) + "): ";
    };
    // A row of another length is a mistake in the CSV as likely as not (a comma too many or
    // too few), so only --pad fills a short one; a blank line is named as such.
    if (reader.blankLine() && !args.pad && fieldCount > 1) {
      Complain(where() + "a blank line, not a record of " + std::to_string(fieldCount) +
               " fields (--pad stores it as an empty record)");
      return false;
    }
    if (row.size() > fieldCount || (row.size() < fieldCount && !args.pad)) {
      Complain(where() + std::to_string(row.size()) + " values for " + std::to_string(fieldCount) +
               " fields" + (row.size() < fieldCount ? " (--pad fills a short row with empty values)" : ""));
      return false;
    }
    record.values.resize(row.size());
    for (size_t i = 0; i < row.size(); ++i) {
      std::string problem = args.asGiven ? "" : FormProblem(forms[i], row[i]);
      if (!problem.empty()) {
        Complain(at(i) + "'" + row[i] + "' is not " + problem + " (--as-given stores it as it is)");
        return false;
      }
      std::string &value = record.values[i];
      value.clear();
      if (!codePage.Encode(row[i], value, &bad)) {
        Complain(at(i) + bad + " is not in " + args.encoding);
        return false;
      }
      if (std::string loss = ReaderLoss(desc.fields[i % kFieldGroup], value); !loss.empty()) {
        if (!args.asGiven) {
          Complain(at(i) + "the value " + loss + " (--as-given stores it anyway)");
          return false;
        }
        if (cut.count++ == 0) cut.first = at(i);
      }
      if (value.find(kPairByte) == std::string::npos) continue;
      if (!args.replaceFf) {
        Complain(at(i) + "'" + codePage.Convert(std::string(1, kPairByte)) + "' is byte 0xFF in " +
                 args.encoding + ", which the reader shows as two spaces (--replace-ff stores '" +
                 std::string(1, replacement) + "' instead)");
        return false;
      }
      for (char &c : value) {
        if (c != kPairByte) continue;
        c = replacement;
        if (replaced++ == 0) firstReplaced = at(i);
      }
    }
    try {
      writer.Append(record);
    } catch (const std::exception &e) {
      Complain(where() + e.what());
      return false;
    }
  }
  if (!reader.error().empty()) {
    Complain(args.csv + ": " + reader.error());
    return false;
  }
  if (records == 0) {
    // A database without a record block is one no reader opens.
    Complain(args.csv + ": no records after the field names; a database needs at least one");
    return false;
  }
  if (cut.count > 0) {
    Complain("warning: " + std::to_string(cut.count) + (cut.count == 1 ? " value" : " values") +
             " the reader gives back short (at a NUL byte, or text3 after " + std::to_string(kLongestText3) +
             " bytes), the first at " + cut.first.substr(0, cut.first.size() - 2));
  }
  if (replaced > 0) {
    Complain("warning: " + std::to_string(replaced) + " byte" + (replaced == 1 ? "" : "s") +
             " 0xFF replaced by '" + std::string(1, replacement) + "', the first at " +
             firstReplaced.substr(0, firstReplaced.size() - 2));
  }
  return true;
}

}  // namespace

CLI::App *AddMake(CLI::App &app, MakeArgs &args) {
  CLI::App *command =
      app.add_subcommand("make", "write a database from a CSV file and a list of field types");
  command->add_option("csv", args.csv, "the records, UTF-8 CSV whose first row names the fields")
      ->required()
      ->check(FileNameValidator());
  command->add_option("-o,--output", args.output, "the database file to write")
      ->required()
      ->check(FileNameValidator());
  auto *fields = command->add_option("--fields", args.fieldsFile, "a file of field types, one a line");
  auto *types =
      command->add_option("--types", args.types, "field types separated by commas, e.g. text,number:2,date");
  fields->excludes(types);
  command->add_option("--layout", args.layout, "older or newer")
      ->transform(CLI::IsMember({"older", "newer"}, CLI::ignore_case))
      ->capture_default_str();
  command
      ->add_option(
          "--encoding", args.encoding,
          "the code page to store the text in: cp437, cp850, cp1252, latin1, or raw for the CSV's bytes")
      ->capture_default_str();
  command->add_option("--currency-symbol", args.currencySymbol, "one character")->capture_default_str();
  command->add_option("--currency-position", args.currencyPosition, "before, after or none")
      ->transform(CLI::IsMember({"before", "after", "none"}, CLI::ignore_case))
      ->capture_default_str();
  command->add_flag("--currency-space", args.currencySpace, "a space between the symbol and the amount");
  command->add_option("--money-decimals", args.moneyDecimals, "decimals of money amounts")
      ->check(CLI::Range(0u, 254u))
      ->capture_default_str();
  command->add_flag("--decimal-comma", args.decimalComma, "a decimal comma instead of a point");
  command
      ->add_option("--time-format", args.timeFormat, "the clock style code (1: 12-hour, 3: 24-hour with '.')")
      ->check(CLI::Range(0u, 255u))
      ->capture_default_str();
  command->add_option("--date-format", args.dateFormat, "the date format code")
      ->check(CLI::Range(0u, 255u))
      ->capture_default_str();
  command->add_flag("--force", args.force, "replace the output if it exists");
  command->add_flag(
      "--as-given", args.asGiven,
      "store number, money, date and time values that do not have their type's form as they are");
  command->add_flag("--pad", args.pad,
                    "fill a row with fewer values than fields (a blank line too) with empty values "
                    "(default: refuse it)");
  command->add_flag(
      "--replace-ff", args.replaceFf,
      "replace byte 0xFF in values (which the reader shows as two spaces) by a space, or 'y' for "
      "'\xC3\xBF', with a warning (default: refuse it)");
  return command;
}

int RunMake(const MakeArgs &args) {
  if (args.fieldsFile.empty() && args.types.empty()) {
    Complain("make needs the field types: --fields FILE or --types LIST");
    return kExitUsage;
  }
  host::Error error;
  auto codePage = host::ByteTranscoder::Create(args.encoding, &error);
  if (!codePage) {
    Complain(Sentence(error));
    return kExitUsage;
  }
  std::unique_ptr<std::FILE, FileCloser> csv(host::OpenFile(args.csv, "rb"));
  if (!csv) {
    Complain(args.csv + ": " +
             (errno == ENOENT ? std::string("no such file") : host::SystemErrorText(errno)));
    return kExitFailure;
  }
  host::CsvReader reader(csv.get());
  std::vector<std::string> row;
  if (!reader.Next(row)) {
    Complain(args.csv + ": " +
             (reader.error().empty() ? std::string("empty, with no row of field names") : reader.error()));
    return kExitFailure;
  }
  std::vector<std::string> names;
  std::string bad;
  for (const std::string &name : row) {
    std::string stored;
    if (!codePage->Encode(name, stored, &bad)) {
      Complain(args.csv + ": field name '" + name + "': " + bad + " is not in " + args.encoding);
      return kExitFailure;
    }
    if (stored.find('\0') != std::string::npos) {
      Complain(args.csv + ": line " + std::to_string(reader.recordLine()) +
               ": a field name holds a NUL byte, where the reader ends it");
      return kExitFailure;
    }
    if (stored.size() > kLongestName) {
      Complain(args.csv + ": line " + std::to_string(reader.recordLine()) + ": field name '" + name +
               "' is " + std::to_string(stored.size()) + " bytes; the reader gives back at most " +
               std::to_string(kLongestName));
      return kExitFailure;
    }
    names.push_back(std::move(stored));
  }
  builder::DatabasePlan desc;
  std::vector<StoredForm> forms;
  if (!Describe(args, *codePage, names, &desc, &forms)) return kExitUsage;

  host::AtomicOutput output;
  if (!output.Create(args.output, args.force, &error)) {
    error.path = args.output;
    Complain(Sentence(error));
    return kExitFailure;
  }
  try {
    builder::DatabaseWriter writer(output.file(), desc);
    if (!AppendRows(args, *codePage, desc, forms, names, reader, writer)) return kExitFailure;
    writer.Finish();
  } catch (const std::exception &e) {
    Complain(args.output + ": " + e.what());
    return kExitFailure;
  }
  if (!output.Commit(&error)) {
    error.path = args.output;
    Complain(Sentence(error));
    return kExitFailure;
  }
  return 0;
}

}  // namespace qadb::cli
