// What a reading with recovery tells the user: the lines of its report (stderr, and the map that
// `qadb info --recover` shows) and the same as one JSON object (`--report FILE`).
#pragma once

#include <string>
#include <vector>

#include "host/database/chain_check.h"
#include "host/database/recovery.h"

namespace qadb::host {

// The summary, then each run found and each stretch skipped.
std::vector<std::string> RecoveryLines(const RecoveryMap &map);
// Whether the recovery found or skipped anything (a reading that did exits with status 3).
bool RecoveryFoundAnything(const RecoveryMap &map);
// One JSON object: the database's name (UTF-8), the counts, the runs, the stretches, the damage.
std::string RecoveryJson(const std::string &name, const RecoveryMap &map, const ChainReport &chain);

}  // namespace qadb::host
