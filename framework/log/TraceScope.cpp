#include "framework/log/TraceScope.h"

#include "framework/log/detail/FormattedText.h"

#include <cstdarg>

namespace ZivovaZeruz {

TraceScope::TraceScope(const char* unit, const char* function, int line)
    : m_unit(unit), m_function(function), m_endLine(line)
{
    if (HostLog log = HostLog::Current(); log.IsEnabled(LogLevel::Trace))
        log.TraceBegin(unit, function, line, m_cover);
}

TraceScope::~TraceScope()
{
    if (m_cover && HostLog::Current().IsEnabled(LogLevel::Trace)) {
        m_cover.SetEndMessage(m_endMessage.c_str());
        m_cover.SetEndPosition(m_unit, m_function, m_endLine);
    }
    m_cover.Drop();
}

void TraceScope::SetEnd(int line, const char* format, ...) noexcept
{
    m_endLine = line;
    if (!m_cover)
        return;
    va_list args;
    va_start(args, format);
    detail::FormattedText<char> text(format, args);
    va_end(args);
    try {
        m_endMessage = text.Text();
    } catch (...) {
        // No room for the message: the scope still closes, with an empty one.
        m_endMessage.clear();
    }
}

} // namespace ZivovaZeruz
