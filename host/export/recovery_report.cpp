/*
 * Puts the result of a recovery into words, as report lines for people and as one JSON object.
 * Both forms are built from the same RecoveryMap and share the helpers that count the reached
 * records and name a run's place, so they agree with each other. The chain's damage goes into the
 * JSON only. Nothing is kept between calls.
 */
#include "host/export/recovery_report.h"

#include "host/writers/json_text.h"

namespace qadb::host {
namespace {

// Only exactly 1 takes the singular: 0 gives "0 records", 1 gives "1 record".
std::string Count(uint64_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Every origin but kOutsideChain gets the second wording, kChain included, so this suits found
// runs and not records the chain reached.
const char *Where(RecordOrigin origin) {
  return origin == RecordOrigin::kOutsideChain ? "outside the chain" : "beyond the chain's end";
}

// Goes through all the mapped records on each call; those with another origin are not counted.
uint64_t Reached(const RecoveryMap &map) {
  uint64_t n = 0;
  for (const MappedRecord &record : map.records) n += record.origin == RecordOrigin::kChain ? 1 : 0;
  return n;
}

// The end is exclusive, as the length is the plain difference: from 100 to 150 reads "bytes 100 to
// 150 (50 bytes)".
std::string Bytes(const Stretch &s) {
  return "bytes " + std::to_string(s.from) + " to " + std::to_string(s.to) + " (" +
         Count(s.to - s.from, "byte", "bytes") + ")";
}

}  // namespace

// Records left out count as well, so a map with no recovered record and no skipped stretch can
// still give true.
bool RecoveryFoundAnything(const RecoveryMap &map) {
  return map.recovered() > 0 || !map.skipped.empty() || !map.leftOut.empty();
}

std::vector<std::string> RecoveryLines(const RecoveryMap &map) {
  std::vector<std::string> lines;
  std::string chain = map.chainEndsEarly() ? "the chain ends at byte " + std::to_string(map.chainEnd)
                                           : std::string("the chain ends at the end of the file");
  lines.push_back(Count(Reached(map), "record", "records") + " reached by the chain (" + chain + "), " +
                  Count(map.recovered(), "record", "records") + " recovered (" +
                  std::to_string(map.Found(RecordOrigin::kBeyondChain)) + " beyond the chain's end, " +
                  std::to_string(map.Found(RecordOrigin::kOutsideChain)) + " outside the chain)");
  for (const FoundRun &run : map.runs) {
    lines.push_back("found " + Count(run.records, "record", "records") + " " + Where(run.origin) +
                    ", blocks from byte " + std::to_string(run.first) + " to " + std::to_string(run.end));
  }
  for (const RecoveryMap::LeftOut &out : map.leftOut) {
    // The layout flag picks the reason; RecoveryJson gives the same choice as "layout" or
    // "values".
    lines.push_back("left out the record at byte " + std::to_string(out.pos) + ": " +
                    (out.layout ? "it does not fit the record layout"
                                : "next to where the chain breaks, its values do not read as their types"));
  }
  for (const Stretch &s : map.skipped)
    lines.push_back("skipped " + Bytes(s) + ": no record block of this database");
  return lines;
}

// Assembled by hand: free text goes through JsonString, which supplies the quotes, while numbers
// and true or false are appended bare. Programs read these keys, so renaming one changes the
// output format.
std::string RecoveryJson(const std::string &name, const RecoveryMap &map, const ChainReport &chain) {
  std::string json = "{\"database\": " + JsonString(name) + ", \"size\": " + std::to_string(map.fileSize) +
                     ", \"chain_end\": " + std::to_string(map.chainEnd) +
                     ", \"chain_ends_early\": " + (map.chainEndsEarly() ? "true" : "false") +
                     ", \"records_reached\": " + std::to_string(Reached(map)) +
                     ", \"records_recovered\": " + std::to_string(map.recovered()) +
                     ", \"beyond_chain\": " + std::to_string(map.Found(RecordOrigin::kBeyondChain)) +
                     ", \"outside_chain\": " + std::to_string(map.Found(RecordOrigin::kOutsideChain)) +
                     ", \"found\": [";
  for (size_t i = 0; i < map.runs.size(); ++i) {
    const FoundRun &run = map.runs[i];
    // The separator comes before each element but the first, so an empty list stays "[]". The
    // std::string is needed because two character pointers cannot be added with +.
    json += std::string(i > 0 ? ", " : "") + "{\"from\": " + std::to_string(run.first) +
            ", \"to\": " + std::to_string(run.end) + ", \"records\": " + std::to_string(run.records) +
            ", \"where\": " + JsonString(Where(run.origin)) + "}";
  }
  json += "], \"skipped\": [";
  for (size_t i = 0; i < map.skipped.size(); ++i) {
    json += std::string(i > 0 ? ", " : "") + "{\"from\": " + std::to_string(map.skipped[i].from) +
            ", \"to\": " + std::to_string(map.skipped[i].to) + "}";
  }
  json += "], \"left_out\": [";
  for (size_t i = 0; i < map.leftOut.size(); ++i) {
    json += std::string(i > 0 ? ", " : "") + "{\"at\": " + std::to_string(map.leftOut[i].pos) +
            ", \"why\": " + (map.leftOut[i].layout ? "\"layout\"" : "\"values\"") + "}";
  }
  json += "], \"damage\": [";
  for (size_t i = 0; i < chain.damage.size(); ++i) {
    const Damage &damage = chain.damage[i];
    // A damaged record that was delivered is the one reported as left out:
    // DatabaseReader::MapRecovery passes exactly those record numbers on to be left out.
    json += std::string(i > 0 ? ", " : "") + "{\"record\": " + std::to_string(damage.record) +
            ", \"left_out\": " + (damage.delivered ? "true" : "false") +
            ", \"what\": " + JsonString(damage.what) + "}";
  }
  return json + "]}";
}

}  // namespace qadb::host
