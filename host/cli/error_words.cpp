/*
 * Builds one line from an error: its detail, with a hint for the kinds an option can help with,
 * then the path in front if there is one.
 */
#include "host/cli/error_words.h"

namespace qadb::cli {

std::string Sentence(const host::Error &error) {
  std::string words;
  switch (error.kind) {
    case host::ErrorKind::kExists:
      words = error.detail + " (use --force to replace it)";
      break;
    case host::ErrorKind::kDamaged:
      words = "damaged: " + error.detail + " (--salvage writes the whole records)";
      break;
    case host::ErrorKind::kChainEndsEarly:
      words = "damaged: " + error.detail +
              " (--recover reads them; --salvage writes the records the chain reaches)";
      break;
    case host::ErrorKind::kCutShort:
      words = "damaged: " + error.detail;
      break;
    case host::ErrorKind::kTableExists:
      words = error.detail + " (--if-exists replace or append)";
      break;
    case host::ErrorKind::kReservedName:
      words = error.detail + "; use --table";
      break;
    // A kind without a hint gives its detail alone, so a new kind needs a case only when some
    // option would help.
    default:
      words = error.detail;
      break;
  }
  return error.path.empty() ? words : error.path + ": " + words;
}

}  // namespace qadb::cli
