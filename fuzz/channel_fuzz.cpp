// Feeds arbitrary bytes from a real loopback peer into a running plug-in: its
// channel cuts them into records, the transfer thread sorts the packages and
// the processing thread answers the requests among them. After each input
// the harness closes whatever record the bytes left open and writes a marker
// request, which must be answered exactly once; no log line may carry a
// control byte of the peer's.
//
// The plug-in, its router and the log capture are made once and live for the
// whole run (the plug-in connects about a second after it starts).
#include "devkit/loglib/LogCapture.h"
#include "framework/message/Package.h"
#include "framework/plugin/Plugin.h"
#include "framework/transport/StringBuf.h"
#include "tests/support/TestRouter.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ZivovaZeruz::Package;
using ZivovaZeruz::Parameter;

constexpr const char* kName = "Business_Fuzz";
constexpr auto kAnswerWait = 20s;

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "channel_fuzz: %s\n", what);
        std::abort();
    }
}

// Answers every request with its input.
class EchoPlugin : public ZivovaZeruz::Plugin
{
public:
    ~EchoPlugin() override { Stop(); }

protected:
    void OnEvent(const Package&, const Parameter& input, Parameter& output) override { output = input; }
    void OnQuery(const Package&, const Parameter& input, Parameter& output) override { output = input; }
    void OnAbility(const Package&, const Parameter& input, Parameter& output) override { output = input; }
};

class Harness
{
public:
    Harness()
    {
        m_plugin.Initialize(kName, m_router.Address());
        m_plugin.Start();
        std::optional<std::size_t> connection = m_router.WaitForConnection(20s);
        Check(connection.has_value(), "the plug-in did not connect");
        m_connection = *connection;
        Check(m_router.WaitForRecord(m_connection, 20s).has_value(), "no register record");
    }

    void Run(const std::string& bytes)
    {
        m_router.SendRaw(m_connection, bytes);
        const std::string closing = Follow(bytes);
        m_router.SendRaw(m_connection, closing);
        Follow(closing);
        Check(m_unread.empty(), "the closing bytes left a record open");
        AwaitMarkerAnswer();
        for (const RurazeLog::LogRecord& line : m_capture.Lines())
            Check(!HasControlByte(line.text), "a log line carries a control byte");
        // Nothing of this input is kept: the run's memory stays flat.
        m_capture.Clear();
        m_router.ForgetHandedOut(m_connection);
    }

private:
    static bool HasControlByte(const std::string& text)
    {
        for (unsigned char c : text) {
            if (c < 0x20 || c == 0x7f)
                return true;
        }
        return false;
    }

    // Cuts the bytes as the channel does, on a buffer of the same kind, and
    // returns what closes the record they leave open: the rest of its payload
    // once the header is complete, otherwise one byte that no header takes.
    std::string Follow(const std::string& bytes)
    {
        m_unread += bytes;
        m_mirror.Write(bytes.data(), bytes.size());
        while (m_mirror.ReadPacket())
            ;
        m_unread.erase(0, m_unread.size() - m_mirror.ReadableSize());
        if (m_unread.empty())
            return {};
        // What stays is a header: a line feed, up to seven digits, perhaps
        // the second line feed and the start of the payload.
        std::size_t second = m_unread.find('\n', 1);
        if (second == std::string::npos)
            return "z";
        std::size_t length = std::stoul(m_unread.substr(1, second - 1));
        std::size_t have = m_unread.size() - second - 1;
        return std::string(length - have, 'x');
    }

    void AwaitMarkerAnswer()
    {
        const std::string sequence = "FUZZ" + std::to_string(++m_markers);
        Package marker;
        marker.SetValue("Sequence", sequence);
        marker.SetValue("Sender", "Business_Peer");
        marker.SetValue("Receiver", kName);
        marker.Value()["NeedResponse"] = true;
        marker.SetValue("MsgType", "Request");
        marker.SetValue("ReqType", "Query");
        m_router.Send(m_connection, marker.ToString());
        for (;;) {
            std::optional<std::string> record = m_router.WaitForRecord(m_connection, kAnswerWait);
            Check(record.has_value(), "the marker was not answered");
            Package answer;
            answer.Parse(*record);
            if (!answer.Value().isObject() || answer.GetMsgType() != "Response")
                continue;
            std::string answered = answer.GetSequence();
            if (answered.rfind("FUZZ", 0) != 0)
                continue;
            Check(m_answered.insert(answered).second, "a marker was answered twice");
            if (answered == sequence)
                return;
        }
    }

    RurazeLog::LogCapture m_capture{RurazeLog::Level::Debug};
    RurazeTest::TestRouter m_router;
    EchoPlugin m_plugin;
    std::size_t m_connection = 0;
    ZivovaZeruz::StringBuf m_mirror;
    std::string m_unread; // the bytes the mirror still holds
    int m_markers = 0;
    std::set<std::string> m_answered;
};

// Made once and never destroyed: the plug-in's threads run until the
// process ends.
Harness& TheHarness()
{
    static Harness* harness = new Harness();
    return *harness;
}

} // namespace

// The plug-in's threads allocate and free on their own schedule, so the
// balance of allocations within one input, by which libFuzzer looks for
// leaks (a full leak scan whenever it is off), does not hold here: the
// per-input check is turned off unless the command line asks for it.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static std::vector<char*> args(*argv, *argv + *argc);
    static char noLeakCheck[] = "-detect_leaks=0";
    bool given = false;
    for (char* arg : args)
        given = given || std::string(arg).rfind("-detect_leaks=", 0) == 0;
    if (!given) {
        args.insert(args.begin() + 1, noLeakCheck);
        args.push_back(nullptr);
        *argc = static_cast<int>(args.size()) - 1;
        *argv = args.data();
    }
    TheHarness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TheHarness().Run(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
