// Reads a scenario file (Scenario.h) and checks the whole of it before
// anything runs: members the layout does not name (with the closest name it
// does), values of the wrong kind, values outside their lists ("kind",
// "msgType", "reqType", "result"), names that no peer registers, a step whose
// receiver nobody registers, and members that could never match. Every
// problem is reported, not only the first, each as a located diagnostic
// (JsonSource::Diagnostic), in the order of the file.
#pragma once

#include "devkit/common/JsonSource.h"
#include "devkit/demo/Scenario.h"

#include <json/value.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace RurazeDevkit {

class ScenarioReader
{
public:
    // Nothing, with every problem found (one located diagnostic a line, see
    // JsonSource), for a file that cannot be read or is no valid scenario.
    static std::optional<Scenario> Load(const std::string& path, std::string* error);
    // The same for a text; `name` stands for the file in the diagnostics.
    static std::optional<Scenario> Parse(const std::string& text, std::string* error,
                                         const std::string& name = "scenario");
    // The scenario; nothing, with every diagnostic (one a line group, in the
    // file's order) in `error`, when the file is not valid.
    static std::optional<Scenario> Read(const JsonSource& source, std::string* error);
    // The diagnostics alone; empty for a valid scenario.
    static std::vector<std::string> Problems(const JsonSource& source);

private:
    explicit ScenarioReader(const JsonSource& source) : m_source(source) {}

    std::optional<Scenario> Run();
    void ReadPeer(const Json::Value& node, std::size_t index, Scenario& scenario);
    void ReadAnswer(const Json::Value& node, const std::string& where, ScenarioPeer& peer);
    void ReadStep(const Json::Value& node, std::size_t index, Scenario& scenario);
    void ReadExpectation(const Json::Value& node, const std::string& where, ScenarioStep& step);

    // False, after a problem, when `node` is no object; unknown members and
    // missing required ones are problems too.
    bool CheckObject(const Json::Value& node, const char* layout, const std::string& where);
    // The member's text: "" when it is absent; a problem when it is no text
    // (or empty while `nonEmpty`).
    std::string Text(const Json::Value& object, const char* key, const std::string& where,
                     bool nonEmpty = false);
    // The member's text when it is one of `choices` (or absent: "").
    std::string Choice(const Json::Value& object, const char* key, std::initializer_list<const char*> choices,
                       const std::string& where);
    const Json::Value* Array(const Json::Value& object, const char* key, const std::string& where);

    void Problem(std::ptrdiff_t offset, const std::string& message);
    void ProblemAt(const Json::Value& value, const std::string& message);
    void ProblemAtKey(const Json::Value& memberValue, const std::string& message);

    const JsonSource& m_source;
    std::vector<std::pair<std::ptrdiff_t, std::string>> m_problems;
};

} // namespace RurazeDevkit
