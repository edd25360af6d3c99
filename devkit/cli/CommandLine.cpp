#include "devkit/cli/CommandLine.h"

#include "devkit/cli/AppsCommand.h"
#include "devkit/cli/CheckCommand.h"
#include "devkit/cli/DemoCommand.h"
#include "devkit/cli/HelpReference.h"
#include "devkit/cli/HostCommand.h"
#include "devkit/cli/ListCommand.h"
#include "devkit/cli/MonitorCommand.h"
#include "devkit/cli/PeersCommand.h"
#include "devkit/cli/RenderCommand.h"
#include "devkit/cli/ReplayCommand.h"
#include "devkit/cli/RouterCommand.h"
#include "devkit/cli/SendCommand.h"
#include "devkit/common/KitVersion.h"
#include "devkit/common/PluginLibrary.h"
#include "devkit/common/Suggestion.h"
#include "devkit/demo/DemoInputs.h"
#include "framework/log/Log.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <sstream>

namespace RurazeDevkit {

ZZ_LOG_UNIT("CommandLine");

namespace {

// The command list's texts, which the man page (`help --json`) keeps too.
constexpr const char* kSummary =
    "Runs the RUraze business plug-in without the platform, shows and drives its "
    "traffic, and plays a meeting room's day.";
constexpr const char* kHelpSummary = "this list, or one command's options: ruraze help COMMAND";
constexpr const char* kVersionSummary = "the tool's version and the plug-in library it would run";

// A file or a pipe ends its last line with a line feed that no word means.
bool IsNumber(const std::string& word)
{
    // strtod leaves `end` at the first character it cannot use, so the word is a number only if
    // that is the terminator: "-5" and "-1.5e3" pass, "-5x" does not. An empty word would pass
    // too, but CheckOptions skips it beforehand.
    char* end = nullptr;
    std::strtod(word.c_str(), &end);
    return end && *end == '\0';
}

// "-vx" standing for "-v -x".
bool IsShortCluster(const std::string& word, const std::vector<std::string>& options)
{
    // Starts behind the dash and looks up each letter as an option of its own: "-vx" needs both
    // "-v" and "-x" among the options.
    for (std::size_t i = 1; i < word.size(); ++i)
        if (std::find(options.begin(), options.end(), std::string("-") + word[i]) == options.end())
            return false;
    return true;
}

std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        items.push_back(item);
    return items;
}

// What a value of `option` is, in words.
std::string ValueKind(const CLI::App& command, const std::string& name)
{
    const CLI::Option* option = nullptr;
    try {
        option = command.get_option(name);
    } catch (const CLI::OptionNotFound&) {
        return "a value of its own";
    }
    const std::string type = option->get_type_name();
    if (type == "FLOAT")
        return "a number (fractions too: 0.5)";
    if (type == "UINT")
        return "a whole number from 0";
    if (type == "INT")
        return "a whole number";
    return "a value of its own";
}

// The parser's own texts ("At Most 1 required but received 2", "Could not
// convert: --wait = 1.5") in the kit's words; any other text as it is.
std::string KitWords(const CLI::ParseError& error, const CLI::App& command)
{
    static const std::regex atMost(R"(^(\S+): At Most (\d+) required but received (\d+)$)");
    static const std::regex missing(R"(^(\S+): (\d+) required (\S+) missing$)");
    static const std::regex convert(R"(^Could not convert: (\S+) = (.*)$)");
    static const std::regex notIn(R"(^(\S+): (.*) not in \{(.*)\}$)");
    static const std::regex excludes(R"(^(\S+) excludes (\S+)$)");
    const std::string text = error.what();
    std::smatch m;
    if (std::regex_match(text, m, atMost))
        return m[1].str() + " is given " + m[3].str() + " times; give it " +
               (m[2].str() == "1" ? std::string("once") : "at most " + m[2].str() + " times");
    if (std::regex_match(text, m, missing))
        return m[1].str() + " needs a value after it";
    if (std::regex_match(text, m, convert))
        return m[1].str() + " takes " + ValueKind(command, m[1].str()) + ", not '" + m[2].str() + "'";
    if (std::regex_match(text, m, notIn)) {
        const std::vector<std::string> choices = SplitList(m[3].str());
        std::string listed;
        for (std::size_t i = 0; i < choices.size(); ++i)
            listed += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
        return m[1].str() + " is " + listed + ", not '" + m[2].str() + "'" +
               Suggestion::DidYouMean(m[2].str(), choices);
    }
    if (std::regex_match(text, m, excludes))
        return m[1].str() + " and " + m[2].str() + " exclude each other: give one of them";
    return text;
}

} // namespace

// Only references are kept, so both streams must outlive this object.
CommandLine::CommandLine(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

std::vector<std::string> CommandLine::CommandNames() const
{
    std::vector<std::string> names;
    for (const auto& command : m_commands)
        names.push_back(command.app->get_name());
    // "help" is handled by Run and is not a registered subcommand, so it is added by hand to be
    // available for suggestions.
    names.push_back("help");
    return names;
}

void CommandLine::PrintCommands(std::ostream& to) const
{
    to << "usage: ruraze COMMAND [OPTIONS]\n" << kSummary << "\n\ncommands:\n";
    for (const auto& command : m_commands) {
        std::string name = command.app->get_name();
        to << "  " << name << std::string(name.size() < 9 ? 9 - name.size() : 1, ' ')
           << command.app->get_description() << "\n";
    }
    to << "  help     " << kHelpSummary << "\n"
       << "\nruraze --version  " << kVersionSummary << "\n"
       << "The main job: ruraze demo\n";
}

// Returns the exit code as well as printing, so that a caller can report and leave in one
// statement.
int CommandLine::Mistake(const std::string& message)
{
    m_err << "ruraze: " << message << "\n";
    return 2;
}

int CommandLine::PrintVersion(const std::vector<std::string>& rest)
{
    if (rest.size() > 1)
        return Mistake("--version takes one plug-in library at most, not '" + rest[1] + "'");
    m_out << "ruraze " << KitVersion::Text() << "\n";
    const std::string named = rest.empty() ? DemoInputs::LibraryFromEnvironment() : rest.front();
    const std::string library = named.empty() ? DemoInputs::DefaultLibrary() : named;
    if (library.empty()) {
        m_out << "plug-in library: none found (give one: ruraze --version LIBRARY; or set RURAZE_PLUGIN)\n";
        return 0;
    }
    // Loading runs no StartPlugin; the library exports nothing else that
    // could tell its version.
    PluginLibrary plugin;
    std::string error;
    if (!plugin.Load(library, &error)) {
        m_out << "plug-in library: " << library << "\n";
        m_err << "ruraze: " << error;
        if (rest.empty() && !named.empty())
            m_err << " (named by " << DemoInputs::kPluginVariable << ")";
        m_err << "\n";
        // A library named on the line or in the environment must be one; one
        // found by looking around is only reported.
        return named.empty() ? 0 : 2;
    }
    m_out << "plug-in library: " << library
          << " (exports StartPlugin and StopPlugin; its version is in its SONAME, or in the DLL's version "
             "resource)\n";
    return 0;
}

int CommandLine::Help(const std::vector<std::string>& rest)
{
    if (rest.empty()) {
        PrintCommands(m_out);
        return 0;
    }
    if (rest.size() > 1)
        return Mistake("help takes one command, not '" + rest[1] + "'");
    // For the build's man page and bash completion.
    if (rest.front() == "--json") {
        m_out << HelpReference::Json(kSummary, m_commands,
                                     {{"help", kHelpSummary}, {"--version", kVersionSummary}});
        return 0;
    }
    for (const auto& command : m_commands)
        if (command.app->get_name() == rest.front()) {
            m_out << command.app->help("ruraze");
            return 0;
        }
    if (rest.front() == "help") {
        m_out << "ruraze help [COMMAND]: the command list, or one command's options\n";
        return 0;
    }
    return Mistake("'" + rest.front() + "' is not a ruraze command" +
                   Suggestion::DidYouMean(rest.front(), CommandNames()) + " (see 'ruraze help')");
}

int CommandLine::Run(int argc, char** argv)
{
    CLI::App app{"ruraze: run the RUraze business plug-in without the platform, watch and drive its traffic, "
                 "and play a meeting room's day.",
                 "ruraze"};
    // Points to a local variable and must not be used after Run returns.
    m_app = &app;
    // CLI11 reads "/name" as an option on Windows; there it is a path (a
    // Wine path of the Linux file system, say), so options start with "-"
    // everywhere.
    app.allow_windows_style_options(false);
    // Registered after the setting above because CLI11 subcommands take over their parent's
    // settings when they are created.
    m_commands = {
        DemoCommand::Register(app),   CheckCommand::Register(app),  RenderCommand::Register(app),
        ReplayCommand::Register(app), RouterCommand::Register(app), HostCommand::Register(app),
        PeersCommand::Register(app),  SendCommand::Register(app),   MonitorCommand::Register(app),
        ListCommand::Register(app),   AppsCommand::Register(app),
    };

    // Skips the program name; with an argc of 0 the range is empty and is treated as a missing
    // command.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (args.empty()) {
        m_err << "ruraze: give a command\n";
        PrintCommands(m_out);
        return 2;
    }
    const std::string& first = args.front();
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (first == "--version" || first == "-V")
        return PrintVersion(rest);
    if (first == "help" || first == "--help" || first == "-h")
        return Help(rest);
    // By now the known leading options have been dealt with, so any other word with a dash is a
    // mistake. An empty first word falls through and is reported as an unknown command.
    if (!first.empty() && first.front() == '-')
        return Mistake("unknown option '" + first + "'" +
                       Suggestion::DidYouMean(first, {"--help", "--version"}) +
                       "; a command comes first: ruraze COMMAND [OPTIONS] (see 'ruraze help')");
    const Command* chosen = Find(first);
    if (!chosen)
        return Mistake("'" + first + "' is not a ruraze command" +
                       Suggestion::DidYouMean(first, CommandNames()) + " (see 'ruraze help')");
    // CLI11's own help option is in this list too, so "ruraze demo --help" passes the check and is
    // answered in Parse.
    const std::vector<std::string> candidates = OptionNames(*chosen);
    if (!CheckOptions(first, rest, candidates))
        return 2;
    return Parse(argc, argv, *chosen, candidates);
}

const Command* CommandLine::Find(const std::string& name) const
{
    // The pointer refers to an element of m_commands and holds until that vector is changed; null
    // means that no command has this name.
    const Command* chosen = nullptr;
    for (const auto& command : m_commands)
        if (command.app->get_name() == name)
            chosen = &command;
    return chosen;
}

std::vector<std::string> CommandLine::OptionNames(const Command& command)
{
    // CLI11 stores the names without dashes. They are put back so that the candidates compare
    // directly with the words as typed.
    std::vector<std::string> candidates;
    for (const CLI::Option* option : command.app->get_options()) {
        for (const auto& name : option->get_lnames())
            candidates.push_back("--" + name);
        for (const auto& name : option->get_snames())
            candidates.push_back("-" + name);
    }
    return candidates;
}

// Unknown options first: CLI11 would take the word after one for a
// positional and complain about that instead.
bool CommandLine::CheckOptions(const std::string& command, const std::vector<std::string>& rest,
                               const std::vector<std::string>& candidates)
{
    for (const auto& word : rest) {
        // Everything after "--" is positional, even when it starts with a dash.
        if (word == "--")
            break;
        // Lets through plain words, a lone "-" (standard input) and negative numbers such as "-5",
        // none of which is an option name.
        if (word.size() < 2 || word.front() != '-' || IsNumber(word))
            continue;
        // Cuts off an attached value: "--json=x" is looked up as "--json". Without "=" find
        // returns npos, and substr keeps the whole word.
        const std::string name = word.substr(0, word.find('='));
        // The cluster reading applies only to a single dash with at least two letters; "--vx" must
        // match a long option as a whole.
        if (std::find(candidates.begin(), candidates.end(), name) == candidates.end() &&
            !(name.size() > 2 && name[1] != '-' && IsShortCluster(name, candidates))) {
            m_err << "ruraze " << command << ": unknown option '" << name << "'"
                  << Suggestion::DidYouMean(name, candidates) << " (see 'ruraze help " << command << "')\n";
            return false;
        }
    }
    return true;
}

int CommandLine::Parse(int argc, char** argv, const Command& chosen,
                       const std::vector<std::string>& candidates)
{
    const std::string first = chosen.app->get_name();
    const std::string where = "ruraze " + first;
    try {
        m_app->parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        m_out << chosen.app->help("ruraze");
        return 0;
    } catch (const CLI::ExtrasError&) {
        std::string message;
        for (const auto& word : m_app->remaining(true)) {
            if (!message.empty())
                message += "\n";
            if (word.size() > 1 && word.front() == '-')
                message +=
                    where + ": unknown option '" + word + "'" + Suggestion::DidYouMean(word, candidates);
            else
                message += where + ": unexpected argument '" + word + "'";
        }
        m_err << message << " (see 'ruraze help " << first << "')\n";
        return 2;
    } catch (const CLI::ParseError& error) {
        m_err << where << ": " << KitWords(error, *chosen.app) << " (see 'ruraze help " << first << "')\n";
        return 2;
    }
    // No input ends the tool by an exception: whatever a command did not
    // catch is named here, as a mistake is.
    try {
        return chosen.run();
    } catch (const std::exception& error) {
        m_err << where << ": " << error.what() << "\n";
    } catch (...) {
        m_err << where << ": stopped by an unexpected failure\n";
    }
    return 2;
}

} // namespace RurazeDevkit
