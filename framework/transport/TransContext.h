// The transport engine of one plug-in: the I/O workers, the channels it made
// and the default channel. Construct it with the plug-in's stop flag; set the
// flag before destroying it. When the destructor returns no thread of the
// transport runs any more.
#pragma once

#include "framework/transport/RegisterPackageMaker.h"
#include "framework/transport/StopFlag.h"
#include "framework/transport/TransChannel.h"

#include <memory>
#include <string>

namespace ZivovaZeruz {

class TransContextPrivate;

class TransContext
{
public:
    explicit TransContext(StopFlag& stop);
    ~TransContext();
    TransContext(const TransContext&) = delete;
    TransContext& operator=(const TransContext&) = delete;

    bool Initialize(const std::string& name, RegisterPackageMaker maker);

    // Makes a channel and starts connecting it in the background; empty on
    // failure. A channel with an invalid address is returned all the same and
    // never connects.
    std::shared_ptr<TransChannel> ConnectChannel(const std::string& address, const std::string& name);

    void SetDefaultChannel(std::shared_ptr<TransChannel> channel);
    std::shared_ptr<TransChannel> GetDefaultChannel() const;

    // Half the processors, at least 2: the size of the worker pool the
    // design names. Logged by the context; not how many run.
    static unsigned WorkerCount(unsigned processors);
    // The workers the context runs: no more than WorkerCount, and no more
    // than serve the few sockets of one plug-in best.
    static unsigned RunWorkerCount(unsigned processors);

private:
    std::unique_ptr<TransContextPrivate> m_impl;
};

} // namespace ZivovaZeruz
