#pragma once

// Gives the system back the pages of the C library's heaps that hold nothing
// now. Freed blocks between live ones are not at a heap's end, where a free
// gives memory back by itself: after a start with a long catalogue, the
// parsed file and the texts decoded on the way (about 10 MB at 100,000
// items, most of it in the read-ahead thread's heap) would stay resident.
void giveBackFreedMemory();
