#include "framework/log/LogText.h"

#include <algorithm>

namespace ZivovaZeruz {

namespace {

void AppendEscaped(std::string& out, unsigned char c)
{
    static constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\\':
        out += "\\\\";
        return;
    default:
        break;
    }
    // The byte is unsigned, so values from 0x80 up fail this test and pass unchanged; 0x1b becomes
    // \x1b.
    if (c < 0x20 || c == 0x7f) {
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0x0f];
        return;
    }
    out += static_cast<char>(c);
}

void AppendOmitted(std::string& out, std::size_t total)
{
    out += "... (" + std::to_string(total) + " bytes)";
}

} // namespace

std::string PeerText(std::string_view bytes, std::size_t shown)
{
    // The limit counts input bytes, before escaping: 256 bytes of 0x01 give 1024 characters.
    const std::size_t count = std::min(bytes.size(), shown);
    std::string out;
    out.reserve(count + 16);
    for (std::size_t i = 0; i < count; ++i)
        AppendEscaped(out, static_cast<unsigned char>(bytes[i]));
    if (count < bytes.size())
        AppendOmitted(out, bytes.size());
    return out;
}

std::string WrittenText(std::string_view text, std::size_t shown)
{
    const std::string_view kept = text.substr(0, std::min(shown, text.size()));
    std::string out;
    out.reserve(kept.size());
    for (char c : kept) {
        // JSON lets a DEL stand raw inside a string; a log line must not.
        if (c == '\x7f')
            out += "\\u007f";
        else
            out += c;
    }
    if (kept.size() < text.size())
        AppendOmitted(out, text.size());
    return out;
}

} // namespace ZivovaZeruz
