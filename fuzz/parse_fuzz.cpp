// Parses arbitrary text as a package, then reads it through every getter.
// Only Json::LogicError may come out of a getter (members of unconvertible
// kinds, envelopes that are not objects); Parse itself raises nothing.
#include "framework/message/Package.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

template <typename Read> void Try(Read read)
{
    try {
        read();
    } catch (const Json::LogicError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using ZivovaZeruz::Package;
    using ZivovaZeruz::Parameter;

    Package package;
    const auto [ok, errors] = package.Parse(reinterpret_cast<const char*>(data), size);
    Check(ok == errors.empty());

    // Written and read again, a parsed package gives the same text. The
    // writer replaces bytes that are not UTF-8 (U+FFFD), which may also move a
    // key in the order; so for such input only the second round must agree.
    if (ok) {
        const std::string text = package.ToString();
        Package again;
        Check(again.Parse(text).first);
        const std::string second = again.ToString();
        bool ascii = true;
        for (std::size_t i = 0; i < size; ++i)
            ascii = ascii && data[i] < 0x80;
        if (ascii) {
            Check(second == text);
        } else {
            Package third;
            Check(third.Parse(second).first);
            Check(third.ToString() == second);
        }
        const std::string record = package.Serialize();
        Check(record == "\n" + std::to_string(text.size()) + "\n" + text);
    }

    Try([&] { package.GetSessionId(); });
    Try([&] { package.GetSequence(); });
    Try([&] { package.GetSender(); });
    Try([&] { package.GetReceiver(); });
    Try([&] { package.GetMsgType(); });
    Try([&] { package.GetReqType(); });
    Try([&] { package.GetResult(); });
    Try([&] { package.GetErrCode(); });
    Try([&] { package.GetErrMsg(); });
    Try([&] { package.GetNeedResponse(); });

    // The Parameter side never raises from its getters.
    Parameter payload = package.GetParameter();
    payload.GetValueStr("Action");
    payload.GetValueInt("Action");
    payload.GetValueParam("Action").ToString();
    package.Clone().ToString();
    package.IsEmpty();
    package.Size();
    Try([&] { package.IsMember("Parameter"); });
    package.ToString();
    return 0;
}
