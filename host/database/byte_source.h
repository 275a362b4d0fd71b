// Random access to a database file's bytes, for what the host reads of the file beside the
// filter (the describing blocks, the chain's headers). Portable.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qadb::host {

// A read beyond the end gives fewer bytes.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual size_t ReadAt(uint64_t position, void *buffer, size_t size) = 0;
};

}  // namespace qadb::host
