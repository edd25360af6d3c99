// The receive buffer of a channel and the cutting of records out of it.
//
// A record is a line feed, the payload length in one to seven decimal digits,
// a line feed and the payload. Bytes that do not fit that layout are dropped
// and handed back to the caller. The buffer knows nothing of sockets: it is
// fed bytes and hands back payloads.
#pragma once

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

    StringBuf();

    // Appends bytes at the write position. A full area is compacted when more
    // than kCompactThreshold bytes have been consumed, and grown by kGrowStep
    // otherwise.
    void Write(const char* data, std::size_t size);

    // Cuts at most one record out of the readable bytes. Returns its payload
    // (possibly empty, for a record of length 0), or nothing when no complete
    // record is readable. When `discard` is given it is cleared first and then
    // receives every byte this call dropped.
    std::optional<std::string> ReadPacket(std::string* discard = nullptr);

    std::size_t Capacity() const { return m_area.size(); }
    std::size_t ReadableSize() const { return m_write - m_read; }
    std::size_t ReadOffset() const { return m_read; }

private:
    void MakeRoom();

    std::vector<char> m_area;
    std::size_t m_read = 0;
    std::size_t m_write = 0;
};

} // namespace ZivovaZeruz
