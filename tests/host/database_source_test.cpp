// Whatever a database named on the command line is (a pipe, a FIFO, a device, a sparse file), the
// copy made of it never passes the bound: a source larger than a database can be is refused once
// the bound is passed, not copied until the disk is full.
#include "host/platform/database_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

namespace qadb::host {
namespace {

constexpr uint64_t kBound = 100000;

// The size of what Prepare left to read, or of its copy.
uint64_t SizeOf(const std::string &path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

// Writes count bytes into fd on a thread of its own, then closes it (a reader that stops early
// ends the writing with EPIPE, which is ignored).
std::thread Feed(int fd, uint64_t count) {
  return std::thread([fd, count] {
    std::string chunk(4096, 'y');
    for (uint64_t left = count; left > 0;) {
      ssize_t n = write(fd, chunk.data(), static_cast<size_t>(std::min<uint64_t>(left, chunk.size())));
      if (n <= 0) break;
      left -= static_cast<uint64_t>(n);
    }
    close(fd);
  });
}

class DatabaseSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    char pattern[] = "/tmp/qadb-source-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  std::string dir_;
};

TEST_F(DatabaseSourceTest, PipeCopiesStopAtTheBound) {
  struct Case {
    uint64_t bytes;
    bool ok;
  };
  for (Case c : {Case{0, true}, Case{kBound - 1, true}, Case{kBound, true}, Case{kBound + 1, false},
                 Case{20 * kBound, false}}) {
    SCOPED_TRACE(c.bytes);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::thread writer = Feed(ends[1], c.bytes);
    DatabaseSource source;
    Error error;
    bool ok = source.Prepare("/proc/self/fd/" + std::to_string(ends[0]), &error, kBound);
    close(ends[0]);
    writer.join();
    EXPECT_EQ(ok, c.ok) << error.detail;
    EXPECT_TRUE(source.copied());
    EXPECT_LE(SizeOf(source.path()), kBound);
    if (c.ok) {
      EXPECT_EQ(SizeOf(source.path()), c.bytes);
    } else {
      EXPECT_EQ(error.detail, DatabaseSource::kTooLarge);
    }
  }
}

TEST_F(DatabaseSourceTest, EndlessSourcesAreRefusedAtTheBound) {
  std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&fifo] {
    int fd = open(fifo.c_str(), O_WRONLY);
    if (fd >= 0) Feed(fd, 50 * kBound).join();
  });
  for (const std::string &name : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(name);
    DatabaseSource source;
    Error error;
    EXPECT_FALSE(source.Prepare(name, &error, kBound));
    EXPECT_EQ(error.detail, DatabaseSource::kTooLarge);
    EXPECT_LE(SizeOf(source.path()), kBound);
  }
  writer.join();
}

TEST_F(DatabaseSourceTest, FilesAreReadInPlaceHoweverLarge) {
  // A sparse file far past the bound is not copied at all: the reader refuses it by its size.
  std::string sparse = dir_ + "/sparse.qadb";
  int fd = open(sparse.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 5LL << 30), 0);
  close(fd);
  DatabaseSource source;
  Error error;
  EXPECT_TRUE(source.Prepare(sparse, &error, kBound));
  EXPECT_FALSE(source.copied());
  EXPECT_EQ(source.path(), sparse);
}

}  // namespace
}  // namespace qadb::host
