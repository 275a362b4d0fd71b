/*
 * Turns the arguments of CREATE VIRTUAL TABLE into table options. Each argument is trimmed, then
 * split at an equals sign into a name and a value, or taken as the path when it has none; quotes
 * come off before the value is stored. The first bad argument stops the parsing with a message,
 * and options set by earlier arguments stay set.
 */
#include "sqlite/table_options.h"

namespace qadb::sqlite {
namespace {

// Changes ASCII letters only, so the result does not depend on the locale and other bytes pass
// unchanged.
std::string Lowercase(std::string_view text) {
  std::string lower(text);
  for (char &c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() &&
         (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
    text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// A string literal ('...' with '' for a quote) or a quoted identifier ("...") as its text; any
// other word as it is.
std::string Unquoted(std::string_view text) {
  if (text.size() < 2 || (text.front() != '\'' && text.front() != '"') || text.back() != text.front())
    return std::string(text);
  char quote = text.front();
  std::string value;
  // The closing quote is never copied, and a doubled quote gives one: 'a''b' becomes a'b.
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    value += text[i];
    if (text[i] == quote && i + 2 < text.size() && text[i + 1] == quote) ++i;
  }
  return value;
}

// The '=' of name=value outside any quotes, or npos.
size_t EqualsSign(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A quote ahead of the first equals sign makes the whole argument a path, so 'a=b.qadb' is no
    // option, while values='display' still splits at index 6.
    if (c == '\'' || c == '"') return std::string_view::npos;  // a quoted path, whatever it holds
    if (c == '=') return i;
  }
  return std::string_view::npos;
}

}  // namespace

bool SetTableOption(std::string_view name, std::string_view value, TableOptions *options,
                    std::string *error) {
  std::string key = Lowercase(name);
  // Used for comparing only; the path and the encoding are stored in the letter case given.
  std::string word = Lowercase(value);
  if (key == "file" || key == "path") {
    options->path = std::string(value);
  } else if (key == "encoding") {
    options->encoding = std::string(value);
  } else if (key == "values") {
    if (word != "stored" && word != "display") {
      *error = "values must be stored or display, not " + std::string(value);
      return false;
    }
    options->values = word == "display" ? host::ValueMode::kDisplay : host::ValueMode::kStored;
  } else if (key == "salvage") {
    bool on = word == "1" || word == "true" || word == "yes" || word == "on";
    bool off = word == "0" || word == "false" || word == "no" || word == "off";
    if (!on && !off) {
      *error = "salvage must be 1 or 0, not " + std::string(value);
      return false;
    }
    options->salvage = on;
  } else {
    *error = "unknown option " + std::string(name) + " (the options are encoding, values and salvage)";
    return false;
  }
  return true;
}

bool ParseTableArguments(const std::vector<std::string_view> &arguments, TableOptions *options,
                         std::string *error) {
  bool havePath = false;
  for (std::string_view argument : arguments) {
    std::string_view text = Trimmed(argument);
    size_t equals = EqualsSign(text);
    if (equals == std::string_view::npos) {
      if (havePath) {
        *error = "one database a table: name=value for the options, not " + std::string(text);
        return false;
      }
      options->path = Unquoted(text);
      havePath = true;
      continue;
    }
    std::string value = Unquoted(Trimmed(text.substr(equals + 1)));
    if (!SetTableOption(Trimmed(text.substr(0, equals)), value, options, error)) return false;
    // A path set by file= or path= counts as well, so a bare path after it is refused.
    havePath = havePath || !options->path.empty();
  }
  // Catches both an empty argument list and a path that is empty once unquoted.
  if (options->path.empty()) {
    *error = "name the database: USING qadb('people.qadb')";
    return false;
  }
  return true;
}

}  // namespace qadb::sqlite
