// One trace scope of a public operation: opened when the host's logger exists
// and tracing is on, closed with its end message and end position at every
// exit of the scope, exceptions included.
#pragma once

#include "framework/log/HostCover.h"
#include "framework/log/HostLog.h"

#include <string>

namespace ZivovaZeruz {

class TraceScope
{
public:
    TraceScope(const char* unit, const char* function, int line);
    ~TraceScope();
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

    // Sets the text the scope closes with and where it closes; the last call
    // wins. Formats only when the scope is open.
    void SetEnd(int line, const char* format, ...) noexcept ZZ_PRINTF(3, 4);
    // Sets only where the scope closes.
    void SetEndLine(int line) noexcept { m_endLine = line; }
    // Closes with "True" or "False".
    void SetEndBool(int line, bool value) noexcept { SetEnd(line, "%s", value ? "True" : "False"); }

    const char* Function() const { return m_function; }

private:
    const char* m_unit;
    const char* m_function;
    int m_endLine;
    std::string m_endMessage;
    HostCover m_cover;
};

} // namespace ZivovaZeruz
