#include "framework/log/HostLog.h"

#include "framework/log/detail/FormattedText.h"
#include "framework/log/detail/HostLogBinding.h"

namespace ZivovaZeruz {

HostLog HostLog::Current() noexcept
{
    const detail::LogAbi* abi = detail::HostLogBinding::Process().Abi();
    return HostLog(abi, abi ? abi->Logger() : nullptr);
}

bool HostLog::IsEnabled(LogLevel level) const noexcept
{
    return m_logger && m_abi->IsEnabled(m_logger, level);
}

void HostLog::Write(LogLevel level, const char* unit, const char* function, int line, const char* format,
                    ...) const noexcept
{
    if (!m_logger)
        return;
    va_list args;
    va_start(args, format);
    detail::FormattedText<char> text(format, args);
    va_end(args);
    m_abi->Write(m_logger, level, unit, function, line, text.Text());
}

void HostLog::WriteWideInfo(const char* unit, const char* function, int line, const wchar_t* format,
                            ...) const noexcept
{
    if (!m_logger)
        return;
    va_list args;
    va_start(args, format);
    detail::FormattedText<wchar_t> text(format, args);
    va_end(args);
    m_abi->WriteWideInfo(m_logger, unit, function, line, text.Text());
}

void HostLog::TraceBegin(const char* unit, const char* function, int line, HostCover& cover) const noexcept
{
    cover.Drop();
    if (m_logger && m_abi->TraceBegin(m_logger, unit, function, line, cover.m_storage))
        cover.m_abi = m_abi;
}

int AssignHostPort() noexcept
{
    return detail::HostLogBinding::Process().AssignPort();
}

void ReleaseHostLog() noexcept
{
    detail::HostLogBinding::Process().Release();
}

} // namespace ZivovaZeruz
