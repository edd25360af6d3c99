#include "devkit/cli/RenderCommand.h"

#include "devkit/trace/SequenceDiagram.h"
#include "devkit/trace/TraceFile.h"
#include "framework/log/Log.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <memory>

namespace RurazeDevkit {

ZZ_LOG_UNIT("RenderCommand");

Command RenderCommand::Register(CLI::App& parent)
{
    auto options = std::make_shared<Options>();
    auto* app =
        parent.add_subcommand("render", "draw the sequence diagram of a trace (monitor --trace or demo)");
    app->add_option("TRACE", options->trace, "the trace file (JSON lines)")->required();
    app->add_option("-o,--output", options->output,
                    "the picture (default: the trace's name with .svg; - for standard output)");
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
    SequenceDiagram diagram(std::filesystem::path(options.trace).filename().string());
    for (const auto& line : contents->records)
        diagram.Add(line.record);
    if (options.output == "-") {
        out << diagram.Render();
        return 0;
    }
    std::string output = options.output;
    if (output.empty())
        output = std::filesystem::path(options.trace).replace_extension(".svg").string();
    if (std::string problem = TraceFile::FolderProblem(output); !problem.empty()) {
        err << "ruraze render: cannot write '" << output << "': " << problem << "\n";
        return 2;
    }
    if (!diagram.WriteTo(output, &error)) {
        err << "ruraze render: " << error << "\n";
        return 2;
    }
    out << output << ": " << diagram.MessageCount() << " messages, " << diagram.Lanes().size() << " lanes\n";
    return 0;
}

} // namespace RurazeDevkit
