#include "host/values/value_check.h"

#include "host/values/stored_value.h"

namespace qadb::host {

bool TypedValueCheck::Reads(size_t field, std::string_view stored) const {
  PortableConverter convert = ConverterFor(schema_.ForField(field).type);
  if (convert == nullptr) return true;  // a text reads as text whatever it holds
  PortableScratch scratch;
  std::string_view portable;
  ValueKind kind;
  return convert(stored, &scratch, &portable, &kind);
}

}  // namespace qadb::host
