// The plug-in's record buffers: a large one is mapped for itself and leaves
// the C library's heaps alone, a small one is an ordinary block, either can
// fail as an allocation fails, and the free of a small one counts towards
// the freeing thread's give-back (a large one is back with the system).
#include "framework/message/LargeBlockAllocator.h"
#include "framework/message/LargeBlocks.h"
#include "framework/message/ThreadGiveBack.h"
#include "os/MappedMemory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <thread>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using ZivovaZeruz::LargeBlocks;
using ZivovaZeruz::RecordBytes;
using ZivovaZeruz::ThreadGiveBack;

constexpr std::size_t kMiB = 1024 * 1024;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kHeapFiguresTell = false;
#else
constexpr bool kHeapFiguresTell = true;
#endif

TEST(MappedMemory, ABlockIsZeroFilledWritableAndGoesBack)
{
    for (const std::size_t bytes : {std::size_t{1}, std::size_t{4096}, 3 * kMiB + 5}) {
        auto* block = static_cast<unsigned char*>(os::MapMemory(bytes));
        ASSERT_NE(block, nullptr) << bytes;
        EXPECT_EQ(block[0], 0u);
        EXPECT_EQ(block[bytes - 1], 0u);
        std::memset(block, 0xab, bytes);
        EXPECT_EQ(block[bytes / 2], 0xabu);
        os::UnmapMemory(block, bytes);
    }
    EXPECT_EQ(os::MapMemory(0), nullptr);
    os::UnmapMemory(nullptr, 10); // ignored
}

TEST(LargeBlocks, ABlockTheSystemCannotGiveFailsAsAnAllocationFails)
{
    // More than the address space of a 32-bit process and more than this
    // machine has.
    const std::size_t tooMuch = std::numeric_limits<std::size_t>::max() / 2;
    EXPECT_EQ(os::MapMemory(tooMuch), nullptr);
    EXPECT_THROW(static_cast<void>(LargeBlocks::Allocate(tooMuch)), std::bad_alloc);
    ZivovaZeruz::LargeBlockAllocator<char> allocator;
    EXPECT_THROW(static_cast<void>(allocator.allocate(tooMuch)), std::bad_alloc);
}

TEST(LargeBlocks, EveryBlockHoldsItsBytesWhateverItsSize)
{
    for (const std::size_t bytes : {std::size_t{1}, std::size_t{100}, LargeBlocks::kMappedAbove,
                                    LargeBlocks::kMappedAbove + 1, std::size_t{10'000'008}}) {
        auto* block = static_cast<unsigned char*>(LargeBlocks::Allocate(bytes));
        std::memset(block, 0x5a, bytes);
        EXPECT_EQ(block[bytes - 1], 0x5au) << bytes;
        LargeBlocks::Free(block, bytes);
    }
    const RecordBytes large(3 * kMiB, 'x');
    EXPECT_EQ(large.size(), 3 * kMiB);
    EXPECT_EQ(large.back(), 'x');
}

#if defined(__GLIBC__)
// What the C library's allocator holds in use: its heaps' blocks and those
// it mapped itself.
std::size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
#endif

TEST(LargeBlocks, ALargeBlockIsNoneOfTheHeapsAndASmallOneIs)
{
#if defined(__GLIBC__)
    if (!kHeapFiguresTell)
        GTEST_SKIP() << "the sanitizer's allocator keeps its own figures";
    const std::size_t before = HeapInUse();
    {
        const RecordBytes large(8 * kMiB, 'l');
        EXPECT_LT(HeapInUse(), before + kMiB) << "a record of 8 MiB took heap memory";
    }
    {
        const RecordBytes small(64 * 1024, 's');
        EXPECT_GE(HeapInUse(), before + 64 * 1024) << "a small record is an ordinary block";
    }
    EXPECT_LT(HeapInUse(), before + kMiB);
#else
    GTEST_SKIP() << "the heap's figures are glibc's";
#endif
}

TEST(LargeBlocks, AHeapBlockFreedCountsTowardsTheFreeingThreadsGiveBack)
{
    struct Case
    {
        std::size_t bytes;
        std::size_t counted;
    };
    for (const Case c :
         {Case{200, 200}, Case{LargeBlocks::kMappedAbove, LargeBlocks::kMappedAbove}, Case{2 * kMiB, 0}}) {
        const std::size_t bytes = c.bytes;
        void* block = LargeBlocks::Allocate(bytes);
        const std::size_t mineBefore = ThreadGiveBack::ThisThread().FreedSinceGiveBack();
        std::size_t counted = 0;
        std::thread freeing([&] {
            const std::size_t start = ThreadGiveBack::ThisThread().FreedSinceGiveBack();
            LargeBlocks::Free(block, bytes);
            counted = ThreadGiveBack::ThisThread().FreedSinceGiveBack() - start;
        });
        freeing.join();
        EXPECT_EQ(counted, c.counted) << bytes;
        EXPECT_EQ(ThreadGiveBack::ThisThread().FreedSinceGiveBack(), mineBefore) << bytes;
    }
}

} // namespace
