/*
 * Counts the cores in the calling thread's affinity mask, or else the hardware's, at least 1.
 */
#include "core/UThreadUtil.h"

#include <sched.h>

#include <algorithm>

unsigned UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
    return std::max(std::thread::hardware_concurrency(), 1u);
}
