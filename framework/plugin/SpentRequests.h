// The requests the processing thread has handled, on their way back to the
// transfer thread that parsed them, which frees them on its own thread.
//
// Why: the allocator keeps a cache of freed blocks per thread. A tree parsed
// on one thread and freed on another fills the second thread's cache and
// leaves the first one's empty, so that every parse goes to the allocator's
// slow path; freed where it was made, the blocks of one request serve the
// parse of the next.
//
// What waits here is bounded: a request is kept only while the received
// bytes of all those waiting stay within kWaitingBound, so a large tree is
// freed at once by the thread that handled it, and no large record stays
// alive while the plug-in idles. The transfer thread frees what waits each
// time round its loop, in one batch; it is never woken just for that. The
// processing thread frees what waits itself before it parks, so that an idle
// plug-in holds nothing here.
//
// The receive bound: a request kept here is still counted with the channel's
// receive bound; FreeAll hands its bytes back only after its tree is freed,
// for the caller to release (the channel hears of memory once it is free).
//
// Threads: Keep is the processing thread's; FreeAll any thread, also two at
// once. Neither blocks beyond a short lock.
#pragma once

#include "framework/message/Package.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

namespace ZivovaZeruz {

class SpentRequests
{
public:
    // Received bytes of the requests that may wait here at once.
    static constexpr std::size_t kWaitingBound = 64u * 1024u;

    SpentRequests() = default;
    SpentRequests(const SpentRequests&) = delete;
    SpentRequests& operator=(const SpentRequests&) = delete;

    // Takes the handled request's tree over when it fits within the bound:
    // `request` is left holding an empty value of its own, and FreeAll
    // frees the tree and returns the bytes it was read from.
    // False, with `request` untouched, when it does not fit: the caller
    // frees it and releases its bytes as before.
    bool Keep(Package& request);

    // Frees every tree kept so far and returns the bytes they were read
    // from, for the caller to release to the channel now that the memory is
    // free; each kept request's bytes are returned once. The batch is taken
    // under one lock and freed outside it; with nothing kept no lock is
    // taken.
    std::size_t FreeAll();

    // Trees waiting and their received bytes, for the tests.
    std::size_t WaitingCount() const;
    std::size_t WaitingBytes() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Package> m_waiting;
    std::size_t m_waitingBytes = 0;
    // Whether anything waits, readable without the lock.
    std::atomic<bool> m_any{false};

    // The batch being freed; its buffer and m_waiting's trade places, so
    // that neither is allocated again once both have grown.
    std::mutex m_freeingMutex;
    std::vector<Package> m_freeing;
};

} // namespace ZivovaZeruz
