/*
 * Opens a cover at construction, gathers the end text and line while the scope runs, and hands
 * both over at destruction. Without a cover, SetEnd records only the line and skips the
 * formatting.
 */
#include "framework/log/TraceScope.h"

#include <cstdarg>
#include <cstdio>

namespace ZivovaZeruz {

TraceScope::TraceScope(const char* unit, const char* function, int line)
    : m_unit(unit), m_function(function), m_endLine(line)
{
    Log4* log = Log4::Instance();
    if (log && log->IsTraceEnabled())
        m_cover = log->TraceBegin(unit, function, line);
}

TraceScope::~TraceScope()
{
    Log4* log = Log4::Instance();
    // Asked again because the level may have changed since the scope opened.
    if (log && log->IsTraceEnabled() && m_cover) {
        m_cover->SetTraceEndMsg("%s", m_endMessage.c_str());
        m_cover->SetTraceEndPos(m_unit, m_function, m_endLine);
    }
    m_cover.reset();
}

void TraceScope::SetEnd(int line, const char* format, ...)
{
    m_endLine = line;
    if (!m_cover)
        return;
    va_list args;
    va_start(args, format);
    va_list probe;
    // Measuring uses up an argument list, so it runs on a copy and leaves args for the second
    // pass.
    va_copy(probe, args);
    int length = std::vsnprintf(nullptr, 0, format, probe);
    va_end(probe);
    if (length > 0) {
        // One extra byte holds the terminator: "True" measures 4, is written into 5, then cut back
        // to 4.
        m_endMessage.assign(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(m_endMessage.data(), m_endMessage.size(), format, args);
        m_endMessage.resize(static_cast<std::size_t>(length));
    } else {
        m_endMessage.clear();
    }
    va_end(args);
}

} // namespace ZivovaZeruz
