// How many CPUs this process may keep busy: those its affinity mask allows (taskset, a
// container's cpuset), fewer where a cgroup's CPU quota gives less time than that (cpu.max, or
// cfs_quota_us on the older hierarchy). The default number of export threads.
#pragma once

#include <optional>
#include <string>

namespace qadb::host {

unsigned UsableCpus();

// The CPUs a cgroup quota allows, from cpu.max text ("max 100000", "250000 100000": rounded up),
// or nullopt for no limit or text that says nothing.
std::optional<unsigned> CpusOfQuota(const std::string &cpuMax);

}  // namespace qadb::host
