// Stands where the router would, so that a plug-in is timed without a
// router's hop or limits: listens, keeps the connection whose first record
// registers the plug-in's name, and answers the list queries with which
// `ruraze host` watches for that registration, as the development router
// answers them.
#pragma once

#include "bench/load/LoadConnection.h"
#include "bench/load/LoadOptions.h"

#include <memory>

namespace RurazeBench {

class RouterStandIn
{
public:
    explicit RouterStandIn(const LoadOptions& options);

    // Listens at the options' address, prints "listening on
    // tcp://127.0.0.1:PORT" on stderr, and blocks until the plug-in has
    // registered and its host has seen it registered (so that the host asks
    // no more during the load); a host that never asks is given 1.5 s. Gives
    // up after 30 s. Holds the plug-in's connection, or nothing.
    LoadConnections AwaitPlugin();

private:
    // Takes one accepted connection: the plug-in's registration is kept, a
    // list query answered and closed, anything else closed.
    void Take(int fd);
    void AnswerList(int fd, const std::string& query);

    const LoadOptions& m_options;
    std::unique_ptr<LoadConnection> m_plugin;
    bool m_hostSawIt = false; // a list query was answered with the plug-in on it
};

} // namespace RurazeBench
