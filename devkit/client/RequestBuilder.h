// Builds the packages the tools send with the system's own message model:
// the request is a Session of the asked kind (Event, Query or Ability), so
// its envelope ("SessionId", "Sequence", the "Receiver" rules of each kind)
// is exactly what a real peer sends.
#pragma once

#include "devkit/client/PackageNumbers.h"
#include "framework/message/Package.h"

#include <optional>
#include <string>

namespace RurazeDevkit {

struct RequestDraft
{
    std::string as;      // the "Sender", taken as it is (see BusinessName)
    std::string to;      // addressed application, as the kind expects it ("RUrazeApp", "All", ...)
    std::string kind;    // "event", "query" or "ability"
    std::string content; // an action word or a JSON object (the whole parameter)
    std::string param;   // optional JSON for the nested "Parameter" (see Build)
    int timeout = 5;     // seconds, written as "Timeout"; 0 asks for no answer
    PackageNumbers* numbers = nullptr; // seeded numbers instead of the framework's random ones
};

class RequestBuilder
{
public:
    // "Business_" + app unless app already carries the prefix or is a tool's.
    static std::string BusinessName(const std::string& app);
    // The application a name means: a business name without its
    // "Business_", any other name itself.
    static std::string ApplicationName(const std::string& name);

    // The request of `draft`. An action word becomes, per kind:
    //   event   {"Action":W}                  ("Parameter":param when given)
    //   ability {"Actions":{TO:{"State":W}}}  ("Parameter":param inside the command)
    //   query   {W:""}                        (param's members added)
    // JSON content is the parameter as written; param then is merged into it
    // the same way. Nothing, with the reason in `error`, for bad input.
    static std::optional<ZivovaZeruz::Package> Build(const RequestDraft& draft, std::string* error);

    // The registration record a plug-in sends first: "RegTrace" from `sender`
    // to "Platform", "Timeout" 5.
    static ZivovaZeruz::Package Registration(const std::string& sender, PackageNumbers* numbers = nullptr);

    // The answer to `request`: "Response", "Sender" and "Receiver" swapped,
    // the result members and the parameter set, as the framework answers.
    static ZivovaZeruz::Package Response(const ZivovaZeruz::Package& request, bool success,
                                         const Json::Value& parameter, const std::string& errCode = {},
                                         const std::string& errMsg = {});

    // Reads a JSON text; nothing when it is not valid JSON, with one located
    // diagnostic in `error` (see JsonSource) that names the text `name`.
    static std::optional<Json::Value> ParseJson(const std::string& text, std::string* error,
                                                const std::string& name = "JSON");
};

} // namespace RurazeDevkit
