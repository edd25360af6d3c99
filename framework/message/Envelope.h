// The members every message carries around its "Parameter", and the three
// ways the plug-in writes them: a request turned round into its response,
// the failure members of an answer, and the register record a connection
// starts with. Written here once for the dispatch's answers, its failures
// and the local time-out answer. Also the two looks at a received envelope
// that must not add members to it.
//
// Threads: stateless; any thread. Nothing blocks. BeginResponse and the
// turn-round read the request with the getters' inserting access (an absent
// member is added as null), so the calling thread must be the only one
// using the request.
#pragma once

#include "framework/message/Package.h"

#include <json/value.h>

#include <string>
#include <string_view>

namespace ZivovaZeruz {

class Envelope
{
public:
    // The response to `request` before dispatch: every member of the
    // request but an object or array "Parameter", turned round. The
    // request's "Parameter" is not copied here: the dispatch replaces it in
    // every answer but a failure, and CompleteResponse adds it to those.
    static Package BeginResponse(const Package& request);
    // Gives a response that the dispatch left without "Parameter" the
    // request's one, as a full copy of the request would have had it.
    static void CompleteResponse(const Package& request, Package& response);

    // "MsgType" "Response", "Sender" the request's receiver, "Receiver" the
    // request's sender ("All" for an empty one). `request` and `response`
    // may be the same package: both ends are read before either is written.
    static void TurnRound(const Package& request, Package& response);

    // "Result" "Failure" with its "ErrCode" and "ErrMsg".
    static void SetFailure(Package& response, const std::string& code, const std::string& message);

    // The registration a connection sends first, as sender `sender`.
    static Package RegisterRecord(const std::string& sender);

    // Both read without adding members. "NeedResponse" present, not null
    // and true; raises Json::LogicError for a kind that does not convert.
    static bool AsksForResponse(const Package& request);
    // Not an object, or "Receiver", "MsgType" or "Sequence" an array or an
    // object: the text getters would raise on it.
    static bool IsMalformed(const Package& package);

    // A member of an object looked up without the inserting access; null
    // when absent.
    static const Json::Value* FindMember(const Json::Value& object, std::string_view key);
};

} // namespace ZivovaZeruz
