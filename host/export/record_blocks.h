// Finding where every record block of a database begins, by walking the block chain's 11-byte
// headers with the rules the filter's sequential reading follows, so that ranges of records can
// be handed to separate filter instances. The file is read in large sequential pieces with its
// own descriptor; only the headers are looked at.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qadb::host {

class RecordBlockWalk {
 public:
  RecordBlockWalk() = default;
  ~RecordBlockWalk();
  RecordBlockWalk(const RecordBlockWalk &) = delete;
  RecordBlockWalk &operator=(const RecordBlockWalk &) = delete;

  bool Open(const std::string &path, std::string *error);

  enum class End {
    kChainEnd,  // a block length of 0 or less, or a header the file ends inside: where the filter stops
    kUnsure,    // a block that does not move the walk forward (a 32-bit wrap): the filter knows what follows
    kStopped,   // onRecord asked to stop
  };
  // From the block at `first` on, calls onRecord with the position of every record block (kind
  // 1), in chain order, until the chain ends or onRecord answers false.
  End Walk(uint32_t first, const std::function<bool(uint32_t)> &onRecord);

 private:
  // Makes the 11 bytes at pos readable in the buffer; false when the file ends before them.
  bool Load(uint64_t pos);

  int fd_ = -1;
  uint64_t size_ = 0;
  std::vector<unsigned char> buffer_;
  uint64_t bufferPos_ = 0;  // file position of buffer_[0]
  size_t valid_ = 0;        // bytes of buffer_ read from the file
};

}  // namespace qadb::host
