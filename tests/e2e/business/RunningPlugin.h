// Starts the plug-in of a loaded library and stops it when the scope ends,
// also when a test fails half-way.
#pragma once

#include "tests/e2e/business/BusinessLibrary.h"

#include <string>

namespace RurazeBusinessTest {

class RunningPlugin
{
public:
    RunningPlugin(const BusinessLibrary& library, const std::string& name, const std::string& address)
        : m_library(library), m_startResult(library.StartPlugin(name.c_str(), address.c_str()))
    {
    }
    ~RunningPlugin() { Stop(); }
    RunningPlugin(const RunningPlugin&) = delete;
    RunningPlugin& operator=(const RunningPlugin&) = delete;

    int StartResult() const { return m_startResult; }

    // StopPlugin's result; 0 without a call once stopped.
    int Stop()
    {
        if (!m_running)
            return 0;
        m_running = false;
        return m_library.StopPlugin();
    }

private:
    const BusinessLibrary& m_library;
    int m_startResult;
    bool m_running = true;
};

} // namespace RurazeBusinessTest
