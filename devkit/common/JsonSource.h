// A JSON text with its name (a file's path), read so that every problem can
// be shown where it is: "NAME:LINE:COLUMN: message", the offending line and a
// caret under the spot, as compilers do. The values parsed from it keep their
// byte offsets in the text (Json::Value::getOffsetStart), so a checker that
// walks them can point at any value or member name.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <optional>
#include <string>

namespace RurazeDevkit {

class JsonSource
{
public:
    struct Position
    {
        std::size_t line = 1;   // from 1
        std::size_t column = 1; // from 1, in characters (UTF-8 sequences count one)
    };

    JsonSource(std::string name, std::string text);

    // The file's text, named by its path; nothing when it cannot be read,
    // with "cannot read 'PATH': " and why (it does not exist, it is a
    // folder, the system's reason).
    static std::optional<JsonSource> Read(const std::string& path, std::string* error);

    // Parses the whole text (comments allowed, nothing after the value, no
    // member twice in one object). On a syntax error: false, and `error` holds the one located diagnostic of
    // the first error (never the whole text).
    bool Parse(Json::Value& root, std::string* error) const;

    // The position of a byte offset.
    Position Locate(std::ptrdiff_t offset) const;
    // The byte offset where a member's name starts (its opening quote), given
    // the member's value as parsed from this text; the value's own offset when
    // the text before it is not "NAME":.
    std::ptrdiff_t KeyOffset(const Json::Value& memberValue) const;

    // "NAME:LINE:COLUMN: message", then the line and a caret under the spot.
    std::string Diagnostic(std::ptrdiff_t offset, const std::string& message) const;
    std::string Diagnostic(Position at, const std::string& message) const;

    const std::string& Name() const { return m_name; }
    const std::string& Text() const { return m_text; }

private:
    std::size_t OffsetOf(Position at) const;

    std::string m_name;
    std::string m_text;
};

} // namespace RurazeDevkit
