// One case of the business flow table: requests a peer sends to the plug-in,
// the messages the plug-in must send in answer, in order, what the test
// answers to each of them, and what the requester gets back. Plain data; the
// runner (FlowRunner) plays every peer with it.
#pragma once

#include "devkit/loglib/LogSetup.h"

#include <string>
#include <vector>

namespace RurazeBusinessTest {

// What the test, playing the addressed application, answers to one message.
enum class Reply
{
    None,    // no answer at all: the plug-in's wait runs into its time-out
    Success, // "Result" "Success" with the reply parameter
    Failure, // "Result" "Failure", "ErrCode" "1", "ErrMsg" "refused"
};

// One message the plug-in must send. The runner also checks "MsgType"
// "Request", "Sender" Business_RUrazeApp, a "Sequence" of SEQ and six digits
// and the "SessionId" of the request that caused it.
struct Outgoing
{
    std::string reqType;  // "Event", "Query" or "Ability"
    std::string receiver; // exact "Receiver"
    bool needResponse = false;
    int timeout = 0;
    std::string parameter; // JSON text; compared as a JSON value (kinds count)
    Reply reply = Reply::None;
    std::string replyParameter = "null"; // JSON text sent with a Success or Failure
};

struct LogLine
{
    RurazeLog::Level level;
    std::string text; // the exact formatted message
};

// One request to the plug-in and all it causes.
struct Exchange
{
    std::string reqType = "Event";
    bool needResponse = true;
    std::string parameter; // JSON text of the request's "Parameter"
    std::vector<Outgoing> outgoing;
    // JSON text of the answer's "Parameter" (checked when needResponse).
    std::string answer = "null";
    std::vector<LogLine> logs;   // lines the exchange must have written
    std::vector<LogLine> absent; // lines it must not have written
};

struct FlowCase
{
    std::string name; // test name: letters, digits and underscores
    std::vector<Exchange> exchanges;
};

} // namespace RurazeBusinessTest
