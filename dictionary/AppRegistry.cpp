/*
 * Fills and queries a map from application name to entry. The three registrations all reach it
 * through EntryOf, so those for one application may come in any order: whichever runs first
 * creates the entry and the others add to it. The queries read the same map and hand out pointers
 * into it, not copies.
 */
#include "dictionary/AppRegistry.h"

#include <algorithm>

namespace AppDict {

namespace {

std::string Text(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}

} // namespace

AppEntry& AppRegistry::EntryOf(const char* name)
{
    // operator[] creates the empty entry (index 0, empty texts and maps).
    return m_apps[Text(name)];
}

void AppRegistry::RegisterApp(const char* name, const char* executable, const char* library)
{
    AppEntry& entry = EntryOf(name);
    // The entry takes the counter's value before the increment, so three calls on a new registry
    // give 0, 1 and 2.
    entry.index = m_nextIndex++;
    entry.name = Text(name);
    entry.executable = Text(executable);
    entry.businessName = "Business_" + entry.name;
    entry.library = Text(library);
}

void AppRegistry::RegisterFunction(const char* application, const char* function, const char* description)
{
    EntryOf(application).functions[Text(function)].description = Text(description);
}

void AppRegistry::RegisterEvent(const char* application, const char* event, const char* description)
{
    EntryOf(application).events[Text(event)].description = Text(description);
}

const AppEntry* AppRegistry::Find(std::string_view name) const
{
    // The map's default comparison accepts only std::string, so the view is copied into a
    // temporary key.
    const auto found = m_apps.find(std::string(name));
    return found != m_apps.end() ? &found->second : nullptr;
}

std::vector<const AppEntry*> AppRegistry::InRegistrationOrder() const
{
    std::vector<const AppEntry*> entries;
    entries.reserve(m_apps.size());
    for (const auto& [name, entry] : m_apps) {
        entries.push_back(&entry);
    }
    // The map's name order survives among equal indexes.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const AppEntry* a, const AppEntry* b) { return a->index < b->index; });
    return entries;
}

std::size_t AppRegistry::FunctionCount() const
{
    std::size_t count = 0;
    for (const auto& [name, entry] : m_apps) {
        count += entry.functions.size();
    }
    return count;
}

std::size_t AppRegistry::EventCount() const
{
    std::size_t count = 0;
    for (const auto& [name, entry] : m_apps) {
        count += entry.events.size();
    }
    return count;
}

} // namespace AppDict
