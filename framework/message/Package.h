// The message envelope: a Parameter holding the envelope object, plus the id
// of the channel it was received on (0 for a package built locally).
//
// The text getters and GetNeedResponse read with the inserting access (an
// absent member is added as null) and let Json::LogicError through for members
// of unconvertible kinds and for envelopes that are not objects.
#pragma once

#include "framework/message/Parameter.h"
#include "framework/message/ReceivedCharge.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace ZivovaZeruz {

class Package : public Parameter
{
public:
    Package() = default;
    Package(const Package&) = default; // shares the JSON value
    Package& operator=(const Package&) = default;

    Package Clone() const; // deep copy; channel id 0

    std::string GetSessionId() const { return GetText("SessionId"); }
    std::string GetSequence() const { return GetText("Sequence"); }
    std::string GetSender() const { return GetText("Sender"); }
    std::string GetReceiver() const { return GetText("Receiver"); }
    std::string GetMsgType() const { return GetText("MsgType"); }
    std::string GetReqType() const { return GetText("ReqType"); }
    std::string GetResult() const { return GetText("Result"); }
    std::string GetErrCode() const { return GetText("ErrCode"); }
    std::string GetErrMsg() const { return GetText("ErrMsg"); }
    bool GetNeedResponse() const;

    Parameter GetParameter() const;                // deep copy of "Parameter"
    void SetParameter(const Parameter& parameter); // deep copy into "Parameter"

    // Reads JSON text (all `length` bytes) into the envelope, replacing what it
    // held. Returns the reader's success flag and its error messages; bad text,
    // nesting past the reader's depth limit included, raises nothing.
    std::pair<bool, std::string> Parse(const char* text, std::size_t length);
    std::pair<bool, std::string> Parse(const std::string& text) { return Parse(text.data(), text.size()); }

    // The framed record: line feed, decimal length, line feed, ToString().
    std::string Serialize() const;

    // A fresh six-digit sequence number, "100001" to "999999".
    static std::string GenSequence();

    std::int32_t GetChannelId() const { return m_channelId; }
    void SetChannelId(std::int32_t id) { m_channelId = id; }
    // The length of the payload the package was read from; 0 for a package
    // built locally.
    std::size_t GetReceivedBytes() const { return m_receivedBytes; }
    void SetReceivedBytes(std::size_t bytes) { m_receivedBytes = bytes; }
    // Hands the charge of the payload this package was read from to its
    // value: when the last copy sharing the value lets go, the tree is freed
    // and then the bytes are released. Copies made before keep a value of
    // their own, without the charge.
    void Charge(ReceivedCharge charge);

private:
    std::string GetText(const char* key) const;

    std::int32_t m_channelId = 0;
    std::size_t m_receivedBytes = 0;
};

} // namespace ZivovaZeruz
