// The blocks that describe the fields: definitions and names (both layouts).
#pragma once

#include <vector>

#include "block_writer.h"
#include "database_builder.h"

namespace qadb::builder::detail {

// 30 bytes per definition in the older layout, 32 in the newer.
size_t FieldDefinitionSize(Layout layout);

Block FieldDefinitionBlock(const DatabasePlan &desc);

// The older layout's name block followed by its continuation blocks (namesPerBlock), or the newer
// layout's single name block.
std::vector<Block> FieldNameBlocks(const DatabasePlan &desc);

}  // namespace qadb::builder::detail
