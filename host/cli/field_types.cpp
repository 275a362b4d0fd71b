#include "host/cli/field_types.h"

#include <cstdlib>
#include <sstream>

namespace qadb::cli {
namespace {

std::string Trim(const std::string &text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

std::vector<std::string> Split(const std::string &text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(Trim(part));
  return parts;
}

bool SmallNumber(const std::string &text, int low, int high, int *value) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *value = std::atoi(text.c_str());
  return *value >= low && *value <= high;
}

}  // namespace

std::optional<builder::FieldSpec> ParseFieldType(const std::string &type, std::string name,
                                                 std::string *error) {
  std::vector<std::string> parts = Split(type, ':');
  if (parts.empty() || parts[0].empty()) {
    *error = "an empty field type";
    return std::nullopt;
  }
  const std::string &kind = parts[0];
  int decimals = 0;
  bool grouped = false;
  int align = 0;
  bool unnamed = false;
  bool decimalsGiven = false;
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string &p = parts[i];
    int value = 0;
    if (p == "grouped" && (kind == "number" || kind == "money")) {
      grouped = true;
    } else if (p == "stored" && kind == "number") {
      decimals = -1;
      decimalsGiven = true;
    } else if (kind == "number" && SmallNumber(p, 0, 7, &value)) {
      decimals = value;
      decimalsGiven = true;
    } else if (p.rfind("align=", 0) == 0 && SmallNumber(p.substr(6), 1, 3, &value)) {
      align = value;
    } else if (p == "unnamed") {
      unnamed = true;
    } else {
      *error = "'" + p + "' does not fit the type '" + kind + "'";
      return std::nullopt;
    }
  }
  std::optional<builder::FieldSpec> desc;
  if (kind == "text") {
    desc = builder::FieldSpec::Text(std::move(name));
  } else if (kind == "text3") {
    desc = builder::FieldSpec::Text3(std::move(name));
  } else if (kind == "number") {
    if (decimals < 0 && grouped) {
      *error = "a number shown as stored is never grouped";
      return std::nullopt;
    }
    desc = builder::FieldSpec::Number(std::move(name), decimalsGiven ? decimals : 0, grouped);
  } else if (kind == "money") {
    desc = builder::FieldSpec::Money(std::move(name), grouped);
  } else if (kind == "date") {
    desc = builder::FieldSpec::Date(std::move(name));
  } else if (kind == "time") {
    desc = builder::FieldSpec::Time(std::move(name));
  } else {
    *error = "unknown field type '" + kind + "' (text, text3, number, money, date or time)";
    return std::nullopt;
  }
  if (align != 0) desc->Align(align);
  if (unnamed) desc->Unnamed();
  return desc;
}

std::vector<std::string> SplitTypeList(const std::string &list) {
  std::vector<std::string> types;
  for (std::string &type : Split(list, ',')) {
    if (!type.empty()) types.push_back(std::move(type));
  }
  return types;
}

std::vector<std::string> SplitTypeLines(const std::string &text) {
  std::vector<std::string> types;
  for (std::string line : Split(text, '\n')) {
    size_t comment = line.find('#');
    if (comment != std::string::npos) line = Trim(line.substr(0, comment));
    if (!line.empty()) types.push_back(std::move(line));
  }
  return types;
}

}  // namespace qadb::cli
