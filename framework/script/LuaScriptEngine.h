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

    // False only for a missing file (or a path that cannot be resolved); a
    // script that fails to compile or run still gives true.
    bool LoadScript(const char* path);

    // Test access to the private part.
    LuaScriptEnginePrivate* Private() const { return m_impl.get(); }

private:
    std::unique_ptr<LuaScriptEnginePrivate> m_impl;
};

} // namespace ZivovaZeruz
