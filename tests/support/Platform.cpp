#include "tests/support/Platform.h"

// Before windows.h: Asio's Windows sockets header must come first.
#include <asio.hpp>

#include <thread>

#if defined(_WIN32)
// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
// clang-format on

#include <cstdint>
#else
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#endif

namespace RurazeTest {

bool WaitForThreadCount(std::size_t count, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The count is read before the clock, so a zero limit still gets one check. Fewer threads than
    // asked for also end the wait, so a caller that needs an exact number has to compare again.
    while (ThreadCount() > count) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

#if defined(_WIN32)

std::size_t ThreadCount()
{
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    const DWORD self = ::GetCurrentProcessId();
    std::size_t count = 0;
    THREADENTRY32 entry{};
    // dwSize must be set before Thread32First, which fails otherwise.
    entry.dwSize = sizeof entry;
    // The snapshot covers the threads of the whole system, so they are filtered by owning process.
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == self)
            ++count;
    }
    ::CloseHandle(snapshot);
    return count;
}

unsigned long SystemThreadId()
{
    return ::GetCurrentThreadId();
}

std::optional<std::size_t> OpenDescriptorCount()
{
    return std::nullopt;
}

std::size_t ResidentBytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return counters.WorkingSetSize;
}

int NoSuchFileError()
{
    return ERROR_FILE_NOT_FOUND;
}

int NotADirectoryError()
{
    return ERROR_DIRECTORY;
}

bool WorkingDirectoryCanBeRemoved()
{
    return false;
}

PipeWithoutWriter::PipeWithoutWriter(const std::string&)
    : m_path("\\\\.\\pipe\\ruraze-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
             std::to_string(reinterpret_cast<std::uintptr_t>(this)))
{
    HANDLE pipe = ::CreateNamedPipeA(m_path.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0,
                                     0, 0, nullptr);
    m_open = pipe != INVALID_HANDLE_VALUE;
    m_handle = m_open ? pipe : nullptr;
}

PipeWithoutWriter::~PipeWithoutWriter()
{
    if (m_handle)
        ::CloseHandle(static_cast<HANDLE>(m_handle));
}

#else

std::size_t ThreadCount()
{
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator task("/proc/self/task", error), end; !error && task != end;
         task.increment(error))
        ++count;
    return count;
}

unsigned long SystemThreadId()
{
    return static_cast<unsigned long>(::syscall(SYS_gettid));
}

std::optional<std::size_t> OpenDescriptorCount()
{
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator fd("/proc/self/fd", error), end; !error && fd != end;
         fd.increment(error))
        ++count;
    if (error)
        return std::nullopt;
    // The iterator's own descriptor on the folder is listed too.
    return count > 0 ? count - 1 : 0;
}

std::size_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    if (!(statm >> pages >> resident))
        return 0;
    // statm counts pages: 500 resident pages of 4096 bytes give 2,048,000.
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

int NoSuchFileError()
{
    return ENOENT;
}

int NotADirectoryError()
{
    return ENOTDIR;
}

bool WorkingDirectoryCanBeRemoved()
{
    return true;
}

PipeWithoutWriter::PipeWithoutWriter(const std::string& folder) : m_path(folder + "/router.fifo")
{
    // mkfifo fails when the path already exists; m_open is then false and the destructor leaves
    // the existing file alone.
    m_open = ::mkfifo(m_path.c_str(), 0600) == 0;
}

PipeWithoutWriter::~PipeWithoutWriter()
{
    if (m_open)
        ::unlink(m_path.c_str());
}

#endif

bool SelfConnectCompletes()
{
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    std::error_code error;
    socket.open(asio::ip::tcp::v4(), error);
    socket.bind(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0), error);
    asio::ip::tcp::endpoint own = socket.local_endpoint(error);
    if (error)
        return false;
    socket.connect(own, error);
    const bool completed = !error;
    socket.set_option(asio::socket_base::linger(true, 0), error); // leave nothing on the port
    socket.close(error);
    return completed;
}

} // namespace RurazeTest
