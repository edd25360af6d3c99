/*
 * Builds the JSON records that describe routed messages, registrations and garbage, and reads
 * routing fields and short descriptions out of packages. The five envelope fields can be had in
 * two ways: EnvelopeOf takes them from a parsed package, while ScanEnvelope walks the raw text
 * once without building a JSON tree. A false result from the scan means the text is not plain
 * enough for it, not that it is invalid JSON. Text is the common accessor underneath and turns a
 * member of whatever type into a string. Nothing is kept between calls.
 */
#include "devkit/ruraze/FeedRecord.h"

#include "framework/log/Log.h"

#include <json/writer.h>

#include <chrono>
#include <cstdio>

namespace RurazeDevkit {

ZZ_LOG_UNIT("FeedRecord");

namespace {

// Reads plain JSON, a strict part of what the JSON reader takes, so that
// whatever it takes the reader takes too and reads alike. It gives up on
// anything where the two could differ: comments, trailing commas, leading
// zeros, exponents and long numbers (which the reader may refuse as out of
// range), raw control characters, lone surrogates, escapes in member names,
// nesting deeper than kMaxDepth, bytes after the object.
class EnvelopeScanner
{
public:
    // Holds pointers into the caller's text, which must stay alive during the scan. m_at only
    // moves forward, so one scanner serves one pass.
    explicit EnvelopeScanner(std::string_view text) : m_at(text.data()), m_end(text.data() + text.size()) {}

    // On false, out may already hold some fields and must not be used. Fields that do not occur
    // keep their earlier content, which is why ScanEnvelope clears them first.
    bool Scan(FeedRecord::Envelope& out)
    {
        SkipSpace();
        if (!TopObject(out))
            return false;
        SkipSpace();
        return m_at == m_end;
    }

private:
    // Values in the top object count as depth 1, so a value at depth 64 is accepted and one at 65
    // is refused. This also bounds the recursion of SkipValue.
    static constexpr int kMaxDepth = 64;
    static constexpr std::size_t kMaxNumberLength = 24;

    // Names are compared exactly, including case. A null result tells TopObject to check the value
    // and skip it without storing anything.
    static std::string* FieldOf(FeedRecord::Envelope& out, std::string_view name)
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

    bool TopObject(FeedRecord::Envelope& out)
    {
        if (!Take('{'))
            return false;
        SkipSpace();
        if (Take('}'))
            return true;
        for (;;) {
            std::string_view name;
            if (!PlainName(name) || !Colon())
                return false;
            // A repeated member replaces the earlier one, as in the reader.
            std::string* field = FieldOf(out, name);
            // An envelope field has to be a string or null. "Sequence":7 makes the whole scan
            // fail, whereas EnvelopeOf would read the same member as "7".
            if (field ? !TextOrNull(*field) : !SkipValue(1))
                return false;
            SkipSpace();
            if (Take('}'))
                return true;
            if (!Take(','))
                return false;
            // After a comma the loop demands another quoted name, so {"a":1,} fails at the closing
            // brace.
            SkipSpace();
        }
    }

    // A member name without escapes, so that it compares as the reader's would.
    bool PlainName(std::string_view& name)
    {
        if (!Take('"'))
            return false;
        const char* start = m_at;
        SkipPlain();
        name = std::string_view(start, static_cast<std::size_t>(m_at - start));
        // SkipPlain also stops at a backslash, so a name with an escape finds no closing quote
        // here and is refused. The view points into the payload; nothing is copied.
        return Take('"');
    }

    bool Colon()
    {
        SkipSpace();
        if (!Take(':'))
            return false;
        SkipSpace();
        return true;
    }

    // An envelope member: a string with the short escapes, or null (which
    // Text reads as "").
    bool TextOrNull(std::string& text)
    {
        // Clearing first makes a repeated member replace the earlier text instead of extending it:
        // Sender "A" followed by Sender "B" leaves "B".
        text.clear();
        if (Literal("null"))
            return true;
        if (!Take('"'))
            return false;
        // Copies whole runs between escapes. For a\nb it appends "a", then the newline the escape
        // stands for, then "b".
        for (;;) {
            const char* run = m_at;
            SkipPlain();
            text.append(run, static_cast<std::size_t>(m_at - run));
            // Without a backslash the run ended at a quote, a control character or the end of the
            // text, and only the quote is accepted.
            if (m_at == m_end || *m_at != '\\')
                return Take('"');
            char meaning;
            if (++m_at == m_end || !ShortEscape(*m_at, meaning))
                return false;
            ++m_at;
            text += meaning;
        }
    }

    // Up to the next quote, backslash or control character (or the end).
    void SkipPlain()
    {
        while (m_at != m_end) {
            // As a signed char, a UTF-8 byte from 0x80 up would be negative and pass for a control
            // character.
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"' || c == '\\' || c < 0x20)
                return;
            ++m_at;
        }
    }

    static bool ShortEscape(char letter, char& meaning)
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

    // Picks the rule from the first character, so the caller must have skipped white space
    // already. What starts like no other value is tried as a number, which fails unless a digit
    // follows the optional minus.
    bool SkipValue(int depth)
    {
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

    bool SkipObject(int depth)
    {
        // SkipValue has already seen the brace, so it is stepped over without a test.
        ++m_at;
        SkipSpace();
        if (Take('}'))
            return true;
        for (;;) {
            // Nested names are not compared with anything, so SkipString can allow escapes in
            // them, unlike PlainName.
            if (!SkipString() || !Colon() || !SkipValue(depth + 1))
                return false;
            SkipSpace();
            if (Take('}'))
                return true;
            if (!Take(','))
                return false;
            SkipSpace();
        }
    }

    bool SkipArray(int depth)
    {
        ++m_at;
        SkipSpace();
        if (Take(']'))
            return true;
        for (;;) {
            if (!SkipValue(depth + 1))
                return false;
            SkipSpace();
            if (Take(']'))
                return true;
            if (!Take(','))
                return false;
            SkipSpace();
        }
    }

    bool SkipString()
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
            // ShortEscape serves only as a test here and its result is thrown away. It does not
            // move m_at, so after a failure SkipCodePoint still starts on the letter.
            if (ShortEscape(*m_at, meaning))
                ++m_at;
            else if (!SkipCodePoint())
                return false;
        }
    }

    // "uXXXX" after a backslash: a character outside the surrogates, or a
    // high surrogate followed by an escaped low one.
    bool SkipCodePoint()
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

    // The caller passes unit as 0, and each digit shifts it by four bits, so 00E9 becomes 0xE9.
    // The length is checked before the loop, which then reads four characters without testing for
    // the end.
    bool HexUnit(unsigned& unit)
    {
        if (!Take('u') || m_end - m_at < 4)
            return false;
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

    // -?(0|[1-9][0-9]*)(.[0-9]+)? and short.
    bool SkipNumber()
    {
        const char* start = m_at;
        Take('-');
        // A leading zero must stand alone: 0 and -0.5 pass, 01 does not.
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
        // The limit counts all characters of the number, including the sign and the decimal point.
        return static_cast<std::size_t>(m_at - start) <= kMaxNumberLength;
    }

    bool SkipDigits()
    {
        const char* start = m_at;
        while (IsDigit())
            ++m_at;
        return m_at != start;
    }

    bool IsDigit() const { return m_at != m_end && *m_at >= '0' && *m_at <= '9'; }

    // Does not look at what follows the word. In nullx the word matches, and the x is then refused
    // where the caller expects a comma or a closing bracket.
    bool Literal(std::string_view word)
    {
        if (static_cast<std::size_t>(m_end - m_at) < word.size() ||
            std::string_view(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    // Consumes the character only on a match, so callers can try one alternative after another.
    // The end of the text counts as no match.
    bool Take(char c)
    {
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    void SkipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
    }

    const char* m_at;
    const char* m_end;
};

} // namespace

std::string FeedRecord::NowText()
{
    // Calendar arithmetic on the clock itself: no time_t, which is 32 bits
    // wide in the Windows build.
    using namespace std::chrono;
    // Cutting to milliseconds first makes the remainder after midnight a whole number of them,
    // which hh_mm_ss splits into fields without a fraction.
    const auto now = floor<milliseconds>(system_clock::now());
    const auto today = floor<days>(now);
    const year_month_day date{today};
    const hh_mm_ss time{now - today};
    char text[96];
    // The padding keeps each field at a fixed width, so 5 milliseconds print as .005 and the
    // router's log can cut the time out by position.
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

Json::Value FeedRecord::Message(const std::string& from, const std::vector<std::string>& to, bool delivered,
                                const std::string& note, const Json::Value& package)
{
    Json::Value record(Json::objectValue);
    record["Time"] = NowText();
    record["Event"] = "Message";
    record["From"] = from;
    // Set as an array explicitly, so a message that reached nobody is written with [] and not with
    // null.
    record["To"] = Json::Value(Json::arrayValue);
    for (const auto& name : to)
        record["To"].append(name);
    record["Delivered"] = delivered;
    // Readers must expect Note to be absent, as it is added only when there is something to say.
    if (!note.empty())
        record["Note"] = note;
    record["Package"] = package;
    return record;
}

Json::Value FeedRecord::Registration(const char* event, const std::string& name, const std::string& address)
{
    Json::Value record(Json::objectValue);
    record["Time"] = NowText();
    record["Event"] = event;
    record["Name"] = name;
    record["Address"] = address;
    return record;
}

// Extends the registration layout with a note. The name can be empty for a connection that has not
// introduced itself, and the address then identifies it.
Json::Value FeedRecord::Garbage(const std::string& name, const std::string& address, const std::string& note)
{
    Json::Value record = Registration("Garbage", name, address);
    record["Note"] = note;
    return record;
}

// The values are assigned by position, so their order here has to match the order of the fields in
// Envelope.
FeedRecord::Envelope FeedRecord::EnvelopeOf(const Json::Value& package)
{
    return {Text(package, "Sender"), Text(package, "Receiver"), Text(package, "MsgType"),
            Text(package, "ReqType"), Text(package, "Sequence")};
}

bool FeedRecord::ScanEnvelope(std::string_view payload, Envelope& out)
{
    // Members missing from the payload must come out empty and not keep values from an earlier use
    // of the same Envelope.
    out = {};
    return EnvelopeScanner(payload).Scan(out);
}

// Never fails on an unexpected type: a missing or null member gives "", 7 gives "7", true gives
// "true", and an object or array gives its compact JSON.
std::string FeedRecord::Text(const Json::Value& object, const char* key)
{
    // The type is tested first because isMember may only be asked of an object or null.
    if (!object.isObject() || !object.isMember(key))
        return {};
    const Json::Value& member = object[key];
    if (member.isString())
        return member.asString();
    if (member.isNull())
        return {};
    if (member.isConvertibleTo(Json::stringValue))
        return member.asString();
    return Compact(member);
}

// Finds one short word for what a package asks for, trying the most specific place first:
// registration, the first entry of Actions, the parameter's own Action, and for a Query its member
// names. Empty means there is nothing to show.
std::string FeedRecord::Word(const Json::Value& package)
{
    std::string reqType = Text(package, "ReqType");
    if (reqType == "RegTrace")
        return "register";
    if (Text(package, "MsgType") == "Response")
        return {}; // an answer's parameter is its handler's output, no command
    if (!package.isObject() || !package.isMember("Parameter"))
        return {};
    const Json::Value& parameter = package["Parameter"];
    if (!parameter.isObject())
        return {};
    // The test for an empty Actions object protects front() below, which needs at least one name.
    if (parameter.isMember("Actions") && parameter["Actions"].isObject() && !parameter["Actions"].empty()) {
        const Json::Value& actions = parameter["Actions"];
        // Member names come back sorted, so with several actions the one first by name is taken,
        // not the first in the payload. {"Actions":{"Light":{"State":"On"}}} gives "On".
        const Json::Value& command = actions[actions.getMemberNames().front()];
        std::string word = Text(command, "State");
        if (word.empty())
            word = Text(command, "Action");
        return word;
    }
    std::string action = Text(parameter, "Action");
    if (!action.empty())
        return action;
    if (reqType == "Query") {
        std::string keys;
        // A query's members say what is being asked for, so they are joined in sorted order:
        // Volume and Mute give "Mute,Volume".
        for (const auto& key : parameter.getMemberNames())
            keys += (keys.empty() ? "" : ",") + key;
        return keys;
    }
    return {};
}

std::string FeedRecord::Compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

// Makes received bytes fit for a single log line. The limit counts input bytes, so the result can
// be up to four times as long, plus the dots. Backslashes are copied as they are, so the original
// cannot be restored from the result with certainty.
std::string FeedRecord::Printable(const std::string& bytes, std::size_t limit)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        // The unsigned value keeps the hex form at two digits: byte 0xFF prints as \xFF and needs
        // 5 of the 8 characters in hex, including the terminator.
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    // Input of exactly limit bytes is shown whole and gets no dots.
    if (bytes.size() > limit)
        out += "...";
    return out;
}

} // namespace RurazeDevkit
