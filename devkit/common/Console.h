// Colour for the tools' console output: on a terminal, and plain text when
// the stream is piped or redirected, or when NO_COLOR is set to anything
// but the empty text (https://no-color.org).
#pragma once

#include <cstdio>
#include <string>

namespace RurazeDevkit {

class Console
{
public:
    enum class Colour
    {
        Bold,
        Dim,
        Red,
        Green,
        Yellow
    };

    // Whether a stream that is (or is not) a terminal gets colour, given
    // NO_COLOR's value (null when it is not set).
    static bool Wanted(bool terminal, const char* noColor);

    // Decides for `stream` (stdout, stderr) of this process.
    static Console For(std::FILE* stream);
    explicit Console(bool colour) : m_colour(colour) {}

    bool Coloured() const { return m_colour; }
    // `text` in `colour`, or `text` itself when there is no colour.
    std::string Paint(const std::string& text, Colour colour) const;

private:
    bool m_colour;
};

} // namespace RurazeDevkit
