// The plug-in's stop flag. It only ever goes from clear to set. Setting it
// wakes every wait that must end early when the plug-in stops: sleeps taken
// through SleepFor and whatever subscribed to it (receive waits, connect
// timers).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace ZivovaZeruz {

class StopFlag
{
public:
    // Keeps a callback subscribed while it lives. Once the destructor (or
    // Reset) returns the callback is not running and will not run; called
    // from inside that very callback, it returns at once.
    class Subscription
    {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        ~Subscription();
        void Reset();

    private:
        friend class StopFlag;
        Subscription(StopFlag* flag, std::uint64_t id) : m_flag(flag), m_id(id) {}
        StopFlag* m_flag = nullptr;
        std::uint64_t m_id = 0;
    };

    StopFlag() = default;
    StopFlag(const StopFlag&) = delete;
    StopFlag& operator=(const StopFlag&) = delete;

    bool IsSet() const { return m_set.load(std::memory_order_acquire); }

    // Sets the flag, wakes the sleepers and runs every subscribed callback
    // once, on this thread, with the flag's lock released: a callback may
    // call back into the flag (read it, sleep on it, set it, subscribe, reset
    // a subscription). Later calls do nothing more.
    void Set();

    // Sleeps for `duration` or until the flag is set; true when it is set.
    bool SleepFor(std::chrono::milliseconds duration) const;

    // `onSet` runs once when the flag is set (at once, here, if it already
    // is). Keep it short: the thread that sets the flag runs them in turn.
    [[nodiscard]] Subscription Subscribe(std::function<void()> onSet);

private:
    void Unsubscribe(std::uint64_t id);
    void RunSubscribers(std::unique_lock<std::mutex>& lock);

    std::atomic<bool> m_set{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_wake;
    std::map<std::uint64_t, std::function<void()>> m_subscribers;
    std::uint64_t m_nextId = 1;
    // The callback running now (0: none) and the thread that runs them.
    std::uint64_t m_running = 0;
    std::thread::id m_dispatcher;
};

} // namespace ZivovaZeruz
