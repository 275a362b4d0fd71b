/*
 * Finds the end record of the central directory by searching backwards from the end of the zip,
 * then walks the directory entries in order. For each entry it follows the offset to the local
 * header and copies or inflates the data behind it into the map. The method and sizes come from
 * the directory; the local header supplies just the lengths needed to find the data. The first
 * problem ends the walk with false, and parts stored before it stay in the map.
 */
#include "zip_parts.h"

#include <zlib.h>

#include <cstdint>

namespace qadb::fuzz {
namespace {

constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint32_t kDirectoryEntry = 0x02014b50;
constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint16_t kZip64Extra = 0x0001;
constexpr uint32_t kInZip64 = 0xFFFFFFFF;

// Starts at the highest byte, so the bytes 34 12 give 0x1234.
uint64_t Little(const std::string &bytes, size_t at, int size) {
  uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// Negative window bits select raw deflate, without the zlib header and checksum, as zip entries
// hold it. Success needs the stream to end after exactly size bytes, so a wrong declared size
// fails.
bool Inflate(const std::string &in, uint64_t size, std::string *out) {
  out->resize(size);
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
  stream.avail_in = static_cast<uInt>(in.size());
  stream.next_out = reinterpret_cast<Bytef *>(out->data());
  stream.avail_out = static_cast<uInt>(size);
  int result = inflate(&stream, Z_FINISH);
  inflateEnd(&stream);
  return result == Z_STREAM_END && stream.total_out == size;
}

}  // namespace

bool ReadZipParts(const std::string &zip, std::map<std::string, std::string> *parts, std::string *error) {
  // The end record takes at least 22 bytes and a comment may follow it, hence the search back byte
  // by byte; npos means not found.
  size_t end = zip.size() < 22 ? std::string::npos : zip.size() - 22;
  while (end != std::string::npos && Little(zip, end, 4) != kEndOfDirectory)
    end = end == 0 ? std::string::npos : end - 1;
  if (end == std::string::npos) {
    *error = "no end of the central directory";
    return false;
  }
  uint64_t entries = Little(zip, end + 10, 2);
  size_t at = Little(zip, end + 16, 4);
  for (uint64_t n = 0; n < entries; ++n) {
    if (at + 46 > zip.size() || Little(zip, at, 4) != kDirectoryEntry) {
      *error = "a central directory entry";
      return false;
    }
    uint64_t method = Little(zip, at + 10, 2);
    uint64_t packed = Little(zip, at + 20, 4), size = Little(zip, at + 24, 4);
    size_t nameSize = Little(zip, at + 28, 2), extraSize = Little(zip, at + 30, 2),
           commentSize = Little(zip, at + 32, 2);
    uint64_t local = Little(zip, at + 42, 4);
    std::string name = zip.substr(at + 46, nameSize);
    // The zip64 extra field holds, in this order, whichever of the sizes and the offset say so.
    for (size_t x = at + 46 + nameSize; x + 4 <= at + 46 + nameSize + extraSize;) {
      size_t field = Little(zip, x, 2), length = Little(zip, x + 2, 2), v = x + 4;
      if (field == kZip64Extra) {
        // Each call moves v on by 8, so a value that is absent takes no room: with just packed and
        // local at 0xFFFFFFFF, packed comes from v and local from v + 8.
        auto next = [&] {
          v += 8;
          return Little(zip, v - 8, 8);
        };
        if (size == kInZip64) size = next();
        if (packed == kInZip64) packed = next();
        if (local == kInZip64) local = next();
      }
      x += 4 + length;
    }
    at += 46 + nameSize + extraSize + commentSize;
    if (local + 30 > zip.size() || Little(zip, local, 4) != kLocalHeader) {
      *error = name + ": no local header";
      return false;
    }
    // The local name and extra lengths may differ from the directory's. With 8 and 20 bytes, the
    // data starts at local + 58.
    size_t data = local + 30 + Little(zip, local + 26, 2) + Little(zip, local + 28, 2);
    if (data + packed > zip.size()) {
      *error = name + ": past the end";
      return false;
    }
    std::string packedBytes = zip.substr(data, packed);
    std::string &part = (*parts)[name];
    if (method == 0) {
      part = packedBytes;
    } else if (method != 8 || !Inflate(packedBytes, size, &part)) {
      *error = name + ": does not inflate";
      return false;
    }
  }
  return true;
}

}  // namespace qadb::fuzz
