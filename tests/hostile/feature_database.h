// Small databases with every feature of the format, for the hostile-input tests and the fuzz
// seed corpus: every field type and subtype family, alignment, an unnamed field, long text with
// 0xFF pairs, empty values, the skip flags, kind-31 and unknown blocks on the chain and, in the
// older layout, name continuation blocks.
#pragma once

#include "database_builder.h"

namespace qadb::hostile {

builder::DatabaseSpec EveryFeatureSpec(builder::Layout layout);

}  // namespace qadb::hostile
