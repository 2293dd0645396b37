#include "protocol/replymemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace norda::config_hw::rpcapi {

void keepReplyMemory()
{
    [[maybe_unused]] static const bool applied = [] {
#if defined(__GLIBC__)
        // The largest threshold the C library would reach on its own, and
        // twice that before the heap is trimmed, as its own rule keeps them.
        constexpr int mapThreshold = 32 * 1024 * 1024;
        mallopt(M_MMAP_THRESHOLD, mapThreshold);
        mallopt(M_TRIM_THRESHOLD, 2 * mapThreshold);
#endif
        return true;
    }();
}

} // namespace norda::config_hw::rpcapi
