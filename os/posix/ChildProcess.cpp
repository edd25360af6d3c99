/*
 * Runs a shell command as a child process, with a pipe as its standard input and a file that
 * collects both output streams. Start stores the pid and the pipe's write end in Handles;
 * WriteLine feeds that pipe, and CloseInput closes it so that the program can see end of file.
 * Wait, Running and Kill all go through Reap, which collects the exit status and keeps it for
 * later calls.
 */
#include "os/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace os {

struct ChildProcess::Handles
{
    pid_t pid = -1;
    int input = -1; // our end of the program's standard input
    std::optional<int> exitCode;

    void CloseInput()
    {
        if (input >= 0)
            ::close(input);
        input = -1;
    }

    // Reaps the program if it has ended; true once it has.
    bool Reap(int options)
    {
        // waitpid with -1 would collect any child of the host, so a program not started or already
        // reaped stops here.
        if (pid < 0)
            return true;
        int status = 0;
        pid_t done = ::waitpid(pid, &status, options);
        if (done == 0)
            return false;
        // A death by signal is reported the way a shell does it: SIGKILL is 9, so the code becomes
        // 128 + 9 = 137.
        if (done == pid)
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // The system may reuse a reaped pid; forgetting it keeps Kill from hitting an unrelated
        // process.
        pid = -1;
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
    int output = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (output < 0) {
        *error = "cannot open " + outputFile + ": " + std::strerror(errno);
        return false;
    }
    int pipeEnds[2];
    // Close-on-exec leaves the program only the copies dup2 makes. If it inherited the write end
    // too, it would never see end of file on its input.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        ::close(output);
        return false;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        // The child: only async-signal-safe calls until exec.
        ::dup2(pipeEnds[0], STDIN_FILENO);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Saved before the closes, which may overwrite errno.
    const int forkError = errno;
    ::close(pipeEnds[0]);
    ::close(output);
    if (pid < 0) {
        ::close(pipeEnds[1]);
        *error = std::string("cannot start a process: ") + std::strerror(forkError);
        return false;
    }
    m_handles->pid = pid;
    m_handles->input = pipeEnds[1];
    m_handles->exitCode.reset();
    return true;
}

bool ChildProcess::WriteLine(const std::string& line)
{
    if (m_handles->input < 0)
        return false;
    std::string text = line + "\n";
    // A program that ended no longer reads: the write fails with EPIPE
    // instead of raising SIGPIPE.
    struct sigaction ignore
    {
    };
    struct sigaction previous
    {
    };
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    bool written = ::write(m_handles->input, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::sigaction(SIGPIPE, &previous, nullptr);
    return written;
}

void ChildProcess::CloseInput()
{
    m_handles->CloseInput();
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The end is noticed up to about 10 ms late; a limit of 0 checks once and does not sleep.
    while (!m_handles->Reap(WNOHANG)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return m_handles->exitCode;
}

bool ChildProcess::Running()
{
    return !m_handles->Reap(WNOHANG);
}

void ChildProcess::Kill()
{
    m_handles->CloseInput();
    if (m_handles->pid > 0) {
        ::kill(m_handles->pid, SIGKILL);
        // Without WNOHANG this blocks until the killed program is gone, so no zombie stays behind.
        m_handles->Reap(0);
    }
}

} // namespace os
