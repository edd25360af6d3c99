#include "devkit/router/RecordSlicer.h"

#include <algorithm>
#include <cstring>

namespace RurazeDevkit {

namespace {

constexpr std::size_t kMaxLengthDigits = 7;
// "\n" + seven digits + "\n"
constexpr std::size_t kMaxHeader = kMaxLengthDigits + 2;

} // namespace

RecordSlicer::RecordSlicer() : m_area(std::make_unique_for_overwrite<char[]>(kAreaSize)) {}

std::span<char> RecordSlicer::Space()
{
    if (m_block)
        return {m_block.get() + m_blockFilled, m_blockSize - m_blockFilled};
    if (m_read == m_write) {
        m_read = 0;
        m_write = 0;
    } else if (kAreaSize - m_write < kAreaSize / 4) {
        // What is left is the start of a short record or a header: it fits
        // at the front with most of the area free behind it.
        std::memmove(m_area.get(), m_area.get() + m_read, m_write - m_read);
        m_write -= m_read;
        m_read = 0;
    }
    return {m_area.get() + m_write, kAreaSize - m_write};
}

void RecordSlicer::Commit(std::size_t bytes, const Sinks& sinks)
{
    if (!m_block) {
        m_write += bytes;
        Cut(sinks);
        return;
    }
    m_blockFilled += bytes;
    if (m_blockFilled < m_blockSize)
        return;
    Record record{std::move(m_block), {}, m_blockHeader};
    record.framed = std::string_view(record.owner.get(), m_blockSize);
    m_blockSize = 0;
    m_blockFilled = 0;
    if (sinks.onRecord)
        sinks.onRecord(std::move(record));
}

void RecordSlicer::Feed(std::string_view bytes, const Sinks& sinks)
{
    while (!bytes.empty()) {
        std::span<char> space = Space();
        const std::size_t chunk = std::min(space.size(), bytes.size());
        std::memcpy(space.data(), bytes.data(), chunk);
        bytes.remove_prefix(chunk);
        Commit(chunk, sinks);
    }
}

// The channel's cutting rules, byte for byte: a line feed opens a header; a
// second one right behind it takes its place (the first goes unreported); up
// to seven digits give the length; anything else drops what the header held
// and itself. The bytes dropped between two records are one run.
void RecordSlicer::Cut(const Sinks& sinks)
{
    std::string dropped;
    auto report = [&] {
        if (!dropped.empty() && sinks.onDiscard)
            sinks.onDiscard(dropped);
        dropped.clear();
    };
    bool headerOpen = false;
    std::size_t length = 0;
    std::size_t digits = 0;
    for (std::size_t i = m_read; i < m_write; ++i) {
        const char b = m_area[i];
        if (b == '\n' && headerOpen && digits > 0) {
            const Header header{m_read, i + 1 - m_read, length};
            if (m_write - (i + 1) < length) {
                report();
                if (header.size + length > kOwnBlockAbove)
                    MoveToBlock(header);
                return;
            }
            report();
            m_read = Hand(header, sinks);
            i = m_read - 1;
            headerOpen = false;
            length = 0;
            digits = 0;
        } else if (b == '\n') {
            if (headerOpen)
                m_read = i;
            headerOpen = true;
        } else if (b >= '0' && b <= '9' && headerOpen && digits < kMaxLengthDigits) {
            length = length * 10 + static_cast<std::size_t>(b - '0');
            ++digits;
        } else {
            dropped.append(m_area.get() + m_read, i + 1 - m_read);
            m_read = i + 1;
            headerOpen = false;
            length = 0;
            digits = 0;
        }
    }
    report();
}

std::size_t RecordSlicer::Hand(const Header& header, const Sinks& sinks)
{
    const std::size_t end = header.start + header.size + header.length;
    if (header.length == 0 || !sinks.onRecord)
        return end;
    char canonical[kMaxHeader];
    const std::size_t canonicalSize = FramedHeader(canonical, header.length);
    const std::size_t framedSize = canonicalSize + header.length;
    std::shared_ptr<char[]> bytes = std::make_shared_for_overwrite<char[]>(framedSize);
    std::memcpy(bytes.get(), canonical, canonicalSize);
    std::memcpy(bytes.get() + canonicalSize, m_area.get() + header.start + header.size, header.length);
    Record record{std::move(bytes), {}, canonicalSize};
    record.framed = std::string_view(record.owner.get(), framedSize);
    sinks.onRecord(std::move(record));
    return end;
}

void RecordSlicer::MoveToBlock(const Header& header)
{
    char canonical[kMaxHeader];
    m_blockHeader = FramedHeader(canonical, header.length);
    m_blockSize = m_blockHeader + header.length;
    // Not value-initialised: a block of megabytes is only touched as its
    // bytes arrive.
    m_block = std::shared_ptr<char[]>(new char[m_blockSize]);
    std::memcpy(m_block.get(), canonical, m_blockHeader);
    const std::size_t arrived = m_write - (header.start + header.size);
    std::memcpy(m_block.get() + m_blockHeader, m_area.get() + header.start + header.size, arrived);
    m_blockFilled = m_blockHeader + arrived;
    m_read = 0;
    m_write = 0;
}

// "\nLENGTH\n" with no leading zeros, as every writer of the framing writes it.
std::size_t RecordSlicer::FramedHeader(char* out, std::size_t length)
{
    char digits[kMaxLengthDigits];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + length % 10);
        length /= 10;
    } while (length > 0 && count < kMaxLengthDigits);
    std::size_t at = 0;
    out[at++] = '\n';
    while (count > 0)
        out[at++] = digits[--count];
    out[at++] = '\n';
    return at;
}

} // namespace RurazeDevkit
