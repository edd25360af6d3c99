#include "os/GbkText.h"

#include <windows.h>

namespace os {

namespace {

constexpr UINT kGbkCodePage = 936;
constexpr std::string_view kReplacement = "\xef\xbf\xbd"; // U+FFFD

bool IsLeadByte(unsigned char byte)
{
    return byte >= 0x81 && byte <= 0xfe;
}

bool IsTrailByte(unsigned char byte)
{
    return byte >= 0x40 && byte <= 0xfe && byte != 0x7f;
}

void AppendUtf8(std::string& out, const wchar_t* wide, int length)
{
    int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        out += kReplacement;
        return;
    }
    std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(size));
    ::WideCharToMultiByte(CP_UTF8, 0, wide, length, out.data() + at, size, nullptr, nullptr);
}

// One GBK character of one or two bytes; false when the system's code page
// 936 has no character for it.
bool AppendCharacter(std::string& out, const char* bytes, int length)
{
    wchar_t wide[2];
    int n = ::MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, bytes, length, wide, 2);
    if (n <= 0)
        return false;
    AppendUtf8(out, wide, n);
    return true;
}

} // namespace

// Cut by hand, one character at a time, because MultiByteToWideChar would
// replace a bad byte with a character of its own choice, or fail the whole
// text.
std::string GbkToUtf8(std::string_view gbk)
{
    std::string out;
    std::size_t at = 0;
    while (at < gbk.size()) {
        const auto byte = static_cast<unsigned char>(gbk[at]);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++at;
        } else if (IsLeadByte(byte) && at + 1 < gbk.size() &&
                   IsTrailByte(static_cast<unsigned char>(gbk[at + 1])) &&
                   AppendCharacter(out, gbk.data() + at, 2)) {
            at += 2;
        } else {
            out += kReplacement;
            ++at;
        }
    }
    return out;
}

} // namespace os
