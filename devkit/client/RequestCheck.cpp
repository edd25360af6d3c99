#include "devkit/client/RequestCheck.h"

#include "devkit/common/Suggestion.h"
#include "dictionary/AppRegistry.h"

#include <algorithm>

namespace RurazeDevkit {

namespace {

std::vector<std::string> ApplicationNames()
{
    std::vector<std::string> names;
    for (const AppDict::AppEntry* entry : AppDict::AppRegistry::Instance().InRegistrationOrder())
        names.push_back(entry->name);
    return names;
}

// A name the registry does not know is refused when it is close to one it
// knows (a slip); one like none may be a peer of the user's own, and is sent
// with a warning.
void LookUp(const char* option, const std::string& given, const std::vector<std::string>& known,
            RequestCheck::NameVerdict& verdict)
{
    // The registry is searched without the prefix, so "Business_RUrazeApp" and "RUrazeApp" find
    // the same entry, while the messages quote the name as it was given.
    const std::string application = RequestBuilder::ApplicationName(given);
    if (AppDict::AppRegistry::Instance().Find(application))
        return;
    const std::string unknown = std::string(option) + " '" + given + "' is no application of the registry";
    const std::string hint = " (`ruraze apps` lists them; --exact takes the names as they are)";
    // A refusal holds one message and would be overwritten by a second one, whereas warnings add
    // up over several calls.
    if (auto closest = Suggestion::Closest(application, known))
        verdict.refusal = unknown + "; did you mean '" + *closest + "'?" + hint;
    else
        verdict.warnings.push_back(unknown + "; sent as it is" + hint);
}

bool Contains(const std::vector<std::string>& words, const std::string& word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

std::string Text(const Json::Value& object, const char* member)
{
    // Anything but an object is read as null, and so is a missing member, since the const lookup
    // does not insert it. Callers therefore get "" for a missing, null or non-string member and
    // need no checks of their own.
    const Json::Value& value = object.isObject() ? object[member] : Json::Value::nullSingleton();
    return value.isString() ? value.asString() : std::string();
}

std::string PluginName()
{
    return RequestBuilder::BusinessName("RUrazeApp");
}

void CheckEvent(const Json::Value& request, std::vector<std::string>& warnings)
{
    const std::string action = Text(request["Parameter"], "Action");
    const auto& known = RequestCheck::PluginEvents();
    // The match is exact, including case. A request without an "Action" arrives here as "" and
    // gets the warning too.
    if (Contains(known, action))
        return;
    warnings.push_back("the plug-in knows no action '" + action + "'" +
                       Suggestion::DidYouMean(action, known) +
                       "; it answers Success with a null parameter and does nothing");
}

void CheckQuery(const Json::Value& request, std::vector<std::string>& warnings)
{
    const Json::Value& parameter = request["Parameter"];
    // Only the member's presence counts; its value and any further members are not looked at.
    if (parameter.isObject() && parameter.isMember(RequestCheck::kPluginQuery))
        return;
    // The first name in key order stands for the whole query: members "B" and "A" are reported as
    // 'A'. With no member at all, the "not '...'" part is left out of the message.
    std::string asked = parameter.isObject() && !parameter.empty() ? parameter.getMemberNames().front() : "";
    warnings.push_back("the plug-in answers only the query '" + std::string(RequestCheck::kPluginQuery) +
                       "'" + (asked.empty() ? "" : ", not '" + asked + "'") +
                       "; any other gets Success with a null parameter");
}

// Each command of an ability names an application and one of its functions.
void CheckAbility(const Json::Value& request, std::vector<std::string>& warnings)
{
    const Json::Value& actions = request["Parameter"]["Actions"];
    if (!actions.isObject())
        return;
    for (const auto& application : actions.getMemberNames()) {
        const AppDict::AppEntry* entry = AppDict::AppRegistry::Instance().Find(application);
        // An application outside the registry has no function list to compare with, so its command
        // passes without a word.
        if (!entry)
            continue;
        const std::string state = Text(actions[application], "State");
        // A command without a text "State" names no function and is skipped; otherwise the state
        // must be a key of the application's functions.
        if (state.empty() || entry->functions.count(state))
            continue;
        std::vector<std::string> functions;
        for (const auto& [name, item] : entry->functions)
            functions.push_back(name);
        warnings.push_back(application + " offers no function '" + state + "'" +
                           Suggestion::DidYouMean(state, functions) + " (`ruraze apps " + application +
                           "` lists them)");
    }
}

} // namespace

RequestCheck::NameVerdict RequestCheck::Names(const RequestDraft& draft, bool exact)
{
    NameVerdict verdict;
    if (exact)
        return verdict;
    std::vector<std::string> known = ApplicationNames();
    LookUp("--as", draft.as, known, verdict);
    // "All" joins the candidates after the sender was looked up, so it can be suggested for a
    // mistyped --to but not for --as.
    known.emplace_back("All");
    // A refused sender ends the check, which keeps its message from being replaced by one about
    // the receiver. "All" itself is no registry entry and would otherwise be reported as unknown.
    if (verdict.refusal.empty() && draft.to != "All")
        LookUp("--to", draft.to, known, verdict);
    return verdict;
}

std::vector<std::string> RequestCheck::Warnings(const Json::Value& request)
{
    std::vector<std::string> warnings;
    const std::string sender = Text(request, "Sender");
    const std::string receiver = Text(request, "Receiver");
    const std::string kind = Text(request, "ReqType");
    // The names are compared as they stand in the package, prefix included. Without the test for
    // an empty sender, a request lacking both names would count as one to itself.
    if (!sender.empty() && sender == receiver)
        warnings.push_back("the request goes from " + sender + " to itself; to speak as the application " +
                           RequestBuilder::ApplicationName(sender) + " to its plug-in, add --exact");
    // The action and query lists describe this one plug-in, so events and queries to other
    // receivers, broadcasts included, are not judged by them.
    if (receiver == PluginName() && kind == "Event")
        CheckEvent(request, warnings);
    if (receiver == PluginName() && kind == "Query")
        CheckQuery(request, warnings);
    // The receiver does not matter here, because an ability names the applications it addresses
    // inside its "Actions".
    if (kind == "Ability")
        CheckAbility(request, warnings);
    return warnings;
}

const std::vector<std::string>& RequestCheck::PluginEvents()
{
    // Built on the first call and kept for the life of the process, so callers may hold on to the
    // reference. Lookups compare whole strings, so an entry must be spelled just as it is sent.
    static const std::vector<std::string> events = {
        // Its action table.
        "InitQuery", "MeetingStateChanged", "SetMeetingID", "AppInitialize", "Activate", "ShareToMeeting",
        "ShareToProjector", "QuitApplication", "Reset", "ChangeLanguage", "QrCodeSaveFile", "OpenFileList",
        "NetworkStateChange", "ConfigRefreshed", "GetWebsocketData", "AvDeiceStateNotify",
        "AnnotationStateNotify", "AnnotationClickResult", "MicLevelChangeNotify", "AttendeeNumChangeNotify",
        "StopShareRivivUdave", "QuitRivivUdave", "BoardShareLeaveConf", "BoardCameraBtnClick",
        "BoardMicPhoneBtnClick", "BoardSpeakerBtnClick", "BoardInviteBtnClick", "BoardNewShareBtnClick",
        "BoardAnnotateBtnClick", "BoardAttendeeBtnClick", "SavrUrazeClicked", "ExitWithRuraze",
        // The handlers it stores at start-up, under their unqualified names.
        "reportNavigateError_OpenFileTool", "reportNavigateError_SaveFileTool", "WindowStatusChanged",
        "WindowShowed"};
    return events;
}

const std::vector<std::string>& RequestCheck::PluginCommands()
{
    static const std::vector<std::string> commands = {"Show",
                                                      "Hide",
                                                      "PinShow",
                                                      "MeetingPromptHide",
                                                      "MeetingStateChanged",
                                                      "MeetingId",
                                                      "Activate",
                                                      "UnActivate",
                                                      "StateChanged",
                                                      "ExitRuraze",
                                                      "GetVersion",
                                                      "StartShare",
                                                      "StartShare_Projector",
                                                      "RefreshWebPage",
                                                      "QuitApplication",
                                                      "Reset",
                                                      "ChangeLanguage"};
    return commands;
}

const std::vector<std::string>& RequestCheck::PluginQueries()
{
    static const std::vector<std::string> queries = {"PrimaryScreen", "MeetingStatus", "MeetingType",
                                                     "CurrentApp", kPluginQuery};
    return queries;
}

const std::vector<std::string>& RequestCheck::KnownWords()
{
    static const std::vector<std::string> words = [] {
        std::vector<std::string> all;
        auto add = [&all](const std::string& word) {
            if (!Contains(all, word))
                all.push_back(word);
        };
        for (const auto& word : PluginEvents())
            add(word);
        for (const auto& word : PluginCommands())
            add(word);
        for (const auto& word : PluginQueries())
            add(word);
        for (const AppDict::AppEntry* entry : AppDict::AppRegistry::Instance().InRegistrationOrder()) {
            for (const auto& [name, item] : entry->functions)
                add(name);
            for (const auto& [name, item] : entry->events)
                add(name);
        }
        return all;
    }();
    return words;
}

} // namespace RurazeDevkit
