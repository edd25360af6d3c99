/*
 * Tests the Lua script engine through its private class and, in two tests, through the public
 * face. Scripts are written into a scratch directory and loaded; the tests then look at the Lua
 * stack, the captured log, the files that scripts wrote and the change marks kept by the directory
 * watchers. Several tests also compare thread counts from before and after an engine's life, so
 * the fixture controls when threads start and when the engine ends.
 */
#include "ScriptFixture.h"
#include "devkit/loglib/LogCapture.h"
#include "framework/script/LuaScriptEngine.h"
#include "framework/script/LuaScriptEnginePrivate.h"
#include "os/DirectoryWatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using RurazeLog::Level;
using RurazeLog::LogCapture;
using RurazeLog::LogRecord;
using ZivovaZeruz::LuaScriptEngine;
using ZivovaZeruz::LuaScriptEnginePrivate;
using namespace RurazeScriptTest;
using namespace std::chrono_literals;

namespace {

// Tests count this line to see how many watcher threads have ended: one line for each.
constexpr const char* kExitLine = "Notify monitor thread exit.";

std::vector<std::string> ErrorTexts(const LogCapture& capture)
{
    std::vector<std::string> texts;
    for (const LogRecord& record : capture.Lines()) {
        if (record.level == Level::Error)
            texts.push_back(record.text);
    }
    return texts;
}

// `text` is compared only for TraceEnd records, where it is the scope's result such as "True" or
// "Success."; for other kinds it is ignored.
std::size_t TraceCount(const LogCapture& capture, LogRecord::Kind kind, const std::string& function,
                       const std::string& text = {})
{
    std::size_t count = 0;
    for (const LogRecord& record : capture.Records()) {
        if (record.kind == kind && record.function == function &&
            (kind != LogRecord::Kind::TraceEnd || record.text == text))
            ++count;
    }
    return count;
}

// How Lua names a file chunk in its messages: the path, or "..." and the
// path's tail when the path does not fit its id buffer.
std::string ChunkId(const std::string& path)
{
    // LUA_IDSIZE includes the terminating zero. With Lua's default of 60, a path of 59 characters
    // is shown whole; a longer one becomes three dots and its last 56 characters, again 59 in all.
    if (path.size() + 1 <= LUA_IDSIZE)
        return path;
    return "..." + path.substr(path.size() - (LUA_IDSIZE - 4));
}

// Switches the working directory for one test and back.
class CurrentDirectory
{
public:
    // The old directory is saved in the initializer list, before the body switches. As a local of
    // a test body, the object switches back before the fixture's members are destroyed.
    explicit CurrentDirectory(const fs::path& path) : m_saved(fs::current_path()) { fs::current_path(path); }
    ~CurrentDirectory() { fs::current_path(m_saved); }
    // A copy would restore the directory a second time, at the end of its own life.
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    fs::path m_saved;
};

class LuaScriptEngineTest : public ::testing::Test
{
protected:
    LuaScriptEngineTest()
    {
        // Some runtimes (the thread sanitizer) start a helper thread with the
        // first thread of the process; let that happen before threads are counted.
        std::thread([] {}).join();
    }

    ~LuaScriptEngineTest() override
    {
        // Ending the engine here puts a time limit on joining its watchers. If a test has already
        // reset the pointer, this does nothing.
        FinishWithin(10s, "engine destruction", [this] { engine.reset(); });
    }

    LuaScriptEnginePrivate& Engine() { return *engine; }
    lua_State* Lua() { return Engine().LuaState(); }

    std::string Script(const std::string& name, const std::string& text)
    {
        fs::path path = dir.Path() / name;
        WriteFile(path, text);
        return path.string();
    }

    // A script that appends "ran;" to `out` each time it runs.
    static std::string Appender(const std::string& out)
    {
        // Lua's long brackets take the path literally, so the backslashes of a Windows path are
        // not read as escapes. Append mode makes the file a count of runs: two runs leave
        // "ran;ran;".
        return "local f = assert(io.open([[" + out + "]], 'a'))\nf:write('ran;')\nf:close()\n";
    }

    // The order of these members matters. The capture is built first and destroyed last, so it
    // sees the engine's constructor and destructor lines; the engine comes last, so it ends while
    // the scratch directory object still exists.
    LogCapture capture{Level::Trace};
    ScratchDir dir;
    // The work behind the public face, tested directly; the face's own tests
    // make their own.
    std::unique_ptr<LuaScriptEnginePrivate> engine = std::make_unique<LuaScriptEnginePrivate>();
};

TEST_F(LuaScriptEngineTest, OpensTheStandardLibrariesInItsConstructor)
{
    const std::string constructed = "LuaScriptEnginePrivate::LuaScriptEnginePrivate";
    EXPECT_EQ(TraceCount(capture, LogRecord::Kind::TraceEnd, constructed, ""), 1u);
    const std::string out = dir / "libs.txt";
    // The script calls into math, string and io and asks for the type of one member from each
    // other library. The expected text is therefore "3", five times "function" for os, coroutine,
    // table, utf8 and debug, "string" for package.path and "function" for print.
    const std::string body = "f:write(string.format('%d', math.max(2, 3)), type(os.time), "
                             "type(coroutine.create), type(table.concat), type(utf8.char), "
                             "type(debug.traceback), type(package.path), type(_G.print))\n";
    std::string script =
        Script("libs.lua", "local f = assert(io.open([[" + out + "]], 'w'))\n" + body + "f:close()\n");
    ASSERT_TRUE(engine->LoadScript(script.c_str()));
    EXPECT_EQ(ReadFile(out), "3functionfunctionfunctionfunctionfunctionstringfunction");
}

TEST_F(LuaScriptEngineTest, MissingScriptFailsWithThePathAsPassed)
{
    // The detour through "conf/.." must appear unchanged in the error line, which quotes the
    // argument and not the resolved path.
    std::string passed = dir.Path().string() + "/./conf/../missing.lua";
    EXPECT_FALSE(engine->LoadScript(passed.c_str()));
    EXPECT_THAT(ErrorTexts(capture), ::testing::ElementsAre("Script file [" + passed + "] not exists."));
    EXPECT_EQ(TraceCount(capture, LogRecord::Kind::TraceEnd, "LuaScriptEnginePrivate::LoadScript", "False"),
              1u);
    EXPECT_EQ(Engine().WatcherCount(), 0u);
    // ChangeMark has three answers: no value for a file that is not watched in that directory,
    // false for a watched file without a change, true after one. Comparing with false elsewhere
    // therefore also proves that the file is watched, since an empty optional equals neither.
    EXPECT_FALSE(Engine().ChangeMark(dir.Path().string(), "missing.lua").has_value());
    EXPECT_EQ(lua_gettop(Lua()), 0);
}

TEST_F(LuaScriptEngineTest, EveryLineAndScopeCarriesTheEnginesUnit)
{
    std::string missing = dir.Path().string() + "/missing.lua";
    EXPECT_FALSE(engine->LoadScript(missing.c_str()));
    EXPECT_TRUE(engine->LoadScript(Script("bad.lua", "local b = = 2\n").c_str()));
    // The engine is destroyed before the records are read, so that the lines of its destructor are
    // checked too.
    engine.reset();
    std::vector<LogRecord> records = capture.Records();
    ASSERT_GE(records.size(), 6u);
    for (const LogRecord& record : records)
        EXPECT_EQ(record.unit, "LuaScriptEngine") << record.function << ": " << record.text;
}

TEST_F(LuaScriptEngineTest, SyntaxErrorIsLoggedWithChunkAndLineAndTheScriptIsStillWatched)
{
    std::string path = Script("bad.lua", "local a = 1\nlocal b = = 2\n");
    // True does not mean that the script ran: a file that exists but fails to compile still counts
    // as loaded and gets its watcher. Only the start of the message is compared, up to the line
    // number; the rest is Lua's own wording.
    EXPECT_TRUE(engine->LoadScript(path.c_str()));
    std::vector<std::string> errors = ErrorTexts(capture);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], ::testing::StartsWith("LoadScript() failed: " + ChunkId(path) + ":2:"));
    EXPECT_EQ(lua_gettop(Lua()), 0);
    EXPECT_EQ(Engine().WatcherCount(), 1u);
    EXPECT_EQ(Engine().ChangeMark(dir.Path().string(), "bad.lua"), false);
    EXPECT_EQ(
        TraceCount(capture, LogRecord::Kind::TraceEnd, "LuaScriptEnginePrivate::LoadScript", "Success."), 1u);
}

TEST_F(LuaScriptEngineTest, FailingScriptEmptiesTheStackAndLogsOnlyTextOrNumberValues)
{
    struct Case
    {
        const char* script;
        const char* line; // null: no error line
    };
    // Level 0 keeps Lua from putting a position before the text, so the line ends in plain "boom".
    // The number 42 converts to text and is logged; a table, nil and a boolean do not, so they
    // leave no error line.
    const Case cases[] = {
        {"error('boom', 0)", "LoadScript() failed: boom"},
        {"error(42)", "LoadScript() failed: 42"},
        {"error({code = 7})", nullptr},
        {"error(nil)", nullptr},
        {"error(true)", nullptr},
    };
    std::string two = Script("two.lua", "return 1, 'two'");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Each round first leaves two results on the stack, so the check for 0 below covers values
        // from an earlier script as well as the error value.
        ASSERT_TRUE(engine->LoadScript(two.c_str()));
        ASSERT_EQ(lua_gettop(Lua()), 2);
        // Clearing here leaves only the failing script's lines to compare.
        capture.Clear();
        std::string failing = Script("failing.lua", c.script);
        EXPECT_TRUE(engine->LoadScript(failing.c_str()));
        if (c.line)
            EXPECT_THAT(ErrorTexts(capture), ::testing::ElementsAre(c.line));
        else
            EXPECT_THAT(ErrorTexts(capture), ::testing::IsEmpty());
        EXPECT_EQ(lua_gettop(Lua()), 0) << "earlier results and the error value are all removed";
    }
}

TEST_F(LuaScriptEngineTest, ResultsOfTheChunkStayOnTheStack)
{
    std::string path = Script("two.lua", "return 1, 'two'");
    EXPECT_TRUE(engine->LoadScript(path.c_str()));
    ASSERT_EQ(lua_gettop(Lua()), 2);
    EXPECT_EQ(lua_tointeger(Lua(), 1), 1);
    EXPECT_STREQ(lua_tostring(Lua(), 2), "two");
    EXPECT_THAT(ErrorTexts(capture), ::testing::IsEmpty());
}

TEST_F(LuaScriptEngineTest, ScriptRunsOncePerLoad)
{
    std::string out = dir / "ran.txt";
    std::string path = Script("effect.lua", Appender(out));
    ASSERT_TRUE(engine->LoadScript(path.c_str()));
    EXPECT_EQ(ReadFile(out), "ran;");
    ASSERT_TRUE(engine->LoadScript(path.c_str()));
    EXPECT_EQ(ReadFile(out), "ran;ran;");
    // Loading the same file again runs it again but adds no watcher for its directory.
    EXPECT_EQ(Engine().WatcherCount(), 1u);
}

TEST_F(LuaScriptEngineTest, SecondScriptOfAWatchedDirectoryStartsNoSecondWatcher)
{
    const std::string a = Script("a.lua", "return");
    const std::string b = Script("b.lua", "return");
    const std::string c = Script("other/c.lua", "return");
    const std::string started = "LuaScriptEnginePrivate::CreateMonitorThread";

    ASSERT_TRUE(engine->LoadScript(a.c_str()));
    EXPECT_EQ(Engine().WatcherCount(), 1u);
    EXPECT_EQ(TraceCount(capture, LogRecord::Kind::TraceEnd, started, "True"), 1u);

    ASSERT_TRUE(engine->LoadScript(b.c_str()));
    EXPECT_EQ(Engine().WatcherCount(), 1u);
    // One TraceBegin in total shows that the second load did not even enter CreateMonitorThread,
    // rather than entering it and giving up.
    EXPECT_EQ(TraceCount(capture, LogRecord::Kind::TraceBegin, started), 1u);
    EXPECT_EQ(Engine().ChangeMark(dir.Path().string(), "a.lua"), false);
    EXPECT_EQ(Engine().ChangeMark(dir.Path().string(), "b.lua"), false);

    ASSERT_TRUE(engine->LoadScript(c.c_str()));
    EXPECT_EQ(Engine().WatcherCount(), 2u);
    EXPECT_EQ(Engine().ChangeMark((dir.Path() / "other").string(), "c.lua"), false);
    // Marks belong to a directory and a name together, so a file from "other" is unknown under the
    // parent directory.
    EXPECT_FALSE(Engine().ChangeMark(dir.Path().string(), "c.lua").has_value());
}

TEST_F(LuaScriptEngineTest, WritingAScriptSetsOnlyItsMark)
{
    std::string out = dir / "ran.txt";
    const std::string a = Script("a.lua", Appender(out));
    const std::string b = Script("b.lua", "return");
    ASSERT_TRUE(engine->LoadScript(a.c_str()));
    ASSERT_TRUE(engine->LoadScript(b.c_str()));
    // The watcher runs on its own thread, so a write made before it listens could go unnoticed and
    // the wait below would fail.
    ASSERT_TRUE(EventuallyTrue([&] { return Engine().WatcherListening(dir.Path().string()); }));
    // Cleared only once the watcher listens, so that lines from loading and starting do not count
    // against the empty log expected below.
    capture.Clear();

    // The unwatched file goes first: its change has been seen by the time
    // the script's mark is set.
    WriteFile(dir.Path() / "notes.txt", "x");
    WriteFile(a, "-- edited\n", true);
    ASSERT_TRUE(EventuallyTrue([&] { return Engine().ChangeMark(dir.Path().string(), "a.lua") == true; }));

    EXPECT_EQ(Engine().ChangeMark(dir.Path().string(), "b.lua"), false);
    EXPECT_FALSE(Engine().ChangeMark(dir.Path().string(), "notes.txt").has_value());
    EXPECT_EQ(ReadFile(out), "ran;") << "a changed script is not run again";
    EXPECT_TRUE(capture.Records().empty()) << "a change writes no log line";
    EXPECT_EQ(Engine().WatcherCount(), 1u);
}

TEST_F(LuaScriptEngineTest, RelativePathWithDotDotResolvesAgainstTheWorkingDirectory)
{
    const std::string name = "Script_RUrazeApp.lua";
    Script("conf/" + name, "return 'ran'");
    fs::create_directories(dir.Path() / "bin");
    CurrentDirectory cwd(dir.Path() / "bin");

    // From "bin", the path "../conf/" leads to the sibling directory that holds the script; its
    // returned text on the stack proves that this file was run.
    ASSERT_TRUE(engine->LoadScript(("../conf/" + name).c_str()));
    ASSERT_EQ(lua_gettop(Lua()), 1);
    EXPECT_STREQ(lua_tostring(Lua(), 1), "ran");

    const std::string conf = (dir.Path() / "conf").string();
    EXPECT_EQ(Engine().ChangeMark(conf, name), false);
    // The mark is stored under the resolved directory. The spelling "bin/../conf" names the same
    // place but finds nothing, so callers must ask with the normalized path.
    EXPECT_FALSE(Engine().ChangeMark((dir.Path() / "bin" / ".." / "conf").string(), name).has_value());
    // Names keep their case where the file system tells cases apart.
    const std::string lower = "script_rurazeapp.lua";
    // Where the file system ignores case, both sides are true and the lower-case name finds the
    // mark; elsewhere both are false.
    EXPECT_EQ(Engine().ChangeMark(conf, lower).has_value(),
              os::FoldPathCase(name) == os::FoldPathCase(lower));
    EXPECT_TRUE(EventuallyTrue([&] { return Engine().WatcherListening(conf); }));
}

TEST_F(LuaScriptEngineTest, UnresolvablePathFailsWithoutThrowing)
{
    // The loop passes Linux's path limit of 4096 bytes, and the first case below has a single name
    // of 304 characters where common file systems allow 255.
    std::string longPath = dir.Path().string();
    while (longPath.size() < 5000)
        longPath += "/d";
    const std::string cases[] = {
        dir / (std::string(300, 'n') + ".lua"), // one name longer than the file system allows
        longPath + "/x.lua",                    // a whole path longer than the system allows
        "",                                     // nothing to resolve
    };
    for (const std::string& passed : cases) {
        // The trace shows the length, which tells the cases apart without printing thousands of
        // characters.
        SCOPED_TRACE(passed.size());
        capture.Clear();
        // Starting from true, a call that throws leaves the value in place and fails the next
        // check too, instead of looking like a refused load.
        bool loaded = true;
        EXPECT_NO_THROW(loaded = engine->LoadScript(passed.c_str()));
        EXPECT_FALSE(loaded);
        // Linux's path calls refuse such a path; Windows' report no file there.
        EXPECT_TRUE(
            capture.ContainsPrefix(Level::Error, "Script path [" + passed + "] cannot be resolved: ") ||
            capture.Contains(Level::Error, "Script file [" + passed + "] not exists."));
        EXPECT_EQ(
            TraceCount(capture, LogRecord::Kind::TraceEnd, "LuaScriptEnginePrivate::LoadScript", "False"),
            1u);
    }
    EXPECT_EQ(Engine().WatcherCount(), 0u);
}

TEST_F(LuaScriptEngineTest, RelativePathFailsWithoutThrowingWhenTheWorkingDirectoryIsGone)
{
    fs::create_directories(dir.Path() / "gone");
    CurrentDirectory cwd(dir.Path() / "gone");
    // With an error code the removal reports failure as a value and does not throw, so the test
    // can go on where the directory stays.
    std::error_code removal;
    // Windows keeps a process's working directory from being removed; there
    // the relative path still resolves, to a file that is not there.
    const bool gone = fs::remove(dir.Path() / "gone", removal);
    ASSERT_EQ(gone, RurazeTest::WorkingDirectoryCanBeRemoved()) << removal.message();
    bool loaded = true;
    EXPECT_NO_THROW(loaded = engine->LoadScript("Script_RUrazeApp.lua"));
    EXPECT_FALSE(loaded);
    if (gone) {
        EXPECT_TRUE(
            capture.ContainsPrefix(Level::Error, "Script path [Script_RUrazeApp.lua] cannot be resolved: "));
    } else {
        EXPECT_TRUE(capture.Contains(Level::Error, "Script file [Script_RUrazeApp.lua] not exists."));
    }
    EXPECT_EQ(Engine().WatcherCount(), 0u);
}

TEST_F(LuaScriptEngineTest, DestructionEndsWaitingWatchersAndLeavesNoThread)
{
    // Counted while the engine exists but has loaded nothing, so the two threads expected later
    // are the watchers of the two directories.
    const std::size_t before = ThreadCount();
    const std::string a = Script("a.lua", "return");
    const std::string c = Script("other/c.lua", "return");
    ASSERT_TRUE(engine->LoadScript(a.c_str()));
    ASSERT_TRUE(engine->LoadScript(c.c_str()));
    ASSERT_TRUE(EventuallyTrue([&] { return Engine().WatcherListening(dir.Path().string()); }));
    ASSERT_TRUE(EventuallyTrue([&] { return Engine().WatcherListening((dir.Path() / "other").string()); }));
    // A handled change brings the watcher back into its wait.
    WriteFile(a, "-- edited\n", true);
    ASSERT_TRUE(EventuallyTrue([&] { return Engine().ChangeMark(dir.Path().string(), "a.lua") == true; }));
    EXPECT_EQ(ThreadCount(), before + 2);

    FinishWithin(10s, "engine destruction", [this] { engine.reset(); });

    // Checked without waiting: by the time the engine's destructor returns, both watchers must
    // have written their exit line.
    EXPECT_EQ(capture.Count(Level::Info, kExitLine), 2u);
    EXPECT_EQ(
        TraceCount(capture, LogRecord::Kind::TraceEnd, "LuaScriptEnginePrivate::~LuaScriptEnginePrivate", ""),
        1u);
    // A joined thread leaves the task list a moment after the join returns.
    EXPECT_TRUE(EventuallyTrue([&] { return ThreadCount() == before; })) << ThreadCount() << " vs " << before;
}

TEST_F(LuaScriptEngineTest, FaceRunsScriptsAndItsDestructionEndsTheWatchers)
{
    const std::size_t before = ThreadCount();
    const std::string out = dir / "ran.txt";
    const std::string a = Script("a.lua", Appender(out));
    const std::string c = Script("other/c.lua", "return");
    // The fixture's own engine stays alive beside this one but loads nothing, so it adds neither
    // threads nor exit lines, and the single destructor trace expected below belongs to the engine
    // behind the face.
    auto face = std::make_unique<LuaScriptEngine>();
    EXPECT_FALSE(face->LoadScript((dir / "missing.lua").c_str()));
    ASSERT_TRUE(face->LoadScript(a.c_str()));
    ASSERT_TRUE(face->LoadScript(c.c_str()));
    EXPECT_EQ(ReadFile(out), "ran;");
    // The missing script started no watcher: the two extra threads come from the two successful
    // loads, which lie in different directories.
    EXPECT_EQ(ThreadCount(), before + 2);

    FinishWithin(10s, "engine destruction", [&face] { face.reset(); });

    EXPECT_EQ(capture.Count(Level::Info, kExitLine), 2u);
    EXPECT_EQ(TraceCount(capture, LogRecord::Kind::TraceBegin, "LuaScriptEngine::~LuaScriptEngine"), 1u);
    EXPECT_EQ(
        TraceCount(capture, LogRecord::Kind::TraceEnd, "LuaScriptEnginePrivate::~LuaScriptEnginePrivate", ""),
        1u);
    EXPECT_TRUE(EventuallyTrue([&] { return ThreadCount() == before; })) << ThreadCount() << " vs " << before;
}

TEST_F(LuaScriptEngineTest, EngineDestroyedRightAfterLoadEndsItsWatcher)
{
    const std::string path = Script("quick.lua", "return");
    const std::size_t before = ThreadCount();
    constexpr int kRounds = 200;
    int loaded = 0;
    for (int round = 0; round < kRounds; ++round) {
        FinishWithin(10s, "destruction right after LoadScript", [&] {
            // The engine is local to the lambda, so its destructor runs inside the time limit. It
            // follows LoadScript directly, when the watcher may not have reached its wait yet; the
            // exit request must still get through, and many rounds give that timing more chances
            // to occur.
            LuaScriptEngine quick;
            if (quick.LoadScript(path.c_str()))
                ++loaded;
        });
    }
    EXPECT_EQ(loaded, kRounds);
    // One exit line for each round shows that every watcher ran to its end, even when the engine
    // was already being destroyed.
    EXPECT_EQ(capture.Count(Level::Info, kExitLine), static_cast<std::size_t>(kRounds));
    EXPECT_THAT(ErrorTexts(capture), ::testing::IsEmpty());
    EXPECT_TRUE(EventuallyTrue([&] { return ThreadCount() == before; })) << ThreadCount() << " vs " << before;
}

} // namespace
