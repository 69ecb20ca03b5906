// Processor time of this process, the same measure as Lua's os.clock: the
// machines that run benchmarks are shared, so wall time mostly measures the
// neighbours. Under WASI it is the monotonic clock: the runtime's process
// clock is not dependable there.
#pragma once

#include <ctime>

inline double cpuSeconds() {
    timespec now{};
#if defined(__wasi__)
    clock_gettime(CLOCK_MONOTONIC, &now);
#else
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
#endif
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}
