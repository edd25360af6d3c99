/*
 * Brackets text with an ANSI escape sequence and a reset when the stream gets colour; the object
 * holds that one yes or no, decided when it is made.
 */
#include "devkit/common/Console.h"

#include <unistd.h>

#include <cstdlib>

namespace RurazeDevkit {

namespace {

const char* Code(Console::Colour colour)
{
    switch (colour) {
    case Console::Colour::Bold:
        return "\x1b[1m";
    case Console::Colour::Dim:
        return "\x1b[2m";
    case Console::Colour::Red:
        return "\x1b[31m";
    case Console::Colour::Green:
        return "\x1b[32m";
    case Console::Colour::Yellow:
        return "\x1b[33m";
    }
    return "";
}

} // namespace

bool Console::Wanted(bool terminal, const char* noColor)
{
    return terminal && (noColor == nullptr || *noColor == '\0');
}

Console Console::For(std::FILE* stream)
{
    return Console(Wanted(isatty(fileno(stream)) != 0, std::getenv("NO_COLOR")));
}

std::string Console::Paint(const std::string& text, Colour colour) const
{
    // Empty text is returned as it is, so no bare pair of escape codes is written around nothing.
    if (!m_colour || text.empty())
        return text;
    return Code(colour) + text + "\x1b[0m";
}

} // namespace RurazeDevkit
