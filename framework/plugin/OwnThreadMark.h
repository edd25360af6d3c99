// Notes the running thread as one of the processor's own while it runs, so
// that StopProcessor knows it must not join. (No thread-local mark: the
// library may be unloaded while the host's threads live on, and its
// thread-local blocks with it.)
#pragma once

#include <atomic>
#include <thread>

namespace ZivovaZeruz {

class OwnThreadMark
{
public:
    explicit OwnThreadMark(std::atomic<std::thread::id>& mark) : m_mark(mark)
    {
        m_mark.store(std::this_thread::get_id());
    }
    ~OwnThreadMark() { m_mark.store(std::thread::id()); }
    OwnThreadMark(const OwnThreadMark&) = delete;
    OwnThreadMark& operator=(const OwnThreadMark&) = delete;

private:
    std::atomic<std::thread::id>& m_mark;
};

} // namespace ZivovaZeruz
