/*
 * Compares JSON packages with the scenario's texts, both to pick a peer's scripted answer and to
 * tell how a message differs from an expectation. Both uses share one rule, that an empty wanted
 * text accepts anything, and both read the package through FeedRecord. The lookups return pointers
 * into the scenario's own vectors, so those must not change while a result is in use.
 */
#include "devkit/demo/Scenario.h"

#include "devkit/common/JsonSource.h"
#include "devkit/router/FeedRecord.h"
#include "framework/log/Log.h"

namespace RurazeDevkit {

ZZ_LOG_UNIT("Scenario");

namespace {

// Follows "A/B/C" through nested objects; nothing when a part is missing.
const Json::Value* Follow(const Json::Value& root, const std::string& path)
{
    // With "Parameter/State" the first pass finds the slash at 9, steps into "Parameter" and sets
    // start to 10; the second finds no slash, steps into "State" and ends. An array on the way
    // gives nullptr, since only objects are entered.
    const Json::Value* node = &root;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!node->isObject() || !node->isMember(part))
            return nullptr;
        node = &(*node)[part];
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return node;
}

bool Fits(const std::string& wanted, const std::string& actual)
{
    return wanted.empty() || wanted == actual;
}

std::string TextOf(const Json::Value& value)
{
    // Strings are taken without their quotes, so the text "5" and the number 5 compare alike. Null
    // reads as an empty text.
    if (value.isString())
        return value.asString();
    if (value.isNull())
        return {};
    return FeedRecord::Compact(value);
}

} // namespace

const ScenarioAnswer* ScenarioPeer::AnswerFor(const Json::Value& request) const
{
    // The first fit wins, so a general answer must stand after the special ones: one without
    // "reqType" and "word" hides all that follow it.
    for (const auto& answer : answers)
        if (Fits(answer.reqType, FeedRecord::Text(request, "ReqType")) &&
            Fits(answer.word, FeedRecord::Word(request)))
            return &answer;
    return nullptr;
}

std::vector<ScenarioExpectation::Difference>
ScenarioExpectation::Differences(const Json::Value& package) const
{
    std::vector<Difference> out;
    auto compare = [&](const char* field, const std::string& wanted, const std::string& seen) {
        if (!Fits(wanted, seen))
            out.push_back({field, wanted, seen});
    };
    compare("Sender", from, FeedRecord::Text(package, "Sender"));
    compare("Receiver", to, FeedRecord::Text(package, "Receiver"));
    compare("MsgType", msgType, FeedRecord::Text(package, "MsgType"));
    compare("ReqType", reqType, FeedRecord::Text(package, "ReqType"));
    compare("word", word, FeedRecord::Word(package));
    compare("Result", result, FeedRecord::Text(package, "Result"));
    // These texts are compared directly and not through Fits: an empty text here wants an empty or
    // null member, not just anything. The map yields the paths in sorted order.
    for (const auto& [path, text] : has) {
        const Json::Value* node = Follow(package, path);
        if (!node)
            out.push_back({path, text, "(missing)"});
        else if (TextOf(*node) != text)
            out.push_back({path, text, TextOf(*node)});
    }
    return out;
}

bool ScenarioExpectation::Matches(const Json::Value& package) const
{
    return Differences(package).empty();
}

std::string ScenarioExpectation::Describe() const
{
    // An open sender, receiver or type shows as "*", as in "* -> All Request Event", while an open
    // word or result is left out.
    auto any = [](const std::string& text) { return text.empty() ? std::string("*") : text; };
    std::string text = any(from) + " -> " + any(to) + " " + any(msgType) + " " + any(reqType);
    if (!word.empty())
        text += " " + word;
    if (!result.empty())
        text += " " + result;
    for (const auto& [path, value] : has)
        text += " " + path + "=" + value;
    return text;
}

Json::Value ScenarioExpectation::ToJson() const
{
    Json::Value out(Json::objectValue);
    const std::pair<const char*, const std::string*> members[] = {
        {"from", &from},       {"to", &to},     {"msgType", &msgType},
        {"reqType", &reqType}, {"word", &word}, {"result", &result},
    };
    for (const auto& [key, value] : members)
        if (!value->empty())
            out[key] = *value;
    for (const auto& [path, value] : has)
        out["has"][path] = value;
    return out;
}

const std::vector<Scenario::ObjectLayout>& Scenario::Layout()
{
    // The scenario's row must stay first, because the reader's LayoutOf falls back to it. Each
    // name in a required list must also be in that row's members, or the reader would both demand
    // and refuse it.
    static const std::vector<ObjectLayout> layout = {
        {"scenario", {"$schema", "name", "plugin", "stepTimeoutMs", "peers", "steps"}, {"peers", "steps"}},
        {"peer", {"app", "names", "answers"}, {"names"}},
        {"answer", {"reqType", "word", "result", "parameter", "errCode", "errMsg"}, {}},
        {"step", {"title", "from", "kind", "to", "parameter", "expect"}, {"title", "from", "kind", "to"}},
        {"expectation", {"from", "to", "msgType", "reqType", "word", "result", "has"}, {}},
    };
    return layout;
}

const ScenarioPeer* Scenario::FindPeer(const std::string& firstName) const
{
    // front() needs at least one name in each peer; the reader keeps this by dropping peers
    // without a usable one.
    for (const auto& peer : peers)
        if (peer.names.front() == firstName)
            return &peer;
    return nullptr;
}

std::size_t Scenario::ExpectationCount() const
{
    std::size_t count = 0;
    for (const auto& step : steps)
        count += step.expect.size();
    return count;
}

} // namespace RurazeDevkit
