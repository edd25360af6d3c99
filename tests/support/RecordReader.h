// The router's side of a raw connection in a test: cuts the records out of
// the bytes read so far (line feed, length, line feed, payload) and hands
// each payload on, keeping a record cut short for the next read.
#pragma once

#include <cstddef>
#include <string>

namespace RurazeTest {

class RecordReader
{
public:
    template <typename Take> void Feed(const char* data, std::size_t size, Take&& take)
    {
        m_bytes.append(data, size);
        std::size_t at = 0;
        for (;;) {
            const std::size_t digits = at + 1;
            const std::size_t end = m_bytes.find('\n', digits);
            if (at >= m_bytes.size() || end == std::string::npos)
                break;
            const std::size_t length = std::stoul(m_bytes.substr(digits, end - digits));
            if (m_bytes.size() - (end + 1) < length)
                break;
            take(m_bytes.substr(end + 1, length));
            at = end + 1 + length;
        }
        m_bytes.erase(0, at);
    }

private:
    std::string m_bytes;
};

} // namespace RurazeTest
