// The base of every plug-in object: the transfer thread, which receives and
// sorts packages from the router channel, and the processing thread, which
// dispatches received requests to the handlers by "ReqType" and sends the
// answers. Also keeps the request vector of outgoing requests that wait for
// an answer.
#pragma once

#include "framework/message/Package.h"
#include "framework/message/Parameter.h"
#include "framework/session/Session.h"
#include "framework/transport/StopFlag.h"
#include "framework/transport/TransChannel.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ZivovaZeruz {

// A named handler, with the shape of the request handlers.
using EventProcess = std::function<void(const Package& context, const Parameter& request, Parameter& response)>;

class Processor
{
public:
    Processor();
    virtual ~Processor();
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    const std::string& Name() const { return m_name; }

    // Starts the transfer and processing threads on the channel (those not
    // running yet). Called from the host's thread.
    void StartProcessor(std::shared_ptr<TransChannel> channel);
    // Sets the stop flag, wakes every wait and joins both threads. Must not be
    // called from either thread.
    void StopProcessor();

    // The request vector (at most m_requestLimit pending outgoing requests).
    bool PushRequest(std::shared_ptr<Session> session);
    void PopupLastRequest();
    std::shared_ptr<Session> PopupRequest(const std::string& sequence);
    void CheckRequestTimeout();

    // The framed register record; name may be null.
    std::string CreateRegisterPkg(const char* name);

    void EnqueueRequest(const Package& request);
    Package DequeueRequest();

    bool ProcessingFun(const Package& request, Package& response, std::string requestType);

protected:
    virtual void OnEvent(const Package& request, const Parameter& input, Parameter& output);
    virtual void OnQuery(const Package& request, const Parameter& input, Parameter& output);
    virtual void OnAbility(const Package& request, const Parameter& input, Parameter& output);

    void TransferThread(std::shared_ptr<TransChannel> channel);
    void ProcessingThread(std::shared_ptr<TransChannel> channel);

    std::string m_name;
    StopFlag m_stop;
    std::thread m_transferThread;
    std::thread m_processingThread;
    std::vector<std::shared_ptr<Session>> m_requests;
    std::mutex m_requestsLock;
    unsigned m_requestLimit = 1;
    std::map<std::string, EventProcess> m_eventProcesses;
    std::deque<Package> m_requestQueue;
    std::mutex m_requestQueueLock;
    // The auto-reset request event: signalled per enqueued request and by
    // StopProcessor.
    std::condition_variable m_requestEvent;
    bool m_requestSignalled = false;
};

} // namespace ZivovaZeruz
