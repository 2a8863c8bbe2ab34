// How many processors this process may run on.
#ifndef VANTREL_PROCESSORS_H_
#define VANTREL_PROCESSORS_H_

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace vantrel {

// The processors the calling thread may run on: those of its affinity mask
// where the system has one (so `taskset -c 0` gives 1), else the machine's;
// at least 1. Costs a system call; threads are started from its answer, so
// that no two of ours take turns on one processor.
inline unsigned usable_processors() noexcept {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  // Fails only for a mask wider than cpu_set_t, of more than 1,024
  // processors: then the machine's count stands.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  const unsigned machine = std::thread::hardware_concurrency();
  return machine == 0 ? 1 : machine;
}

}  // namespace vantrel

#endif  // VANTREL_PROCESSORS_H_
