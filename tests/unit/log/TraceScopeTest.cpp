/*
 * Runs the log macros through small functions and reads back, from a LogCapture, the records they
 * leave. The helpers open a trace scope, leave it by return, throw or explicit close, and note in
 * g_scopeLine and g_endLine the source lines that the records must name. Since the next call
 * overwrites these globals, a test compares them right after its call. Other tests cover the level
 * threshold, a scope opened before there is a logger, and arguments that must stay unevaluated.
 * Two tests have to start with no logger in place.
 */
#include "devkit/loglib/LogCapture.h"
#include "framework/log/Log.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using RurazeLog::Level;
using RurazeLog::LogCapture;
using RurazeLog::LogRecord;

namespace {

// The unit name expected in the records; the tests compare it as plain text, so a change here has
// to be made there too.
ZZ_LOG_UNIT("TraceScopeTest");

std::vector<LogRecord> OfKind(const LogCapture& capture, LogRecord::Kind kind)
{
    std::vector<LogRecord> out;
    for (const auto& r : capture.Records()) {
        if (r.kind == kind)
            out.push_back(r);
    }
    return out;
}

int g_evaluated = 0;

int Evaluate()
{
    // Gives the running count, so the number in a logged text also shows the order of the calls.
    return ++g_evaluated;
}

// An operation with several exits, as the framework writes them.
int g_endLine = 0;
int g_scopeLine = 0;

bool Operation(int path)
{
    // clang-format off
    ZZ_TRACE_SCOPE("ZivovaZeruz::Test::Operation"); g_scopeLine = __LINE__;
    // clang-format on
    ZZ_INFO("path %d", path);
    if (path == 0) {
        // __LINE__ + 1 names the line right below, so nothing may be put between this assignment
        // and the macro.
        g_endLine = __LINE__ + 1;
        ZZ_TRACE_END_BOOL(false);
        return false;
    }
    if (path == 1) {
        g_endLine = __LINE__ + 1;
        ZZ_TRACE_END("Return: %s", "True");
        throw std::runtime_error("raised after the end message");
    }
    if (path == 2) {
        // Leaves no record of its own, as the next end message replaces it before the scope
        // closes.
        ZZ_TRACE_END("first");
        g_endLine = __LINE__ + 1; // the last end message wins, with its line
        ZZ_TRACE_END("Success.");
        return true;
    }
    // Reached with path 3; g_endLine is left as it was, so it says nothing about this exit.
    ZZ_TRACE_END_BOOL(true);
    return true;
}

void Silent(bool early)
{
    // clang-format off
    ZZ_TRACE_SCOPE("ZivovaZeruz::Test::Silent"); g_scopeLine = __LINE__;
    // clang-format on
    if (early) {
        g_endLine = __LINE__ + 1;
        ZZ_TRACE_CLOSE();
        return;
    }
    ZZ_INFO("late");
    g_endLine = __LINE__ + 1;
    ZZ_TRACE_CLOSE();
}

// An end message set on the way keeps its text when the scope closes later.
void EndedThenClosed()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Test::EndedThenClosed");
    ZZ_TRACE_END("Return: %s", "True");
    ZZ_INFO("after the end message");
    // The end record is expected with the line of this close but the text of the earlier end
    // message.
    g_endLine = __LINE__ + 1;
    ZZ_TRACE_CLOSE();
}

} // namespace

TEST(TraceScope, OpensAndClosesWithEndMessageAtEveryExit)
{
    struct Row
    {
        int path;
        bool throws;
        std::string end;
    };
    const Row rows[] = {{0, false, "False"}, {1, true, "Return: True"}, {2, false, "Success."}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        LogCapture capture(Level::Trace);
        // The exception unwinds Operation before EXPECT_THROW catches it, so the scope has closed
        // and its end record can be read.
        if (row.throws)
            EXPECT_THROW(Operation(row.path), std::runtime_error);
        else
            Operation(row.path);

        auto records = capture.Records();
        // One begin, one line and one end; for path 2 a fourth record would mean that the replaced
        // message was written as well.
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[0].kind, LogRecord::Kind::TraceBegin);
        EXPECT_EQ(records[0].unit, "TraceScopeTest");
        EXPECT_EQ(records[0].function, "ZivovaZeruz::Test::Operation");
        EXPECT_EQ(records[0].line, g_scopeLine);

        EXPECT_EQ(records[1].kind, LogRecord::Kind::Line);
        EXPECT_EQ(records[1].function, "ZivovaZeruz::Test::Operation");
        EXPECT_EQ(records[1].text, "path " + std::to_string(row.path));

        EXPECT_EQ(records[2].kind, LogRecord::Kind::TraceEnd);
        EXPECT_EQ(records[2].unit, "TraceScopeTest");
        EXPECT_EQ(records[2].function, "ZivovaZeruz::Test::Operation");
        EXPECT_EQ(records[2].text, row.end);
        EXPECT_EQ(records[2].line, g_endLine);
    }
}

TEST(TraceScope, WithoutEndMessageClosesEmptyWhereItClosed)
{
    for (bool early : {true, false}) {
        SCOPED_TRACE(early);
        LogCapture capture(Level::Trace);
        Silent(early);
        auto ends = OfKind(capture, LogRecord::Kind::TraceEnd);
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].function, "ZivovaZeruz::Test::Silent");
        EXPECT_EQ(ends[0].text, "");
        EXPECT_EQ(ends[0].line, g_endLine);
        EXPECT_NE(ends[0].line, g_scopeLine);
    }
}

TEST(TraceScope, ClosingLaterKeepsTheEndMessage)
{
    LogCapture capture(Level::Trace);
    EndedThenClosed();
    auto ends = OfKind(capture, LogRecord::Kind::TraceEnd);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].text, "Return: True");
    EXPECT_EQ(ends[0].line, g_endLine);
}

TEST(TraceScope, StaysShutWhenTraceIsOff)
{
    LogCapture capture(Level::Debug);
    Operation(3);
    EXPECT_TRUE(OfKind(capture, LogRecord::Kind::TraceBegin).empty());
    EXPECT_TRUE(OfKind(capture, LogRecord::Kind::TraceEnd).empty());
    EXPECT_TRUE(capture.Contains(Level::Info, "path 3")); // the lines themselves still go out
}

TEST(TraceScope, StaysShutWithoutLogger)
{
    ASSERT_EQ(Log4::Instance(), nullptr);
    // Declared outside the block so that the capture outlives the scope and can be searched after
    // it has ended.
    std::optional<LogCapture> capture;
    {
        ZZ_TRACE_SCOPE("ZivovaZeruz::Test::Unlogged");
        // The logger appears while the scope runs: a scope that never opened
        // has nothing to close.
        capture.emplace(Level::Trace);
        ZZ_TRACE_END("late");
    }
    EXPECT_TRUE(OfKind(*capture, LogRecord::Kind::TraceBegin).empty());
    EXPECT_TRUE(OfKind(*capture, LogRecord::Kind::TraceEnd).empty());
}

TEST(LogMacros, ArgumentsAreNotEvaluatedWhenTheLevelIsOff)
{
    g_evaluated = 0;
    ASSERT_EQ(Log4::Instance(), nullptr);
    ZZ_FUNCTION("ZivovaZeruz::Test::Macros");
    ZZ_ERROR("no logger %d", Evaluate());
    EXPECT_EQ(g_evaluated, 0);

    // With Info as the threshold the debug line is dropped and its argument skipped, so the next
    // three calls count 1, 2 and 3.
    LogCapture capture(Level::Info);
    ZZ_DEBUG("debug %d", Evaluate());
    EXPECT_EQ(g_evaluated, 0);
    ZZ_INFO("info %d", Evaluate());
    ZZ_WARN("warn %d", Evaluate());
    ZZ_ERROR("error %d", Evaluate());
    EXPECT_EQ(g_evaluated, 3);

    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].level, Level::Info);
    EXPECT_EQ(lines[0].text, "info 1");
    EXPECT_EQ(lines[1].level, Level::Warn);
    EXPECT_EQ(lines[1].text, "warn 2");
    EXPECT_EQ(lines[2].level, Level::Error);
    EXPECT_EQ(lines[2].text, "error 3");
    for (const auto& line : lines) {
        EXPECT_EQ(line.unit, "TraceScopeTest");
        EXPECT_EQ(line.function, "ZivovaZeruz::Test::Macros");
    }
}

TEST(LogMacros, ExplicitFunctionName)
{
    LogCapture capture(Level::Debug);
    const int line = __LINE__ + 1;
    // This body has no ZZ_FUNCTION; the function name in the record comes from the macro's own
    // argument.
    ZZ_LOG_IN(Debug, "TransChannelPrivate::SaveRecvData", "Discarded packet data: %s", "ab");
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].function, "TransChannelPrivate::SaveRecvData");
    EXPECT_EQ(lines[0].text, "Discarded packet data: ab");
    EXPECT_EQ(lines[0].line, line);
}
