// The receive buffer of a channel and the cutting of records out of it.
//
// A record is a line feed, the payload length in one to seven decimal digits,
// a line feed and the payload. Bytes that do not fit that layout are dropped
// and handed back to the caller. The buffer knows nothing of sockets: it is
// fed bytes and hands back payloads.
//
// The area and the payloads it hands the channel are record buffers
// (LargeBlocks): once they hold megabytes they live in memory of their own,
// given back to the system when they are freed.
#pragma once

#include "framework/message/LargeBlockAllocator.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ZivovaZeruz {

class StringBuf
{
public:
    static constexpr std::size_t kGrowStep = 10240;
    static constexpr std::size_t kCompactThreshold = 5120;
    static constexpr std::size_t kMaxLengthDigits = 7;
    // An empty buffer whose area holds more memory than this gives it back. Below
    // it, records of a few ten kilobytes come and go without reallocating.
    static constexpr std::size_t kShrinkAbove = 64 * 1024;

    StringBuf();

    // Appends bytes at the write position. A full area is compacted when more
    // than kCompactThreshold bytes have been consumed, and grown by kGrowStep
    // otherwise.
    void Write(const char* data, std::size_t size);

    // Cuts at most one record out of the readable bytes. Returns its payload
    // (possibly empty, for a record of length 0), or nothing when no complete
    // record is readable. When `discard` is given it is cleared first and then
    // receives every byte this call dropped. A call that leaves the buffer
    // empty gives back an area grown past kShrinkAbove: after a record of
    // megabytes the buffer holds its first 10240 bytes again.
    std::optional<std::string> ReadPacket(std::string* discard = nullptr);
    // The same cut, the payload handed back as a record buffer: the
    // channel's.
    std::optional<RecordBytes> ReadRecord(std::string* discard = nullptr);

    // Drops every readable byte (what a lost connection left of a record) and
    // returns how many there were; the buffer is then as after ReadPacket
    // emptied it.
    std::size_t Clear();

    std::size_t Capacity() const { return m_area.size(); }
    std::size_t ReadableSize() const { return m_write - m_read; }
    std::size_t ReadOffset() const { return m_read; }
    // Memory the area holds.
    std::size_t AllocatedBytes() const { return m_area.capacity(); }

private:
    void MakeRoom();
    void ShrinkIfEmpty();
    struct Cut
    {
        std::size_t offset = 0;
        std::size_t length = 0;
    };
    // Where the payload of the record cut lies in the area, valid until the
    // next write.
    std::optional<Cut> CutRecord(std::string* discard);

    std::vector<char, LargeBlockAllocator<char>> m_area;
    std::size_t m_read = 0;
    std::size_t m_write = 0;
};

} // namespace ZivovaZeruz
