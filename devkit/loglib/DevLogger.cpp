/*
 * Sends log records to standard error, to a file and to registered sinks, through one process-wide
 * logger. The write functions first ask Enabled, without a lock, whether anybody wants the level,
 * then format the text and pass a LogRecord to Emit, which decides again under m_mutex for each
 * output. A trace scope emits an "Enter" record and hands out a DevClosedCover that emits the
 * "Leave" record when its last handle goes. m_mutex guards the outputs, the filter and the sink
 * list; the two level thresholds are also read outside it.
 */
#include "devkit/loglib/DevLogger.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>

namespace RurazeLog {

namespace {

// Off, and any value outside the enumeration, ends at spdlog's own off.
spdlog::level::level_enum ToSpd(Level level)
{
    switch (level) {
    case Level::Trace:
        return spdlog::level::trace;
    case Level::Debug:
        return spdlog::level::debug;
    case Level::Info:
        return spdlog::level::info;
    case Level::Warn:
        return spdlog::level::warn;
    case Level::Error:
        return spdlog::level::err;
    case Level::Off:
        break;
    }
    return spdlog::level::off;
}

// Appends one code point as one to four bytes: the first byte tells the length, and each later one
// carries six bits behind 0x80. U+00E9 becomes C3 A9, U+20AC becomes E2 82 AC and U+1F600 becomes
// F0 9F 98 80.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Writes the closing line of a trace scope when its last handle goes.
class DevClosedCover final : public ClosedCover
{
public:
    DevClosedCover(std::string unit, std::string function, int line)
        : m_unit(std::move(unit)), m_function(std::move(function)), m_line(line)
    {
    }

    // A log call never throws: what cannot be had (memory for the line, a
    // sink's room) costs the line, never the caller.
    ~DevClosedCover() override
    {
        // A destructor is noexcept by default, so an exception that left it would end the process.
        // The strings can be moved out because the object is going away. Emit tests the level
        // again, so a scope that began while tracing was on writes no closing line to an output
        // that has since been set higher. Emit also takes m_mutex, so the last handle must not be
        // released while that is held.
        try {
            LogRecord record;
            record.kind = LogRecord::Kind::TraceEnd;
            record.level = Level::Trace;
            record.unit = std::move(m_unit);
            record.function = std::move(m_function);
            record.line = m_line;
            record.text = std::move(m_message);
            DevLogger::Get().Emit(std::move(record));
        } catch (...) {
            // The closing line is lost.
        }
    }

    void SetTraceEndMsg(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        // The exception is caught before va_end so that va_end runs on every path. A later call
        // replaces the earlier message.
        try {
            m_message = FormatV(format, args);
        } catch (...) {
            m_message.clear();
        }
        va_end(args);
    }

    void SetTraceEndPos(const char* unit, const char* function, int line) override
    {
        try {
            // A null name becomes "", as a std::string must not be assigned a null pointer.
            m_unit = unit ? unit : "";
            m_function = function ? function : "";
        } catch (...) {
            // The scope keeps the position it had.
        }
        m_line = line;
    }

private:
    std::string m_unit;
    std::string m_function;
    int m_line;
    std::string m_message;
};

} // namespace

// Formats in two passes, one to measure and one to write. The second uses up `args`, so the caller
// may only call va_end on it afterwards.
std::string FormatV(const char* format, va_list args)
{
    if (!format)
        return {};
    // Measuring consumes an argument list, so it works on a copy and leaves `args` for the real
    // pass.
    va_list probe;
    va_copy(probe, args);
    int length = std::vsnprintf(nullptr, 0, format, probe);
    va_end(probe);
    // Negative is a format error and 0 an empty text; both give "".
    if (length <= 0)
        return {};
    // vsnprintf also writes a closing NUL, which needs room and is cut off again below. "%d ms"
    // with 42 measures 5, so the buffer has 6 characters and the text ends with 5.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Formats wide text and converts it to UTF-8, the form LogRecord texts have. `args` itself is
// never consumed, since each attempt works on a copy.
std::string FormatWideV(const wchar_t* format, va_list args)
{
    if (!format)
        return {};
    // vswprintf reports only failure when the buffer is short, so grow it.
    std::wstring wide(256, L'\0');
    for (;;) {
        va_list attempt;
        va_copy(attempt, args);
        int length = std::vswprintf(wide.data(), wide.size(), format, attempt);
        va_end(attempt);
        if (length >= 0) {
            wide.resize(static_cast<std::size_t>(length));
            break;
        }
        // A format that fails for another reason than space would fail at any size, so growth has
        // to end. Sizes double from 256; 2^24 is not above the limit, so 2^25 characters is the
        // last size tried before the text is given up as "".
        if (wide.size() > (1u << 24))
            return {};
        wide.resize(wide.size() * 2);
    }
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = static_cast<char32_t>(wide[i]);
        // With a two-byte wchar_t the text is UTF-16, and a character above U+FFFF takes two
        // units. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra ++i skips the
        // second unit, which would otherwise be written again on its own. With a wider wchar_t
        // each element is already a whole code point.
        if constexpr (sizeof(wchar_t) == 2) {
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size()) {
                char32_t low = static_cast<char32_t>(wide[i + 1]);
                if (low >= 0xDC00 && low < 0xE000) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
        }
        AppendUtf8(out, c);
    }
    return out;
}

DevLogger& DevLogger::Get()
{
    // A static local is initialised once even when several threads come here first. Leaving it
    // alive lets destructors of other static objects still log.
    static DevLogger* logger = new DevLogger; // never destroyed: used until process exit
    return *logger;
}

namespace {

// Makes a logger around one sink without registering it with spdlog, which is why the console and
// the file can both use the same name.
std::shared_ptr<spdlog::logger> MakeOutput(spdlog::sink_ptr sink)
{
    auto output = std::make_shared<spdlog::logger>("ruraze", std::move(sink));
    // UTC with its "Z", like the router's and the tools' times, so that the
    // files of one run line up whatever the machine's zone.
    output->set_pattern("%Y-%m-%dT%H:%M:%S.%eZ [%t] [%l] %v", spdlog::pattern_time_type::utc);
    // The logger lets every level through because Emit has already compared the record with
    // m_level; a second threshold here could only drop lines that were wanted. Flushing at trace
    // level means after each line, so the last lines before a crash are not left in a buffer.
    output->set_level(spdlog::level::trace);
    output->flush_on(spdlog::level::trace);
    return output;
}

} // namespace

void DevLogger::Apply(const LogConfig& config)
{
    // Standard error and the file are outputs of their own, so that a
    // record the standard error filter keeps off the console still reaches
    // the file.
    std::shared_ptr<spdlog::logger> console;
    // Both outputs are built before the lock and before any member changes. Opening the file can
    // throw, and then the former outputs and level stay in force. The `false` below makes the file
    // sink append instead of truncating.
    std::shared_ptr<spdlog::logger> file;
    if (config.toStderr)
        console = MakeOutput(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    if (!config.file.empty())
        file = MakeOutput(std::make_shared<spdlog::sinks::basic_file_sink_mt>(config.file, false));
    // From here nothing is built, so outputs and level change together as far as Emit can see. An
    // output the configuration leaves out becomes null, which switches it off.
    std::lock_guard lock(m_mutex);
    m_console = std::move(console);
    m_file = std::move(file);
    m_level = static_cast<int>(config.level);
}

void DevLogger::Flush()
{
    std::lock_guard lock(m_mutex);
    // Either output is null when it is not configured.
    if (m_console)
        m_console->flush();
    if (m_file)
        m_file->flush();
}

// The filter is not owned and must outlive its use; null lets every record through to the console.
// Emit calls it with m_mutex held, so once this function returns no call to the former filter is
// still running.
void DevLogger::SetStderrFilter(StderrFilter* filter)
{
    std::lock_guard lock(m_mutex);
    m_stderrFilter = filter;
}

// Adds a sink the logger does not own. m_captureLevel becomes the lowest level of all sinks, so
// that Enabled needs one comparison for them: sinks at Warn and Debug give Debug. The level is
// asked for here and by Emit for each record, so a sink that lowers its level later does not lower
// m_captureLevel.
void DevLogger::AddSink(LogSink* capture)
{
    std::lock_guard lock(m_mutex);
    m_sinks.push_back(capture);
    int lowest = static_cast<int>(Level::Off);
    for (auto* c : m_sinks)
        lowest = std::min(lowest, static_cast<int>(c->SinkLevel()));
    m_captureLevel = lowest;
}

// Removes every entry of the sink, even if it was added twice. The lowest level is worked out anew
// because this sink may have set it; with no sinks left it is Off. Emit appends under the same
// lock, so after the return no record is on its way to the sink.
void DevLogger::RemoveSink(LogSink* capture)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_sinks, capture);
    int lowest = static_cast<int>(Level::Off);
    for (auto* c : m_sinks)
        lowest = std::min(lowest, static_cast<int>(c->SinkLevel()));
    m_captureLevel = lowest;
}

// Called before any formatting, so an unwanted line costs two atomic loads. Relaxed order is
// enough since the answer is only a first sieve: Emit compares again under the lock.
bool DevLogger::Enabled(Level level) const
{
    int wanted = static_cast<int>(level);
    return wanted >= m_level.load(std::memory_order_relaxed) ||
           wanted >= m_captureLevel.load(std::memory_order_relaxed);
}

// Holds m_mutex throughout, so lines of different threads do not mix and outputs see the records
// in one order. A filter or sink called from here must not log itself, as that would come back to
// this lock.
void DevLogger::Emit(LogRecord record)
{
    std::lock_guard lock(m_mutex);
    // m_level governs only the console and the file. With m_level at Warn and a sink at Debug, an
    // Info record passes Enabled but skips this block and reaches the sink alone.
    if (static_cast<int>(record.level) >= m_level.load(std::memory_order_relaxed)) {
        const char* what = record.kind == LogRecord::Kind::TraceBegin ? "Enter "
                           : record.kind == LogRecord::Kind::TraceEnd ? "Leave "
                                                                      : "";
        // The filter holds a record back from the console only. The text is passed as an argument
        // and not as the format, so braces in a message are printed as they are.
        if (m_console && (!m_stderrFilter || m_stderrFilter->PassToStderr(record)))
            m_console->log(ToSpd(record.level), "{}{} {}:{} {}", what, record.unit, record.function,
                           record.line, record.text);
        if (m_file)
            m_file->log(ToSpd(record.level), "{}{} {}:{} {}", what, record.unit, record.function, record.line,
                        record.text);
    }
    // Each sink is asked for its own level, because Enabled let the record through if just one of
    // them, or an output, wanted it.
    for (auto* capture : m_sinks) {
        if (record.level >= capture->SinkLevel())
            capture->Append(record);
    }
}

void DevLogger::EmitFormatted(Level level, const char* unit, const char* function, int line,
                              const char* format, va_list args) noexcept
{
    // A log call never throws: a line that cannot be had is lost.
    try {
        // Formatting happens before Emit takes the lock, so a long message does not hold up other
        // threads. Null names become "".
        LogRecord record;
        record.level = level;
        record.unit = unit ? unit : "";
        record.function = function ? function : "";
        record.line = line;
        record.text = FormatV(format, args);
        Emit(std::move(record));
    } catch (...) {
    }
}

// Defines one printf-like write function for a level. Enabled comes first so that a switched-off
// level does no formatting, and va_end is sure to run because EmitFormatted is noexcept.
#define RURAZE_DEFINE_WRITE(Name, LevelValue)                                                                \
    void DevLogger::Name(const char* unit, const char* function, int line, const char* format, ...)          \
    {                                                                                                        \
        if (!Enabled(LevelValue))                                                                            \
            return;                                                                                          \
        va_list args;                                                                                        \
        va_start(args, format);                                                                              \
        EmitFormatted(LevelValue, unit, function, line, format, args);                                       \
        va_end(args);                                                                                        \
    }

RURAZE_DEFINE_WRITE(WriteDebugLog, Level::Debug)
RURAZE_DEFINE_WRITE(WriteInfoLog, Level::Info)
RURAZE_DEFINE_WRITE(WriteWarnLog, Level::Warn)
RURAZE_DEFINE_WRITE(WriteErrorLog, Level::Error)
#undef RURAZE_DEFINE_WRITE

void DevLogger::WriteInfoLog(const char* unit, const char* function, int line, const wchar_t* format, ...)
{
    // The wide form cannot use EmitFormatted, which takes a narrow format, so it repeats the same
    // steps with its own catch; va_end stands after the catch so that it runs either way.
    if (!Enabled(Level::Info))
        return;
    va_list args;
    va_start(args, format);
    try {
        LogRecord record;
        record.level = Level::Info;
        record.unit = unit ? unit : "";
        record.function = function ? function : "";
        record.line = line;
        record.text = FormatWideV(format, args);
        Emit(std::move(record));
    } catch (...) {
        // The line is lost; the caller goes on.
    }
    va_end(args);
}

// Opens a trace scope. The caller keeps the returned handle for as long as the scope lasts, and
// every copy of it delays the closing line.
std::shared_ptr<ClosedCover> DevLogger::TraceBegin(const char* unit, const char* function, int line)
{
    if (!Enabled(Level::Trace))
        return {};
    // The handle may be empty: a scope without one writes no closing line.
    try {
        LogRecord record;
        record.kind = LogRecord::Kind::TraceBegin;
        record.level = Level::Trace;
        record.unit = unit ? unit : "";
        record.function = function ? function : "";
        record.line = line;
        // Passed as a copy, unlike in the other writers, because the names are needed again for
        // the cover. The cover owns its own strings, so the caller's pointers need not outlive
        // this call.
        Emit(record);
        return std::make_shared<DevClosedCover>(record.unit, record.function, line);
    } catch (...) {
        return {};
    }
}

} // namespace RurazeLog
