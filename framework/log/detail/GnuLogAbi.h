// A host logging library built with the GNU C++ ABI: the plug-in's own
// compiler's, so the calls are the ones host/LogLibrary.h declares. Any
// exception the library throws stops here.
#pragma once

#include "framework/log/detail/LogAbi.h"
#include "host/LogLibrary.h"

namespace ZivovaZeruz::detail {

class GnuLogAbi final : public LogAbi
{
public:
    using InstanceFunction = Log4* (*)();

    explicit GnuLogAbi(InstanceFunction instance) : m_instance(instance) {}

    void* Logger() const noexcept override;
    bool IsEnabled(void* logger, LogLevel level) const noexcept override;
    void Write(void* logger, LogLevel level, const char* unit, const char* function, int line,
               const char* text) const noexcept override;
    void WriteWideInfo(void* logger, const char* unit, const char* function, int line,
                       const wchar_t* text) const noexcept override;
    bool TraceBegin(void* logger, const char* unit, const char* function, int line,
                    CoverStorage& cover) const noexcept override;
    void SetEndMessage(CoverStorage& cover, const char* text) const noexcept override;
    void SetEndPosition(CoverStorage& cover, const char* unit, const char* function,
                        int line) const noexcept override;
    void Drop(CoverStorage& cover) const noexcept override;

private:
    InstanceFunction m_instance;
};

} // namespace ZivovaZeruz::detail
