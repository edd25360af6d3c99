// Change notification for one directory (not its subdirectories): which files
// in it were written. One thread opens the watch and waits on it; any thread
// may end that wait.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace os {

// Folds the letter case of a path the way the file system compares names, so
// that folded texts can serve as map keys. Identity where names are
// case-sensitive (POSIX); "A" to "Z" onto "a" to "z" on Win32.
std::string FoldPathCase(std::string path);

class DirectoryWatch
{
public:
    enum class Outcome
    {
        Changed, // `modified` holds the names written since the last wait (may be empty)
        Exit,    // Notify was called
        Failed,  // waiting failed; `error` holds the system error code
        // The next change request could not be issued, so the watch is
        // over: the file system does not support it, or it failed with
        // `error`. Only where requests are issued one at a time (Win32).
        Unsupported,
        RequestFailed,
    };

    struct Result
    {
        Outcome outcome = Outcome::Failed;
        // File names relative to the directory, in their own case, each once.
        std::vector<std::string> modified;
        int error = 0;
    };

    // Creates the wake-up at once, so Notify works from here on, before Open
    // and before any thread waits.
    DirectoryWatch();
    // Only once no thread waits any more.
    ~DirectoryWatch();
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    // 0, or the system error code of creating the wake-up. Without the wake-up
    // a wait could never be ended from outside, so the owner must not wait.
    int WakeError() const;

    // Starts listening on `directory`; returns 0 or the system error code
    // (ENOTDIR / ERROR_DIRECTORY for a path that is no directory). Changes
    // are collected from here on, also before the first Wait. Called once,
    // by the thread that then waits.
    int Open(const std::string& directory);

    // Blocks without a time limit until files in the directory are written,
    // Notify is called, or waiting fails. Once Notify was called, this and
    // every later Wait return Exit at once, changes or not. One waiting thread
    // only; only after a successful Open.
    Result Wait();

    // Ends the current wait, or the next one if nobody waits yet. Any thread,
    // any moment from construction on, any number of times; never blocks.
    void Notify();

private:
    struct Handles;
    std::unique_ptr<Handles> m_handles;
};

} // namespace os
