// Tells which connection each answer to a broadcast came from. An answer to
// "All" carries "Sender":"All" (the request's own receiver, swapped), and
// the router passes its bytes on unchanged; only the router's feed says who
// sent it ("From", the first registered name of the answering connection).
// So this watches the feed, as `ruraze monitor` does, while a request tool
// waits for its answers on its own connection.
//
// Attach before the request is sent: the feed holds what is routed from
// then on. Single-threaded, like ToolClient.
#pragma once

#include "devkit/client/ToolClient.h"

#include <json/value.h>

#include <chrono>
#include <deque>
#include <string>

namespace RurazeDevkit {

class AnswerOrigin
{
public:
    // Connects to the router as its monitor. False with the reason in
    // `error`.
    bool Attach(const RouterAddress& address, std::string* error);

    // The name of the connection that sent `answer` (a response package as
    // the request tool received it), reading the feed until its record comes
    // or `deadline` passes; "" then. Each feed record names one answer only,
    // so equal answers of two connections get one name each.
    std::string From(const Json::Value& answer, std::chrono::steady_clock::time_point deadline);

private:
    struct Routed
    {
        std::string from;
        Json::Value package;
    };
    bool TakeSeen(const Json::Value& answer, std::string& from);

    ToolClient m_feed;
    std::deque<Routed> m_seen; // routed answers not yet asked for
};

} // namespace RurazeDevkit
