/*
 * Compares the messages a step received with the ones its scenario expects, and words the outcome.
 * Unmet does the matching; Missing runs it and adds to each unmet expectation the closest message
 * and its differences. Those results then feed ResultRecord, which builds the JSON for the trace,
 * and Explain, which builds the console text. Nothing is kept between calls.
 */
#include "devkit/demo/StepJudge.h"

#include "devkit/router/FeedRecord.h"
#include "devkit/trace/TrafficLine.h"

namespace RurazeDevkit {

std::vector<std::size_t> StepJudge::Unmet(const std::vector<ScenarioExpectation>& expect,
                                          const std::vector<Json::Value>& messages, std::size_t from)
{
    std::vector<std::size_t> unmet;
    // The position is carried from one expectation to the next, which enforces the order. With A,
    // B, C expected and B, A, C received, A is met at index 1, B is not found from index 2 on and
    // is unmet, and the search restarts at 0, where C is met at index 2.
    std::size_t position = from;
    for (std::size_t e = 0; e < expect.size(); ++e) {
        bool found = false;
        for (; position < messages.size(); ++position)
            if (expect[e].Matches(messages[position]["Package"])) {
                found = true;
                // Steps past the match, so that the next expectation cannot be met by the same
                // message.
                ++position;
                break;
            }
        if (!found) {
            unmet.push_back(e);
            position = from; // later expectations may still have been met
        }
    }
    return unmet;
}

std::vector<MissingExpectation> StepJudge::Missing(const std::vector<ScenarioExpectation>& expect,
                                                   const std::vector<Json::Value>& messages, std::size_t from)
{
    std::vector<MissingExpectation> out;
    for (std::size_t e : Unmet(expect, messages, from)) {
        MissingExpectation missing{expect[e], std::nullopt, {}};
        // Looks at the whole step from `from` on, not just at the part where the search failed, so
        // the nearest message may also be one that met another expectation.
        for (std::size_t m = from; m < messages.size(); ++m) {
            auto differs = expect[e].Differences(messages[m]["Package"]);
            // The strict comparison keeps the earliest message when several differ in equally many
            // members. The first message is taken whatever its differences.
            if (!missing.nearest || differs.size() < missing.differs.size()) {
                missing.nearest = messages[m];
                missing.differs = std::move(differs);
            }
        }
        out.push_back(std::move(missing));
    }
    return out;
}

Json::Value StepJudge::ResultRecord(std::size_t index, const std::string& title, const std::string& verdict,
                                    std::chrono::milliseconds took,
                                    const std::vector<MissingExpectation>& missing)
{
    Json::Value record(Json::objectValue);
    record["Time"] = FeedRecord::NowText();
    record["Event"] = "StepResult";
    record["Index"] = static_cast<Json::UInt64>(index);
    record["Title"] = title;
    record["Verdict"] = verdict;
    record["TookMs"] = static_cast<Json::Int64>(took.count());
    // Set to an array up front, so that a step with nothing missing is written as [] and not as
    // null.
    record["Missing"] = Json::Value(Json::arrayValue);
    for (const auto& m : missing) {
        Json::Value item(Json::objectValue);
        item["Text"] = m.expectation.Describe();
        item["Expectation"] = m.expectation.ToJson();
        // "Nearest" is left out altogether when no message came in the step.
        if (m.nearest) {
            item["Nearest"]["Package"] = (*m.nearest)["Package"];
            item["Nearest"]["Time"] = (*m.nearest)["Time"];
            item["Nearest"]["Differs"] = Json::Value(Json::arrayValue);
            for (const auto& d : m.differs) {
                Json::Value differs(Json::objectValue);
                differs["Field"] = d.field;
                differs["Wanted"] = d.wanted;
                differs["Seen"] = d.seen;
                item["Nearest"]["Differs"].append(differs);
            }
        }
        record["Missing"].append(item);
    }
    return record;
}

std::string StepJudge::Explain(const MissingExpectation& missing, const std::string& indent)
{
    std::string text = indent + "MISSING: " + missing.expectation.Describe() + "\n";
    if (!missing.nearest)
        return text + indent + "  no message at all came in this step\n";
    text += indent + "  nearest: " + TrafficLine::Format(*missing.nearest) + "\n";
    std::string differs;
    // Joins the differences with "; ". The marker "(missing)" is printed as a bare none, to keep
    // it apart from a quoted value the message did carry.
    for (const auto& d : missing.differs)
        differs += (differs.empty() ? "" : "; ") + d.field + " wanted \"" + d.wanted + "\", saw " +
                   (d.seen == "(missing)" ? std::string("none") : "\"" + d.seen + "\"");
    return text + indent + "  differs: " + differs + "\n";
}

} // namespace RurazeDevkit
