/*
 * Runs Lua scripts on the caller's thread and keeps one watcher thread per script directory.
 * LoadScript resolves the path, runs the chunk, registers the file under its directory's
 * StatusInfo and starts a watcher when that directory is new. The watcher waits on the directory
 * and sets the marks that ChangeMark reads. Flags, marks and the exit notification live in the
 * StatusInfo, which must outlive its thread, so the destructor wakes and joins each watcher before
 * the entries go.
 */
#include "framework/script/LuaScriptEnginePrivate.h"

#include "framework/log/Log.h"
#include "os/DirectoryWatch.h"

#include <lua.hpp>

#include <exception>
#include <filesystem>
#include <system_error>

namespace ZivovaZeruz {

// The engine's working half writes under the engine's own unit: the operators
// know the script engine's lines by it.
ZZ_LOG_UNIT("LuaScriptEngine");

namespace {

// A watch whose waits keep failing would otherwise log and retry for ever.
constexpr int kMaxFailedWaits = 5;

} // namespace

LuaScriptEnginePrivate::StatusInfo::StatusInfo() = default;
LuaScriptEnginePrivate::StatusInfo::~StatusInfo() = default;

// luaL_newstate gives null when memory runs out; the object still exists then, and LoadScript
// refuses to run anything.
LuaScriptEnginePrivate::LuaScriptEnginePrivate() : m_lua(luaL_newstate())
{
    ZZ_TRACE_SCOPE("LuaScriptEnginePrivate::LuaScriptEnginePrivate");
    if (m_lua)
        luaL_openlibs(m_lua);
    ZZ_TRACE_CLOSE();
}

LuaScriptEnginePrivate::~LuaScriptEnginePrivate()
{
    ZZ_TRACE_SCOPE("LuaScriptEnginePrivate::~LuaScriptEnginePrivate");
    for (auto& [directory, info] : m_directories) {
        // Copied under the lock and called outside it, because the watcher takes the same lock to
        // disarm the notification as it ends.
        std::function<void()> notify;
        {
            std::lock_guard lock(info.notificationLock);
            notify = info.exitNotification;
        }
        // Safe even if the watcher disarmed it meanwhile: the notification
        // only reaches the StatusInfo and its watch, which outlive the thread.
        if (notify)
            notify();
        if (info.monitorThread.joinable())
            info.monitorThread.join();
    }
    if (m_lua)
        lua_close(m_lua);
    ZZ_TRACE_CLOSE();
}

bool LuaScriptEnginePrivate::LoadScript(const char* path)
{
    ZZ_TRACE_SCOPE("LuaScriptEnginePrivate::LoadScript");
    const char* passed = path ? path : "";
    std::filesystem::path resolved;
    bool found = false;
    try {
        // Normalising gives one directory one key: "/work/lib/../a.lua" and "/work/a.lua" both end
        // up under "/work", and so share a watcher.
        resolved = std::filesystem::absolute(passed).lexically_normal();
        found = std::filesystem::exists(resolved);
    } catch (const std::exception& e) {
        // Too long a name, a working directory that is gone, an empty path.
        ZZ_ERROR("Script path [%s] cannot be resolved: %s", passed, e.what());
        ZZ_TRACE_END_BOOL(false);
        return false;
    }
    if (!found) {
        ZZ_ERROR("Script file [%s] not exists.", passed);
        ZZ_TRACE_END_BOOL(false);
        return false;
    }
    if (!m_lua) {
        ZZ_ERROR("No Lua state to run script [%s].", passed);
        ZZ_TRACE_END_BOOL(false);
        return false;
    }

    // The outcome is not passed on: a script that fails is still registered and watched, so its
    // next write gets marked.
    RunScript(resolved.string());

    const std::string directory = resolved.parent_path().string();
    StatusInfo* info = nullptr;
    bool created = false;
    {
        std::lock_guard lock(m_directoriesLock);
        auto [entry, inserted] = m_directories.try_emplace(os::FoldPathCase(directory));
        // Used after the lock is released, so an entry must keep its address while other
        // directories are added.
        info = &entry->second;
        created = inserted;
    }
    {
        std::lock_guard lock(info->scriptsLock);
        // Loading a script again keeps its mark: one already set to true stays true. The name is
        // registered before the watcher starts, so the first change reported finds it.
        info->scripts.try_emplace(os::FoldPathCase(resolved.filename().string()), false);
    }
    if (created)
        CreateMonitorThread(*info, directory);
    ZZ_TRACE_END("Success.");
    return true;
}

void LuaScriptEnginePrivate::RunScript(const std::string& resolvedPath)
{
    ZZ_FUNCTION("LuaScriptEnginePrivate::LoadScript");
    int status = luaL_loadfile(m_lua, resolvedPath.c_str());
    if (status == LUA_OK)
        status = lua_pcall(m_lua, 0, LUA_MULTRET, 0);
    if (status == LUA_OK)
        return; // the chunk's results stay on the stack
    // On failure the error value is on top of the stack. Only strings and numbers are logged,
    // since lua_tostring gives null for other types such as a table.
    int count = lua_gettop(m_lua);
    if (count > 0) {
        int type = lua_type(m_lua, -1);
        if (type == LUA_TSTRING || type == LUA_TNUMBER)
            ZZ_ERROR("LoadScript() failed: %s", lua_tostring(m_lua, -1));
    }
    // Clears the whole stack, including results that earlier successful scripts left there.
    lua_settop(m_lua, 0);
}

bool LuaScriptEnginePrivate::CreateMonitorThread(StatusInfo& info, const std::string& directory)
{
    ZZ_TRACE_SCOPE("LuaScriptEnginePrivate::CreateMonitorThread");
    // Made before the thread starts, because both the thread and the notification use it without a
    // null check.
    info.watch = std::make_unique<os::DirectoryWatch>();
    {
        std::lock_guard lock(info.notificationLock);
        info.exitNotification = [&info] {
            ZZ_LOG_IN(Info, "LuaScriptEnginePrivate::DoMonitorWork", "Notify monitor thread exit.");
            // The flag goes up before the wake-up, so a watcher busy between two waits also ends,
            // at its next loop test.
            info.exitFlag.store(true);
            info.watch->Notify();
        };
    }
    try {
        info.monitorThread = std::thread(&LuaScriptEnginePrivate::MonitorThread, &info, directory);
    } catch (const std::system_error& e) {
        // No thread runs here, so the destructor finds neither a notification to call nor a thread
        // to join.
        DisarmExitNotification(info);
        ZZ_ERROR("Create monitor thread failed: %s", e.what());
        ZZ_TRACE_END_BOOL(false);
        return false;
    }
    ZZ_TRACE_END_BOOL(true);
    return true;
}

void LuaScriptEnginePrivate::MonitorThread(StatusInfo* info, std::string directory)
{
    ZZ_FUNCTION("LuaScriptEnginePrivate::MonitorThread");
    const int wakeError = info->watch->WakeError();
    if (wakeError != 0) {
        // Without its wake-up the watcher could not be ended: it must not wait.
        ZZ_ERROR("Create monitor event failed: %d", wakeError);
    } else if (const int openError = info->watch->Open(directory); openError != 0) {
        ZZ_ERROR("Open directory error: %d", openError);
    } else {
        DoMonitorWork(*info);
    }
    DisarmExitNotification(*info);
}

void LuaScriptEnginePrivate::DoMonitorWork(StatusInfo& info)
{
    ZZ_FUNCTION("LuaScriptEnginePrivate::DoMonitorWork");
    info.listening.store(true);
    // Counts failures in a row: the fifth ends the watch, but four failures followed by a
    // successful wait start again from 0.
    int failedWaits = 0;
    while (!info.exitFlag.load()) {
        os::DirectoryWatch::Result result = info.watch->Wait();
        if (result.outcome == os::DirectoryWatch::Outcome::Exit)
            break;
        if (result.outcome == os::DirectoryWatch::Outcome::Unsupported) {
            ZZ_ERROR("The target file system does not support this operation: ReadDirectoryChangesW().");
            break;
        }
        if (result.outcome == os::DirectoryWatch::Outcome::RequestFailed) {
            ZZ_ERROR("The function [ReadDirectoryChangesW()] fails: %d", result.error);
            break;
        }
        if (result.outcome == os::DirectoryWatch::Outcome::Failed) {
            ZZ_ERROR("Wait change event failed: %d", result.error);
            if (++failedWaits >= kMaxFailedWaits) {
                ZZ_ERROR("Monitor thread ends after %d failed waits.", failedWaits);
                break;
            }
            continue;
        }
        failedWaits = 0;
        MarkChanged(info, result.modified);
    }
    info.listening.store(false);
}

// Only sets marks, never clears them, and skips names that were not loaded: with "a.lua"
// registered, a report of "a.lua" and "b.txt" marks just the first.
void LuaScriptEnginePrivate::MarkChanged(StatusInfo& info, const std::vector<std::string>& names)
{
    std::lock_guard lock(info.scriptsLock);
    for (const std::string& name : names) {
        auto script = info.scripts.find(os::FoldPathCase(name));
        if (script != info.scripts.end())
            script->second = true;
    }
}

void LuaScriptEnginePrivate::DisarmExitNotification(StatusInfo& info)
{
    std::lock_guard lock(info.notificationLock);
    info.exitNotification = nullptr;
}

// An empty result means the directory or file was never loaded, false that no change was seen. The
// directory must be given as LoadScript stores it, absolute and normalised, since only its case is
// folded here. The scripts lock is taken inside the directories lock; nested use elsewhere must
// keep that order.
std::optional<bool> LuaScriptEnginePrivate::ChangeMark(const std::string& directory,
                                                       const std::string& file) const
{
    std::lock_guard lock(m_directoriesLock);
    auto entry = m_directories.find(os::FoldPathCase(directory));
    if (entry == m_directories.end())
        return std::nullopt;
    const StatusInfo& info = entry->second;
    std::lock_guard scriptsLock(info.scriptsLock);
    auto script = info.scripts.find(os::FoldPathCase(file));
    if (script == info.scripts.end())
        return std::nullopt;
    return script->second;
}

// A thread stays joinable until it is joined, so a watcher whose loop has already ended still
// counts; WatcherListening tells whether one is at work.
std::size_t LuaScriptEnginePrivate::WatcherCount() const
{
    std::lock_guard lock(m_directoriesLock);
    std::size_t count = 0;
    for (const auto& [directory, info] : m_directories) {
        if (info.monitorThread.joinable())
            ++count;
    }
    return count;
}

bool LuaScriptEnginePrivate::WatcherListening(const std::string& directory) const
{
    std::lock_guard lock(m_directoriesLock);
    auto entry = m_directories.find(os::FoldPathCase(directory));
    return entry != m_directories.end() && entry->second.listening.load();
}

} // namespace ZivovaZeruz
