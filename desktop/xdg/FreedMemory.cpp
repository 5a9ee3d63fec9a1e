/*
 * Tunes glibc's malloc thresholds and trims its heaps on request.
 */
#include "FreedMemory.h"

#include <malloc.h>

void keepFreedMemoryReturnable()
{
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
}

void giveBackFreedMemory()
{
    malloc_trim(0);
}
