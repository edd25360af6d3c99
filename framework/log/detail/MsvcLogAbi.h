// A host logging library built with Visual C++ for 32-bit Windows, called from
// a GNU-built plug-in. The facts it rests on:
// - non-variadic members are __thiscall (this in ECX, the callee pops);
//   variadic members are __cdecl with this as the first argument;
// - a member that returns a class object returns it through a hidden pointer
//   passed after this, and returns that pointer;
// - Log4's vtable has one destructor slot, then the gates in the header's
//   order, then WriteDebugLog, the wide WriteInfoLog before the narrow one,
//   WriteWarnLog, WriteErrorLog and TraceBegin; ClosedCover's has its
//   destructor, SetTraceEndMsg and SetTraceEndPos;
// - std::shared_ptr<T> is {T* element; control* block}, the control block
//   {vptr; long uses; long weaks}, with _Destroy and _Delete_this first in
//   its vtable;
// - its printf reads %s in a wide format as a wide string, so the finished
//   text goes as the format, every '%' doubled, with no arguments.
// The slots are data (MsvcSlots), so that a test can show that a wrong one is
// caught.
#pragma once

#if defined(_WIN32) && defined(__i386__)
#define ZZ_MSVC_LOG_ABI 1

#include "framework/log/detail/LogAbi.h"

namespace ZivovaZeruz::detail {

struct MsvcSlots
{
    int gates[5]; // trace, debug, info, warn, error
    int writeDebug;
    int writeInfoWide;
    int writeInfo;
    int writeWarn;
    int writeError;
    int traceBegin;
    int coverSetEndMessage;
    int coverSetEndPosition;
    int blockDestroy;
    int blockDeleteThis;

    static constexpr MsvcSlots Standard()
    {
        return MsvcSlots{{1, 2, 3, 4, 5}, 6, 7, 8, 9, 10, 11, 1, 2, 0, 1};
    }
};

class MsvcLogAbi final : public LogAbi
{
public:
    using InstanceFunction = void* (*)();

    explicit MsvcLogAbi(InstanceFunction instance, const MsvcSlots& slots = MsvcSlots::Standard())
        : m_instance(instance), m_slots(slots)
    {
    }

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
    MsvcSlots m_slots;
};

} // namespace ZivovaZeruz::detail

#endif
