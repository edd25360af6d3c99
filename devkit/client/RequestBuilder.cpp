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
    if (app.rfind("Business_", 0) == 0 || app.rfind("ruraze.", 0) == 0)
        return app;
    return "Business_" + app;
}

std::optional<Json::Value> RequestBuilder::ParseJson(const std::string& text, std::string* error,
                                                     const std::string& name)
{
    Json::Value value;
    if (!JsonSource(name, text).Parse(value, error))
        return std::nullopt;
    return value;
}

std::optional<Package> RequestBuilder::Build(const RequestDraft& draft, std::string* error)
{
    ZZ_FUNCTION("RurazeDevkit::RequestBuilder::Build");
    if (draft.kind != "event" && draft.kind != "query" && draft.kind != "ability") {
        *error = "the kind must be event, query or ability, not '" + draft.kind + "'";
        return std::nullopt;
    }
    if (draft.as.empty() || draft.to.empty()) {
        *error = "--as and --to name the sending and the addressed application";
        return std::nullopt;
    }
    Json::Value content(Json::objectValue);
    bool isJson = !draft.content.empty() && draft.content.front() == '{';
    if (isJson) {
        auto parsed = ParseJson(draft.content, error, "the request");
        if (!parsed)
            return std::nullopt;
        if (!parsed->isObject()) {
            *error = "the request's JSON must be an object";
            return std::nullopt;
        }
        content = *parsed;
    } else if (draft.content.empty()) {
        *error = "give an action word or a JSON object";
        return std::nullopt;
    }
    std::optional<Json::Value> param;
    if (!draft.param.empty()) {
        param = ParseJson(draft.param, error, "--param");
        if (!param)
            return std::nullopt;
    }
    if (draft.kind == "event") {
        if (!isJson)
            content["Action"] = draft.content;
        if (param)
            content["Parameter"] = *param;
    } else if (draft.kind == "ability") {
        if (!isJson)
            content["Actions"][draft.to]["State"] = draft.content;
        if (param) {
            Json::Value& actions = content["Actions"];
            if (!actions.isObject() || actions.empty()) {
                *error = "--param of an ability goes into its command: give an action word or \"Actions\"";
                return std::nullopt;
            }
            actions[actions.getMemberNames().front()]["Parameter"] = *param;
        }
    } else {
        if (!isJson)
            content[draft.content] = "";
        if (param) {
            if (!param->isObject()) {
                *error = "--param of a query must be a JSON object";
                return std::nullopt;
            }
            for (const auto& key : param->getMemberNames())
                content[key] = (*param)[key];
        }
    }

    const std::string& sender = draft.as;
    Parameter parameter(content);
    std::unique_ptr<ZivovaZeruz::Session> session;
    if (draft.kind == "event")
        session = std::make_unique<ZivovaZeruz::Event>(sender.c_str(), parameter, nullptr);
    else if (draft.kind == "query")
        session = std::make_unique<ZivovaZeruz::Query>(sender.c_str(), nullptr, parameter);
    else
        session = std::make_unique<ZivovaZeruz::Ability>(sender.c_str(), nullptr, parameter);
    session->SetReceiver(draft.to.c_str());
    session->SetNeedResponse(draft.timeout > 0);
    session->SetTimeout(draft.timeout > 0 ? draft.timeout : 0);
    Package request = session->Request();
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
    Package response = request.Clone();
    Json::Value& value = response.Value();
    value["MsgType"] = "Response";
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
