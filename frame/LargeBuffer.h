#pragma once

#include <cstddef>

// Memory for large buffers that are written whole right after they are
// allocated (image pixels, display pictures): never zero-filled here.
//
// On Linux a block of 2 MiB or more is mapped on its own, its start aligned
// to 2 MiB and marked MADV_HUGEPAGE, so that the system may back it with
// huge pages where it offers them (far fewer page faults when it is first
// written); it goes back to the system when freed. Smaller blocks, and every
// block elsewhere, come from malloc. Any thread.

// An uninitialised block of at least `bytes` bytes (at least 1), or null when
// the memory cannot be had.
void *allocLargeBuffer(size_t bytes);
// Frees a block of allocLargeBuffer; `bytes` must be the size it was asked
// for. Null is ignored.
void freeLargeBuffer(void *block, size_t bytes);
