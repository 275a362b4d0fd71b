// The value check of the recovery rule (host/database/record_scan.h): a value reads as its
// field's type when the stored values take it as one. Portable.
#pragma once

#include <string_view>

#include "host/database/database_schema.h"
#include "host/database/record_scan.h"

namespace qadb::host {

class TypedValueCheck : public ValueCheck {
 public:
  explicit TypedValueCheck(const DatabaseSchema &schema) : schema_(schema) {}
  bool Reads(size_t field, std::string_view stored) const override;

 private:
  const DatabaseSchema &schema_;
};

}  // namespace qadb::host
