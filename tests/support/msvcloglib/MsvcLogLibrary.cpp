// A logging library with Visual C++'s C++ ABI, built from host/LogLibrary.h
// by clang for i686-pc-windows-msvc and lld-link, with no Visual C++ or
// Windows SDK file: the tests load it as LogLibrary.dll to try the plug-in
// against the platform's kind of host. It is a front: each call is handed on,
// as finished text, to the development logger (LogLibraryGnu.dll, whose
// exports this library forwards), so its records reach the same outputs and
// the tests' captures. It formats in Visual C++'s printf dialect (a %s in a
// wide format reads a wide string), and it counts its live covers and control
// blocks, and the formats it could not print.
#define LOGLIBRARY_BUILD
#include "host/LogLibrary.h"

#include <stdarg.h>

// kernel32, through an import library made from kernel32.def.
extern "C" __declspec(dllimport) void* __stdcall GetProcessHeap();
extern "C" __declspec(dllimport) void* __stdcall HeapAlloc(void* heap, unsigned long flags,
                                                           unsigned long bytes);
extern "C" __declspec(dllimport) int __stdcall HeapFree(void* heap, unsigned long flags, void* memory);

// The development logger's C face (devkit/loglib/LogBridge.h).
extern "C" {
__declspec(dllimport) int RurazeLogActive();
__declspec(dllimport) int RurazeLogEnabled(int level);
__declspec(dllimport) void RurazeLogWrite(int level, const char* unit, const char* function, int line,
                                          const char* text);
__declspec(dllimport) void RurazeLogWriteWide(const char* unit, const char* function, int line,
                                              const wchar_t* text);
__declspec(dllimport) void* RurazeLogScopeOpen(const char* unit, const char* function, int line);
__declspec(dllimport) void RurazeLogScopeEndMessage(void* scope, const char* text);
__declspec(dllimport) void RurazeLogScopeEndPosition(void* scope, const char* unit, const char* function,
                                                     int line);
__declspec(dllimport) void RurazeLogScopeClose(void* scope);
}

// What a C runtime would supply.
void* operator new(unsigned int bytes)
{
    return HeapAlloc(GetProcessHeap(), 0, bytes ? bytes : 1);
}
void operator delete(void* memory) noexcept
{
    if (memory)
        HeapFree(GetProcessHeap(), 0, memory);
}
void* operator new[](unsigned int bytes)
{
    return operator new(bytes);
}
void operator delete[](void* memory) noexcept
{
    operator delete(memory);
}
inline void* operator new(unsigned int, void* place) noexcept
{
    return place;
}
extern "C" int __cdecl _purecall()
{
    return 0;
}
extern "C" void* __cdecl memset(void* target, int value, unsigned int bytes)
{
    auto* out = static_cast<unsigned char*>(target);
    for (unsigned int i = 0; i < bytes; ++i)
        out[i] = static_cast<unsigned char>(value);
    return target;
}
extern "C" void* __cdecl memcpy(void* target, const void* source, unsigned int bytes)
{
    auto* out = static_cast<unsigned char*>(target);
    const auto* in = static_cast<const unsigned char*>(source);
    for (unsigned int i = 0; i < bytes; ++i)
        out[i] = in[i];
    return target;
}

namespace {

enum Level
{
    kTrace = 0,
    kDebug,
    kInfo,
    kWarn,
    kError
};

long g_liveCovers = 0;
long g_liveBlocks = 0;
long g_formatFaults = 0;
long g_calls = 0;

void Count(long& counter, long change)
{
    __atomic_add_fetch(&counter, change, __ATOMIC_ACQ_REL);
}

// A growing text of Char, on the heap.
template <class Char> class Text
{
public:
    Text() = default;
    ~Text() { delete[] m_data; }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    void Add(Char c)
    {
        if (m_size + 1 >= m_room && !Grow())
            return;
        m_data[m_size++] = c;
        m_data[m_size] = Char(0);
    }
    const Char* Get() const { return m_data ? m_data : m_empty; }

private:
    bool Grow()
    {
        unsigned int room = m_room ? 2 * m_room : 128;
        Char* data = new Char[room];
        if (!data)
            return false;
        for (unsigned int i = 0; i < m_size; ++i)
            data[i] = m_data[i];
        delete[] m_data;
        m_data = data;
        m_room = room;
        return true;
    }

    Char* m_data = nullptr;
    unsigned int m_size = 0;
    unsigned int m_room = 0;
    Char m_empty[1] = {Char(0)};
};

// UTF-16 into UTF-8, for a wide argument of a narrow line.
void AddWide(Text<char>& out, const wchar_t* text)
{
    for (; *text; ++text) {
        unsigned int c = static_cast<unsigned short>(*text);
        if (c < 0x80) {
            out.Add(static_cast<char>(c));
        } else if (c < 0x800) {
            out.Add(static_cast<char>(0xC0 | (c >> 6)));
            out.Add(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.Add(static_cast<char>(0xE0 | (c >> 12)));
            out.Add(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.Add(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

// 32-bit arithmetic only: 64-bit division would need the runtime's __alldiv.
template <class Char> void AddNumber(Text<Char>& out, bool negative, unsigned int magnitude)
{
    if (negative)
        out.Add(Char('-'));
    Char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<Char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    while (count > 0)
        out.Add(digits[--count]);
}

template <class Char, class Other> void AddString(Text<Char>& out, const Other* text)
{
    if (!text)
        text = reinterpret_cast<const Other*>(sizeof(Other) == 1 ? static_cast<const void*>("(null)")
                                                                 : static_cast<const void*>(L"(null)"));
    if constexpr (sizeof(Char) == 1 && sizeof(Other) == 2) {
        AddWide(out, text);
    } else if constexpr (sizeof(Char) == 2 && sizeof(Other) == 1) {
        for (; *text; ++text)
            out.Add(static_cast<Char>(static_cast<unsigned char>(*text)));
    } else {
        for (; *text; ++text)
            out.Add(*text);
    }
}

// Visual C++'s printf dialect, as much of it as a log line needs: %%, %d,
// %i, %u, %c, %s (of the format's own width), %hs (narrow), %ls and %S
// (the other width: wide in a narrow format, narrow in a wide one). Anything
// else is printed as it stands and counted as a fault.
template <class Char> void Format(Text<Char>& out, const Char* format, va_list args)
{
    for (const Char* c = format; *c; ++c) {
        if (*c != Char('%')) {
            out.Add(*c);
            continue;
        }
        const Char* start = c;
        ++c;
        bool narrow = false;
        bool wide = false;
        if (*c == Char('h')) {
            narrow = true;
            ++c;
        } else if (*c == Char('l')) {
            wide = true;
            ++c;
        }
        switch (*c) {
        case Char('%'):
            out.Add(Char('%'));
            break;
        case Char('d'):
        case Char('i'): {
            int value = va_arg(args, int);
            AddNumber(out, value < 0,
                      value < 0 ? 0u - static_cast<unsigned int>(value) : static_cast<unsigned int>(value));
            break;
        }
        case Char('u'):
            AddNumber(out, false, va_arg(args, unsigned int));
            break;
        case Char('c'):
            out.Add(static_cast<Char>(va_arg(args, int)));
            break;
        case Char('s'):
            if (narrow || (!wide && sizeof(Char) == 1))
                AddString(out, va_arg(args, const char*));
            else
                AddString(out, va_arg(args, const wchar_t*));
            break;
        case Char('S'):
            if (sizeof(Char) == 1)
                AddString(out, va_arg(args, const wchar_t*));
            else
                AddString(out, va_arg(args, const char*));
            break;
        default:
            Count(g_formatFaults, 1);
            for (const Char* f = start; f <= c && *f; ++f)
                out.Add(*f);
            if (!*c)
                return;
            break;
        }
    }
}

// One trace scope: handed on to the development logger, closed when the
// last handle to it goes. Like an object made shared from itself, it keeps a
// weak handle to its own control block, so the block's two counts differ
// while the plug-in holds the cover: a handle that mixes them up leaks it.
class FrontCover final : public ClosedCover
{
public:
    explicit FrontCover(void* scope) : m_scope(scope) { Count(g_liveCovers, 1); }
    ~FrontCover() override
    {
        RurazeLogScopeClose(m_scope);
        Count(g_liveCovers, -1);
        if (m_self)
            m_self->_Release_weak();
    }

    void KeepWeakSelf(std::_Shared_control* self)
    {
        m_self = self;
        m_self->_Add_weak();
    }

    void SetTraceEndMsg(const char* format, ...) override
    {
        Count(g_calls, 1);
        Text<char> text;
        va_list args;
        va_start(args, format);
        Format(text, format, args);
        va_end(args);
        RurazeLogScopeEndMessage(m_scope, text.Get());
    }

    void SetTraceEndPos(const char* unit, const char* function, int line) override
    {
        Count(g_calls, 1);
        RurazeLogScopeEndPosition(m_scope, unit, function, line);
    }

private:
    void* m_scope;
    std::_Shared_control* m_self = nullptr;
};

class FrontLog final : public Log4
{
public:
    bool IsTraceEnabled() const override { return Gate(kTrace); }
    bool IsDebugEnabled() const override { return Gate(kDebug); }
    bool IsInfoEnabled() const override { return Gate(kInfo); }
    bool IsWarnEnabled() const override { return Gate(kWarn); }
    bool IsErrorEnabled() const override { return Gate(kError); }

    void WriteDebugLog(const char* unit, const char* function, int line, const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        Write(kDebug, unit, function, line, format, args);
        va_end(args);
    }
    void WriteInfoLog(const char* unit, const char* function, int line, const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        Write(kInfo, unit, function, line, format, args);
        va_end(args);
    }
    void WriteInfoLog(const char* unit, const char* function, int line, const wchar_t* format, ...) override
    {
        Count(g_calls, 1);
        Text<wchar_t> text;
        va_list args;
        va_start(args, format);
        Format(text, format, args);
        va_end(args);
        RurazeLogWriteWide(unit, function, line, text.Get());
    }
    void WriteWarnLog(const char* unit, const char* function, int line, const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        Write(kWarn, unit, function, line, format, args);
        va_end(args);
    }
    void WriteErrorLog(const char* unit, const char* function, int line, const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        Write(kError, unit, function, line, format, args);
        va_end(args);
    }

    std::shared_ptr<ClosedCover> TraceBegin(const char* unit, const char* function, int line) override
    {
        Count(g_calls, 1);
        void* scope = RurazeLogScopeOpen(unit, function, line);
        if (!scope)
            return {};
        auto* cover = new FrontCover(scope);
        std::shared_ptr<ClosedCover> handle(cover);
        cover->KeepWeakSelf(handle._Control());
        return handle;
    }

private:
    static bool Gate(Level level)
    {
        Count(g_calls, 1);
        return RurazeLogEnabled(level) != 0;
    }

    static void Write(Level level, const char* unit, const char* function, int line, const char* format,
                      va_list args)
    {
        Count(g_calls, 1);
        Text<char> text;
        Format(text, format, args);
        RurazeLogWrite(level, unit, function, line, text.Get());
    }
};

// Made when the library is attached: there is no C runtime to run static
// constructors.
alignas(FrontLog) unsigned char g_logStorage[sizeof(FrontLog)];
FrontLog* g_log = nullptr;

} // namespace

extern "C" void _Shared_block_count(int change) noexcept
{
    Count(g_liveBlocks, change);
}

ClosedCover::~ClosedCover() = default;
Log4::~Log4() = default;

Log4* Log4::Instance()
{
    return RurazeLogActive() ? g_log : nullptr;
}

// The counts the tests look at: covers and control blocks alive now, formats
// that held something this library could not print, and calls taken.
extern "C" __declspec(dllexport) void RurazeMsvcLogCounts(long* liveCovers, long* liveBlocks,
                                                          long* formatFaults, long* calls)
{
    *liveCovers = __atomic_load_n(&g_liveCovers, __ATOMIC_ACQUIRE);
    *liveBlocks = __atomic_load_n(&g_liveBlocks, __ATOMIC_ACQUIRE);
    *formatFaults = __atomic_load_n(&g_formatFaults, __ATOMIC_ACQUIRE);
    *calls = __atomic_load_n(&g_calls, __ATOMIC_ACQUIRE);
}

extern "C" int __stdcall _DllMainCRTStartup(void*, unsigned long reason, void*)
{
    constexpr unsigned long kProcessAttach = 1;
    if (reason == kProcessAttach && !g_log)
        g_log = new (g_logStorage) FrontLog();
    return 1;
}
