// The fixed table of the platform's applications, their functions and events.
#pragma once

namespace AppDict {

class AppRegistry;

// Runs the table's registrations on registry, in the table's order: for each
// application RegisterApp, its functions, then its events, except that the
// prompt window's events come before its RegisterApp. On an empty registry
// the applications get the indexes 0 to 11.
void RegisterAppTable(AppRegistry& registry);

} // namespace AppDict
