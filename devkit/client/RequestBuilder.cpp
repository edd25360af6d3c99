/*
 * Turns a draft of a request into a package by way of a framework session, and makes registration
 * and answer records as well. Build checks the kind and the names, reads the content into a JSON
 * object, merges the optional parameter where the kind keeps it, and lets a session of that kind
 * produce the envelope. The first step that fails writes its reason to the error string and ends
 * the build with nothing. Seeded numbers are stamped last, over those the session gave.
 */
#include "devkit/client/RequestBuilder.h"

#include "devkit/common/JsonSource.h"
#include "framework/log/Log.h"
#include "framework/session/Session.h"

#include <memory>

namespace RurazeDevkit {

ZZ_LOG_UNIT("RequestBuilder");

using ZivovaZeruz::Package;
using ZivovaZeruz::Parameter;

std::string RequestBuilder::BusinessName(const std::string& app)
{
    // "ruraze.list" stays as it is, while "RUrazeApp" becomes "Business_RUrazeApp"; a name that
    // already has the prefix does not get it twice.
    if (app.rfind("Business_", 0) == 0 || app.rfind("ruraze.", 0) == 0)
        return app;
    return "Business_" + app;
}

std::string RequestBuilder::ApplicationName(const std::string& name)
{
    static const std::string prefix = "Business_";
    // The bare prefix "Business_" has no application behind it and is returned whole, not as an
    // empty name.
    if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size())
        return name.substr(prefix.size());
    return name;
}

std::optional<Json::Value> RequestBuilder::ParseJson(const std::string& text, std::string* error,
                                                     const std::string& name)
{
    Json::Value value;
    if (!JsonSource(name, text).Parse(value, error))
        return std::nullopt;
    return value;
}

namespace {

// The draft's content as a package's parameter: its JSON object, or an
// empty one for an action word (`isJson` false).
std::optional<Json::Value> ReadContent(const RequestDraft& draft, bool& isJson, std::string* error)
{
    // The first character alone decides: text with a space before the brace, or a JSON array, is
    // taken as an action word and is not parsed.
    isJson = !draft.content.empty() && draft.content.front() == '{';
    if (!isJson) {
        if (draft.content.empty()) {
            *error = "give an action word or a JSON object";
            return std::nullopt;
        }
        return Json::Value(Json::objectValue);
    }
    auto parsed = RequestBuilder::ParseJson(draft.content, error, "the request");
    if (parsed && !parsed->isObject()) {
        *error = "the request's JSON must be an object";
        return std::nullopt;
    }
    return parsed;
}

// The action word and --param where the kind keeps them: an event's
// "Action" and "Parameter", an ability's command, a query's members.
bool FillIn(const RequestDraft& draft, bool isJson, const std::optional<Json::Value>& param,
            Json::Value& content, std::string* error)
{
    if (draft.kind == "event") {
        if (!isJson)
            content["Action"] = draft.content;
        // A "Parameter" already present in JSON content is replaced, not merged.
        if (param)
            content["Parameter"] = *param;
        return true;
    }
    if (draft.kind == "ability") {
        if (!isJson)
            content["Actions"][draft.to]["State"] = draft.content;
        if (!param)
            return true;
        Json::Value& actions = content["Actions"];
        // Looking up a missing "Actions" inserts a null member, so this test also catches JSON
        // content without one. For an action word the command was made just above, and the test
        // passes.
        if (!actions.isObject() || actions.empty()) {
            *error = "--param of an ability goes into its command: give an action word or \"Actions\"";
            return false;
        }
        // Member names come in key order, so of several commands the first by name gets the
        // parameter: with "B" and "A" written in that order, it goes to "A".
        actions[actions.getMemberNames().front()]["Parameter"] = *param;
        return true;
    }
    if (!isJson)
        content[draft.content] = "";
    if (!param)
        return true;
    if (!param->isObject()) {
        *error = "--param of a query must be a JSON object";
        return false;
    }
    // The parameter's members win over the content's: action word W with {"W":1} ends as {"W":1},
    // not {"W":""}.
    for (const auto& key : param->getMemberNames())
        content[key] = (*param)[key];
    return true;
}

std::unique_ptr<ZivovaZeruz::Session> MakeSession(const RequestDraft& draft, const Parameter& parameter)
{
    const char* sender = draft.as.c_str();
    if (draft.kind == "event")
        return std::make_unique<ZivovaZeruz::Event>(sender, parameter, nullptr);
    if (draft.kind == "query")
        return std::make_unique<ZivovaZeruz::Query>(sender, nullptr, parameter);
    // Any kind but the two above ends here, which relies on Build having refused unknown kinds.
    return std::make_unique<ZivovaZeruz::Ability>(sender, nullptr, parameter);
}

// What the kind's receiver rule is given: null for "All", so that every
// kind broadcasts (a query would otherwise go to "Business_All").
const char* ReceiverName(const RequestDraft& draft)
{
    return draft.to == "All" ? nullptr : draft.to.c_str();
}

} // namespace

std::optional<Package> RequestBuilder::Build(const RequestDraft& draft, std::string* error)
{
    ZZ_FUNCTION("RurazeDevkit::RequestBuilder::Build");
    // This has to come first: further down, an unknown kind would be filled in as a query but made
    // into an ability.
    if (draft.kind != "event" && draft.kind != "query" && draft.kind != "ability") {
        *error = "the kind must be event, query or ability, not '" + draft.kind + "'";
        return std::nullopt;
    }
    if (draft.as.empty() || draft.to.empty()) {
        *error = "--as and --to name the sending and the addressed application";
        return std::nullopt;
    }
    bool isJson = false;
    std::optional<Json::Value> content = ReadContent(draft, isJson, error);
    if (!content)
        return std::nullopt;
    std::optional<Json::Value> param;
    if (!draft.param.empty()) {
        param = ParseJson(draft.param, error, "--param");
        if (!param)
            return std::nullopt;
    }
    if (!FillIn(draft, isJson, param, *content, error))
        return std::nullopt;
    std::unique_ptr<ZivovaZeruz::Session> session = MakeSession(draft, Parameter(*content));
    session->SetReceiver(ReceiverName(draft));
    // Zero and negative timeouts both mean that no answer is wanted and are written as 0; a
    // timeout of 5 asks for an answer and is written as 5.
    session->SetNeedResponse(draft.timeout > 0);
    session->SetTimeout(draft.timeout > 0 ? draft.timeout : 0);
    Package request = session->Request();
    // Numbering follows Request() because it overwrites the session's own numbers in the finished
    // package; an unseeded generator leaves those in place.
    if (draft.numbers)
        draft.numbers->Number(request.Value());
    ZZ_DEBUG("request %s", request.ToString().c_str());
    return request;
}

Package RequestBuilder::Registration(const std::string& sender, PackageNumbers* numbers)
{
    ZivovaZeruz::Session session(sender.c_str(), Parameter(), nullptr);
    session.SetReqType("RegTrace");
    session.SetReceiver("Platform");
    session.SetTimeout(5);
    Package record = session.Request();
    if (numbers)
        numbers->Number(record.Value());
    return record;
}

Package RequestBuilder::Response(const Package& request, bool success, const Json::Value& parameter,
                                 const std::string& errCode, const std::string& errMsg)
{
    // The clone leaves the caller's request unchanged and carries over what is not overwritten
    // below, such as "SessionId" and "Sequence".
    Package response = request.Clone();
    Json::Value& value = response.Value();
    value["MsgType"] = "Response";
    // Both names are read from the request, not from the clone, whose "Sender" is already
    // overwritten when "Receiver" is set. A missing name becomes an empty string.
    value["Sender"] = request.Value().get("Receiver", "").asString();
    value["Receiver"] = request.Value().get("Sender", "").asString();
    value["Result"] = success ? "Success" : "Failure";
    if (!success) {
        value["ErrCode"] = errCode;
        value["ErrMsg"] = errMsg;
    }
    value["Parameter"] = parameter;
    return response;
}

} // namespace RurazeDevkit
