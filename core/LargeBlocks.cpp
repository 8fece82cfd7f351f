#include "core/LargeBlocks.h"

#include <malloc.h>

void takeLargeBlocksFromSystem()
{
    // Also keeps glibc from moving the threshold later on.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
}
