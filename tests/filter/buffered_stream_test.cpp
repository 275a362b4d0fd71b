// The buffered stream over the host's I/O object: sizes, refills, seeks inside and outside the
// buffer, the end of the data, both positioning modes and failing hosts.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "brelix.h"
#include "filter/instance.h"
#include "io/buffered_stream.h"
#include "memory_io.h"
#include "platform/heap.h"

namespace {

using qadb::testing::MemoryIo;
using qadb::testing::MemoryIoOptions;

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return bytes;
}

class StreamTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (stream_ != nullptr) {
      HostIo *back = nullptr;
      VwLocalDown(stream_, &back);
      EXPECT_EQ(back, io_->io());
    }
    if (instance_ != nullptr) VwFreeProc(instance_);
    UTClearGlobalOption(QAFILTER_OPTION_BUFFER_KIB);
  }
  void Open(std::vector<uint8_t> bytes, MemoryIoOptions options = {}) {
    io_ = std::make_unique<MemoryIo>(std::move(bytes), options);
    instance_ = VwAllocProc();
    VwLocalUp(io_->io(), &stream_, instance_);
    ASSERT_NE(stream_, nullptr);
  }
  static void SetBufferKib(uint32_t kib) { ASSERT_EQ(UTSetGlobalOption(QAFILTER_OPTION_BUFFER_KIB, &kib, 4), 0); }

  std::unique_ptr<MemoryIo> io_;
  FilterInstance *instance_ = nullptr;
  BufferedStream *stream_ = nullptr;
};

TEST_F(StreamTest, BufferSizeComesFromOption112) {
  struct Case {
    int kib;  // -1: option not set
    uint32_t bytes;
  };
  for (Case c : {Case{-1, 2048}, Case{8, 8192}, Case{64, 65536}, Case{0, 2048}, Case{1024, 1 << 20},
                 Case{5000000, 1 << 20}, Case{0x7FFFFFFF, 1 << 20}}) {
    SCOPED_TRACE(c.kib);
    if (c.kib >= 0) SetBufferKib(static_cast<uint32_t>(c.kib));
    MemoryIo io(Pattern(16));
    BufferedStream *stream = nullptr;
    FilterInstance *instance = VwAllocProc();
    VwLocalUp(io.io(), &stream, instance);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->capacity, c.bytes);
    EXPECT_EQ(stream->self, stream);
    EXPECT_EQ(stream->count, 0);
    EXPECT_EQ(stream->valid, 0u);
    EXPECT_EQ(stream->bufferPos, 0);
    HostIo *back = nullptr;
    VwLocalDown(stream, &back);
    VwFreeProc(instance);
    UTClearGlobalOption(QAFILTER_OPTION_BUFFER_KIB);
  }
}

TEST_F(StreamTest, ReadsTheWholeFileAcrossRefills) {
  for (uint32_t maxRead : {0u, 1u, 700u}) {
    SCOPED_TRACE(maxRead);
    auto bytes = Pattern(5000);
    MemoryIoOptions options;
    options.maxReadBytes = maxRead;
    MemoryIo io(bytes, options);
    FilterInstance *instance = VwAllocProc();
    BufferedStream *stream = nullptr;
    VwLocalUp(io.io(), &stream, instance);
    for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(StreamGetByte(stream), bytes[i]) << i;
    EXPECT_EQ(StreamGetByte(stream), kEndOfData);
    EXPECT_EQ(StreamTell(stream), 5000u);
    if (maxRead == 0) {
      EXPECT_EQ(io.counters().reads, 4);  // 2048 + 2048 + 904, then the empty read
    }
    HostIo *back = nullptr;
    VwLocalDown(stream, &back);
    VwFreeProc(instance);
  }
}

TEST_F(StreamTest, WordsAreLittleEndian) {
  Open({0x34, 0x12, 0xFF});
  EXPECT_EQ(StreamGetWord(stream_), 0x1234);
  // One byte left, then the end: 0xFF + 0xFFFF * 256 kept to 16 bits.
  EXPECT_EQ(StreamGetWord(stream_), static_cast<uint16_t>(0xFF + 0xFFFF * 256));
  EXPECT_EQ(StreamGetWord(stream_), 0xFEFF);
}

TEST_F(StreamTest, EndOfDataKeepsTheStreamUsable) {
  Open(Pattern(3));
  for (int i = 0; i < 3; ++i) StreamGetByte(stream_);
  EXPECT_EQ(StreamGetByte(stream_), kEndOfData);
  EXPECT_EQ(stream_->count, 0);
  EXPECT_EQ(stream_->cursor, stream_->buffer + 1);
  int readsBefore = io_->counters().reads;
  EXPECT_EQ(StreamGetByte(stream_), kEndOfData);
  EXPECT_EQ(io_->counters().reads, readsBefore + 1);  // asks the host again
  EXPECT_EQ(StreamGetWord(stream_), 0xFEFF);
  // Still usable: a seek back delivers the file again.
  StreamSeek(stream_, 1);
  EXPECT_EQ(StreamGetByte(stream_), Pattern(3)[1]);
}

TEST_F(StreamTest, SeeksInsideTheBufferDoNotCallTheHost) {
  auto bytes = Pattern(4096);
  Open(bytes);
  StreamGetByte(stream_);  // fills bytes 0..2047
  int seeks = io_->counters().seeks + io_->counters().seeks64;
  for (uint32_t pos : {2047u, 0u, 1000u, 5u}) {
    StreamSeek(stream_, pos);
    EXPECT_EQ(StreamTell(stream_), pos);
    EXPECT_EQ(StreamGetByte(stream_), bytes[pos]);
  }
  EXPECT_EQ(io_->counters().seeks + io_->counters().seeks64, seeks);
  // The range is half-open: the first byte after the buffer leaves it.
  StreamSeek(stream_, 2048);
  EXPECT_EQ(io_->counters().seeks, seeks + 1);
  EXPECT_EQ(stream_->valid, 0u);
  EXPECT_EQ(StreamGetByte(stream_), bytes[2048]);
}

TEST_F(StreamTest, PositioningModeFollowsTheHostsAnswer) {
  for (bool position64 : {false, true}) {
    SCOPED_TRACE(position64);
    auto bytes = Pattern(6000);
    MemoryIoOptions options;
    options.position64 = position64;
    MemoryIo io(bytes, options);
    FilterInstance *instance = VwAllocProc();
    BufferedStream *stream = nullptr;
    VwLocalUp(io.io(), &stream, instance);
    StreamSeek(stream, 4000);
    EXPECT_EQ(StreamGetByte(stream), bytes[4000]);
    // The refill tells the host's position first and seeks only when it differs.
    EXPECT_EQ(io.counters().tells64 > 0, position64);
    EXPECT_EQ(io.counters().tells > 0, !position64);
    EXPECT_EQ(io.counters().seeks64, 0);  // StreamSeek itself positioned the host
    HostIo *back = nullptr;
    VwLocalDown(stream, &back);
    VwFreeProc(instance);
  }
}

TEST_F(StreamTest, PositionsFrom2GiBOnStayUnsigned) {
  Open(Pattern(16));
  StreamSeek(stream_, 0x90000000u);
  EXPECT_EQ(stream_->bufferPos, 0x90000000LL);
  EXPECT_EQ(StreamTell(stream_), 0x90000000u);
  EXPECT_EQ(StreamGetByte(stream_), kEndOfData);  // nothing there in a 16-byte file
  ASSERT_FALSE(io_->counters().seekTargets.empty());
  EXPECT_EQ(io_->counters().seekTargets.back(), 0x90000000u);
}

TEST_F(StreamTest, TellAndSeekReturnToTheSameByte) {
  auto bytes = Pattern(5000);
  Open(bytes);
  StreamSeek(stream_, 1234);
  EXPECT_EQ(VwStreamTell(stream_, instance_), 0u);
  EXPECT_EQ(instance_->state.save.streamPos, 1234u);
  for (int i = 0; i < 3000; ++i) StreamGetByte(stream_);
  EXPECT_EQ(VwStreamSeek(stream_, instance_), 0u);
  EXPECT_EQ(StreamGetByte(stream_), bytes[1234]);
}

TEST_F(StreamTest, FailingHostSeekIsReportedAndRetriedOnTheNextRead) {
  auto bytes = Pattern(5000);
  MemoryIoOptions options;
  options.position64 = false;
  Open(bytes, options);
  instance_->state.save.streamPos = 3000;
  io_->options().failAllSeeks = true;
  EXPECT_EQ(VwStreamSeek(stream_, instance_), VW_SEEK_FAILED);
  EXPECT_EQ(stream_->bufferPos, 3000);  // the position is taken whether the seek worked or not
  EXPECT_EQ(StreamGetByte(stream_), kEndOfData);  // the refill's own seek fails too
  io_->options().failAllSeeks = false;
  EXPECT_EQ(StreamGetByte(stream_), bytes[3000]);  // asked again from the recorded position
}

TEST_F(StreamTest, FailingReadReadsAsEndOfData) {
  MemoryIoOptions options;
  options.failReadAt = 0;
  Open(Pattern(100), options);
  EXPECT_EQ(StreamGetByte(stream_), kEndOfData);
  EXPECT_EQ(StreamGetByte(stream_), Pattern(100)[0]);
}

TEST(StreamCreation, FailsCleanlyWhenTheHeapIsExhausted) {
  for (int allowed : {0, 1}) {  // the stream, then its buffer
    MemoryIo io(Pattern(16));
    FilterInstance *instance = VwAllocProc();
    BufferedStream *stream = reinterpret_cast<BufferedStream *>(1);
    PlatformHeapFailAfter(allowed);
    VwLocalUp(io.io(), &stream, instance);
    PlatformHeapFailAfter(-1);
    EXPECT_EQ(stream, nullptr);
    // The routines are set even without a stream.
    EXPECT_EQ(instance->soRoutines[0], reinterpret_cast<VwRoutine>(&SODummy));
    HostIo *back = io.io();
    VwLocalDown(nullptr, &back);  // a null stream is accepted and hands back nothing
    EXPECT_EQ(back, nullptr);
    VwFreeProc(instance);
  }
}

}  // namespace
