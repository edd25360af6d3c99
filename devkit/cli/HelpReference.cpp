/*
 * Builds one JSON document from the registered CLI11 subcommands and a list of extra entries, and
 * returns it as indented text. For each command it asks that command's own formatter for the usage
 * line and the option texts, trims them, and sorts the options into positionals and the rest. No
 * command is run for this, but each `app` pointer must still be valid.
 */
#include "devkit/cli/HelpReference.h"

#include "devkit/common/KitVersion.h"

#include <CLI/CLI.hpp>
#include <json/writer.h>

#include <memory>

namespace RurazeDevkit {

namespace {

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \n");
    if (first == std::string::npos)
        return {};
    // For " ab\n" the first kept position is 1 and the last is 2, so the length is 2 - 1 + 1 = 2
    // and "ab" remains.
    return text.substr(first, text.find_last_not_of(" \n") - first + 1);
}

Json::Value OptionOf(const CLI::Formatter& formatter, const CLI::Option& option)
{
    Json::Value entry(Json::objectValue);
    Json::Value names(Json::arrayValue);
    // CLI11 stores names without their dashes, so they are put back: `v` becomes "-v", `verbose`
    // becomes "--verbose".
    for (const auto& name : option.get_snames())
        names.append("-" + name);
    for (const auto& name : option.get_lnames())
        names.append("--" + name);
    if (option.get_positional())
        names.append(option.get_name(true));
    entry["Names"] = names;
    // A flag expects at most 0 items, which makes this false for it.
    entry["TakesValue"] = option.get_items_expected_max() > 0;
    entry["Value"] = Trimmed(formatter.make_option_opts(&option));
    entry["Help"] = Trimmed(formatter.make_option_desc(&option));
    return entry;
}

} // namespace

std::string HelpReference::Json(const std::string& summary, const std::vector<Command>& commands,
                                const std::vector<Entry>& others)
{
    Json::Value document(Json::objectValue);
    document["Program"] = "ruraze";
    document["Version"] = KitVersion::Text();
    document["Summary"] = summary;
    Json::Value list(Json::arrayValue);
    for (const auto& command : commands) {
        const CLI::App& app = *command.app;
        // The commands print their help with CLI11's formatter; one the
        // commands replaced would not have its parts.
        const auto formatter = std::dynamic_pointer_cast<CLI::Formatter>(app.get_formatter());
        Json::Value entry(Json::objectValue);
        entry["Name"] = app.get_name();
        entry["Summary"] = app.get_description();
        // Both arrays are set before the formatter is tested, so a command without options, or
        // with a formatter of another type, still has them, empty. In the latter case "Usage" is
        // absent.
        entry["Positionals"] = Json::Value(Json::arrayValue);
        entry["Options"] = Json::Value(Json::arrayValue);
        if (formatter) {
            std::string usage = Trimmed(formatter->make_usage(&app, "ruraze " + app.get_name()));
            const std::string label = "Usage: ";
            // "Usage: ruraze demo" becomes "ruraze demo"; a line that does not begin with the
            // label stays whole.
            if (usage.compare(0, label.size(), label) == 0)
                usage.erase(0, label.size());
            entry["Usage"] = usage;
            // Only an option without any dashed name counts as positional; one that has both kinds
            // goes under "Options" with all its names.
            for (const CLI::Option* option : app.get_options())
                entry[option->nonpositional() ? "Options" : "Positionals"].append(
                    OptionOf(*formatter, *option));
        }
        list.append(entry);
    }
    document["Commands"] = list;
    Json::Value rest(Json::arrayValue);
    for (const auto& other : others) {
        Json::Value entry(Json::objectValue);
        entry["Name"] = other.name;
        entry["Summary"] = other.summary;
        rest.append(entry);
    }
    document["Others"] = rest;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, document) + "\n";
}

} // namespace RurazeDevkit
