// The host's logging library as this plug-in calls it. The host supplies the
// library; the plug-in links against it and never implements it. A stand-in
// built for development lives in devkit/loglib.
#pragma once

#include <cstdarg>
#include <memory>

#if defined(_WIN32)
#if defined(LOGLIBRARY_BUILD)
#define LOGLIBRARY_API __declspec(dllexport)
#else
#define LOGLIBRARY_API __declspec(dllimport)
#endif
#else
#define LOGLIBRARY_API __attribute__((visibility("default")))
#endif

#if defined(__MINGW32__)
// mingw's "printf" checks against the system's own printf, which knows no
// %zu; the library formats with the C99 functions (__USE_MINGW_ANSI_STDIO).
// Member functions count `this` as the first argument.
#define LOGLIBRARY_PRINTF(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#elif defined(__GNUC__)
// Member functions count `this` as the first argument.
#define LOGLIBRARY_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define LOGLIBRARY_PRINTF(fmt, args)
#endif

// Closes one trace scope. The library writes the closing line when the last
// handle to the cover is dropped.
class LOGLIBRARY_API ClosedCover
{
public:
    virtual ~ClosedCover();
    virtual void SetTraceEndMsg(const char* format, ...) LOGLIBRARY_PRINTF(2, 3) = 0;
    virtual void SetTraceEndPos(const char* unit, const char* function, int line) = 0;
};

// The process-wide logger. Instance() is null while the host has not set the
// library up; every caller checks for that first. All members may be called
// from any thread.
class LOGLIBRARY_API Log4
{
public:
    static Log4* Instance();

    virtual ~Log4();

    virtual bool IsTraceEnabled() const = 0;
    virtual bool IsDebugEnabled() const = 0;
    virtual bool IsInfoEnabled() const = 0;
    virtual bool IsWarnEnabled() const = 0;
    virtual bool IsErrorEnabled() const = 0;

    virtual void WriteDebugLog(const char* unit, const char* function, int line, const char* format, ...)
        LOGLIBRARY_PRINTF(5, 6) = 0;
    virtual void WriteInfoLog(const char* unit, const char* function, int line, const char* format, ...)
        LOGLIBRARY_PRINTF(5, 6) = 0;
    virtual void WriteInfoLog(const char* unit, const char* function, int line, const wchar_t* format,
                              ...) = 0;
    virtual void WriteWarnLog(const char* unit, const char* function, int line, const char* format, ...)
        LOGLIBRARY_PRINTF(5, 6) = 0;
    virtual void WriteErrorLog(const char* unit, const char* function, int line, const char* format, ...)
        LOGLIBRARY_PRINTF(5, 6) = 0;

    // Opens a trace scope; the returned handle may be empty.
    virtual std::shared_ptr<ClosedCover> TraceBegin(const char* unit, const char* function, int line) = 0;
};

// A local port number for a new connection; callers keep its low 16 bits.
extern "C" LOGLIBRARY_API int AssignPort();
