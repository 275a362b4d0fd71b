/*
 * Works out how many CPUs this process may use. On Linux that is the smaller of the affinity
 * mask's count and the tightest cgroup quota; where neither gives a number, the hardware's count
 * is taken, and the result is at least 1. Both cgroup hierarchies end in CpusOfQuota, the older
 * one's two files being joined into the "quota period" form first.
 */
#include "host/platform/usable_cpus.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#ifdef __linux__
#include <sched.h>

#include <cerrno>
#include <vector>
#endif

namespace qadb::host {
namespace {

#ifdef __linux__
// A missing file gives an empty line, which CpusOfQuota takes as no quota.
std::string FirstLineOf(const std::string &path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The CPUs the affinity mask allows; 0 when the system does not say.
unsigned AffinityCpus() {
  // Tries masks of 1024, 4096 and so on up to 1048576 CPUs until the kernel's fits.
  for (size_t cpus = 1024; cpus <= (1u << 20); cpus *= 4) {
    cpu_set_t *set = CPU_ALLOC(cpus);
    if (set == nullptr) return 0;
    size_t size = CPU_ALLOC_SIZE(cpus);
    int got = sched_getaffinity(0, size, set);
    int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (got == 0) return static_cast<unsigned>(count);
    if (errno != EINVAL) return 0;  // EINVAL: the kernel's mask is larger than this one
  }
  return 0;
}

// The tightest quota on the way from this process's cgroup up to the root.
std::optional<unsigned> QuotaCpus() {
  std::ifstream groups("/proc/self/cgroup");
  std::optional<unsigned> tightest;
  auto take = [&](std::optional<unsigned> cpus) {
    if (cpus && (!tightest || *cpus < *tightest)) tightest = cpus;
  };
  for (std::string line; std::getline(groups, line);) {
    // "0::/path" on the unified hierarchy, "N:cpu,cpuacct:/path" on the older one.
    size_t first = line.find(':');
    size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    bool unified = controllers.empty();
    // The added commas make it match a whole name: "cpu,cpuacct" matches, "cpuset" does not.
    bool older = ("," + controllers + ",").find(",cpu,") != std::string::npos;
    if (!unified && !older) continue;
    // A parent's quota binds its children too, so each level is asked: "/a/b", then "/a", then
    // "/", where it stops.
    for (;;) {
      if (unified) {
        take(CpusOfQuota(FirstLineOf("/sys/fs/cgroup" + path + "/cpu.max")));
      } else {
        std::string base = "/sys/fs/cgroup/cpu,cpuacct" + path;
        std::string quota = FirstLineOf(base + "/cpu.cfs_quota_us");
        // The controller may be mounted under "cpu" alone; base changes as well, so that the
        // period is read from the same folder.
        if (quota.empty()) {
          base = "/sys/fs/cgroup/cpu" + path;
          quota = FirstLineOf(base + "/cpu.cfs_quota_us");
        }
        // A negative quota (-1) means no limit on the older hierarchy.
        if (!quota.empty() && quota[0] != '-')
          take(CpusOfQuota(quota + " " + FirstLineOf(base + "/cpu.cfs_period_us")));
      }
      if (path.empty() || path == "/") break;
      size_t slash = path.find_last_of('/');
      path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    }
  }
  return tightest;
}
#endif

}  // namespace

std::optional<unsigned> CpusOfQuota(const std::string &cpuMax) {
  std::istringstream in(cpuMax);
  std::string quota;
  unsigned long long period = 0;
  // "max 100000" has no limit; empty text fails to parse and gives no quota either.
  if (!(in >> quota >> period) || quota == "max" || period == 0) return std::nullopt;
  unsigned long long microseconds = 0;
  for (char c : quota) {
    if (c < '0' || c > '9') return std::nullopt;
    microseconds = microseconds * 10 + static_cast<unsigned>(c - '0');
    // Checked after each digit, so the next multiplication by 10 cannot overflow.
    if (microseconds > (1ull << 40)) return std::nullopt;
  }
  // Rounds up: "150000 100000" gives 2 CPUs, "50000 100000" gives 1.
  unsigned long long cpus = (microseconds + period - 1) / period;
  return static_cast<unsigned>(std::max(1ull, std::min(cpus, 1ull << 20)));
}

unsigned UsableCpus() {
  unsigned cpus = 0;
#ifdef __linux__
  cpus = AffinityCpus();
  // The quota only ever lowers the count: a mask of 8 with a quota of 2 gives 2, a mask of 2 with
  // a quota of 4 stays 2.
  if (std::optional<unsigned> quota = QuotaCpus(); quota && (cpus == 0 || *quota < cpus)) cpus = *quota;
#endif
  // hardware_concurrency may return 0 when it does not know, hence the minimum of 1 below.
  if (cpus == 0) cpus = std::thread::hardware_concurrency();
  return std::max(1u, cpus);
}

}  // namespace qadb::host
