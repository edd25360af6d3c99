#include "framework/message/Package.h"

#include "framework/log/Log.h"
#include "framework/message/JsonCodec.h"
#include "framework/message/RecordFrame.h"
#include "os/Random.h"

namespace ZivovaZeruz {

ZZ_LOG_UNIT("Package");

Package Package::Clone() const
{
    Package copy;
    copy.Value() = Value();
    return copy;
}

std::string Package::GetText(const char* key) const
{
    Json::Value member = Value()[key];
    if (member.isNull())
        return {};
    return member.asString();
}

bool Package::GetNeedResponse() const
{
    Json::Value member = Value()["NeedResponse"];
    if (member.isNull())
        return false;
    return member.asBool();
}

Parameter Package::GetParameter() const
{
    return GetValueParam("Parameter");
}

void Package::SetParameter(const Parameter& parameter)
{
    SetValue("Parameter", parameter);
}

namespace {

// Frees the tree first, so that the channel hears of the bytes once their
// memory is free.
struct ChargedValueDelete
{
    ReceivedCharge charge;
    void operator()(Json::Value* value) noexcept
    {
        delete value;
        charge.Release();
    }
};

} // namespace

void Package::Charge(ReceivedCharge charge)
{
    AdoptValue(ChargedValueDelete{std::move(charge)});
}

std::pair<bool, std::string> Package::Parse(const char* text, std::size_t length)
{
    Json::Value& value = Value();
    // clear() keeps an object an object; an envelope left holding a scalar by
    // an earlier parse cannot be cleared and simply starts again as null.
    if (value.isObject() || value.isArray() || value.isNull())
        value.clear();
    else
        value = Json::Value();
    // Bad text, too deep a nesting included, is reported through the
    // result only.
    std::string errors;
    bool ok = JsonCodec::Read(text, length, value, errors);
    return {ok, errors};
}

std::string Package::Serialize() const
{
    return RecordFrame::Frame(ToString());
}

std::string Package::GenSequence()
{
    ZZ_FUNCTION("ZivovaZeruz::Package::GenSequence");
    std::uint32_t r = 0;
    try {
        if (!os::RandomUInt32(r))
            r = 0;
    } catch (...) {
        ZZ_ERROR("ZivovaZeruz::Package::GenSequence() throw an exception!");
        r = 0;
    }
    return std::to_string(r % 899999u + 100001u);
}

} // namespace ZivovaZeruz
