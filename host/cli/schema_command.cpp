// qadb schema: the field list of a database.
#include <cstdio>

#include "host/cli/commands.h"
#include "host/cli/filter_loading.h"
#include "host/writers/column_names.h"
#include "host/filter/database_reader.h"
#include "host/encoding/encoding.h"
#include "host/writers/json_text.h"

namespace qadb::cli {
namespace {

class FieldCollector : public host::TableConsumer {
 public:
  void OnFields(const std::vector<host::Field> &fields) override { fields_ = fields; }
  void OnCell(size_t, const host::Cell &) override {}
  bool OnRowEnd(size_t, uint32_t) override { return false; }
  const std::vector<host::Field> &fields() const { return fields_; }

 private:
  std::vector<host::Field> fields_;
};

const char *KindName(uint32_t kind) { return kind == QAFILTER_KIND_TEXT ? "text" : "other"; }

size_t Widest(const std::vector<std::string> &texts, size_t atLeast) {
  for (const std::string &text : texts) atLeast = std::max(atLeast, text.size());
  return atLeast;
}

void PrintTable(const std::vector<host::Field> &fields, const std::vector<std::string> &names,
                const std::vector<std::string> &columns) {
  int nameWidth = static_cast<int>(Widest(names, 4));
  int columnWidth = static_cast<int>(Widest(columns, 6));
  std::printf("%-8s  %-*s  %-*s  %-5s  %-9s  %s\n", "position", nameWidth, "name", columnWidth, "column",
              "kind", "alignment", "width");
  for (size_t i = 0; i < fields.size(); ++i) {
    std::printf("%-8u  %-*s  %-*s  %-5s  %-9u  %u\n", fields[i].position, nameWidth, names[i].c_str(),
                columnWidth, columns[i].c_str(), KindName(fields[i].kind), fields[i].alignment,
                fields[i].width);
  }
}

void PrintJson(const std::vector<host::Field> &fields, const std::vector<std::string> &names,
               const std::vector<std::string> &columns) {
  std::printf("[");
  for (size_t i = 0; i < fields.size(); ++i) {
    std::printf(
        "%s\n  {\"position\": %u, \"name\": %s, \"column\": %s, \"kind\": \"%s\", \"alignment\": %u, "
        "\"width\": %u}",
        i > 0 ? "," : "", fields[i].position, host::JsonString(names[i]).c_str(),
        host::JsonString(columns[i]).c_str(), KindName(fields[i].kind), fields[i].alignment, fields[i].width);
  }
  std::printf("%s]\n", fields.empty() ? "" : "\n");
}

}  // namespace

CLI::App *AddSchema(CLI::App &app, SchemaArgs &args) {
  CLI::App *command = app.add_subcommand("schema", "show a database's fields");
  command->add_option("database", args.database, "the database file")->required();
  command->add_flag("--json", args.json, "as a JSON array");
  AddEncodingOption(*command, args.encoding);
  AddFilterOption(*command, args.filter);
  return command;
}

int RunSchema(const SchemaArgs &args) {
  std::string error;
  auto transcoder = host::ByteTranscoder::Create(args.encoding, &error);
  if (!transcoder) {
    Complain(error);
    return kExitUsage;
  }
  if (args.json && transcoder->raw()) {
    Complain("--encoding raw cannot be used with --json, which must be UTF-8");
    return kExitUsage;
  }
  auto library = LoadFilter(args.filter);
  if (!library) return kExitFailure;
  FieldCollector collector;
  host::DatabaseReader reader(*library);
  reader.SetConsumer(&collector);
  if (!reader.Open(args.database, &error)) {
    Complain(args.database + ": " + error);
    return kExitFailure;
  }
  reader.ReadFields();
  std::vector<std::string> names;
  for (const host::Field &field : collector.fields()) names.push_back(transcoder->Convert(field.name));
  std::vector<std::string> columns = host::MakeColumnNames(names);
  if (args.json) {
    PrintJson(collector.fields(), names, columns);
  } else {
    PrintTable(collector.fields(), names, columns);
  }
  return std::fflush(stdout) == 0 ? 0 : kExitFailure;
}

}  // namespace qadb::cli
