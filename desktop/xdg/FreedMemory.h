#pragma once

// How the C library's allocator gives freed memory back to the system.
//
// Set once at the start, before any thread: the threshold for trimming a
// heap with a free end held at 1 MB. By default it follows the largest block
// freed that was mapped on its own (the settings file's bytes, the arrays of
// a parsed catalogue: several MB), and then the heaps of the sort's threads
// keep their freed sort keys (about 2.7 MB each after a sort of 100,000
// rows). Setting it fixes the threshold for mapping large blocks too: it is
// held where the default would climb to (32 MB), so that large blocks keep
// coming from the heaps as they do by default after a first large free.
void keepFreedMemoryReturnable();

// Gives the system back the pages of the heaps that hold nothing now. Freed
// blocks between live ones are not at a heap's end, where a free gives
// memory back by itself: after a start with a long catalogue, the parsed
// file and the texts decoded on the way (about 10 MB at 100,000 items, most
// of it in the read-ahead thread's heap) would stay resident.
void giveBackFreedMemory();
