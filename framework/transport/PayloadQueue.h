// The payloads a channel has received, oldest first, on their way from the
// channel's strand to the processor's transfer thread.
//
// The strand pushes; one reader pops. The reader takes everything queued in
// one go, so that the two meet at the queue's lock once per batch, not per
// payload, and the strand notifies only a reader that is parked in its wait.
#pragma once

#include "framework/message/LargeBlockAllocator.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace ZivovaZeruz {

class PayloadQueue
{
public:
    // Strand. Never blocks on the reader.
    void Push(RecordBytes&& payload);

    // The oldest payload, waiting up to `wait` for one (without a limit for
    // nullopt); nothing when none came, at Wake, and at once after EndWaits.
    // The reader's thread.
    std::optional<RecordBytes> Pop(std::optional<std::chrono::milliseconds> wait);

    // Ends the wait that runs now, or else the next one to start (a reader
    // that decided to wait without a limit just before must still wake).
    // Any thread.
    void Wake();

    // The plug-in stops or the channel closes: every wait ends now and none
    // starts again. Any thread.
    void EndWaits();
    // Frees every payload queued; their bytes total. The reader's thread.
    std::size_t DropAll();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<RecordBytes> m_queued;
    bool m_waitsEnded = false;
    int m_waiters = 0;    // readers parked in Pop
    bool m_woken = false; // Wake called, no wait has ended on it yet

    std::mutex m_readerMutex;        // the reader's side
    std::deque<RecordBytes> m_taken; // taken off the queue, not yet popped
};

} // namespace ZivovaZeruz
