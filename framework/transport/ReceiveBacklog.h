// The bytes a channel has received and the plug-in has not handled yet: the
// payloads queued in the channel, and the requests the processor took from
// it and still holds. A router that writes faster than the plug-in handles
// must not make the host hold an unbounded backlog, so above a high mark the
// channel stops reading; TCP then slows the router's writes down, and
// nothing is dropped. Reading goes on once the backlog is down to the low
// mark.
//
// While a call of the plug-in's own waits for its answer, the channel reads
// on up to a hard cap (kHardCapFactor times the bound), so that the answer
// is never stuck in the socket behind requests; the call's time-out bounds
// how long that lasts, since one call waits at a time.
//
// Thread safe: the channel's strand adds, any thread releases.
#pragma once

#include <atomic>
#include <cstddef>

namespace ZivovaZeruz {

class ReceiveBacklog
{
public:
    // 4 MiB of payload bytes; the low mark is half of it. Parsed into JSON
    // trees, requests take about eight times their text in memory, so this
    // holds the host's share to some 35 MB beside the 32 MiB send bound, in
    // a 32-bit host's 2 GB of address space. It is still room for tens of
    // thousands of ordinary requests between two reads, and a record of the
    // largest size (10 MB) gets through: the bound is looked at after a
    // read, never within one.
    static constexpr std::size_t kHighMark = 4u * 1024u * 1024u;
    // The cap while a call waits: 32 MiB with the default bound.
    static constexpr std::size_t kHardCapFactor = 8;

    void Add(std::size_t bytes);
    // True when the backlog is down to the low mark or below after this.
    bool Release(std::size_t bytes);

    // Above the bound, or above the hard cap while a call waits.
    bool AboveMark(bool callWaiting) const
    {
        return m_bytes.load() > (callWaiting ? kHighMark * kHardCapFactor : kHighMark);
    }
    bool AboveHighMark() const { return AboveMark(false); }
    bool AtOrBelowLowMark() const { return m_bytes.load() <= kHighMark / 2; }

    std::size_t Bytes() const { return m_bytes.load(); }
    // The most bytes there ever were at once.
    std::size_t PeakBytes() const { return m_peak.load(); }

private:
    std::atomic<std::size_t> m_bytes{0};
    std::atomic<std::size_t> m_peak{0};
};

} // namespace ZivovaZeruz
