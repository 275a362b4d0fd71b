// Writes the reference table as the CSV and the field list that `qadb make` takes:
//   make_reference_table [--records N] [--seed S] TABLE.csv FIELDS.txt
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "reference_table.h"

namespace {

// Base 0 makes strtoull accept decimal, 0x hexadecimal and leading-0 octal, so 0x10 is 16 and 010
// is 8. Text without digits, or with anything after them, is refused, and *value then keeps what
// it held.
bool ParseCount(const char *text, uint64_t *value) {
  char *end = nullptr;
  unsigned long long parsed = std::strtoull(text, &end, 0);
  if (end == text || *end != '\0') return false;
  *value = parsed;
  return true;
}

int Usage(const char *program) {
  std::fprintf(stderr, "usage: %s [--records N] [--seed S] TABLE.csv FIELDS.txt\n", program);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  uint64_t records = qadb::bench::kReferenceRecords;
  uint64_t seed = qadb::bench::kReferenceSeed;
  const char *paths[2] = {nullptr, nullptr};
  int pathCount = 0;
  for (int i = 1; i < argc; ++i) {
    bool isRecords = std::strcmp(argv[i], "--records") == 0;
    if (isRecords || std::strcmp(argv[i], "--seed") == 0) {
      // Both options take their number from the next argument. The step after this line skips that
      // number, which would otherwise be taken for one of the two paths.
      if (i + 1 >= argc || !ParseCount(argv[i + 1], isRecords ? &records : &seed)) return Usage(argv[0]);
      ++i;
    } else if (pathCount < 2) {
      paths[pathCount++] = argv[i];
    } else {
      return Usage(argv[0]);
    }
  }
  if (pathCount != 2) return Usage(argv[0]);
  try {
    qadb::bench::WriteReferenceCsv(paths[0], paths[1], records, seed);
  } catch (const std::exception &e) {
    // A failure while writing ends with status 1, apart from the 2 that a bad command line gives.
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
