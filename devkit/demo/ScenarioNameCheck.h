// The names of a scenario, checked once its objects have been read
// (ScenarioReader): a name two peers register or a peer takes from the
// plug-in, a step sent by no peer's first name, a receiver or an expected
// name that nobody registers. A misspelt "plugin" is one problem at its
// line: the names the expectations use for it are taken as meant, so that
// every one of them is not reported as well.
#pragma once

#include "devkit/demo/Scenario.h"

#include <json/value.h>

#include <functional>
#include <string>
#include <vector>

namespace RurazeDevkit {

class ScenarioNameCheck
{
public:
    // Called once for each problem, with the value it is about.
    using ProblemAt = std::function<void(const Json::Value& value, const std::string& message)>;

    // `root` is the file's parsed value, `scenario` what was read of it; both
    // must outlive the check.
    ScenarioNameCheck(const Json::Value& root, const Scenario& scenario, ProblemAt problemAt);

    void Run();

private:
    // Every name the peers register, in order.
    std::vector<std::string> RegisteredNames();
    std::string MeantPluginName(const std::vector<std::string>& registered);
    bool CheckSender(const Json::Value& node, const std::string& where);
    void CheckReceiver(const Json::Value& node, const std::string& where,
                       const std::vector<std::string>& receivers);
    void CheckExpectedNames(const Json::Value& expect, const std::string& where,
                            const std::vector<std::string>& receivers, const std::string& plugin);

    const Json::Value& m_root;
    const Scenario& m_scenario;
    ProblemAt m_problemAt;
};

} // namespace RurazeDevkit
