#include "framework/log/detail/MsvcLogAbi.h"

#if defined(ZZ_MSVC_LOG_ABI)

#include "framework/log/detail/EscapedText.h"

namespace ZivovaZeruz::detail {

namespace {

// GCC applies thiscall to a plain function type as well, and warns that it
// is not a member's: here that is the point, the object goes first.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"

#define ZZ_THISCALL __attribute__((thiscall))
#define ZZ_CDECL __attribute__((cdecl))

using Gate = bool(ZZ_THISCALL*)(const void* self);
using Writer = void(ZZ_CDECL*)(void* self, const char* unit, const char* function, int line,
                               const char* format, ...);
using WideWriter = void(ZZ_CDECL*)(void* self, const char* unit, const char* function, int line,
                                   const wchar_t* format, ...);
using TraceBeginFunction = void*(ZZ_THISCALL*)(void* self, void* result, const char* unit,
                                               const char* function, int line);
using EndMessageFunction = void(ZZ_CDECL*)(void* self, const char* format, ...);
using EndPositionFunction = void(ZZ_THISCALL*)(void* self, const char* unit, const char* function, int line);
using BlockFunction = void(ZZ_THISCALL*)(void* self);

#pragma GCC diagnostic pop

// The handle as Visual C++'s standard library lays it out.
struct SharedHandle
{
    void* element;
    void* block;
};
static_assert(sizeof(SharedHandle) <= sizeof(CoverStorage));

struct ControlBlock
{
    void** vtable;
    long uses;
    long weaks;
};

template <class Function> Function Slot(const void* object, int slot)
{
    void* const* vtable = *static_cast<void* const* const*>(object);
    return reinterpret_cast<Function>(vtable[slot]);
}

SharedHandle& HandleIn(CoverStorage& cover)
{
    return *reinterpret_cast<SharedHandle*>(cover.bytes);
}

} // namespace

void* MsvcLogAbi::Logger() const noexcept
{
    return m_instance();
}

bool MsvcLogAbi::IsEnabled(void* logger, LogLevel level) const noexcept
{
    return Slot<Gate>(logger, m_slots.gates[static_cast<int>(level)])(logger);
}

void MsvcLogAbi::Write(void* logger, LogLevel level, const char* unit, const char* function, int line,
                       const char* text) const noexcept
{
    int slot = m_slots.writeError;
    switch (level) {
    case LogLevel::Trace:
    case LogLevel::Debug:
        slot = m_slots.writeDebug;
        break;
    case LogLevel::Info:
        slot = m_slots.writeInfo;
        break;
    case LogLevel::Warn:
        slot = m_slots.writeWarn;
        break;
    case LogLevel::Error:
        break;
    }
    EscapedText<char> format(text);
    Slot<Writer>(logger, slot)(logger, unit, function, line, format.Text());
}

void MsvcLogAbi::WriteWideInfo(void* logger, const char* unit, const char* function, int line,
                               const wchar_t* text) const noexcept
{
    EscapedText<wchar_t> format(text);
    Slot<WideWriter>(logger, m_slots.writeInfoWide)(logger, unit, function, line, format.Text());
}

bool MsvcLogAbi::TraceBegin(void* logger, const char* unit, const char* function, int line,
                            CoverStorage& cover) const noexcept
{
    SharedHandle& handle = HandleIn(cover);
    handle = SharedHandle{nullptr, nullptr};
    Slot<TraceBeginFunction>(logger, m_slots.traceBegin)(logger, &handle, unit, function, line);
    if (handle.element)
        return true;
    // An empty handle may still own a control block.
    if (handle.block)
        Drop(cover);
    return false;
}

void MsvcLogAbi::SetEndMessage(CoverStorage& cover, const char* text) const noexcept
{
    void* element = HandleIn(cover).element;
    EscapedText<char> format(text);
    Slot<EndMessageFunction>(element, m_slots.coverSetEndMessage)(element, format.Text());
}

void MsvcLogAbi::SetEndPosition(CoverStorage& cover, const char* unit, const char* function,
                                int line) const noexcept
{
    void* element = HandleIn(cover).element;
    Slot<EndPositionFunction>(element, m_slots.coverSetEndPosition)(element, unit, function, line);
}

void MsvcLogAbi::Drop(CoverStorage& cover) const noexcept
{
    SharedHandle& handle = HandleIn(cover);
    auto* block = static_cast<ControlBlock*>(handle.block);
    handle = SharedHandle{nullptr, nullptr};
    if (!block)
        return;
    // InterlockedDecrement on the counts, as the library's own handles do.
    if (__atomic_sub_fetch(&block->uses, 1, __ATOMIC_ACQ_REL) != 0)
        return;
    Slot<BlockFunction>(block, m_slots.blockDestroy)(block);
    if (__atomic_sub_fetch(&block->weaks, 1, __ATOMIC_ACQ_REL) == 0)
        Slot<BlockFunction>(block, m_slots.blockDeleteThis)(block);
}

} // namespace ZivovaZeruz::detail

#endif
