// What a scenario says about the plug-in and the applications, checked with
// what `ruraze send` knows of them (RequestCheck, the app registry) once its
// objects and names have been read (ScenarioReader, ScenarioNameCheck): a
// step's event without an "Action", an action, query or function the
// receiver does not know, an expected word close to one that messages of the
// room carry but none of them, a "has" path that names no package member or no application.
// Each of these would pass the reading and fail the step after its timeout.
#pragma once

#include "devkit/demo/Scenario.h"

#include <json/value.h>

#include <functional>
#include <string>
#include <vector>

namespace RurazeDevkit {

class ScenarioKnowledgeCheck
{
public:
    // Called once for each problem, with the value it is about, or with the
    // value of the member whose name it is about.
    using ProblemAt = std::function<void(const Json::Value& value, const std::string& message)>;

    // `root` is the file's parsed value, `scenario` what was read of it; both
    // must outlive the check.
    ScenarioKnowledgeCheck(const Json::Value& root, const Scenario& scenario, ProblemAt problemAt,
                           ProblemAt problemAtKey);

    void Run();

    // What is wrong with a "has" path beyond its form: "" when its first
    // name is a member of a package and the name after "Parameter/Actions/"
    // an application of the registry.
    static std::string PathProblem(const std::string& path);

private:
    // The words the scenario's own steps and answers use.
    std::vector<std::string> ScenarioWords() const;
    void CheckStep(const Json::Value& node, const std::string& where);
    void CheckWords(const Json::Value& expect, const std::string& where,
                    const std::vector<std::string>& known);

    const Json::Value& m_root;
    const Scenario& m_scenario;
    ProblemAt m_problemAt;
    ProblemAt m_problemAtKey;
};

} // namespace RurazeDevkit
