// The dictionary of the platform's applications: for each its program, its
// business name, its plug-in library, the functions it offers and the events
// it raises, each with a short description.
//
// The process-wide registry (Instance) is built from the fixed table while
// the library is loaded, on the loading thread, and never changes afterwards,
// so any thread may read it without a lock. Other instances, filled by hand,
// serve tests and tools; registering on one is not thread-safe.
#pragma once

#include "dictionary/AppEntry.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace AppDict {

class AppRegistry
{
public:
    AppRegistry() = default;

    // The registry built from the fixed table when the library was loaded.
    // Also safe from another translation unit's static initialiser: whichever
    // asks first builds it.
    static const AppRegistry& Instance();

    // Each registration finds the application's entry by name, creating an
    // empty one when there is none. A null text counts as empty.
    //
    // Sets the entry's index to the running counter (0 on a new registry) and
    // advances the counter; sets name, executable, business name
    // ("Business_" + name) and library. A repeat replaces these and gives the
    // entry a new index.
    void RegisterApp(const char* name, const char* executable, const char* library);
    // Adds the item or replaces its description.
    void RegisterFunction(const char* application, const char* function, const char* description);
    void RegisterEvent(const char* application, const char* event, const char* description);

    // nullptr for an unknown application. An entry never moves: the pointer
    // stays valid as long as the registry.
    const AppEntry* Find(std::string_view name) const;
    // By name, in byte order.
    const std::map<std::string, AppEntry>& Apps() const { return m_apps; }
    // By index. An entry that RegisterApp has not seen keeps index 0 and ties
    // with the first application; ties keep name order.
    std::vector<const AppEntry*> InRegistrationOrder() const;
    // Totals over all applications.
    std::size_t FunctionCount() const;
    std::size_t EventCount() const;

private:
    AppEntry& EntryOf(const char* name);

    std::map<std::string, AppEntry> m_apps;
    std::int32_t m_nextIndex = 0;
};

} // namespace AppDict
