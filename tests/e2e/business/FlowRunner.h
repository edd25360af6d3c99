// Plays every peer of the plug-in for one FlowCase: sends each request on the
// plug-in's router connection, checks every message the plug-in sends, in
// order, member by member, answers them as the case scripts, checks the
// answer to the requester and the log lines. After each exchange a
// "WindowShowed" probe must be answered next: nothing else may have been sent
// in between. Failures are reported through gtest; runs on the test's thread.
#pragma once

#include "devkit/loglib/LogCapture.h"
#include "tests/e2e/business/FlowCase.h"

#include <json/value.h>

#include <chrono>
#include <optional>
#include <string>

namespace RurazeBusinessTest {

// The plug-in's connection as the router sees it.
class FlowPeer
{
public:
    virtual ~FlowPeer() = default;
    // Writes one package (as its framed record) to the plug-in.
    virtual bool Send(const Json::Value& package) = 0;
    // The next record the plug-in sent, parsed; nothing when none came in time.
    virtual std::optional<Json::Value> Receive(std::chrono::milliseconds timeout) = 0;
};

class FlowRunner
{
public:
    FlowRunner(FlowPeer& peer, RurazeLog::LogCapture& capture);

    // Consumes the registration record the plug-in sends first on its
    // connection and checks it.
    void ExpectRegistration();
    void Run(const FlowCase& flow);

    // Every record wait: long enough for a 5 s time-out plus the check that
    // ends it, under a sanitizer on a loaded machine.
    static constexpr std::chrono::milliseconds kRecordWait{15000};

    // A request as a peer sends it.
    static Json::Value MakeRequest(const std::string& reqType, bool needResponse,
                                   const Json::Value& parameter, const std::string& sessionId,
                                   const std::string& sequence);
    static Json::Value ParseJson(const std::string& text);
    static std::string Compact(const Json::Value& value);

private:
    void RunExchange(const Exchange& exchange, const std::string& label);
    void CheckOutgoing(const Json::Value& message, const Outgoing& expected, const std::string& sessionId,
                       const std::string& label);
    void ReplyTo(const Json::Value& message, const Outgoing& expected);
    void CheckAnswer(const Json::Value& message, const Json::Value& request, const std::string& answer,
                     const std::string& label);
    void Probe(const std::string& label);
    void CheckLogs(const Exchange& exchange, const std::string& label);

    FlowPeer& m_peer;
    RurazeLog::LogCapture& m_capture;
    int m_counter = 0;
};

} // namespace RurazeBusinessTest
