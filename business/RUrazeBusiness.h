// The two functions the host calls, exported with C linkage and undecorated
// names; nothing else of the library is visible to the host.
//
// The host calls them from one thread, one call at a time, never from a thread
// of the plug-in, and calls StopPlugin before it unloads the library.
#pragma once

#include "rurazebusiness_export.h"

extern "C" {

// Creates the one plug-in object, names it (the business name, such as
// Business_RUrazeApp), starts connecting it to the router at addr and starts
// its threads. A second call while the plug-in runs only logs its arguments.
// Returns at once (the connection is made in the background); always 0.
RURAZEBUSINESS_EXPORT int StartPlugin(const char* name, const char* addr);

// Stops the plug-in's threads and releases the plug-in; blocks until they have
// ended. Does nothing when no plug-in runs. Always 0.
RURAZEBUSINESS_EXPORT int StopPlugin();

} // extern "C"
