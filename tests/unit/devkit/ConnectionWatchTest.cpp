#include "devkit/client/ConnectionWatch.h"
#include "devkit/loglib/LogSetup.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

using RurazeDevkit::ConnectionWatch;
using RurazeLog::LogRecord;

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
    ConnectionWatch::State state = ConnectionWatch::State::Starting;
    std::vector<std::string> said;
    for (const LogRecord& line : lines)
        if (auto text = ConnectionWatch::Next(state, line, "tcp://127.0.0.1:9"))
            said.push_back(*text);
    EXPECT_EQ(said, (std::vector<std::string>{
                        "waiting for the router at tcp://127.0.0.1:9 (the plug-in tries again every second)",
                        "connected to the router at tcp://127.0.0.1:9",
                        "the router at tcp://127.0.0.1:9 went away; waiting for it to come back",
                        "connected to the router at tcp://127.0.0.1:9"}));
}

// The watch reads the log lines of the plug-in as they are written.
TEST(ConnectionWatch, ReadsTheLiveLog)
{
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
        for (int attempt = 0; attempt < 3; ++attempt)
            log->WriteErrorLog("TransChannelPrivate", kCompletion, 1, "%s", kRefused);
        log->WriteInfoLog("TransChannelPrivate", "ZivovaZeruz::TransChannelPrivate::ChangeStatus", 1, "%s",
                          kConnected);
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return said.size() >= 2; }));
    }
    EXPECT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0].rfind("waiting for the router", 0), 0u);
    EXPECT_EQ(said[1], "connected to the router at tcp://127.0.0.1:9");
}

} // namespace
