#include "os/FreeMemory.h"

// Any C library header tells which C library this is.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <vector>
#endif

namespace os {

#if defined(__GLIBC__)
namespace {

// glibc gives the free top of a thread's heap back only when a free leaves
// it larger than the trim threshold, and a freed large block raises that
// threshold to twice its size (up to 64 MiB), so after large records the
// tops of the heaps that carried them stay resident for good; malloc_trim
// releases the free blocks of every heap, but not those tops. Blocks taken
// from this thread's heap, more than that threshold and more than one heap
// holds, and then freed lowest first, join into one free block at the end:
// either it becomes a top past the threshold, which the last free trims, or
// the heap was full and its old top went to the free lists, which
// malloc_trim releases. The blocks stay below the smallest mmap threshold,
// so that they come from the heap; only their headers are touched.
constexpr std::size_t kBlockBytes = 120 * 1024;
constexpr std::size_t kTakenBytes = 72 * 1024 * 1024;

void GiveBackThisThreadsHeapTop()
{
    std::vector<void*> blocks;
    blocks.reserve(kTakenBytes / kBlockBytes);
    for (std::size_t taken = 0; taken < kTakenBytes; taken += kBlockBytes) {
        void* block = std::malloc(kBlockBytes);
        if (!block)
            break;
        blocks.push_back(block);
    }
    std::sort(blocks.begin(), blocks.end());
    for (void* block : blocks)
        std::free(block);
}

} // namespace
#endif

void GiveBackFreeMemory()
{
#if defined(__GLIBC__)
    GiveBackThisThreadsHeapTop();
    malloc_trim(0);
#endif
    // Other C libraries give back on their own.
}

} // namespace os
