/*
 * Runs a command line through CreateProcessA, with an anonymous pipe as its standard input and one
 * file for both output streams. Start keeps the process handle and the pipe's write end in
 * Handles. Wait, Running and Kill each pass Reap a time limit of their own; Reap records the exit
 * code and closes the process handle once the program has ended, and a null handle counts as ended
 * from then on.
 */
#include "os/ChildProcess.h"

#include <windows.h>

#include <vector>

namespace os {

struct ChildProcess::Handles
{
    HANDLE process = nullptr;
    HANDLE input = nullptr; // our end of the program's standard input
    std::optional<int> exitCode;

    void CloseInput()
    {
        if (input)
            ::CloseHandle(input);
        input = nullptr;
    }

    // Closes the process handle once the program has ended.
    bool Reap(DWORD limit)
    {
        if (!process)
            return true;
        if (::WaitForSingleObject(process, limit) != WAIT_OBJECT_0)
            return false;
        DWORD code = 0;
        if (::GetExitCodeProcess(process, &code))
            exitCode = static_cast<int>(code);
        ::CloseHandle(process);
        process = nullptr;
        return true;
    }
};

ChildProcess::ChildProcess() : m_handles(std::make_unique<Handles>()) {}

ChildProcess::~ChildProcess()
{
    Kill();
}

bool ChildProcess::Start(const std::string& command, const std::string& outputFile, std::string* error)
{
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Append access without general write access puts each write at the end of the file, so
    // earlier output is kept and the two streams do not overwrite each other.
    HANDLE output = ::CreateFileA(outputFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherited, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) {
        *error = "cannot open " + outputFile + ": error " + std::to_string(::GetLastError());
        return false;
    }
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    // Both ends come out inheritable. A copy of the write end in the program would keep its input
    // open even after CloseInput.
    if (!::CreatePipe(&readEnd, &writeEnd, &inherited, 0)) {
        *error = "cannot make a pipe: error " + std::to_string(::GetLastError());
        ::CloseHandle(output);
        return false;
    }
    // Only the program's end is inherited.
    ::SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION started{};
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0'); // CreateProcessA may write into the command line
    // TRUE lets the standard handles pass to the program. No shell stands in between, so
    // redirections in the command are not interpreted, unlike on POSIX.
    BOOL ok = ::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                               &started);
    // Read before the CloseHandle calls, which may change the last error.
    const DWORD startError = ::GetLastError();
    ::CloseHandle(readEnd);
    ::CloseHandle(output);
    if (!ok) {
        ::CloseHandle(writeEnd);
        *error = "cannot start '" + command + "': error " + std::to_string(startError);
        return false;
    }
    ::CloseHandle(started.hThread);
    m_handles->process = started.hProcess;
    m_handles->input = writeEnd;
    m_handles->exitCode.reset();
    return true;
}

bool ChildProcess::WriteLine(const std::string& line)
{
    if (!m_handles->input)
        return false;
    std::string text = line + "\n";
    DWORD written = 0;
    // Start closed our copy of the read end; once the program's copy is gone too, the write fails
    // rather than filling a pipe nobody reads.
    return ::WriteFile(m_handles->input, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

void ChildProcess::CloseInput()
{
    m_handles->CloseInput();
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit)
{
    if (!m_handles->Reap(static_cast<DWORD>(limit.count())))
        return std::nullopt;
    // Also empty when nothing was ever started, so an empty result does not always mean that the
    // limit passed.
    return m_handles->exitCode;
}

bool ChildProcess::Running()
{
    return !m_handles->Reap(0);
}

void ChildProcess::Kill()
{
    m_handles->CloseInput();
    if (m_handles->process) {
        ::TerminateProcess(m_handles->process, 1);
        // TerminateProcess returns before the process is gone, so Kill waits here without a limit
        // for its end and exit code.
        m_handles->Reap(INFINITE);
    }
}

} // namespace os
