// A stand-in plug-in library for PluginLibrary's tests: it records the calls
// of its two entry points.
#include <string>

namespace {
std::string g_calls;
}

extern "C" __attribute__((visibility("default"))) int StartPlugin(const char* name, const char* addr)
{
    g_calls += std::string("start ") + name + " " + addr + ";";
    return 0;
}

extern "C" __attribute__((visibility("default"))) int StopPlugin()
{
    g_calls += "stop;";
    return 0;
}

extern "C" __attribute__((visibility("default"))) const char* FakePluginCalls()
{
    return g_calls.c_str();
}
