// Connect cycles: attempts about once a second, the prepared register record,
// invalid addresses, address files and local ports already in use.
#include "TransportFixture.h"
#include "devkit/loglib/LogSetup.h"

#include <asio.hpp>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <thread>

namespace RurazeTransportTest {
namespace {

// The code the system itself gives for a failed connect, as the log carries
// it: errno on POSIX; on Windows the completion port's code, not the Winsock
// code the socket library maps it to.
int SystemCode(const std::error_code& error)
{
#ifdef _WIN32
    if (error == asio::error::connection_refused)
        return 1225; // ERROR_CONNECTION_REFUSED
    if (error == asio::error::network_unreachable)
        return 1231; // ERROR_NETWORK_UNREACHABLE
#endif
    return error.value();
}

using RurazeTest::TestRouter;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kConnectError = "Connect error: return=";

TEST(ConnectCycle, RefusedAttemptsComeAboutOnceASecondUntilStop)
{
    LogCapture capture;
    TestRouter router;
    router.StopListening();
    Clock::time_point start = Clock::now();
    Transport transport(router.Address());

    std::vector<Clock::time_point> attempts;
    for (std::size_t n = 1; n <= 3; ++n) {
        ASSERT_TRUE(WaitForPrefixCount(capture, Level::Error, kConnectError, n, 5s)) << n;
        attempts.push_back(Clock::now());
    }
    EXPECT_GE(attempts[0] - start, 900ms);
    EXPECT_GE(attempts[1] - attempts[0], 900ms);
    EXPECT_GE(attempts[2] - attempts[1], 900ms);
    EXPECT_LT(attempts[2] - start, 8s);

    std::string refused = "|LastErr=" + std::to_string(SystemCode(asio::error::connection_refused));
    std::vector<LogRecord> lines = capture.Lines();
    std::size_t error =
        FindLine(lines, 0, [](const LogRecord& r) { return r.text.starts_with(kConnectError); });
    ASSERT_LT(error, lines.size());
    EXPECT_TRUE(lines[error].text.ends_with(refused)) << lines[error].text;
    EXPECT_TRUE(lines[error].text.starts_with("Connect error: return=0|SockAlive=0|BytesTransfered=0|"));
    EXPECT_EQ(lines[error].unit, "TransContextPrivate");
    EXPECT_EQ(lines[error].function, "ZivovaZeruz::TransContextPrivate::ProcessContextByType");
    std::size_t reconnect = FindLine(lines, error, [](const LogRecord& r) {
        return r.text.starts_with("Socket=") && r.text.ends_with("|close_socket=0");
    });
    ASSERT_LT(reconnect, lines.size());
    // A refused attempt keeps its socket and its local port: the next
    // attempt takes neither a new socket nor a new port.
    std::size_t nextError =
        FindLine(lines, reconnect, [](const LogRecord& r) { return r.text.starts_with(kConnectError); });
    ASSERT_LT(nextError, lines.size());
    for (std::size_t i = reconnect; i < nextError; ++i)
        EXPECT_EQ(lines[i].text.find("AssignPort="), std::string::npos) << lines[i].text;
    // Every attempt of the cycle carries the record prepared for its first.
    EXPECT_EQ(transport.maker.Calls(), 1);

    transport.stop.Set();
    std::size_t atStop = CountPrefix(capture.Lines(), Level::Error, kConnectError);
    // At most the attempt already under way finishes; no new one starts.
    EXPECT_FALSE(WaitForPrefixCount(capture, Level::Error, kConnectError, atStop + 2, 2500ms));
}

TEST(ConnectCycle, ConnectsOnceTheRouterListensWithTheSameRegisterRecord)
{
    LogCapture capture;
    TestRouter router;
    router.StopListening();
    Transport transport(router.Address());
    ASSERT_TRUE(WaitForPrefixCount(capture, Level::Error, kConnectError, 2, 10s));
    ASSERT_TRUE(router.StartListening());
    std::optional<std::size_t> connection = router.WaitForConnection(10s);
    ASSERT_TRUE(connection);
    EXPECT_EQ(router.WaitForRecord(*connection, 10s), CountingMaker::Payload(1));
    EXPECT_EQ(transport.maker.Calls(), 1);
    EXPECT_TRUE(capture.WaitForText(Level::Info, ConnectedLine(*transport.channel, router.Address()), 10s));

    // Every refused attempt kept the socket and its port: after the first
    // refusal no new port was taken before the connection came.
    std::vector<LogRecord> lines = capture.Lines();
    std::size_t refused =
        FindLine(lines, 0, [](const LogRecord& r) { return r.text.starts_with(kConnectError); });
    ASSERT_LT(refused, lines.size());
    for (std::size_t i = refused; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].text.find("|AssignPort="), std::string::npos) << lines[i].text;
}

TEST(ConnectCycle, InvalidAddressGivesAChannelThatNeverConnects)
{
    LogCapture capture;
    Transport transport("tcp://1.2.3.4");
    ASSERT_TRUE(transport.channel);
    ASSERT_TRUE(capture.WaitForText(Level::Error, "Connect() address format error.", 10s));
    EXPECT_FALSE(capture.WaitFor(
        [](const std::vector<LogRecord>& records) {
            return CountPrefix(records, Level::Info, "Retry DoConnect()") > 0 ||
                   CountPrefix(records, Level::Error, kConnectError) > 0;
        },
        1500ms));
    EXPECT_FALSE(transport.channel->IsConnected());
    EXPECT_EQ(transport.maker.Calls(), 0);
}

class AddressFileCycle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A parameterised test's name holds a "/".
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(test.begin(), test.end(), '/', '-');
        m_dir = std::filesystem::temp_directory_path() /
                ("ruraze-cycle-" + std::to_string(::getpid()) + "-" + test);
        std::filesystem::create_directories(m_dir);
        m_path = (m_dir / "router.addr").string();
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Replaces the file in one step, so the channel never reads half of it.
    // Windows refuses to replace a file while the channel has it open for
    // its read: the replacement is tried again until the read is over.
    void Write(const std::string& content)
    {
        std::string scratch = m_path + ".new";
        std::ofstream(scratch, std::ios::binary) << content;
        std::error_code error;
        for (int tries = 0; tries < 500; ++tries) {
            std::filesystem::rename(scratch, m_path, error);
            if (!error)
                return;
            std::this_thread::sleep_for(2ms);
        }
        FAIL() << "cannot replace " << m_path << ": " << error.message();
    }

    std::filesystem::path m_dir;
    std::string m_path;
};

TEST_F(AddressFileCycle, FileWrittenAfterTheStartIsPickedUp)
{
    LogCapture capture;
    TestRouter router;
    Transport transport("sock://" + m_path);
    ASSERT_TRUE(
        capture.WaitForText(Level::Info, "socket=" + std::to_string(0) + "|addr=sock://" + m_path, 0ms) ||
        WaitForPrefixCount(capture, Level::Info, "socket=", 1, 10s));
    EXPECT_FALSE(router.WaitForConnection(1200ms));

    Write("sock://" + m_path); // another address file is not followed
    EXPECT_FALSE(router.WaitForConnection(1500ms));

    Write("  \n" + router.Address() + " and the rest of the file\n");
    std::optional<std::size_t> connection = router.WaitForConnection(10s);
    ASSERT_TRUE(connection);
    EXPECT_EQ(router.WaitForRecord(*connection, 10s), CountingMaker::Payload(1));
    EXPECT_TRUE(capture.WaitForText(Level::Info, ConnectedLine(*transport.channel, "sock://" + m_path), 10s));
}

TEST_F(AddressFileCycle, FailedAttemptReadsTheFileAgain)
{
    LogCapture capture;
    TestRouter router;
    router.StopListening();
    Write(router.Address());
    Transport transport("sock://" + m_path);
    ASSERT_TRUE(WaitForPrefixCount(capture, Level::Error, kConnectError, 1, 10s));

    TestRouter other;
    Write(other.Address());
    std::optional<std::size_t> connection = other.WaitForConnection(10s);
    ASSERT_TRUE(connection);
    EXPECT_EQ(other.WaitForRecord(*connection, 10s), CountingMaker::Payload(1));
}

// How an attempt failed decides what the next one uses: after a refusal the
// same socket and local port, after any other failure a new socket bound to a
// new port. On loopback an attempt is refused at once or succeeds; a failure
// other than a refusal that comes as deterministically is a destination that
// cannot be reached at all (a multicast address takes no TCP connection).
struct FailedAttemptRow
{
    const char* name;
    bool refused;
    std::error_code error;
    int closeSocket;
};

void PrintTo(const FailedAttemptRow& row, std::ostream* out)
{
    *out << row.name;
}

class FailedAttempt : public AddressFileCycle, public ::testing::WithParamInterface<FailedAttemptRow>
{
};

// The number after `key` in a line such as "Socket=7|AssignPort=20031".
int NumberAfter(const std::string& text, std::string_view key)
{
    std::size_t at = text.find(key);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
}

bool IsAssignPortLine(const LogRecord& r)
{
    return r.level == Level::Info && r.text.starts_with("Socket=") &&
           r.text.find("|AssignPort=") != std::string::npos;
}

TEST_P(FailedAttempt, NextAttemptKeepsOrRenewsTheSocketAndPort)
{
    const FailedAttemptRow& row = GetParam();
    LogCapture capture;
    TestRouter down;
    down.StopListening();
    TestRouter router;
    Write(row.refused ? down.Address() : "tcp://224.0.0.1:" + std::to_string(router.Port()));
    Transport transport("sock://" + m_path);
    ASSERT_TRUE(capture.WaitFor(
        [](const std::vector<LogRecord>& records) {
            return FindLine(records, 0, [](const LogRecord& r) {
                       return r.text.find("|close_socket=") != std::string::npos;
                   }) < records.size();
        },
        10s));

    std::vector<LogRecord> lines = capture.Lines();
    const std::size_t error =
        FindLine(lines, 0, [](const LogRecord& r) { return r.text.starts_with(kConnectError); });
    ASSERT_LT(error, lines.size());
    EXPECT_EQ(lines[error].text, "Connect error: return=0|SockAlive=0|BytesTransfered=0|LastErr=" +
                                     std::to_string(SystemCode(row.error)));
    EXPECT_EQ(lines[error].level, Level::Error);
    EXPECT_EQ(lines[error].function, "ZivovaZeruz::TransContextPrivate::ProcessContextByType");
    // The socket of the failed attempt, as the attempt named it.
    int socket = -1;
    for (std::size_t i = 0; i < error; ++i) {
        if (lines[i].function == "ZivovaZeruz::TransChannelPrivate::DoConnect" &&
            lines[i].text.starts_with("Socket="))
            socket = NumberAfter(lines[i].text, "Socket=");
    }
    ASSERT_GT(socket, 0);
    const std::size_t reconnect = FindLine(
        lines, error, [](const LogRecord& r) { return r.text.find("|close_socket=") != std::string::npos; });
    ASSERT_LT(reconnect, lines.size());
    EXPECT_EQ(lines[reconnect].text,
              "Socket=" + std::to_string(socket) + "|close_socket=" + std::to_string(row.closeSocket));
    EXPECT_EQ(lines[reconnect].level, Level::Info);
    EXPECT_EQ(lines[reconnect].unit, "TransChannelPrivate");
    EXPECT_EQ(lines[reconnect].function, "ZivovaZeruz::TransChannelPrivate::ReConnect");

    // The router takes the next attempt, so its end of the connection shows
    // the local port the channel used.
    Write(router.Address());
    std::optional<std::size_t> connection = router.WaitForConnection(15s);
    ASSERT_TRUE(connection);
    EXPECT_EQ(router.WaitForRecord(*connection, 10s), CountingMaker::Payload(1));
    const std::string connected = ConnectedLine(*transport.channel, "sock://" + m_path);
    ASSERT_TRUE(capture.WaitForText(Level::Info, connected, 10s));
    lines = capture.Lines();
    const std::size_t first = FindLine(lines, 0, IsAssignPortLine);
    ASSERT_LT(first, reconnect);
    const int firstPort = NumberAfter(lines[first].text, "|AssignPort=");
    const std::size_t up =
        FindLine(lines, reconnect, [&](const LogRecord& r) { return r.text == connected; });
    std::vector<int> renewedPorts;
    bool socketClosed = false;
    for (std::size_t i = reconnect; i < up; ++i) {
        if (IsAssignPortLine(lines[i]))
            renewedPorts.push_back(NumberAfter(lines[i].text, "|AssignPort="));
        // Making a socket when there is none: the old one was closed.
        if (lines[i].text == "Socket = 0" && lines[i].function == "ZivovaZeruz::TransChannelPrivate::Socket")
            socketClosed = true;
    }
    // A port handed out may be in use by another process; the bind then
    // takes the next one without a line, so the port the router sees is
    // compared only where that cannot mislead.
    const int used = router.RemotePort(*connection);
    if (row.closeSocket == 0) {
        EXPECT_FALSE(socketClosed);
        EXPECT_TRUE(renewedPorts.empty()) << renewedPorts.size() << " new ports";
    } else {
        EXPECT_TRUE(socketClosed);
        ASSERT_FALSE(renewedPorts.empty());
        EXPECT_NE(renewedPorts.front(), firstPort);
        EXPECT_NE(used, firstPort);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ConnectCycle, FailedAttempt,
    ::testing::Values(FailedAttemptRow{"Refused", true, asio::error::connection_refused, 0},
                      FailedAttemptRow{"Unreachable", false, asio::error::network_unreachable, 1}),
    [](const ::testing::TestParamInfo<FailedAttemptRow>& info) { return info.param.name; });

TEST(ConnectCycle, LocalPortInUseIsSkippedForTheNextOne)
{
    LogCapture capture;
    asio::io_context io;
    asio::ip::tcp::socket held(io);
    held.open(asio::ip::tcp::v4());
    held.bind(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    const int busy = held.local_endpoint().port();
    RurazeLog::SetPortRange(busy, busy + 50);

    TestRouter router;
    Transport transport(router.Address());
    std::optional<std::size_t> connection = router.WaitForConnection(10s);
    ASSERT_TRUE(connection);
    EXPECT_EQ(router.WaitForRecord(*connection, 10s), CountingMaker::Payload(1));
    int used = router.RemotePort(*connection);
    EXPECT_GT(used, busy);
    EXPECT_LE(used, busy + 50);
    std::vector<LogRecord> lines = capture.Lines();
    std::string assigned = "|AssignPort=" + std::to_string(busy);
    EXPECT_LT(FindLine(lines, 0, [&](const LogRecord& r) { return r.text.ends_with(assigned); }),
              lines.size());
    RurazeLog::SetPortRange(20000, 32000);
}

} // namespace
} // namespace RurazeTransportTest
