// Runs a plug-in's Lua script once and watches the script's directory: a
// watcher per directory marks a watched script as changed when it is
// written. Nothing of the script is read back.
#pragma once

#include <memory>

namespace ZivovaZeruz {

class LuaScriptEnginePrivate;

class LuaScriptEngine
{
public:
    LuaScriptEngine();
    ~LuaScriptEngine(); // ends and joins every watcher
    LuaScriptEngine(const LuaScriptEngine&) = delete;
    LuaScriptEngine& operator=(const LuaScriptEngine&) = delete;

    // Runs the script once on the calling thread and watches its directory.
    // False only for a missing file, a path that cannot be resolved or an
    // engine without a Lua state; a script that fails to compile or run still
    // gives true. Never throws for a bad path.
    bool LoadScript(const char* path);

private:
    std::unique_ptr<LuaScriptEnginePrivate> m_impl;
};

} // namespace ZivovaZeruz
