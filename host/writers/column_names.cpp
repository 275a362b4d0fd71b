#include "host/writers/column_names.h"

#include <unordered_set>

namespace qadb::host {
namespace {

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char &c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

}  // namespace

std::vector<std::string> MakeColumnNames(const std::vector<std::string> &fieldNames) {
  return MakeColumnNames(fieldNames, Folded);
}

std::vector<std::string> MakeColumnNames(const std::vector<std::string> &fieldNames, NameKey key) {
  std::vector<std::string> columns;
  columns.reserve(fieldNames.size());
  std::unordered_set<std::string> taken;
  for (size_t i = 0; i < fieldNames.size(); ++i) {
    std::string base = fieldNames[i].empty() ? "field_" + std::to_string(i + 1) : fieldNames[i];
    std::string candidate = base;
    for (int suffix = 2; !taken.insert(key(candidate)).second; ++suffix) {
      candidate = base + "_" + std::to_string(suffix);
    }
    columns.push_back(std::move(candidate));
  }
  return columns;
}

}  // namespace qadb::host
