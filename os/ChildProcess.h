// A program started by a command line, its standard input a pipe of ours
// and its output (standard output and error) written to a file. Ended by
// Terminate, or killed when the object goes while it still runs. One owner.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace os {

class ChildProcess
{
public:
    ChildProcess();
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Runs `command` through the system's shell (/bin/sh -c; on Windows the
    // line goes to CreateProcess as it is), its output appended to
    // `outputFile`. False with the reason in `error`.
    bool Start(const std::string& command, const std::string& outputFile, std::string* error);

    // Writes `line` and a line feed to the program's standard input; false
    // when the program no longer reads it.
    bool WriteLine(const std::string& line);
    // Closes the program's standard input (it reads end of file).
    void CloseInput();

    // The exit code once the program has ended within `limit`.
    std::optional<int> Wait(std::chrono::milliseconds limit);
    bool Running();

    // Ends the program at once (SIGKILL, TerminateProcess) and reaps it.
    void Kill();

private:
    struct Handles;
    std::unique_ptr<Handles> m_handles;
};

} // namespace os
