/*
 * Forwards script loading to a LuaScriptEnginePrivate that the engine alone owns; the destructor
 * frees it inside its own trace scope, so the watchers end and join there.
 */
#include "framework/script/LuaScriptEngine.h"

#include "framework/log/Log.h"
#include "framework/script/LuaScriptEnginePrivate.h"

namespace ZivovaZeruz {

ZZ_LOG_UNIT("LuaScriptEngine");

LuaScriptEngine::LuaScriptEngine() : m_impl(std::make_unique<LuaScriptEnginePrivate>()) {}

LuaScriptEngine::~LuaScriptEngine()
{
    ZZ_TRACE_SCOPE("LuaScriptEngine::~LuaScriptEngine");
    m_impl.reset();
    ZZ_TRACE_CLOSE();
}

bool LuaScriptEngine::LoadScript(const char* path)
{
    if (!m_impl)
        return false;
    return m_impl->LoadScript(path);
}

} // namespace ZivovaZeruz
