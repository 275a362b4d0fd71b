#include "host/database/stored_presentation.h"

namespace qadb::host {

std::vector<std::pair<uint64_t, uint8_t>> StoredPresentation(const DatabaseSchema &schema) {
  std::vector<std::pair<uint64_t, uint8_t>> bytes;
  for (size_t k = 0; k < schema.definitions.size(); ++k) {
    // A definition that runs on past its block (a used length beyond the block's length) lies on
    // another block's bytes, which must stay as they are: that field keeps its display text.
    uint64_t position = schema.ClassBytePosition(k);
    if (schema.definitions[k].typed() && position < schema.definitionBlockNext)
      bytes.emplace_back(position, uint8_t{0});
  }
  return bytes;
}

}  // namespace qadb::host
