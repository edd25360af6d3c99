// The records a channel has accepted for sending and not yet written, oldest
// first, with the count of the bytes they hold. At most one batch is in
// flight: the records taken off the queue for one gathered write, still
// counted until that write completes.
//
// The bytes pending (queued and in flight) are bounded: a peer that accepts
// the connection and never reads cannot make the plug-in hold an unbounded
// backlog in memory. A record that would take them past the bound is
// refused, and the caller says so in the log.
//
// Not locked: the channel guards it with its send mutex.
#pragma once

#include "framework/message/LargeBlockAllocator.h"

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace ZivovaZeruz {

class SendQueue
{
public:
    // 32 MiB: room for three records of the largest size a seven-digit length
    // allows (10,000,008 bytes framed) behind what the kernel's socket buffers
    // hold already, and for some hundred thousand records of the usual few
    // hundred bytes. A message bus of the desktop (dbus-daemon) allows a
    // client 127 MiB of backlog for messages of up to 32 MiB, about four of
    // its largest; the plug-in runs in a 32-bit host process, so it keeps
    // about three of its own largest.
    static constexpr std::size_t kDefaultLimit = 32u * 1024u * 1024u;

    explicit SendQueue(std::size_t limit = kDefaultLimit) : m_limit(limit) {}

    // Queues the record behind the others. False, and nothing queued, when it
    // would take the pending bytes past the limit.
    bool Push(RecordBytes&& record);

    // Whether a record of `bytes` would be taken now.
    bool Fits(std::size_t bytes) const;

    // The records one gathered write takes at most: as many buffers as one
    // send call of the platform takes.
    static constexpr std::size_t kMaxBatch = 64;

    // Moves the oldest queued records, up to kMaxBatch, in order into
    // `batch` (emptied first) as the batch in flight; false when none waits.
    // Their bytes stay pending until Written.
    bool TakeBatch(std::vector<RecordBytes>& batch);
    // The write of the batch in flight has completed (either way).
    void Written();

    // Drops every record, the batch in flight included (its write is being
    // aborted with the connection), and gives their memory back.
    void Clear();

    std::size_t PendingBytes() const { return m_queuedBytes + m_inFlightBytes; }
    // The most bytes that were ever pending at once.
    std::size_t PeakBytes() const { return m_peakBytes; }
    std::size_t Limit() const { return m_limit; }
    void SetLimit(std::size_t limit) { m_limit = limit; }

private:
    std::deque<RecordBytes> m_records;
    std::size_t m_queuedBytes = 0;
    std::size_t m_inFlightBytes = 0;
    std::size_t m_peakBytes = 0;
    std::size_t m_limit;
};

} // namespace ZivovaZeruz
