// Hands out local port numbers in turn from a range. The default range starts
// at a point drawn from the process id, so that two processes started together
// rarely hand out the same numbers.
#pragma once

#include <mutex>

namespace RurazeLog {

class PortAssigner
{
public:
    static PortAssigner& Get();

    int Next();
    void SetRange(int first, int last);

private:
    PortAssigner();

    std::mutex m_mutex;
    int m_first;
    int m_last;
    int m_next;
};

} // namespace RurazeLog
