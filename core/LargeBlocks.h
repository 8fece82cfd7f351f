#pragma once

// Makes the allocator take every block of a megabyte or more straight from the system, whatever was
// freed before; to be called first thing in main(). The text of a large transcript grows in steps that
// double its store. glibc serves blocks below a threshold from its heap, where growing one means
// copying it; and it raises that threshold, up to 32 MiB, each time a large block is freed (the word
// list read at start frees one). A 60 MB transcript then stood still for up to 140 ms at a time
// while its store was copied. A block of its own grows by remapping, without a copy.
void takeLargeBlocksFromSystem();
