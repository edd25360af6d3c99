// The payloads a channel has received, oldest first, on their way from the
// channel's strand to the processor's transfer thread.
//
// The strand pushes; one reader pops. The reader takes everything queued in
// one go, so that the two meet at the queue's lock once per batch, not per
// payload, and the strand notifies only a reader that is parked in its wait.
#pragma once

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
    void Push(std::string&& payload);

    // The oldest payload, waiting up to `wait` for one; nothing when none
    // came, and at once after EndWaits. The reader's thread.
    std::optional<std::string> Pop(std::chrono::milliseconds wait);

    // The plug-in stops or the channel closes: every wait ends now and none
    // starts again. Any thread.
    void EndWaits();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_queued;
    bool m_waitsEnded = false;
    int m_waiters = 0; // readers parked in Pop

    std::mutex m_readerMutex;        // the reader's side
    std::deque<std::string> m_taken; // taken off the queue, not yet popped
};

} // namespace ZivovaZeruz
