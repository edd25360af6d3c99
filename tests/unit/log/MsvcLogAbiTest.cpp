// The plug-in's calls into a Visual C++-built logging library, tried against
// the tests' Visual C++-ABI LogLibrary.dll (the Visual C++ row of the Windows
// tests; elsewhere these cases skip). Every fact the calls rest on is checked
// by a probe that goes through the gates, the four writers, the wide writer
// and a trace scope, and the probe must catch a layout that is wrong.
#include "framework/log/detail/MsvcLogAbi.h"

#include <gtest/gtest.h>

#if defined(ZZ_MSVC_LOG_ABI)

#include "devkit/loglib/LogCapture.h"
#include "framework/log/Log.h"
#include "os/ProcessLibrary.h"

#include <ostream>
#include <string>

using RurazeLog::Level;
using RurazeLog::LogCapture;
using RurazeLog::LogRecord;
using ZivovaZeruz::LogLevel;
using ZivovaZeruz::detail::CoverStorage;
using ZivovaZeruz::detail::MsvcLogAbi;
using ZivovaZeruz::detail::MsvcSlots;

namespace {

ZZ_LOG_UNIT("MsvcLogAbiTest");

struct Counts
{
    long covers = 0;
    long blocks = 0;
    long faults = 0;
    long calls = 0;
};

class VisualCppLibrary
{
public:
    VisualCppLibrary()
    {
        if (!m_library.Find("LogLibrary.dll") || m_library.LoadedByFind())
            return;
        m_instance = m_library.Symbol<MsvcLogAbi::InstanceFunction>("?Instance@Log4@@SAPAV1@XZ");
        m_counts = m_library.Symbol<CountsFunction>("RurazeMsvcLogCounts");
    }

    bool IsThere() const { return m_instance && m_counts; }
    MsvcLogAbi::InstanceFunction Instance() const { return m_instance; }
    Counts Now() const
    {
        Counts counts;
        m_counts(&counts.covers, &counts.blocks, &counts.faults, &counts.calls);
        return counts;
    }

private:
    using CountsFunction = void (*)(long*, long*, long*, long*);
    os::ProcessLibrary m_library;
    MsvcLogAbi::InstanceFunction m_instance = nullptr;
    CountsFunction m_counts = nullptr;
};

bool Same(const LogRecord& record, LogRecord::Kind kind, Level level, const char* function, int line,
          const std::string& text)
{
    return record.kind == kind && record.level == level && record.unit == "Probe" &&
           record.function == function && record.line == line && record.text == text;
}

// What the first call that went wrong was; empty when every call did what the
// header declares. Stops at the first wrong answer, before a wrong slot can be
// called with arguments it does not take.
std::string Probe(const MsvcLogAbi& abi, const VisualCppLibrary& library)
{
    {
        LogCapture capture(Level::Debug);
        void* logger = abi.Logger();
        if (!logger)
            return "no logger";
        const bool expected[] = {false, true, true, true, true};
        for (int level = 0; level < 5; ++level) {
            if (abi.IsEnabled(logger, static_cast<LogLevel>(level)) != expected[level])
                return "gate " + std::to_string(level);
        }
    }
    LogCapture capture(Level::Trace);
    void* logger = abi.Logger();
    if (!abi.IsEnabled(logger, LogLevel::Trace))
        return "trace gate with trace on";

    struct Write
    {
        LogLevel level;
        Level recorded;
        const char* text;
    };
    const Write writes[] = {{LogLevel::Debug, Level::Debug, "debug 1%"},
                            {LogLevel::Info, Level::Info, "info 100% done, %s %d %ls"},
                            {LogLevel::Warn, Level::Warn, "warn %%"},
                            {LogLevel::Error, Level::Error, "error \xE4\xB8\xAD"}};
    int line = 10;
    for (const Write& write : writes) {
        abi.Write(logger, write.level, "Probe", "Probe::Write", line, write.text);
        auto lines = capture.Lines();
        if (lines.empty() ||
            !Same(lines.back(), LogRecord::Kind::Line, write.recorded, "Probe::Write", line, write.text))
            return std::string("writer of \"") + write.text + "\"";
        ++line;
    }
    abi.WriteWideInfo(logger, "Probe", "Probe::Wide", 20, L"wide 50% %s \x00FC");
    auto lines = capture.Lines();
    if (lines.empty() ||
        !Same(lines.back(), LogRecord::Kind::Line, Level::Info, "Probe::Wide", 20, "wide 50% %s \xC3\xBC"))
        return "wide writer";

    const Counts before = library.Now();
    CoverStorage cover{};
    if (!abi.TraceBegin(logger, "Probe", "Probe::Scope", 30, cover))
        return "trace begin";
    const Counts open = library.Now();
    if (open.covers != before.covers + 1 || open.blocks != before.blocks + 1)
        return "the cover and its control block";
    abi.SetEndMessage(cover, "Return: 100%");
    abi.SetEndPosition(cover, "Probe", "Probe::Scope", 31);
    abi.Drop(cover);
    const Counts after = library.Now();
    if (after.covers != before.covers || after.blocks != before.blocks)
        return "dropping the handle";
    auto records = capture.Records();
    if (records.size() < 2 ||
        !Same(records[records.size() - 2], LogRecord::Kind::TraceBegin, Level::Trace, "Probe::Scope", 30,
              "") ||
        !Same(records.back(), LogRecord::Kind::TraceEnd, Level::Trace, "Probe::Scope", 31, "Return: 100%"))
        return "trace scope records";
    if (after.faults != 0)
        return "a format the library could not print";
    return "";
}

MsvcSlots InfoSlotsSwapped()
{
    MsvcSlots slots = MsvcSlots::Standard();
    std::swap(slots.writeInfo, slots.writeInfoWide);
    return slots;
}

// GNU's layout: two destructor slots, so every later slot one further on.
MsvcSlots TwoDestructorSlots()
{
    MsvcSlots slots = MsvcSlots::Standard();
    for (int& gate : slots.gates)
        ++gate;
    for (int* slot :
         {&slots.writeDebug, &slots.writeInfoWide, &slots.writeInfo, &slots.writeWarn, &slots.writeError,
          &slots.traceBegin, &slots.coverSetEndMessage, &slots.coverSetEndPosition})
        ++*slot;
    return slots;
}

MsvcSlots GatesOutOfOrder()
{
    MsvcSlots slots = MsvcSlots::Standard();
    std::swap(slots.gates[0], slots.gates[1]);
    return slots;
}

struct Layout
{
    const char* name;
    MsvcSlots slots;
    bool sound;
};

void PrintTo(const Layout& layout, std::ostream* out)
{
    *out << layout.name;
}

class MsvcLayouts : public testing::TestWithParam<Layout>
{
};

TEST_P(MsvcLayouts, ProbeAcceptsOnlyTheLibrarysOwnLayout)
{
    VisualCppLibrary library;
    if (!library.IsThere())
        GTEST_SKIP() << "runs against the Visual C++-ABI LogLibrary.dll";
    MsvcLogAbi abi(library.Instance(), GetParam().slots);
    std::string wrong = Probe(abi, library);
    if (GetParam().sound)
        EXPECT_EQ(wrong, "");
    else
        EXPECT_NE(wrong, "") << "the probe missed a wrong layout";
}

INSTANTIATE_TEST_SUITE_P(Slots, MsvcLayouts,
                         testing::Values(Layout{"Standard", MsvcSlots::Standard(), true},
                                         Layout{"InfoWritersSwapped", InfoSlotsSwapped(), false},
                                         Layout{"TwoDestructorSlots", TwoDestructorSlots(), false},
                                         Layout{"GatesOutOfOrder", GatesOutOfOrder(), false}),
                         [](const testing::TestParamInfo<Layout>& info) {
                             return std::string(info.param.name);
                         });

// The plug-in's own log lines take the Visual C++ way when the library
// exports both kinds of Log4::Instance(), as this one does (it forwards the
// GNU library's exports).
TEST(MsvcBinding, PluginLinesGoThroughTheVisualCppLibrary)
{
    VisualCppLibrary library;
    if (!library.IsThere())
        GTEST_SKIP() << "runs against the Visual C++-ABI LogLibrary.dll";
    LogCapture capture(Level::Trace);
    const Counts before = library.Now();
    {
        ZZ_TRACE_SCOPE("MsvcLogAbiTest::Bound");
        ZZ_INFO("through %s at %d%%", "the front", 100);
        ZZ_INFO_W(L"wide %ls", L"line");
        ZZ_TRACE_END("Return: %s", "True");
    }
    const Counts after = library.Now();
    EXPECT_GT(after.calls, before.calls);
    EXPECT_EQ(after.covers, before.covers);
    EXPECT_EQ(after.blocks, before.blocks);
    EXPECT_TRUE(capture.Contains(Level::Info, "through the front at 100%"));
    EXPECT_TRUE(capture.Contains(Level::Info, "wide line"));
}

} // namespace

#endif
