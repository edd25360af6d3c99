// One thread's give-back of the memory the C library keeps free: once the
// thread has freed kAfterFreed bytes or more of the plug-in's own buffers
// since its last give-back, it asks the allocator to hand its free memory
// back (os::GiveBackFreeMemory), at most once every kAtMostEvery, at its own
// park point. No other thread is woken for it and no timer runs: a thread
// that parks while one is owed but not yet due parks no longer than until it
// is (UntilDue), and gives back when it looks again.
//
// The count is of the bytes the plug-in frees into the heap: its record
// buffers that are heap blocks (LargeBlocks) and its handled requests (the
// bytes they were read from), never the allocator's own figures.
//
// The channel's strand never gives back: it is the only reader of the
// socket, and a give-back walks every heap of the process.
//
// Threads: ThisThread is the calling thread's own object; any other object
// is its owner's alone.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace ZivovaZeruz {

class ThreadGiveBack
{
public:
    using Clock = std::chrono::steady_clock;
    using GiveBack = void (*)();

    static constexpr std::size_t kAfterFreed = 1024u * 1024u;
    static constexpr std::chrono::milliseconds kAtMostEvery{1000};

    // Gives back through `giveBack` (os::GiveBackFreeMemory by default).
    explicit ThreadGiveBack(GiveBack giveBack = nullptr) noexcept;

    // The calling thread's own.
    static ThreadGiveBack& ThisThread() noexcept;

    // `bytes` of the plug-in's memory were freed on this thread.
    void Freed(std::size_t bytes) noexcept;

    // The park point: gives back when kAfterFreed bytes were freed since the
    // last give-back and that one is kAtMostEvery ago or more; true then.
    bool AtParkPoint(Clock::time_point now = Clock::now()) noexcept;
    // How long a give-back that is owed waits to be due; nothing when none
    // is owed (or it is due now).
    std::optional<std::chrono::milliseconds> UntilDue(Clock::time_point now = Clock::now()) const noexcept;

    std::size_t FreedSinceGiveBack() const noexcept { return m_freed; }

private:
    GiveBack m_giveBack;
    std::size_t m_freed = 0;
    std::optional<Clock::time_point> m_last;
};

} // namespace ZivovaZeruz
