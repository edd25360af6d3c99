#include "devkit/cli/AppsCommand.h"

#include "devkit/common/Console.h"
#include "devkit/common/Suggestion.h"
#include "dictionary/AppRegistry.h"
#include "framework/log/Log.h"
#include "os/GbkText.h"

#include <CLI/CLI.hpp>
#include <json/writer.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <memory>

namespace RurazeDevkit {

ZZ_LOG_UNIT("AppsCommand");

namespace {

// The format must take exactly four strings. The buffer holds 511 characters and the terminator;
// snprintf cuts a longer row, including a line feed at the end of the format.
std::string Row(const char* format, const std::string& a, const std::string& b, const std::string& c,
                const std::string& d)
{
    char line[512];
    std::snprintf(line, sizeof line, format, a.c_str(), b.c_str(), c.c_str(), d.c_str());
    return line;
}

void PrintItems(std::ostream& out, const char* title, const std::map<std::string, AppDict::AppItem>& items)
{
    out << title << " (" << items.size() << ")\n";
    if (items.empty())
        out << "  none\n";
    // Pads the name to 34 columns: a name of 10 characters gets 24 spaces. From 34 characters on
    // it gets one space, which also keeps the unsigned subtraction from wrapping round.
    for (const auto& [name, item] : items)
        out << "  " << name << std::string(name.size() < 34 ? 34 - name.size() : 1, ' ')
            << os::GbkToUtf8(item.description) << "\n";
}

bool SameWithoutCase(const std::string& a, const std::string& b)
{
    // Comparing the sizes first keeps std::equal from reading past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values other than EOF, which a plain char can
               // hold for non-ASCII bytes, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Holds the fields that both JSON outputs share. Run adds "Functions" and "Events": as counts in
// the list, as objects of names and descriptions for a single application.
Json::Value Summary(const AppDict::AppEntry& entry)
{
    Json::Value app(Json::objectValue);
    app["Name"] = entry.name;
    app["Index"] = entry.index;
    app["Executable"] = entry.executable;
    app["BusinessName"] = entry.businessName;
    app["Library"] = entry.library;
    return app;
}

Json::Value Items(const std::map<std::string, AppDict::AppItem>& items)
{
    // Starting from an object value makes an empty map come out as {} and not as null.
    Json::Value out(Json::objectValue);
    for (const auto& [name, item] : items)
        out[name] = os::GbkToUtf8(item.description);
    return out;
}

std::string Pretty(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

} // namespace

// An exact match in the registry wins. Only then are names and business names compared without
// case, and the first match in registration order is taken.
const AppDict::AppEntry* AppsCommand::Find(const std::string& name)
{
    const auto& registry = AppDict::AppRegistry::Instance();
    if (const AppDict::AppEntry* exact = registry.Find(name))
        return exact;
    for (const AppDict::AppEntry* entry : registry.InRegistrationOrder())
        if (SameWithoutCase(entry->name, name) || SameWithoutCase(entry->businessName, name))
            return entry;
    return nullptr;
}

Command AppsCommand::Register(CLI::App& parent)
{
    // CLI11 fills these fields while parsing, after Register has returned. The shared pointer
    // captured by the run function keeps them alive until then.
    auto options = std::make_shared<Options>();
    auto* app = parent.add_subcommand("apps", "the platform's app registry");
    app->add_option("APP", options->app,
                    "show this application's functions and events (its name or business name, any case)");
    app->add_flag("--json", options->json, "print it as JSON");
    return {app, [options] {
                // The console is set for stdout because Run is given std::cout; another output
                // stream would need a matching console.
                options->console = Console::For(stdout);
                return Run(*options, std::cout, std::cerr);
            }};
}

int AppsCommand::Run(const Options& options, std::ostream& out, std::ostream& err)
{
    ZZ_TRACE_SCOPE("RurazeDevkit::AppsCommand::Run");
    const auto& registry = AppDict::AppRegistry::Instance();
    if (options.app.empty()) {
        if (options.json) {
            Json::Value apps(Json::arrayValue);
            for (const AppDict::AppEntry* entry : registry.InRegistrationOrder()) {
                Json::Value app = Summary(*entry);
                app["Functions"] = static_cast<Json::UInt64>(entry->functions.size());
                app["Events"] = static_cast<Json::UInt64>(entry->events.size());
                apps.append(app);
            }
            out << Pretty(apps) << "\n";
            return 0;
        }
        out << options.console.Paint(
                   Row("%-18s %-27s %-27s %s", "APPLICATION", "EXECUTABLE", "BUSINESS NAME", "LIBRARY"),
                   Console::Colour::Bold)
            << "\n";
        for (const AppDict::AppEntry* entry : registry.InRegistrationOrder())
            out << Row("%-18s %-27s %-27s %s\n", entry->name, entry->executable, entry->businessName,
                       entry->library);
        out << registry.Apps().size() << " applications, " << registry.FunctionCount() << " functions, "
            << registry.EventCount() << " events\n";
        return 0;
    }
    const AppDict::AppEntry* entry = Find(options.app);
    if (!entry) {
        std::vector<std::string> names;
        for (const AppDict::AppEntry* known : registry.InRegistrationOrder()) {
            names.push_back(known->name);
            names.push_back(known->businessName);
        }
        err << "ruraze apps: no application '" << options.app << "' in the registry"
            << Suggestion::DidYouMean(options.app, names) << " (see `ruraze apps`)\n";
        return 2;
    }
    if (options.json) {
        Json::Value app = Summary(*entry);
        app["Functions"] = Items(entry->functions);
        app["Events"] = Items(entry->events);
        out << Pretty(app) << "\n";
        return 0;
    }
    out << entry->name << "  (index " << entry->index << ")\n"
        << "  executable     " << entry->executable << "\n"
        << "  business name  " << entry->businessName << "\n"
        << "  library        " << entry->library << "\n";
    PrintItems(out, "functions", entry->functions);
    PrintItems(out, "events", entry->events);
    return 0;
}

} // namespace RurazeDevkit
