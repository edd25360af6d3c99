#include "framework/message/Envelope.h"

namespace ZivovaZeruz {

namespace {

// What BeginResponse leaves for CompleteResponse to copy: the costly kinds.
bool IsContainer(const Json::Value& value)
{
    return value.isObject() || value.isArray();
}

// Swaps a member out of its tree for the guard's lifetime and back in when
// it ends, however it ends; a null member is left alone.
class HeldAside
{
public:
    explicit HeldAside(Json::Value* member) : m_member(member)
    {
        if (m_member)
            m_member->swap(m_held);
    }
    ~HeldAside()
    {
        if (m_member)
            m_member->swap(m_held);
    }
    HeldAside(const HeldAside&) = delete;
    HeldAside& operator=(const HeldAside&) = delete;

    bool Holds() const { return m_member != nullptr; }

private:
    Json::Value* m_member;
    Json::Value m_held;
};

} // namespace

const Json::Value* Envelope::FindMember(const Json::Value& object, std::string_view key)
{
    return object.find(key.data(), key.data() + key.size());
}

bool Envelope::AsksForResponse(const Package& request)
{
    const Json::Value& value = request.Value();
    if (!value.isObject())
        return false;
    const Json::Value* member = FindMember(value, "NeedResponse");
    return member && !member->isNull() && member->asBool();
}

bool Envelope::IsMalformed(const Package& package)
{
    const Json::Value& value = package.Value();
    if (!value.isObject())
        return true;
    for (std::string_view key : {"Receiver", "MsgType", "Sequence"}) {
        const Json::Value* member = FindMember(value, key);
        if (member && (member->isArray() || member->isObject()))
            return true;
    }
    return false;
}

Package Envelope::BeginResponse(const Package& request)
{
    Package response;
    const Json::Value& value = request.Value();
    if (value.isObject()) {
        // The envelope is copied whole (one copy of the member tree is far
        // cheaper than a lookup and an insert per member), with a container
        // parameter held aside meanwhile.
        Json::Value& source = request.Value();
        const Json::Value* found = FindMember(source, "Parameter");
        HeldAside held(found && IsContainer(*found) ? &source["Parameter"] : nullptr);
        Json::Value& envelope = response.Value();
        envelope = value;
        if (held.Holds())
            envelope.removeMember("Parameter");
    } else {
        // Not an envelope: the turn-round below raises on it, as on a copy.
        response = request.Clone();
    }
    TurnRound(request, response);
    return response;
}

void Envelope::CompleteResponse(const Package& request, Package& response)
{
    const Json::Value& value = request.Value();
    if (!value.isObject())
        return;
    // The dispatch's getters may have added a null "Parameter" to the
    // request; a scalar one was copied by BeginResponse already.
    const Json::Value* parameter = FindMember(value, "Parameter");
    if (!parameter || !IsContainer(*parameter))
        return;
    Json::Value& envelope = response.Value();
    if (envelope.isObject() && !FindMember(envelope, "Parameter"))
        envelope["Parameter"] = *parameter;
}

void Envelope::TurnRound(const Package& request, Package& response)
{
    std::string receiver = request.GetReceiver();
    std::string sender = request.GetSender();
    response.SetValue("MsgType", "Response");
    response.SetValue("Sender", receiver);
    response.SetValue("Receiver", sender.empty() ? std::string("All") : sender);
}

void Envelope::SetFailure(Package& response, const std::string& code, const std::string& message)
{
    response.SetValue("Result", "Failure");
    response.SetValue("ErrCode", code);
    response.SetValue("ErrMsg", message);
}

Package Envelope::RegisterRecord(const std::string& sender)
{
    Package package;
    package.SetValue("Sequence", "SEQ" + Package::GenSequence());
    package.SetValue("Receiver", "Platform");
    package.SetValue("SessionId", sender + Package::GenSequence());
    package.SetValue("Sender", sender);
    package.SetValue("MsgType", "Request");
    package.SetValue("Timeout", 5);
    package.SetValue("ReqType", "RegTrace");
    return package;
}

} // namespace ZivovaZeruz
