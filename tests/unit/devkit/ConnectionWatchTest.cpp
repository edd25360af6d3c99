#include "RouterFixture.h"
#include "devkit/client/ConnectionWatch.h"
#include "devkit/loglib/LogSetup.h"
#include "tests/support/TestRouter.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

using RurazeDevkit::ConnectionWatch;
using RurazeLog::LogRecord;

// Sets just the three fields a case chooses; the rest of the record keeps its defaults. Without a
// function argument the record carries an empty function name.
LogRecord Line(const char* unit, const char* text, const char* function = "")
{
    LogRecord record;
    record.unit = unit;
    record.function = function;
    record.text = text;
    return record;
}

const char* const kCompletion = "ZivovaZeruz::TransContextPrivate::ProcessContextByType";

const char* const kRefused = "Connect error: return=0|SockAlive=0|BytesTransfered=0|LastErr=111";
const char* const kConnected = "Channel Business_RUrazeApp_Router(1)(tcp://127.0.0.1:9) connected.";
const char* const kLost = "Client Channel Business_RUrazeApp_Router(1)(tcp://127.0.0.1:9) disconnected.";

TEST(ConnectionWatch, SaysOnceWhatChanges)
{
    // Eight records give four spoken lines. The first refusal says "waiting", the second nothing,
    // the socket line nothing, the connect says "connected", and the loss says "went away". The
    // refusal after the loss stays silent, because the loss has already announced the waiting, and
    // the last connect speaks again.
    const LogRecord lines[] = {
        Line("TransChannelPrivate", kRefused, kCompletion),
        Line("TransChannelPrivate", kRefused, kCompletion),
        Line("TransChannelPrivate", "Socket=12"),
        Line("TransChannelPrivate", kConnected),
        Line("Other", kConnected),
        Line("TransChannelPrivate", kLost),
        Line("TransChannelPrivate", kRefused, kCompletion),
        Line("TransChannelPrivate", kConnected),
    };
    // Carried from record to record: Next takes the state, changes it and returns text only when
    // there is something to say.
    ConnectionWatch::State state = ConnectionWatch::State::Starting;
    std::vector<std::string> said;
    for (const LogRecord& line : lines)
        if (auto text = ConnectionWatch::Next(state, line, "tcp://127.0.0.1:9"))
            said.push_back(*text);
    EXPECT_EQ(said, (std::vector<std::string>{
                        "waiting for the router at tcp://127.0.0.1:9 (trying again every second)",
                        "connected to the router at tcp://127.0.0.1:9",
                        "the router at tcp://127.0.0.1:9 went away; waiting for it to come back",
                        "connected to the router at tcp://127.0.0.1:9"}));
}

// The watch reads the log lines of the plug-in as they are written.
TEST(ConnectionWatch, ReadsTheLiveLog)
{
    // These three are captured by reference in the callback, so they have to be declared outside
    // the scope of the watch.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> said;
    {
        ConnectionWatch watch("tcp://127.0.0.1:9", [&](const std::string& line) {
            std::lock_guard lock(mutex);
            said.push_back(line);
            changed.notify_all();
        });
        Log4* log = Log4::Instance();
        ASSERT_NE(log, nullptr);
        // Three equal refusals must end up as one spoken line; the count of two after the scope
        // depends on it.
        for (int attempt = 0; attempt < 3; ++attempt)
            log->WriteErrorLog("TransChannelPrivate", kCompletion, 1, "%s", kRefused);
        log->WriteInfoLog("TransChannelPrivate", "ZivovaZeruz::TransChannelPrivate::ChangeStatus", 1, "%s",
                          kConnected);
        // Declared after the watch, so the lock is released before the watch is destroyed. A
        // report made during that destruction can then still take the mutex.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return said.size() >= 2; }));
    }
    // Read without the mutex, which relies on the watch making no more calls once it is destroyed.
    EXPECT_EQ(said.size(), 2u);
    // rfind with position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(said[0].rfind("waiting for the router", 0), 0u);
    EXPECT_EQ(said[1], "connected to the router at tcp://127.0.0.1:9");
}

// What the watch says, collected so that a test can wait for a line.
class SaidLines
{
public:
    // The returned function holds a bare pointer to this object, so the object must outlive the
    // watch that gets it.
    std::function<void(const std::string&)> Report()
    {
        return [this](const std::string& line) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(line);
            m_changed.notify_all();
        };
    }
    // A line that was said before the call counts as well, so there is no race between the report
    // and the wait. The predicate runs with the mutex held and must use CountLocked, since Count
    // would lock the same mutex again.
    bool WaitFor(const std::string& part)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return CountLocked(part) > 0; });
    }
    std::size_t Count(const std::string& part)
    {
        std::lock_guard lock(m_mutex);
        return CountLocked(part);
    }
    // Returns a copy, which the caller can read without the lock.
    std::vector<std::string> Lines()
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    // Counts the lines that contain the part, not its occurrences: a line that holds it twice adds
    // one. The caller must hold m_mutex.
    std::size_t CountLocked(const std::string& part) const
    {
        std::size_t count = 0;
        for (const auto& line : m_lines)
            count += line.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

const char* const kUnanswered = "does not answer \"ruraze.list\"";

// Above Info the watch learns of the connection from the router's list. A
// router that does not answer the list is asked once, and the watch says so
// once instead of asking it for ever; it still reads the plug-in's lines.
TEST(ConnectionWatch, StopsAskingARouterThatDoesNotAnswerTheList)
{
    // Reads every connection and writes nothing back: a router that does not
    // know the "ruraze.list" tool.
    RurazeTest::TestRouter router;
    SaidLines said;
    {
        ConnectionWatch watch(router.Address(), said.Report(), RurazeLog::Level::Warn, "Business_RUrazeApp");
        ASSERT_TRUE(said.WaitFor(kUnanswered))
            << "the watch never said that the router does not answer; it connected "
            << router.ConnectionCount() << " times";
        // The watch goes on round its loop: a connect error of the plug-in
        // is still reported after the router stopped being asked.
        Log4::Instance()->WriteErrorLog("TransChannelPrivate", kCompletion, 1, "%s", kRefused);
        ASSERT_TRUE(said.WaitFor("waiting for the router"));
    }
    EXPECT_EQ(said.Count(kUnanswered), 1u);
    EXPECT_EQ(router.ConnectionCount(), 1u) << "the router was asked again after it did not answer";
    const auto lines = said.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("the router at " + router.Address() + " " + kUnanswered, 0), 0u)
        << lines.front();
}

// A router that answers the list confirms the connection once the plug-in's
// name is registered.
TEST(ConnectionWatch, LearnsTheConnectionFromTheRoutersList)
{
    RurazeDevkitTest::RouterFixture fixture;
    // The name is taken before the watch starts, so the list can already contain it.
    RurazeDevkitTest::TestPeer plugin(fixture, "Business_RUrazeApp");
    SaidLines said;
    {
        ConnectionWatch watch(fixture.address.ToString(), said.Report(), RurazeLog::Level::Warn,
                              "Business_RUrazeApp");
        ASSERT_TRUE(said.WaitFor("connected to the router"));
    }
    // Compares the whole list, so a "waiting" line before the connect would fail the test as well.
    EXPECT_EQ(said.Lines(),
              std::vector<std::string>{"connected to the router at " + fixture.address.ToString()});
}

// The host hears of each change of state just before its line, so that what
// it holds back of the plug-in's connect errors is said before "connected".
TEST(ConnectionWatch, TellsEachChangeBeforeItsLine)
{
    SaidLines said;
    const auto report = said.Report();
    {
        ConnectionWatch watch("tcp://127.0.0.1:9", report, RurazeLog::Level::Info, "Business_RUrazeApp",
                              [&report](ConnectionWatch::State state) {
                                  report(state == ConnectionWatch::State::Connected ? "state: connected"
                                                                                    : "state: waiting");
                              });
        Log4* log = Log4::Instance();
        ASSERT_NE(log, nullptr);
        log->WriteErrorLog("TransContextPrivate", kCompletion, 1, "%s", kRefused);
        log->WriteInfoLog("TransChannelPrivate", "ZivovaZeruz::TransChannelPrivate::ChangeStatus", 1, "%s",
                          kConnected);
        log->WriteInfoLog("TransChannelPrivate", "ZivovaZeruz::TransChannelPrivate::ChangeStatus", 1, "%s",
                          kLost);
        ASSERT_TRUE(said.WaitFor("went away"));
    }
    const std::string address = "tcp://127.0.0.1:9";
    EXPECT_EQ(said.Lines(), (std::vector<std::string>{
                                "state: waiting", ConnectionWatch::WaitingLine(address), "state: connected",
                                "connected to the router at " + address, "state: waiting",
                                "the router at " + address + " went away; waiting for it to come back"}));
}

// The router's answer to "ruraze.list", read for the plug-in's name: an
// answer that is no list is taken as no answer at all.
TEST(ConnectionWatch, ReadsTheListAnswer)
{
    using Answer = ConnectionWatch::ListAnswer;
    // The name counts only as the "Name" of an entry in a "Registrations" array. An empty array is
    // a valid answer without the name, whereas the same name as a plain string, in a top-level
    // array or as the sender of an event is no answer.
    const struct
    {
        const char* payload;
        Answer answer;
    } cases[] = {
        {R"({"MsgType":"Response","ReqType":"List","Result":"Success","Parameter":{"Registrations":[)"
         R"({"Name":"MeetingApp","Address":"a","Since":"s"},{"Name":"Business_RUrazeApp","Address":"b","Since":"s"}]}})",
         Answer::Listed},
        {R"({"MsgType":"Response","ReqType":"List","Result":"Success","Parameter":{"Registrations":[)"
         R"({"Name":"MeetingApp","Address":"a","Since":"s"}]}})",
         Answer::NotListed},
        {R"({"MsgType":"Response","ReqType":"List","Result":"Success","Parameter":{"Registrations":[]}})",
         Answer::NotListed},
        {R"({"MsgType":"Request","ReqType":"Event","Sender":"Business_Platform","Parameter":{"Action":"x"}})",
         Answer::Unanswered},
        {R"({"MsgType":"Response","ReqType":"List","Parameter":{"Registrations":"Business_RUrazeApp"}})",
         Answer::Unanswered},
        {R"(["Business_RUrazeApp"])", Answer::Unanswered},
        {"not json", Answer::Unanswered},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConnectionWatch::ReadList(c.payload, "Business_RUrazeApp"), c.answer) << c.payload;
}

} // namespace
