// The envelope of a payload read straight from its bytes, for the router's
// routing of records it need not parse whole.
//
// Reads plain JSON, a strict part of what the JSON reader takes, so that
// whatever it takes the reader takes too and reads alike. It gives up on
// anything where the two could differ: comments, trailing commas, leading
// zeros, exponents and long numbers (which the reader may refuse as out of
// range), raw control characters, lone surrogates, escapes in member names,
// nesting deeper than kMaxDepth, bytes after the object.
#pragma once

#include "devkit/router/RoutingFields.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace RurazeDevkit {

class EnvelopeScanner
{
public:
    static bool Scan(std::string_view text, RoutingFields& out);

private:
    explicit EnvelopeScanner(std::string_view text) : m_at(text.data()), m_end(text.data() + text.size()) {}

    static constexpr int kMaxDepth = 64;
    static constexpr std::size_t kMaxNumberLength = 24;
    static std::string* FieldOf(RoutingFields& out, std::string_view name);
    bool TopObject(RoutingFields& out);

    // The items of an object or an array after its opening bracket, up to
    // and with `close`: each read by `item`, separated by commas.
    template <class Item> bool Items(char close, Item&& item);

    // A member name without escapes, so that it compares as the reader's would.
    bool PlainName(std::string_view& name);
    bool Colon();

    // An envelope member: a string with the short escapes, or null (which
    // Text reads as "").
    bool TextOrNull(std::string& text);

    // Up to the next quote, backslash or control character (or the end).
    void SkipPlain();
    static const char* PlainRunEnd(const char* at, const char* end);
    static bool StopsPlain(std::uint64_t word);
    static bool ShortEscape(char letter, char& meaning);
    bool SkipValue(int depth);
    bool SkipObject(int depth);
    bool SkipArray(int depth);
    bool SkipString();

    // "uXXXX" after a backslash: a character outside the surrogates, or a
    // high surrogate followed by an escaped low one.
    bool SkipCodePoint();
    bool HexUnit(unsigned& unit);

    // -?(0|[1-9][0-9]*)(.[0-9]+)? and short.
    bool SkipNumber();
    bool SkipDigits();
    bool IsDigit() const;
    bool Literal(std::string_view word);
    bool Take(char c);
    void SkipSpace();
    const char* m_at;
    const char* m_end;
};

} // namespace RurazeDevkit
