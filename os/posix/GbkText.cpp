/*
 * Converts GBK bytes to UTF-8 through iconv, with a converter opened for each call, so threads
 * share no conversion state. Convert works in small chunks and puts U+FFFD where iconv rejects the
 * input; if no converter can be opened, AsciiOnly takes over.
 */
#include "os/GbkText.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace os {

namespace {

constexpr std::string_view kReplacement = "\xef\xbf\xbd"; // U+FFFD

struct IconvCloser
{
    void operator()(iconv_t converter) const { iconv_close(converter); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

IconvHandle OpenGbkToUtf8()
{
    iconv_t converter = iconv_open("UTF-8", "GBK");
    // iconv_open signals failure with -1, not null, so it is mapped to an empty handle the caller
    // can test.
    if (converter == reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1))) {
        return IconvHandle();
    }
    return IconvHandle(converter);
}

std::string AsciiOnly(std::string_view bytes)
{
    std::string out;
    for (const char byte : bytes) {
        if (static_cast<unsigned char>(byte) < 0x80) {
            out += byte;
        } else {
            out += kReplacement;
        }
    }
    return out;
}

std::string Convert(iconv_t converter, std::string_view gbk)
{
    std::string input(gbk); // iconv takes a non-const input pointer
    char* in = input.data();
    std::size_t inLeft = input.size();
    std::string out;
    char buffer[256];
    while (inLeft > 0) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        const std::size_t result = iconv(converter, &in, &inLeft, &dst, &dstLeft);
        const int error = errno;
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        // E2BIG only means the 256-byte buffer is full; in and inLeft have already moved past the
        // converted part, so the loop resumes there.
        if (result != static_cast<std::size_t>(-1) || error == E2BIG) {
            continue;
        }
        // For the bytes 41 FF 42, "A" is already appended when FF is refused, and the result is
        // "A", U+FFFD, "B".
        out += kReplacement;
        if (error == EINVAL) {
            break; // a character cut off at the end: nothing follows it
        }
        // A byte that starts no character: skip it and go on behind it.
        ++in;
        --inLeft;
    }
    return out;
}

} // namespace

std::string GbkToUtf8(std::string_view gbk)
{
    if (gbk.empty()) {
        return std::string();
    }
    const IconvHandle converter = OpenGbkToUtf8();
    if (!converter) {
        return AsciiOnly(gbk);
    }
    return Convert(converter.get(), gbk);
}

} // namespace os
