/*
 * Walks a JSON payload once, front to back, copying the routing members of the top object into
 * RoutingFields and stepping over other values without storing them. A single cursor, m_at, moves
 * towards m_end, and the reading steps share it. Nothing backtracks over a failure: the first
 * refusal travels up through Items and TopObject to Scan and ends the reading. Nested objects and
 * arrays recurse through SkipValue, which bounds the depth. A false result means only that this
 * scan cannot answer for the payload, not that the payload is invalid.
 */
#include "devkit/router/EnvelopeScanner.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace RurazeDevkit {

// Members the payload lacks keep what the caller had in `out`, so it should come in empty. After
// false it may hold members read before the failure.
bool EnvelopeScanner::Scan(std::string_view text, RoutingFields& out)
{
    EnvelopeScanner scanner(text);
    scanner.SkipSpace();
    if (!scanner.TopObject(out))
        return false;
    scanner.SkipSpace();
    return scanner.m_at == scanner.m_end;
}

std::string* EnvelopeScanner::FieldOf(RoutingFields& out, std::string_view name)
{
    if (name == "Sender")
        return &out.sender;
    if (name == "Receiver")
        return &out.receiver;
    if (name == "MsgType")
        return &out.msgType;
    if (name == "ReqType")
        return &out.reqType;
    if (name == "Sequence")
        return &out.sequence;
    return nullptr;
}

bool EnvelopeScanner::TopObject(RoutingFields& out)
{
    return Take('{') && Items('}', [&] {
               std::string_view name;
               if (!PlainName(name) || !Colon())
                   return false;
               // A repeated member replaces the earlier one, as in the reader.
               std::string* field = FieldOf(out, name);
               // A member's value counts as depth 1. With a limit of 64, 64 arrays nested in one
               // another pass if the innermost is empty; an item inside that one would be depth 65
               // and fails.
               return field ? TextOrNull(*field) : SkipValue(1);
           });
}

template <class Item> bool EnvelopeScanner::Items(char close, Item&& item)
{
    // Only here, before the first item, may the closing bracket stand alone. After a comma `item`
    // must succeed, so `[1,]` fails: SkipValue meets the bracket and finds no number.
    SkipSpace();
    if (Take(close))
        return true;
    for (;;) {
        if (!item())
            return false;
        SkipSpace();
        if (Take(close))
            return true;
        if (!Take(','))
            return false;
        SkipSpace();
    }
}

bool EnvelopeScanner::PlainName(std::string_view& name)
{
    if (!Take('"'))
        return false;
    // The name is a view into the payload, not a copy. A backslash ends the run early, and the
    // closing Take then refuses it.
    const char* start = m_at;
    SkipPlain();
    name = std::string_view(start, static_cast<std::size_t>(m_at - start));
    return Take('"');
}

bool EnvelopeScanner::Colon()
{
    SkipSpace();
    if (!Take(':'))
        return false;
    SkipSpace();
    return true;
}

bool EnvelopeScanner::TextOrNull(std::string& text)
{
    // Clearing first lets a repeated member replace the earlier text instead of being appended to
    // it, and leaves "" for null.
    text.clear();
    if (Literal("null"))
        return true;
    if (!Take('"'))
        return false;
    for (;;) {
        const char* run = m_at;
        SkipPlain();
        text.append(run, static_cast<std::size_t>(m_at - run));
        // The run ended at a quote, a raw control character or the end of the input; Take accepts
        // only the quote.
        if (m_at == m_end || *m_at != '\\')
            return Take('"');
        char meaning;
        if (++m_at == m_end || !ShortEscape(*m_at, meaning))
            return false;
        ++m_at;
        text += meaning;
    }
}

void EnvelopeScanner::SkipPlain()
{
    m_at = PlainRunEnd(m_at, m_end);
}

// A parameter of megabytes is mostly plain text, which the router carries
// unread: it is passed over many bytes at a time, with the vector unit where
// the build has one and eight bytes to a word where it has not.
const char* EnvelopeScanner::PlainRunEnd(const char* at, const char* end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i lastControl = _mm_set1_epi8(0x1f);
    while (end - at >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // The unsigned minimum with 0x1f equals the byte only for 0x00 to 0x1f. UTF-8 bytes from
        // 0x80 up therefore stay plain; a signed comparison would take them for small values.
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes);
        const __m128i stops = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)), control);
        // Bit i of the mask stands for byte i, so the lowest set bit is the first stop: mask
        // 0x0008 gives at + 3.
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
        if (mask != 0)
            return at + std::countr_zero(mask);
        at += 16;
    }
#else
    // StopsPlain tells only that the word holds a stop, not where, so the loop leaves `at` before
    // that word and the byte loop below finds the place.
    while (end - at >= static_cast<std::ptrdiff_t>(sizeof(std::uint64_t))) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        if (StopsPlain(word))
            break;
        at += sizeof word;
    }
#endif
    for (; at != end; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        if (c == '"' || c == '\\' || c < 0x20)
            break;
    }
    return at;
}

// Whether one of the eight bytes is a quote, a backslash or a control
// character. (x - 0x01..) & ~x & 0x80.. has a high bit set exactly where a
// byte of x is zero (or, above such a byte, by borrow, which does not change
// the answer); with 0x20 instead of 0x01 it marks the bytes below 0x20.
bool EnvelopeScanner::StopsPlain(std::uint64_t word)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    // The exclusive or turns a matching byte into zero: 0x22 becomes 0x00, and subtracting 1 sets
    // its high bit. In the last term, ~word keeps bytes from 0x80 up from counting as control
    // characters.
    const std::uint64_t quotes = word ^ (kOnes * '"');
    const std::uint64_t backslashes = word ^ (kOnes * '\\');
    const std::uint64_t marked = ((quotes - kOnes) & ~quotes) | ((backslashes - kOnes) & ~backslashes) |
                                 ((word - kOnes * 0x20) & ~word);
    return (marked & kHighs) != 0;
}

bool EnvelopeScanner::ShortEscape(char letter, char& meaning)
{
    switch (letter) {
    case '"':
    case '\\':
    case '/':
        meaning = letter;
        return true;
    case 'b':
        meaning = '\b';
        return true;
    case 'f':
        meaning = '\f';
        return true;
    case 'n':
        meaning = '\n';
        return true;
    case 'r':
        meaning = '\r';
        return true;
    case 't':
        meaning = '\t';
        return true;
    default:
        return false;
    }
}

bool EnvelopeScanner::SkipValue(int depth)
{
    // The end is tested before the switch reads a byte, and the depth limit keeps nested input
    // from exhausting the stack.
    if (m_at == m_end || depth > kMaxDepth)
        return false;
    switch (*m_at) {
    case '"':
        return SkipString();
    case '{':
        return SkipObject(depth);
    case '[':
        return SkipArray(depth);
    case 't':
        return Literal("true");
    case 'f':
        return Literal("false");
    case 'n':
        return Literal("null");
    default:
        return SkipNumber();
    }
}

bool EnvelopeScanner::SkipObject(int depth)
{
    ++m_at;
    // Names in nested objects are never compared, so they may contain escapes, unlike those
    // PlainName reads.
    return Items('}', [&] { return SkipString() && Colon() && SkipValue(depth + 1); });
}

bool EnvelopeScanner::SkipArray(int depth)
{
    ++m_at;
    return Items(']', [&] { return SkipValue(depth + 1); });
}

bool EnvelopeScanner::SkipString()
{
    if (!Take('"'))
        return false;
    for (;;) {
        SkipPlain();
        if (m_at == m_end || *m_at != '\\')
            return Take('"');
        char meaning;
        if (++m_at == m_end)
            return false;
        // When ShortEscape refuses, the cursor still stands on the letter, which is where
        // SkipCodePoint expects its `u`.
        if (ShortEscape(*m_at, meaning))
            ++m_at;
        else if (!SkipCodePoint())
            return false;
    }
}

bool EnvelopeScanner::SkipCodePoint()
{
    unsigned unit = 0;
    if (!HexUnit(unit))
        return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF)
        return false;
    if (unit < 0xD800 || unit > 0xDBFF)
        return true;
    unsigned low = 0;
    return Take('\\') && HexUnit(low) && low >= 0xDC00 && low <= 0xDFFF;
}

bool EnvelopeScanner::HexUnit(unsigned& unit)
{
    if (!Take('u') || m_end - m_at < 4)
        return false;
    // Digits are shifted into `unit`, so the caller must pass it as zero. The length check above
    // covers all four reads.
    for (int i = 0; i < 4; ++i) {
        char c = *m_at++;
        unit <<= 4;
        if (c >= '0' && c <= '9')
            unit |= static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            unit |= static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            unit |= static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
    }
    return true;
}

// What follows the number is left to the caller: `12x` passes here as 12, and Items then fails at
// the x. The length limit counts the sign and the point too.
bool EnvelopeScanner::SkipNumber()
{
    const char* start = m_at;
    Take('-');
    if (Take('0')) {
        if (IsDigit())
            return false;
    } else if (!SkipDigits()) {
        return false;
    }
    if (Take('.') && !SkipDigits())
        return false;
    if (m_at != m_end && (*m_at == 'e' || *m_at == 'E'))
        return false;
    return static_cast<std::size_t>(m_at - start) <= kMaxNumberLength;
}

bool EnvelopeScanner::SkipDigits()
{
    const char* start = m_at;
    while (IsDigit())
        ++m_at;
    return m_at != start;
}

bool EnvelopeScanner::IsDigit() const
{
    return m_at != m_end && *m_at >= '0' && *m_at <= '9';
}

bool EnvelopeScanner::Literal(std::string_view word)
{
    if (static_cast<std::size_t>(m_end - m_at) < word.size() || std::string_view(m_at, word.size()) != word)
        return false;
    m_at += word.size();
    return true;
}

// On a mismatch the cursor stays put, so callers can try one character and then another, as Items
// does with the bracket and the comma.
bool EnvelopeScanner::Take(char c)
{
    if (m_at == m_end || *m_at != c)
        return false;
    ++m_at;
    return true;
}

void EnvelopeScanner::SkipSpace()
{
    while (m_at != m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
        ++m_at;
}

} // namespace RurazeDevkit
