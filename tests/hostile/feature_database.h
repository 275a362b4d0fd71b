// Small databases with every feature of the format, for the hostile-input tests and the fuzz
// seed corpus: every field type and subtype family, alignment, an unnamed field, long text with
// 0xFF pairs, empty values, the skip flags, kind-31 and unknown blocks on the chain and, in the
// older layout, name continuation blocks.
#pragma once

#include "database_builder.h"

namespace qadb::hostile {

builder::DatabasePlan EveryFeaturePlan(builder::Layout layout);

// Two fields (a text and a number) and one record.
builder::DatabasePlan TwoFieldPlan(builder::Layout layout);

// Older layout: a name block followed by `continuations` continuation blocks, all `blockLength`
// bytes long, whose bytes hold no 1 (so no name marker can start in them), after the record, so
// that nothing after them holds a 1 either; with `oneAtTheEnd`, a last block holds one 1.
builder::DatabasePlan MarkerFreeNameBlocksPlan(size_t continuations, uint16_t blockLength, bool oneAtTheEnd);

// TwoFieldPlan's database with the definition block's used length set to 0xFFFF: far more than
// the block holds.
std::vector<uint8_t> DefinitionsClaimingAllBytes(builder::Layout layout);

}  // namespace qadb::hostile
