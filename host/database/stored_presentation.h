// How the file is presented to the filter so that it delivers typed fields' stored values.
// Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "host/database/database_schema.h"

namespace qadb::host {

// What the filter must read in place of the file's bytes to deliver every typed field's stored
// text unchanged: each numeric definition is presented as a text definition, whose converter
// copies the stored bytes as they are (and in full, in chunks).
std::vector<std::pair<uint64_t, uint8_t>> StoredPresentation(const DatabaseSchema &schema);

}  // namespace qadb::host
