#include "host/filter/chain_check.h"

#include <vector>

#include "host/filter/file_io.h"

namespace qadb::host {
namespace {

constexpr uint64_t kFirstBlock = 3584;
constexpr uint64_t kHeaderSize = 11;
constexpr uint8_t kRecordKind = 1;

// The file through a large window, so a walk over a million block headers costs a few reads.
class Bytes {
 public:
  explicit Bytes(FileIo &file) : file_(file), window_(1 << 20) {}
  uint64_t size() const { return file_.size(); }
  // The byte at pos; pos must lie in the file.
  uint8_t At(uint64_t pos) {
    if (pos < start_ || pos >= start_ + filled_) {
      start_ = pos;
      filled_ = file_.ReadAt(pos, window_.data(), window_.size());
      if (filled_ == 0) return 0;  // a read failure, kept by the file for the caller
    }
    return window_[static_cast<size_t>(pos - start_)];
  }
  uint16_t Word(uint64_t pos) { return static_cast<uint16_t>(At(pos) | At(pos + 1) << 8); }
  // The count bytes at pos in one piece (they must lie in the file), or null when they do not fit
  // the window: a record's offset table is read this way rather than a byte at a time.
  const uint8_t *Piece(uint64_t pos, size_t count) {
    if (count > window_.size()) return nullptr;
    if (pos < start_ || pos + count > start_ + filled_) {
      start_ = pos;
      filled_ = file_.ReadAt(pos, window_.data(), window_.size());
      if (filled_ < count) return nullptr;  // a read failure, kept by the file for the caller
    }
    return window_.data() + (pos - start_);
  }

 private:
  FileIo &file_;
  std::vector<uint8_t> window_;
  uint64_t start_ = 0;
  size_t filled_ = 0;
};

// The farthest byte the record reader reads for the fields of the record block at pos, walking
// the field lengths as it does (a skipped field adds nothing); 0 when the offset table itself runs
// past the end of the file.
uint64_t FieldDataEnd(Bytes &bytes, uint64_t pos, size_t fieldCount) {
  uint64_t base = pos + kHeaderSize;
  if (base + 3 + 2 * static_cast<uint64_t>(fieldCount) > bytes.size()) return 0;
  // The header and the offset table in one piece when the window holds them, else byte by byte.
  const uint8_t *piece = bytes.Piece(pos, kHeaderSize + 3 + 2 * fieldCount);
  auto byteAt = [&](uint64_t at) { return piece != nullptr ? piece[at - pos] : bytes.At(at); };
  auto wordAt = [&](uint64_t at) { return static_cast<uint16_t>(byteAt(at) | byteAt(at + 1) << 8); };
  bool skipPairs = byteAt(pos + 8) == 0 && byteAt(pos + 9) == 1 && byteAt(base) == 1;
  uint16_t previous = wordAt(base + 1);
  uint64_t data = base + previous;
  uint64_t end = data;
  for (size_t i = 0; i < fieldCount; ++i) {
    uint16_t fieldEnd = wordAt(base + 3 + 2 * i);
    uint16_t length = static_cast<uint16_t>(fieldEnd - previous);
    previous = fieldEnd;
    if (skipPairs && i % 2 == 1) continue;
    if (data + length > end) end = data + length;
    data += length;
  }
  return end;
}

}  // namespace

ChainReport CheckChain(FileIo &file, size_t fieldCount, const std::function<void(uint32_t)> &onRecord) {
  ChainReport report;
  Bytes bytes(file);
  uint64_t size = bytes.size();
  auto damaged = [&](uint64_t record, bool delivered, std::string what) {
    report.damage.push_back({record, delivered, std::move(what)});
  };
  for (uint64_t pos = kFirstBlock; pos < size && file.error().empty();) {
    if (pos + 6 > size) {
      damaged(report.records + 1, false,
              "the file ends inside a block header at byte " + std::to_string(pos) + ", after record " +
                  std::to_string(report.records));
      break;
    }
    auto length = static_cast<int16_t>(bytes.Word(pos + 4));
    if (length <= 0) break;  // the chain's end mark
    if (pos + kHeaderSize > size) {
      damaged(report.records + 1, false,
              "the file ends inside a block header at byte " + std::to_string(pos) + ", after record " +
                  std::to_string(report.records));
      break;
    }
    uint64_t next = pos + static_cast<uint64_t>(length);
    bool isRecord = bytes.At(pos + 10) == kRecordKind;
    if (isRecord) {
      ++report.records;
      if (onRecord) onRecord(static_cast<uint32_t>(pos));
    }
    // Named only for a damage report: making the text for every block cost more than the walk.
    auto record = [&] { return "record " + std::to_string(report.records); };
    if (next > size) {
      damaged(isRecord ? report.records : report.records + 1, isRecord,
              isRecord ? record() + " is cut short: its block runs past the end of the file"
                       : "the block at byte " + std::to_string(pos) + ", after record " +
                             std::to_string(report.records) + ", runs past the end of the file");
      break;
    }
    if (isRecord) {
      uint64_t end = FieldDataEnd(bytes, pos, fieldCount);
      if (end == 0 || end > size)
        damaged(report.records, true, record() + " is cut short: its fields run past the end of the file");
    }
    pos = next;
  }
  return report;
}

}  // namespace qadb::host
