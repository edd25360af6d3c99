// What the tests need to know of the process and its platform: how many
// threads it runs, and the few system facts whose values differ between
// Linux and Windows.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace RurazeTest {

// The threads of this process as the system counts them: /proc/self/task on
// Linux, a Toolhelp snapshot on Windows (Wine counts its own service threads
// too, which come and go: compare against a baseline taken once the code
// under test has run once, never against a fixed number).
std::size_t ThreadCount();

// Waits until at most `count` threads run. An ended thread leaves the
// system's list a moment after a join returns (on Linux and under Wine
// alike), so a count taken right after a join can be one too high.
bool WaitForThreadCount(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5));

// The calling thread's id as the system numbers it (the thread id the log
// file shows for each line): gettid on Linux, GetCurrentThreadId on Windows.
unsigned long SystemThreadId();

// The file descriptors the process holds open (/proc/self/fd on Linux);
// nothing where the system does not tell them apart from its own handles
// (Windows, where Wine's service handles come and go).
std::optional<std::size_t> OpenDescriptorCount();

// The memory the process holds resident: VmRSS on Linux, the working set on
// Windows; 0 when the system does not tell.
std::size_t ResidentBytes();

// The system's error codes for a path that does not exist and for a path
// that is no directory (ENOENT / ENOTDIR, ERROR_FILE_NOT_FOUND /
// ERROR_DIRECTORY).
int NoSuchFileError();
int NotADirectoryError();

// Whether a process's current working directory can be removed under it
// (yes on Linux; Windows refuses).
bool WorkingDirectoryCanBeRemoved();

// Whether this system completes a connect from a socket to its own port while
// nobody listens there (Linux does, as a TCP simultaneous open).
bool SelfConnectCompletes();

// A path that names a pipe with no writer: opening and reading it would
// block (a FIFO on Linux, a named pipe on Windows). Removed with the object.
class PipeWithoutWriter
{
public:
    explicit PipeWithoutWriter(const std::string& folder);
    ~PipeWithoutWriter();
    PipeWithoutWriter(const PipeWithoutWriter&) = delete;
    PipeWithoutWriter& operator=(const PipeWithoutWriter&) = delete;

    bool IsOpen() const { return m_open; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    bool m_open = false;
    void* m_handle = nullptr;
};

} // namespace RurazeTest
