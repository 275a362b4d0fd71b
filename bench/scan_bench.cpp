// The recovery search against a plain read of the same file: a database's describing blocks, then
// N MiB of noise, searched for record blocks (host::MapWholeFile, as `qadb export --recover`
// searches) and read straight through in 1 MiB pieces; best of R runs each, the file in the page
// cache. The goal: the search within twice the read's time.
//   scan_bench [--mib N] [--runs R] [FILE]     (default: 1024 MiB, 3 runs, a file in TMPDIR)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "builder/database_builder.h"
#include "host/database/database_schema.h"
#include "host/database/file_io.h"
#include "host/database/recovery.h"
#include "host/values/value_check.h"

namespace {

namespace builder = qadb::builder;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Writes the blocks of a one-record database that come before its first record block, then mib MiB
// of noise. The one real record is left out, so anything the search later reports as a record is a
// false match.
bool WriteNoise(const std::string &path, uint64_t mib, std::vector<uint8_t> *describing) {
  builder::DatabasePlan plan;
  plan.fields = {builder::FieldPlan::Text("Name"), builder::FieldPlan::Text("City"),
                 builder::FieldPlan::Number("Qty", 0, false), builder::FieldPlan::Date("When")};
  plan.records = {{{"a", "b", "1", "1994/03/07"}}};
  builder::BuiltDatabase built = builder::Build(plan);
  describing->assign(built.bytes.begin(), built.bytes.begin() + built.recordBlockPos.front());
  std::FILE *out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  std::fwrite(describing->data(), 1, describing->size(), out);
  // 2^20 / 8 = 131072 words of 8 bytes make one piece of 1 MiB, and the loop below writes mib of
  // them.
  std::vector<uint64_t> piece((1u << 20) / 8);
  // The start must not be 0, since shifting and XORing 0 gives 0 forever. A fixed start gives the
  // same noise on every run.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (uint64_t m = 0; m < mib; ++m) {
    for (uint64_t &word : piece) {  // xorshift64: noise of every byte value
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    std::fwrite(piece.data(), 8, piece.size(), out);
  }
  return std::fclose(out) == 0;
}

// Times the reads alone: opening, allocating the buffer and closing fall outside the clock. *bytes
// serves as both the running total and the next offset, so a short read is simply continued from
// where it stopped.
double ReadThrough(const std::string &path, uint64_t *bytes) {
  int fd = open(path.c_str(), O_RDONLY);
  std::vector<char> buffer(1u << 20);
  *bytes = 0;
  auto start = Clock::now();
  for (ssize_t n; (n = pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(*bytes))) > 0;)
    *bytes += static_cast<uint64_t>(n);
  double seconds = Seconds(start);
  close(fd);
  return seconds;
}

}  // namespace

int main(int argc, char **argv) {
  uint64_t mib = 1024;
  int runs = 3;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--mib") == 0 && i + 1 < argc) {
      mib = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else {
      path = argv[i];
    }
  }
  bool temporary = path.empty();
  // Without a FILE argument the noise goes to a fixed name in TMPDIR, or in /tmp, and is removed
  // after the results are printed. A FILE that is given is overwritten with noise as well, but
  // stays in place.
  if (temporary) path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/scan_bench.noise";
  std::vector<uint8_t> describing;
  if (!WriteNoise(path, mib, &describing)) {
    std::perror(path.c_str());
    return 1;
  }
  qadb::host::FileIo file;
  qadb::host::Error error;
  if (!file.Open(path, &error)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.detail.c_str());
    return 1;
  }
  qadb::host::DatabaseSchema schema;
  // The schema comes from the describing blocks in front of the noise. It supplies the field count
  // and the value check that the search holds candidate records to.
  if (!qadb::host::ReadSchema(file, &schema, &error)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.detail.c_str());
    return 1;
  }
  qadb::host::TypedValueCheck check(schema);
  // The rule below keeps the address of this object, so it has to live until the last search is
  // done.
  qadb::host::RecordRule rule{file.size(), schema.fieldCount, &check};
  // Starting values far above a real run's time, so that the first run replaces them through min.
  double read = 1e9, search = 1e9;
  uint64_t bytes = 0, found = 0;
  for (int r = 0; r < runs; ++r) {
    read = std::min(read, ReadThrough(path, &bytes));
    auto start = Clock::now();
    qadb::host::RecoveryMap map = qadb::host::MapWholeFile(file, rule, {});
    search = std::min(search, Seconds(start));
    found = map.recovered();
  }
  // Rates use MB of 10^6 bytes and count the describing blocks too, while the leading figure is
  // MiB of noise alone: 1024 MiB read in 0.5 s shows as about 2147 MB/s.
  std::printf("%llu MiB of noise: read %.3f s (%.0f MB/s), search %.3f s (%.0f MB/s), search / read %.2f, "
              "records found %llu\n",
              static_cast<unsigned long long>(mib), read, static_cast<double>(bytes) / read / 1e6, search,
              static_cast<double>(bytes) / search / 1e6, search / read, static_cast<unsigned long long>(found));
  if (temporary) std::remove(path.c_str());
  // Success needs no record found in the noise and no file error. The time ratio is printed but
  // does not affect the status.
  return found == 0 && !file.error().failed() ? 0 : 1;
}
