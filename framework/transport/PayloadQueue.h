// The payloads a channel has received, oldest first, on their way from the
// channel's strand to the processor's transfer thread.
//
// Each payload comes with its charge against the channel's receive bound,
// released when the payload is popped or dropped.
//
// The strand pushes; one reader pops. The reader takes everything queued in
// one go, so that the two meet at the queue's lock once per batch, not per
// payload, and the strand notifies only a reader that is parked in its wait.
#pragma once

#include "framework/message/LargeBlockAllocator.h"
#include "framework/message/ReceivedCharge.h"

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
    void Push(RecordBytes&& payload, ReceivedCharge&& charge);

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
    // Frees every payload queued, releasing their charges, and returns the
    // bytes of their payloads. The reader's thread.
    std::size_t DropAll();

    struct Received
    {
        RecordBytes payload;
        ReceivedCharge charge;
    };
    // Takes every payload queued, with its charge, oldest first: for a sink
    // that takes the channel's payloads over. Any thread.
    std::deque<Received> TakeAll();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Received> m_queued;
    bool m_waitsEnded = false;
    int m_waiters = 0;    // readers parked in Pop
    bool m_woken = false; // Wake called, no wait has ended on it yet

    std::mutex m_readerMutex;     // the reader's side
    std::deque<Received> m_taken; // taken off the queue, not yet popped
};

} // namespace ZivovaZeruz
