#include "FreedMemory.h"

#include <malloc.h>

void giveBackFreedMemory()
{
    malloc_trim(0);
}
