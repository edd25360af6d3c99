// Helpers of the script engine tests: a scratch directory tree, file writing,
// the process's thread count and a guard against waits that never end.
#pragma once

#include "tests/support/FinishWithin.h"
#include "tests/support/Platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace RurazeScriptTest {

namespace fs = std::filesystem;

// A fresh directory under the test's temporary directory, removed with
// everything in it at the end.
class ScratchDir
{
public:
    ScratchDir()
    {
        static std::atomic<int> counter{0};
        m_path = fs::path(::testing::TempDir()) /
                 ("lse" + std::to_string(::getpid()) + "_" + std::to_string(counter.fetch_add(1)));
        fs::create_directories(m_path);
        m_path = fs::canonical(m_path);
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const fs::path& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

inline void WriteFile(const fs::path& path, const std::string& text, bool append = false)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, append ? std::ios::app : std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using RurazeTest::ThreadCount;

using RurazeTest::FinishWithin;

// Runs `fire` once `limit` passes, unless destroyed before; ends blocking
// waits that would otherwise never end when the awaited event is lost.
class Watchdog
{
public:
    Watchdog(std::chrono::seconds limit, std::function<void()> fire)
        : m_thread([this, limit, fire = std::move(fire)] {
              std::unique_lock lock(m_mutex);
              if (!m_cancelled.wait_for(lock, limit, [this] { return m_done; }))
                  fire();
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_cancelled.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_cancelled;
    bool m_done = false;
    std::thread m_thread; // last: starts once the members above exist
};

// Polls `condition` until it holds or the deadline passes; for states that
// raise no event (a change mark).
template <class Condition>
bool EventuallyTrue(Condition&& condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace RurazeScriptTest
