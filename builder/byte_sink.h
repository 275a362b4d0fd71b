// Where the builder's bytes go: a vector in memory or a file, written in order and counted.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qadb::builder::detail {

class ByteSink {
 public:
  virtual ~ByteSink() = default;

  void Put(const uint8_t *bytes, size_t size) {
    Write(bytes, size);
    size_ += size;
  }
  void Put(const std::vector<uint8_t> &bytes) { Put(bytes.data(), bytes.size()); }
  void PutZeros(size_t count);
  // The bytes put so far: the position the next one lands at.
  uint64_t size() const { return size_; }
  // Pushes buffered bytes out; throws std::runtime_error when they cannot be written.
  virtual void Flush() {}

 protected:
  virtual void Write(const uint8_t *bytes, size_t size) = 0;

 private:
  uint64_t size_ = 0;
};

class VectorSink : public ByteSink {
 public:
  explicit VectorSink(std::vector<uint8_t> &bytes) : bytes_(bytes) {}

 protected:
  void Write(const uint8_t *bytes, size_t size) override { bytes_.insert(bytes_.end(), bytes, bytes + size); }

 private:
  std::vector<uint8_t> &bytes_;
};

// Writes to a stdio file in pieces of kPieceSize (the last one shorter), gathered in a buffer of
// its own: whoever opened the file, the system sees few large writes, and a database written so
// reads back from the page cache as fast as a copy of it. Write errors throw std::runtime_error
// naming `name`.
class FileSink : public ByteSink {
 public:
  // Creates (or truncates) the file at path. Unless Keep is called, the destructor removes it again,
  // so a database whose writing failed leaves no partial file behind.
  explicit FileSink(const std::string &path);
  // Writes to the caller's open file, which stays open and is never removed.
  explicit FileSink(std::FILE *file);
  ~FileSink() override;
  FileSink(const FileSink &) = delete;
  FileSink &operator=(const FileSink &) = delete;

  static constexpr size_t kPieceSize = 1 << 20;

  void Flush() override;
  // Closes a file this sink created (throwing when that fails) and keeps it.
  void Keep();

 protected:
  void Write(const uint8_t *bytes, size_t size) override;

 private:
  [[noreturn]] void Fail(const char *what) const;
  void WritePending();

  std::vector<uint8_t> pending_;  // reserved to kPieceSize once
  std::FILE *file_;
  std::string path_;  // empty for the caller's file
  bool owned_;
  bool kept_ = false;
};

}  // namespace qadb::builder::detail
