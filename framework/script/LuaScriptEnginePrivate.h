// The work behind LuaScriptEngine: one Lua state with the standard libraries,
// the scripts it ran, and one watcher thread per script directory that marks
// a script as changed when it is written.
//
// Threads: LoadScript, the destructor and the readers of the engine's state
// run on the thread that owns the engine; the Lua state is used there only. Each watcher
// touches only its own StatusInfo.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct lua_State;

namespace os {
class DirectoryWatch;
}

namespace ZivovaZeruz {

class LuaScriptEnginePrivate
{
public:
    // One per watched directory. The directories map owns it and never erases
    // it before the engine ends; the watcher works on it through a pointer.
    struct StatusInfo
    {
        StatusInfo();
        ~StatusInfo();
        StatusInfo(const StatusInfo&) = delete;
        StatusInfo& operator=(const StatusInfo&) = delete;

        // Tells the watcher to end. Armed before the watcher thread starts (so
        // an engine destroyed at once still reaches it) and disarmed by the
        // watcher as it ends. Guarded by notificationLock; the callable itself
        // is run with the lock released.
        std::function<void()> exitNotification;
        std::mutex notificationLock;

        std::atomic<bool> exitFlag{false};
        std::atomic<bool> listening{false};        // the watch is open and the watcher in its loop
        std::unique_ptr<os::DirectoryWatch> watch; // outlives the watcher thread
        std::thread monitorThread;

        // Script file name (case folded) to its change mark.
        std::map<std::string, bool> scripts;
        mutable std::mutex scriptsLock;
    };

    LuaScriptEnginePrivate();
    // Ends every watcher (notifies, then joins, in directory order) and closes
    // the Lua state. Returns once no watcher thread runs.
    ~LuaScriptEnginePrivate();
    LuaScriptEnginePrivate(const LuaScriptEnginePrivate&) = delete;
    LuaScriptEnginePrivate& operator=(const LuaScriptEnginePrivate&) = delete;

    // Runs the script at `path` once in the engine's Lua state and watches its
    // directory. False only when the path cannot be resolved, nothing exists
    // there, or there is no Lua state; a script that fails to compile or run
    // still gives true. Never throws for a bad path. Runs the script on the
    // calling thread, so it blocks for as long as the script runs.
    bool LoadScript(const char* path);

    // The engine's state as an observer sees it; the plug-in reads none of it
    // back. Directory and file are case folded like the map keys.
    std::optional<bool> ChangeMark(const std::string& directory, const std::string& file) const;
    std::size_t WatcherCount() const;
    bool WatcherListening(const std::string& directory) const;
    lua_State* LuaState() const { return m_lua; }

private:
    void RunScript(const std::string& resolvedPath);
    bool CreateMonitorThread(StatusInfo& info, const std::string& directory);
    static void MonitorThread(StatusInfo* info, std::string directory);
    static void DoMonitorWork(StatusInfo& info);
    static void MarkChanged(StatusInfo& info, const std::vector<std::string>& names);
    static void DisarmExitNotification(StatusInfo& info);

    lua_State* m_lua;
    // Directory path (case folded) to its status. Guarded by m_directoriesLock.
    std::map<std::string, StatusInfo> m_directories;
    mutable std::mutex m_directoriesLock;
};

} // namespace ZivovaZeruz
