// Writes that fail: a socket that refuses the direct write, a gathered write
// that ends in an error, and a gathered write that cannot even be started.
// Each says so in the log under the unit and function the operators know,
// and no record overtakes another.
#include "TransportFixture.h"
#include "framework/transport/TransChannelPrivate.h"

#include <asio.hpp>
#include <gtest/gtest.h>

#include <new>
#include <regex>

namespace RurazeTransportTest {
namespace {

using RurazeTest::TestRouter;
using ZivovaZeruz::SendMode;

constexpr const char* kCompletionFunction = "ZivovaZeruz::TransContextPrivate::ProcessContextByType";

std::string Numbered(int n)
{
    return R"({"N":)" + std::to_string(n) + "}";
}

class WriteFault : public ConnectedPrivateChannel
{
protected:
    // The channel's socket handle, as its status line gave it.
    int SocketHandle() const
    {
        static const std::regex status(R"(^Socket=(\d+)\|status=True$)");
        for (const LogRecord& record : capture.Lines()) {
            std::smatch match;
            if (std::regex_match(record.text, match, status))
                return std::stoi(match[1]);
        }
        return -1;
    }

    // Ends the sending side of the channel's own socket: every write on it
    // fails from now on, while the receiving side notices nothing.
    void ShutDownSending()
    {
        // The router reads no more, so it never sees the end of the stream
        // and closes nothing: the connection stays up for the failing write.
        router.SetStallReading(true);
        const int handle = SocketHandle();
        ASSERT_GT(handle, 0);
        constexpr int kSendSide = 1; // SHUT_WR on POSIX, SD_SEND on Windows
        ASSERT_EQ(::shutdown(static_cast<asio::detail::socket_type>(handle), kSendSide), 0);
    }

    std::vector<LogRecord> ErrorsStartingWith(const std::string& prefix) const
    {
        std::vector<LogRecord> found;
        for (const LogRecord& record : capture.Lines()) {
            if (record.level == Level::Error && record.text.starts_with(prefix))
                found.push_back(record);
        }
        return found;
    }
};

TEST_F(WriteFault, DirectWriteTheSocketRefusesFailsTheSend)
{
    ShutDownSending();
    EXPECT_FALSE(Channel().DoSend(TestRouter::Frame(Numbered(1)), SendMode::WriteNow));

    std::vector<LogRecord> failed = ErrorsStartingWith("WSASend() failed: ");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].unit, "TransChannelPrivate");
    EXPECT_EQ(failed[0].function, "ZivovaZeruz::TransChannelPrivate::DoSend");
    EXPECT_NE(failed[0].text, "WSASend() failed: 0");
    EXPECT_TRUE(ErrorsStartingWith("Send socket error: ").empty());
    EXPECT_EQ(Channel().Counters().pendingBytes, 0u);
}

TEST_F(WriteFault, GatheredWriteThatFailsIsACompletionError)
{
    ShutDownSending();
    // Queued behind nothing, but left to the gathered write: the send itself
    // is accepted, its write fails later.
    EXPECT_TRUE(Channel().DoSend(TestRouter::Frame(Numbered(1)), SendMode::WriteLater));
    ASSERT_TRUE(WaitForPrefixCount(capture, Level::Error, "Send socket error: ", 1, 10s));

    std::vector<LogRecord> failed = ErrorsStartingWith("Send socket error: ");
    EXPECT_EQ(failed[0].unit, "TransContextPrivate");
    EXPECT_EQ(failed[0].function, kCompletionFunction);
    EXPECT_NE(failed[0].text, "Send socket error: 0");
    EXPECT_TRUE(ErrorsStartingWith("WSASend() failed: ").empty());
}

TEST_F(WriteFault, WriteThatCannotStartDropsItsBatchAndTheChainGoesOnInOrder)
{
    ZivovaZeruz::TransChannelPrivate& channel = Channel();
    bool failed = false;
    // The first start fails after a second record has queued behind the
    // first, as one sent from another thread at that moment would.
    channel.SetTestSeam(ZivovaZeruz::ChannelTestSeam::WithWriteStartHook([&] {
        if (failed)
            return;
        failed = true;
        EXPECT_TRUE(channel.DoSend(TestRouter::Frame(Numbered(2)), SendMode::WriteLater));
        throw std::bad_alloc();
    }));
    ASSERT_TRUE(channel.DoSend(TestRouter::Frame(Numbered(1)), SendMode::WriteLater));
    ASSERT_TRUE(WaitForPrefixCount(capture, Level::Error, "Record dropped: ", 1, 10s));
    ASSERT_TRUE(channel.DoSend(TestRouter::Frame(Numbered(3)), SendMode::WriteNow));

    // The register record, then 2 before 3: the record queued behind the
    // failed start is neither overtaken nor left waiting.
    ASSERT_TRUE(router.WaitForRecordCount(connection, 3, 10s));
    EXPECT_EQ(router.Records(connection),
              (std::vector<std::string>{CountingMaker::Payload(1), Numbered(2), Numbered(3)}));
}

} // namespace
} // namespace RurazeTransportTest
