// Helpers shared by the transport tests: a register-record maker that counts
// its calls, log-line queries, a thread counter and connected-channel
// fixtures.
#pragma once

#include "devkit/loglib/LogCapture.h"
#include "framework/transport/TransChannel.h"
#include "framework/transport/TransContext.h"
#include "framework/transport/TransContextPrivate.h"
#include "tests/support/Platform.h"
#include "tests/support/TestRouter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

namespace RurazeTransportTest {

using namespace std::chrono_literals;
using RurazeLog::Level;
using RurazeLog::LogCapture;
using RurazeLog::LogRecord;

// Makes register records {"ReqType":"RegTrace","N":k}, k counting the calls
// from 1.
class CountingMaker
{
public:
    ZivovaZeruz::RegisterPackageMaker Maker()
    {
        return [this](const char*) { return RurazeTest::TestRouter::Frame(Payload(++m_calls)); };
    }
    int Calls() const { return m_calls.load(); }
    static std::string Payload(int call)
    {
        return R"({"ReqType":"RegTrace","N":)" + std::to_string(call) + "}";
    }

private:
    std::atomic<int> m_calls{0};
};

// The channel's "connected" line; for the face or the private channel.
template <typename Channel> std::string ConnectedLine(const Channel& channel, const std::string& address)
{
    return "Channel " + channel.Name() + "(" + std::to_string(channel.Id()) + ")(" + address + ") connected.";
}

inline std::size_t CountPrefix(const std::vector<LogRecord>& records, Level level, std::string_view prefix)
{
    std::size_t n = 0;
    for (const auto& r : records) {
        if (r.kind == LogRecord::Kind::Line && r.level == level && r.text.starts_with(prefix))
            ++n;
    }
    return n;
}

inline bool WaitForPrefixCount(const LogCapture& capture, Level level, std::string_view prefix,
                               std::size_t count, std::chrono::milliseconds timeout)
{
    return capture.WaitFor(
        [&](const std::vector<LogRecord>& records) { return CountPrefix(records, level, prefix) >= count; },
        timeout);
}

// Index of the first plain line at or after `from` that satisfies `match`, or
// the number of records when there is none.
template <typename Match>
std::size_t FindLine(const std::vector<LogRecord>& records, std::size_t from, Match match)
{
    for (std::size_t i = from; i < records.size(); ++i) {
        if (records[i].kind == LogRecord::Kind::Line && match(records[i]))
            return i;
    }
    return records.size();
}

using RurazeTest::ThreadCount;

// A plug-in's transport: stop flag, counting maker and context, with one
// channel to `address`; on the faces, or on the private classes for the
// checks of what the faces do not show (pending and buffered bytes, the send
// limit).
template <typename Context, auto connect> struct TransportOf
{
    explicit TransportOf(const std::string& address, const std::string& name = "Business_Test")
        : context(std::make_unique<Context>(stop))
    {
        context->Initialize(name, maker.Maker());
        channel = ((*context).*connect)(address, name + "_Router");
    }

    ZivovaZeruz::StopFlag stop;
    CountingMaker maker;
    std::unique_ptr<Context> context;
    std::invoke_result_t<decltype(connect), Context&, const std::string&, const std::string&> channel;
};

using Transport = TransportOf<ZivovaZeruz::TransContext, &ZivovaZeruz::TransContext::ConnectChannel>;
using PrivateTransport =
    TransportOf<ZivovaZeruz::TransContextPrivate, &ZivovaZeruz::TransContextPrivate::MakeChannel>;

// A router with one connected channel whose register record has arrived, on
// the faces (Transport) or on the private classes (PrivateTransport).
template <typename TransportKind> class ConnectedChannelOf : public ::testing::Test
{
protected:
    void SetUp() override
    {
        transport = std::make_unique<TransportKind>(router.Address());
        ASSERT_TRUE(transport->channel);
        std::optional<std::size_t> accepted = router.WaitForConnection(10s);
        ASSERT_TRUE(accepted);
        connection = *accepted;
        ASSERT_EQ(router.WaitForRecord(connection, 10s), CountingMaker::Payload(1));
        ASSERT_TRUE(
            capture.WaitForText(Level::Info, ConnectedLine(*transport->channel, router.Address()), 10s));
        ASSERT_TRUE(transport->channel->IsConnected());
    }

    auto& Channel() { return *transport->channel; }

    LogCapture capture;
    RurazeTest::TestRouter router;
    std::unique_ptr<TransportKind> transport;
    std::size_t connection = 0;
};

using ConnectedChannel = ConnectedChannelOf<Transport>;
using ConnectedPrivateChannel = ConnectedChannelOf<PrivateTransport>;

} // namespace RurazeTransportTest
