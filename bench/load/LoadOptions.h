// The load tool's command line: where it connects (or listens), whom each
// connection sends to, and the bounds of the load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace RurazeBench {

struct LoadOptions
{
    std::string router; // a router or the raw relay to connect to
    std::string listen; // or the address to stand at in the router's place
    std::string to;     // every connection sends to this name
    std::string toEach; // or connection c sends to this prefix followed by c
    std::string prefix; // connection c registers as this prefix followed by c
    std::string trace;
    unsigned connections = 1;
    unsigned depth = 1;
    unsigned threads = 0;
    std::size_t pad = 0; // filler bytes in every request
    std::uint64_t requests = 20000;
    double seconds = 3.0;
    double warmup = 0.3;

    // False when argv is not a command line the tool takes; then Usage says
    // what it takes.
    bool Parse(int argc, char** argv);
    static int Usage(const char* program);

    bool Listening() const { return !listen.empty(); }
    const std::string& Address() const { return Listening() ? listen : router; }
    std::string ReceiverOf(unsigned connection) const;
    std::string NameOf(unsigned connection) const { return prefix + std::to_string(connection); }

private:
    bool Take(const std::string& option, const char* value);
    bool Valid() const;
};

} // namespace RurazeBench
