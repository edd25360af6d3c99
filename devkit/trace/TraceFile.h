// A trace file: JSON lines, one record a line, that stands on its own. The
// first line is a header; then come the router's feed records (described in
// devkit/README.md, "The router") and, from the demo, its step records:
//   {"Event":"Header","Format":1,"Tool":"ruraze 0.1.0","Command":"demo"|"monitor",
//    "Time":T,"Router":ADDR, and as far as known "Scenario":path,
//    "ScenarioName":text,"Plugin":library or host command,
//    "PluginName":registered name,"Seed":N,"Filter":text}
//   {"Event":"Step","Time":T,"Index":N,"Title":text}
//   {"Event":"StepResult","Time":T,"Index":N,"Title":text,
//    "Verdict":"passed"|"failed"|"interrupted","TookMs":N,
//    "Missing":[{"Text":text,"Expectation":{...},
//                "Nearest":{"Package":{...},"Differs":[{"Field","Wanted","Seen"}]}}]}
//   {"Event":"End","Time":T,"Outcome":"passed"|"failed"|"interrupted"|"not set up",
//    "Note":text}
// Traces written one after the other make one trace: each later header
// begins another day of it. `ruraze render` draws any trace, `ruraze replay`
// plays its requests again.
//
// Not thread safe: write from one thread or under the caller's lock.
#pragma once

#include <json/value.h>

#include <fstream>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace RurazeDevkit {

class TraceFile
{
public:
    static constexpr int kFormat = 1;

    // A header of this tool for `command`; the caller adds what it knows.
    static Json::Value Header(const std::string& command);

    struct Line
    {
        std::size_t number = 0; // from 1
        Json::Value record;
    };
    struct Contents
    {
        std::vector<Line> records; // every readable record, in order
        Json::Value header;        // the first; null when the trace has none
        // "FILE:LINE: ..." for each line that was skipped (not a JSON object,
        // no "Event", a kind of record this tool does not know).
        std::vector<std::string> skipped;
    };
    // Nothing, with the reason, when the file cannot be read or holds no
    // record at all. "-" reads standard input to its end.
    static std::optional<Contents> Read(const std::string& path, std::string* error);
    // The same from a stream; `path` names it in the reasons.
    static std::optional<Contents> Read(std::istream& in, const std::string& path, std::string* error);
    // How the reasons name standard input.
    static constexpr const char* kStandardInput = "standard input";

    // Creates (or empties) the file. False with the reason: the folder that
    // does not exist, or why the file does not open.
    bool Open(const std::string& path, std::string* error);
    bool IsOpen() const { return m_out.is_open(); }
    // One record, one line, flushed: a trace cut short by a crash keeps every
    // line written before it.
    void Write(const Json::Value& record);
    // False when a write failed.
    bool Close(std::string* error);

    // Why `path` cannot take a file: "" when its folder exists.
    static std::string FolderProblem(const std::string& path);

private:
    std::ofstream m_out;
    std::string m_path;
};

} // namespace RurazeDevkit
