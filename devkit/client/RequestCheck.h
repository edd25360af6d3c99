// What `ruraze send` checks before it sends a request: that the names it was
// given are applications of the platform's registry (with the nearest one
// when they are not), and what the request would do that its sender cannot
// have meant: speak to itself, use an action word the plug-in does not know,
// ask an application for a function it does not offer.
//
// Pure: reads the process-wide registry (AppDict::AppRegistry), no I/O.
#pragma once

#include "devkit/client/RequestBuilder.h"

#include <json/value.h>

#include <string>
#include <vector>

namespace RurazeDevkit {

class RequestCheck
{
public:
    struct NameVerdict
    {
        std::string refusal;               // why the names are refused, or ""
        std::vector<std::string> warnings; // names sent as they are, though unknown
    };
    // `draft.as` and `draft.to` as they were given, before "Business_" is
    // added. A name close to an application of the registry but not one is
    // refused, with that application; a name like none is sent with a
    // warning (a peer of the user's own). `exact`: nothing is looked up.
    static NameVerdict Names(const RequestDraft& draft, bool exact);

    // Warnings (each one line, without the tool's name) for the request as
    // it will be sent; none when nothing looks wrong.
    static std::vector<std::string> Warnings(const Json::Value& request);

    // The event actions the RUrazeApp business plug-in acts on: its action
    // table and the handlers it stores at start-up. Any other action is
    // answered with Success and a null parameter, and does nothing.
    static const std::vector<std::string>& PluginEvents();
    // The command words it sends itself: the "State" of its capability
    // calls and the "Action" of its own events.
    static const std::vector<std::string>& PluginCommands();
    // The members of its queries to the platform, which name what it asks.
    static const std::vector<std::string>& PluginQueries();
    // Every word a message of the room can carry as its action or command
    // word: the plug-in's events, commands and queries and the functions and
    // events of the registry, each once.
    static const std::vector<std::string>& KnownWords();
    // The one query it answers.
    static constexpr const char* kPluginQuery = "RUrazeVersion";
};

} // namespace RurazeDevkit
