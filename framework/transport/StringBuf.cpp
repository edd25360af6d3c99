#include "framework/transport/StringBuf.h"

#include <algorithm>
#include <cstring>

namespace ZivovaZeruz {

StringBuf::StringBuf() : m_area(kGrowStep, '\0') {}

void StringBuf::Write(const char* data, std::size_t size)
{
    while (size > 0) {
        if (m_write == m_area.size())
            MakeRoom();
        std::size_t chunk = std::min(size, m_area.size() - m_write);
        std::memcpy(m_area.data() + m_write, data, chunk);
        m_write += chunk;
        data += chunk;
        size -= chunk;
    }
}

void StringBuf::MakeRoom()
{
    // With 6000 bytes consumed, the unread rest moves to the front; with 5000 the area grows from
    // 10240 to 20480 instead.
    if (m_read > kCompactThreshold) {
        std::size_t unread = m_write - m_read;
        std::memmove(m_area.data(), m_area.data() + m_read, unread);
        std::fill(m_area.begin() + static_cast<std::ptrdiff_t>(unread), m_area.end(), '\0');
        m_read = 0;
        m_write = unread;
    } else {
        m_area.resize(m_area.size() + kGrowStep, '\0');
    }
}

void StringBuf::ShrinkIfEmpty()
{
    // The memory held counts, which the vector's own growth may put above
    // the area's size.
    if (m_read != m_write || m_area.capacity() <= kShrinkAbove)
        return;
    std::vector<char, LargeBlockAllocator<char>>(kGrowStep, '\0').swap(m_area);
    m_read = 0;
    m_write = 0;
}

std::size_t StringBuf::Clear()
{
    const std::size_t dropped = ReadableSize();
    m_read = m_write;
    ShrinkIfEmpty();
    return dropped;
}

std::optional<std::string> StringBuf::ReadPacket(std::string* discard)
{
    std::optional<std::string> payload;
    if (const std::optional<Cut> cut = CutRecord(discard))
        payload.emplace(m_area.data() + cut->offset, cut->length);
    ShrinkIfEmpty();
    return payload;
}

std::optional<RecordBytes> StringBuf::ReadRecord(std::string* discard)
{
    std::optional<RecordBytes> payload;
    if (const std::optional<Cut> cut = CutRecord(discard))
        payload.emplace(m_area.data() + cut->offset, cut->length);
    ShrinkIfEmpty();
    return payload;
}

std::optional<StringBuf::Cut> StringBuf::CutRecord(std::string* discard)
{
    if (discard)
        discard->clear();
    bool headerOpen = false;
    std::size_t length = 0;
    std::size_t digits = 0;
    for (std::size_t i = m_read; i < m_write; ++i) {
        char b = m_area[i];
        if (b == '\n') {
            if (!headerOpen) {
                headerOpen = true;
            } else if (digits == 0) {
                // A line feed with no digits behind it opens nothing: what lies
                // in front of this one goes silently.
                m_read = i;
            } else {
                std::size_t available = m_write - (i + 1);
                if (available < length)
                    return std::nullopt;
                m_read = i + 1 + length;
                return Cut{i + 1, length};
            }
        } else if (b >= '0' && b <= '9' && headerOpen && digits < kMaxLengthDigits) {
            length = length * 10 + static_cast<std::size_t>(b - '0');
            ++digits;
        } else {
            if (discard)
                discard->append(m_area.data() + m_read, i + 1 - m_read);
            m_read = i + 1;
            headerOpen = false;
            length = 0;
            digits = 0;
        }
    }
    return std::nullopt;
}

} // namespace ZivovaZeruz
