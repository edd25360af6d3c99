/*
 * Prints the application registry as text: an empty `app` gives an aligned table with totals, a
 * name gives that entry's fields and then its functions and events. Results go to `out`; the one
 * failure, an unknown name, goes to `err`.
 */
#include "devkit/ruraze/AppsCommand.h"

#include "dictionary/AppRegistry.h"
#include "os/GbkText.h"
#include "framework/log/Log.h"

#include <cstdio>

namespace RurazeDevkit {

ZZ_LOG_UNIT("AppsCommand");

namespace {

std::string Row(const char* format, const std::string& a, const std::string& b, const std::string& c,
                const std::string& d)
{
    // `format` has to take exactly four strings. The heading and the data rows pass the same one,
    // which keeps the columns aligned; snprintf cuts a row at 511 characters.
    char line[512];
    std::snprintf(line, sizeof line, format, a.c_str(), b.c_str(), c.c_str(), d.c_str());
    return line;
}

void PrintItems(std::ostream& out, const char* title, const std::map<std::string, AppDict::AppItem>& items)
{
    out << title << " (" << items.size() << ")\n";
    if (items.empty())
        out << "  none\n";
    // A name of 10 characters gets 24 spaces, so descriptions line up; one of 34 or more gets a
    // single space. The comparison comes first because the unsigned subtraction would wrap for a
    // longer name.
    for (const auto& [name, item] : items)
        out << "  " << name << std::string(name.size() < 34 ? 34 - name.size() : 1, ' ')
            << os::GbkToUtf8(item.description) << "\n";
}

} // namespace

int AppsCommand::Run(const Options& options, std::ostream& out, std::ostream& err)
{
    ZZ_TRACE_SCOPE("RurazeDevkit::AppsCommand::Run");
    const auto& registry = AppDict::AppRegistry::Instance();
    if (options.app.empty()) {
        out << Row("%-18s %-27s %-27s %s\n", "APPLICATION", "EXECUTABLE", "BUSINESS NAME", "LIBRARY");
        for (const AppDict::AppEntry* entry : registry.InRegistrationOrder())
            out << Row("%-18s %-27s %-27s %s\n", entry->name, entry->executable, entry->businessName,
                       entry->library);
        out << registry.Apps().size() << " applications, " << registry.FunctionCount() << " functions, "
            << registry.EventCount() << " events\n";
        return 0;
    }
    const AppDict::AppEntry* entry = registry.Find(options.app);
    if (!entry) {
        err << "ruraze apps: no application '" << options.app << "' in the registry (see `ruraze apps`)\n";
        return 1;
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
