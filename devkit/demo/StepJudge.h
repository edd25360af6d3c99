// Whether a demo step got the messages it expects, and for each it missed the
// nearest message that did come: the one with the fewest members that differ,
// and those members. Pure: it looks at feed records it is given.
#pragma once

#include "devkit/demo/Scenario.h"

#include <json/value.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace RurazeDevkit {

struct MissingExpectation
{
    ScenarioExpectation expectation;
    std::optional<Json::Value> nearest; // a "Message" feed record of the step
    std::vector<ScenarioExpectation::Difference> differs;
};

class StepJudge
{
public:
    // The expectations that `messages[from...]` ("Message" feed records, in
    // routing order) leave unmet, by index. Expectations are met in the
    // listed order, each by a message after the one that met the one before;
    // after an unmet one the search starts again at `from`.
    static std::vector<std::size_t> Unmet(const std::vector<ScenarioExpectation>& expect,
                                          const std::vector<Json::Value>& messages, std::size_t from = 0);

    // The unmet expectations with their nearest candidates among
    // `messages[from...]`.
    static std::vector<MissingExpectation> Missing(const std::vector<ScenarioExpectation>& expect,
                                                   const std::vector<Json::Value>& messages,
                                                   std::size_t from = 0);

    // The trace's step-result record (TraceFile.h).
    static Json::Value ResultRecord(std::size_t index, const std::string& title, const std::string& verdict,
                                    std::chrono::milliseconds took,
                                    const std::vector<MissingExpectation>& missing);

    // The console lines of one missing expectation: "MISSING: ...", then the
    // nearest message and what differs, each line indented by `indent`.
    static std::string Explain(const MissingExpectation& missing, const std::string& indent);
};

} // namespace RurazeDevkit
