// Large buffers that are filled at once (an answer of many megabytes): the kernel is asked to
// back them with huge pages, so that filling one costs a page fault per 2 MiB instead of one per
// 4 KiB. Only a request; where the kernel does not do it, nothing changes.
#pragma once

#include <cstddef>

namespace kalvex {

// Call before the buffer is first written; smaller buffers are left alone.
void adviseHugePages(void* data, size_t bytes);

}  // namespace kalvex
