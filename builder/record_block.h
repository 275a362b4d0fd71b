// One record block: the record flag, the offset table and the field data.
#pragma once

#include "block_writer.h"
#include "database_builder.h"

namespace qadb::builder::detail {

// `fieldCount` entries in the offset table; fields past record.values are empty.
// Throws std::invalid_argument when the record has more values than fields.
Block RecordBlock(const DatabasePlan &desc, const RecordPlan &record);

}  // namespace qadb::builder::detail
