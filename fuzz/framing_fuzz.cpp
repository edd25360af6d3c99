// Feeds arbitrary bytes, in arbitrary chunks, through the receiving pass and
// checks that every byte written is accounted for exactly once: cut out as a
// record (its header or its payload), dropped and reported, dropped silently
// as a stray line feed, or still readable.
#include "framework/transport/StringBuf.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The bytes a call consumed: `region`. They must be the dropped bytes, single
// stray line feeds in between, and, when a payload came out, its header and
// the payload itself at the end.
void CheckConsumed(const std::string& region, const std::string& dropped, const std::string* payload)
{
    std::size_t end = region.size();
    if (payload) {
        Check(end >= payload->size() + 3);
        Check(region.compare(end - payload->size(), payload->size(), *payload) == 0);
        end -= payload->size();
        Check(region[end - 1] == '\n');
        std::size_t digitsEnd = end - 1;
        std::size_t digitsBegin = digitsEnd;
        while (digitsBegin > 0 && IsDigit(region[digitsBegin - 1]) && digitsEnd - digitsBegin < 7)
            --digitsBegin;
        Check(digitsBegin < digitsEnd && digitsBegin > 0);
        Check(region[digitsBegin - 1] == '\n');
        Check(std::stoul(region.substr(digitsBegin, digitsEnd - digitsBegin)) == payload->size());
        end = digitsBegin - 1;
    }
    // What is left is the dropped text with stray line feeds mixed in.
    std::size_t d = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (d < dropped.size() && region[i] == dropped[d])
            ++d;
        else
            Check(region[i] == '\n');
    }
    Check(d == dropped.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    ZivovaZeruz::StringBuf buffer;
    std::string stream;       // everything written so far
    std::size_t consumed = 0; // bytes of `stream` consumed so far
    std::string dropped;
    while (input.remaining_bytes() > 0) {
        const std::size_t chunk = input.ConsumeIntegralInRange<std::size_t>(1, 4096);
        const std::string bytes = input.ConsumeBytesAsString(chunk);
        buffer.Write(bytes.data(), bytes.size());
        stream += bytes;
        Check(buffer.ReadableSize() == stream.size() - consumed);

        for (;;) {
            const std::size_t before = buffer.ReadableSize();
            std::optional<std::string> payload = buffer.ReadPacket(&dropped);
            const std::size_t taken = before - buffer.ReadableSize();
            Check(buffer.ReadableSize() <= before);
            CheckConsumed(stream.substr(consumed, taken), dropped, payload ? &*payload : nullptr);
            consumed += taken;
            Check(buffer.Capacity() % ZivovaZeruz::StringBuf::kGrowStep == 0);
            Check(buffer.ReadOffset() + buffer.ReadableSize() <= buffer.Capacity());
            if (!payload)
                break;
        }
    }
    Check(consumed + buffer.ReadableSize() == stream.size());
    // The pass ran until nothing more could be cut: a further call consumes
    // nothing and cuts nothing.
    const std::size_t left = buffer.ReadableSize();
    Check(!buffer.ReadPacket(&dropped).has_value());
    Check(dropped.empty() && buffer.ReadableSize() == left);
    return 0;
}
