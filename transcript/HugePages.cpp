#include "transcript/HugePages.h"

#include <cstdint>
#include <sys/mman.h>

void adviseHugePages(void *data, qsizetype bytes)
{
    constexpr std::uintptr_t hugePage = 2 * 1024 * 1024;
    if (bytes < qsizetype(4 * hugePage))
        return;
    // Only whole huge pages inside the buffer: the memory around it belongs to someone else.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + hugePage - 1) & ~(hugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(bytes)) & ~(hugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}
