// The base of a concrete plug-in: a Processor with a transport context to the
// router and a script engine. Initialize names it, loads its script, lets the
// derived class register its handlers (InitPlugin) and starts connecting;
// Start and Stop run and end its threads. The outgoing calls send events,
// status queries and capability calls, waiting for answers where they must.
#pragma once

#include "framework/plugin/Processor.h"
#include "framework/script/LuaScriptEngine.h"
#include "framework/session/Session.h"
#include "framework/transport/TransContext.h"

#include <string>

namespace ZivovaZeruz {

class Plugin : public Processor
{
public:
    Plugin();
    ~Plugin() override;

    // Runs on the host's thread; reports nothing.
    void Initialize(const std::string& name, const std::string& address);
    void Start();
    void Stop();

    // Stores the handler under the text after the first "|" of the name (the
    // whole name when it has none); always true.
    bool SetEventProcess(const std::string& name, EventProcess handler);

    // Named functions of other applications are not carried out here: always
    // false, nothing sent, response untouched.
    bool CallFunction(const std::string& function, const Package& context, const Parameter& request,
                      Parameter& response);

    // The outgoing calls. They run on the calling thread and block it while
    // they wait. receiver is an application name, "All" or null.
    bool EventTrigger(const Package& context, const Parameter& parameter, const char* receiver,
                      ResponseCallback callback, int timeout);
    bool SendEvent(const char* receiver, Session& event, const ResponseCallback& callback);
    bool QueryStatus(const Package& context, const Parameter& query, Parameter& result, int timeout);
    bool CapabilityCall(const Package& context, const Parameter& parameter, const char* receiver,
                        Parameter* result);

    std::string FindConfDirectory() const;
    std::string GetScriptFileName() const;

protected:
    virtual void InitPlugin();

    TransContext m_transContext;
    LuaScriptEngine m_scriptEngine;
};

} // namespace ZivovaZeruz
