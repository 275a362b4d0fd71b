// A record whose flags skip every second field (block flags 0 and 1, record flag 1): the filter
// delivers the fields 0, 2, 4, ... only, each read where the previous delivered one ended. Tests
// store the skipped fields empty so that the delivered values line up with their fields.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "builder/database_builder.h"

namespace qadb::testing {

inline builder::RecordPlan SkippingRecord(std::vector<std::string> values) {
  builder::RecordPlan record{std::move(values)};
  record.recordFlag = qaformat::kAlternateFieldsRecordFlag;
  record.blockFlagA = qaformat::kAlternateFieldsFlagA;
  record.blockFlagB = qaformat::kAlternateFieldsFlagB;
  return record;
}

}  // namespace qadb::testing
