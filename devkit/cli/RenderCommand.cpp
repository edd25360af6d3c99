#include "devkit/cli/RenderCommand.h"

#include "devkit/common/Suggestion.h"
#include "devkit/trace/TraceFile.h"
#include "framework/log/Log.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

namespace RurazeDevkit {

ZZ_LOG_UNIT("RenderCommand");

namespace fs = std::filesystem;

namespace {

// A step number, all digits; nothing otherwise.
std::optional<int> StepNumber(const std::string& text)
{
    int value = 0;
    // from_chars stops at the first character that is no digit, so the end is compared too: "12"
    // gives 12, while "3a" stops early and is refused. Numbers too large for an int set the error
    // code, and 0 and negative numbers fail the range check, as steps count from 1.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 1)
        return std::nullopt;
    return value;
}

} // namespace

Command RenderCommand::Register(CLI::App& parent)
{
    auto options = std::make_shared<Options>();
    auto* app =
        parent.add_subcommand("render", "draw the sequence diagram of a trace (monitor --trace or demo)");
    app->add_option("TRACE", options->trace, "the trace file (JSON lines; - for standard input)")->required();
    app->add_option("-o,--output", options->output,
                    "the picture, or a folder for it (default: the trace's name with .svg; - for standard "
                    "output); a long trace becomes pages NAME-1.svg, NAME-2.svg...");
    app->add_option("--steps", options->steps,
                    "draw steps A to B only (A-B, or N for one), numbered on across the days of traces "
                    "written one after the other");
    app->add_option("--app", options->app,
                    "draw only the messages from or to this application, its lanes and its steps");
    return {app, [options] { return Run(*options, std::cout, std::cerr); }};
}

int RenderCommand::Run(const Options& options, std::ostream& out, std::ostream& err)
{
    ZZ_TRACE_SCOPE("RurazeDevkit::RenderCommand::Run");
    std::string error;
    auto contents = TraceFile::Read(options.trace, &error);
    if (!contents) {
        err << "ruraze render: " << error << "\n";
        return 2;
    }
    for (const auto& skipped : contents->skipped)
        err << "ruraze render: skipped " << skipped << "\n";
    const bool piped = options.trace == "-";
    SequenceDiagram diagram(piped ? TraceFile::kStandardInput : fs::path(options.trace).filename().string());
    for (const auto& line : contents->records)
        diagram.Add(line.record);
    if (diagram.MessageCount() == 0 && diagram.Steps().empty()) {
        err << "ruraze render: nothing to draw: " << (piped ? std::string("standard input") : options.trace)
            << " holds no message and no step (" << contents->records.size() << " records)\n";
        return 2;
    }
    auto part = PartOf(options, diagram, err);
    if (!part)
        return 2;
    // Headings alone, or messages that name no application: no picture of
    // traffic, so none is written.
    if (diagram.Lanes(*part).empty()) {
        err << "ruraze render: nothing to draw: " << EmptyPart(options, piped) << " ("
            << contents->records.size() << (contents->records.size() == 1 ? " record" : " records") << ")\n";
        return 2;
    }
    const auto pages = diagram.Pages(*part, kPageHeight);
    const std::string destination = Destination(options);
    if (destination == "-") {
        if (pages.size() > 1) {
            err << "ruraze render: the picture takes " << pages.size() << " pages of at most "
                << static_cast<int>(kPageHeight) << " px, and standard output takes one; write them with -o "
                << "NAME.svg (NAME-1.svg...) or draw a part with --steps A-B or --app NAME\n";
            return 2;
        }
        out << pages.front();
        return 0;
    }
    std::vector<std::string> written;
    if (int code = WritePages(destination, pages, err, written); code != 0)
        return code;
    out << written.front() << (written.size() > 1 ? " \xE2\x80\xA6 " + written.back() : std::string()) << ": "
        << diagram.MessageCount(*part) << " messages, "
        << (written.size() > 1 ? std::to_string(written.size()) + " pages, " : std::string())
        << diagram.Lanes(*part).size() << " lanes\n";
    return 0;
}

std::optional<SequenceDiagram::Part> RenderCommand::PartOf(const Options& options,
                                                           const SequenceDiagram& diagram, std::ostream& err)
{
    SequenceDiagram::Part part;
    if (!options.steps.empty()) {
        // Splits at the first dash. "3-7" gives 3 and 7; "5" has no dash, so substr takes the
        // whole text and the last step equals the first. "3-" and "-5" leave one side empty, and
        // "3-5-7" leaves "5-7" as the second number, so all three are refused.
        const auto dash = options.steps.find('-');
        auto first = StepNumber(options.steps.substr(0, dash));
        auto last = dash == std::string::npos ? first : StepNumber(options.steps.substr(dash + 1));
        if (!first || !last || *first > *last) {
            err << "ruraze render: --steps takes A-B or N (step numbers from 1, A at most B), not '"
                << options.steps << "'\n";
            return std::nullopt;
        }
        const auto steps = diagram.Steps();
        // One step inside the range is enough: with steps 1 to 4 in the trace, "3-9" is accepted
        // and "6-9" is not. A trace without steps also ends up here, and the message tests for
        // that first because min_element on an empty list gives nothing to dereference.
        if (std::none_of(steps.begin(), steps.end(), [&](int s) { return s >= *first && s <= *last; })) {
            err << "ruraze render: no step " << options.steps << " in the trace ("
                << (steps.empty()
                        ? std::string("it has no steps")
                        : "it has steps " + std::to_string(*std::min_element(steps.begin(), steps.end())) +
                              " to " + std::to_string(*std::max_element(steps.begin(), steps.end())))
                << ")\n";
            return std::nullopt;
        }
        part.firstStep = *first;
        part.lastStep = *last;
    }
    if (!options.app.empty()) {
        const auto names = diagram.Names();
        if (std::find(names.begin(), names.end(), options.app) == names.end()) {
            err << "ruraze render: no application '" << options.app << "' in the trace"
                << Suggestion::DidYouMean(options.app, names) << "\n";
            return std::nullopt;
        }
        part.app = options.app;
    }
    return part;
}

std::string RenderCommand::EmptyPart(const Options& options, bool piped)
{
    const std::string trace = piped ? std::string("standard input") : options.trace;
    if (options.steps.empty() && options.app.empty())
        return trace + " holds no message between applications";
    std::string what = options.app.empty() ? std::string("no message") : "no message of " + options.app;
    return options.steps.empty() ? trace + " holds " + what : "step " + options.steps + " holds " + what;
}

std::string RenderCommand::Destination(const Options& options)
{
    // Reading from standard input also writes to standard output unless an output is given, since
    // there is no file name to derive one from.
    if (options.output == "-" || (options.output.empty() && options.trace == "-"))
        return "-";
    // For the trace "runs/day.jsonl" this is "day.svg". With no output given the picture goes
    // beside the trace as "runs/day.svg"; with an existing folder "out" it becomes "out/day.svg".
    const fs::path picture = fs::path(options.trace).filename().replace_extension(".svg");
    if (options.output.empty())
        return fs::path(options.trace).replace_extension(".svg").string();
    // The overload with an error code does not throw. A path that does not exist is no directory,
    // so it is taken as the picture's file name.
    std::error_code ec;
    if (fs::is_directory(options.output, ec))
        return (fs::path(options.output) / picture).string();
    return options.output;
}

// One page: the file named; more: NAME-1.svg, NAME-2.svg... beside it.
int RenderCommand::WritePages(const std::string& destination, const std::vector<std::string>& pages,
                              std::ostream& err, std::vector<std::string>& written)
{
    // The folder is checked once up front, so a bad destination is explained before the first page
    // is opened.
    if (std::string problem = TraceFile::FolderProblem(destination); !problem.empty()) {
        err << "ruraze render: cannot write '" << destination << "': " << problem << "\n";
        return 2;
    }
    const fs::path path(destination);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        std::string name = destination;
        // With three pages, "out/day.svg" becomes "out/day-1.svg" to "out/day-3.svg". The
        // extension given is kept, and a name without one gets ".svg". A single page keeps the
        // destination exactly as it was given.
        if (pages.size() > 1)
            name = (path.parent_path() / (path.stem().string() + "-" + std::to_string(i + 1) +
                                          (path.has_extension() ? path.extension().string() : ".svg")))
                       .string();
        std::ofstream file(name, std::ios::binary | std::ios::trunc);
        file << pages[i];
        // Closed before the check, because buffered data may reach the disk only now; a full disk
        // would otherwise go unnoticed until the destructor, which reports nothing.
        file.close();
        if (!file) {
            err << "ruraze render: cannot write '" << name << "'\n";
            return 2;
        }
        // Added only after a complete write, so the list names finished files. If a later page
        // fails, the earlier ones stay on disk.
        written.push_back(name);
    }
    return 0;
}

} // namespace RurazeDevkit
