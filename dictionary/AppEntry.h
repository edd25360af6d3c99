// One application of the platform as the app registry knows it.
#pragma once

#include "dictionary/AppItem.h"

#include <cstdint>
#include <map>
#include <string>

namespace AppDict {

struct AppEntry
{
    // The registry's application counter at the entry's latest RegisterApp (in
    // the fixed table: the number of applications before it); an entry that
    // only functions or events have created so far keeps 0.
    std::int32_t index = 0;
    std::string name;         // the same as its key in the registry
    std::string executable;   // file name of the application's program
    std::string businessName; // "Business_" + name: its plug-in's name at the router
    std::string library;      // file name of its business plug-in library
    // Keyed by the unqualified name, in byte order. A function and an event
    // may share a name: they live in different maps.
    std::map<std::string, AppItem> events;
    std::map<std::string, AppItem> functions;
};

} // namespace AppDict
