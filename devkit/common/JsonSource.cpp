#include "devkit/common/JsonSource.h"

#include <json/reader.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace RurazeDevkit {

namespace {

// True for the second and later bytes of a UTF-8 sequence, whose top bits are 10; skipping them
// makes columns count characters.
bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The first "* Line L, Column C\n  message" of jsoncpp's error text.
bool FirstError(const std::string& errors, JsonSource::Position& at, std::string& message)
{
    std::istringstream in(errors);
    std::string head;
    // Text in another form, such as an exception's message, has no position to extract, and the
    // caller then reports it whole.
    if (!std::getline(in, head) || head.rfind("* Line ", 0) != 0)
        return false;
    unsigned long line = 0;
    unsigned long column = 0;
    if (std::sscanf(head.c_str(), "* Line %lu, Column %lu", &line, &column) != 2)
        return false;
    std::string text;
    std::getline(in, text);
    const auto start = text.find_first_not_of(' ');
    message = start == std::string::npos ? "syntax error" : text.substr(start);
    // The reader refuses a repeated member in these words; the name is
    // between its quotes.
    const std::string repeated = "Duplicate key: '";
    // "Duplicate key: 'a'" becomes "'a' is given twice in one object": the closing quote comes
    // along with the name.
    if (message.rfind(repeated, 0) == 0)
        message = "'" + message.substr(repeated.size()) + " is given twice in one object";
    at.line = line;
    at.column = column;
    return true;
}

} // namespace

JsonSource::JsonSource(std::string name, std::string text) : m_name(std::move(name)), m_text(std::move(text))
{
}

std::optional<JsonSource> JsonSource::Read(const std::string& path, std::string* error)
{
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    std::string reason;
    // A folder is caught here because on POSIX systems a stream may open one and fail at the first
    // read instead.
    if (status.type() == std::filesystem::file_type::not_found)
        reason = "it does not exist";
    else if (status.type() == std::filesystem::file_type::directory)
        reason = "it is a folder, not a file";
    std::ifstream in;
    if (reason.empty()) {
        in.open(path, std::ios::binary);
        if (!in)
            reason = std::generic_category().message(errno);
    }
    if (!reason.empty()) {
        if (error)
            *error = "cannot read '" + path + "': " + reason;
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return JsonSource(path, text.str());
}

bool JsonSource::Parse(Json::Value& root, std::string* error) const
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    builder["failIfExtra"] = true;
    // Which of two values of one member counts is not something a reader
    // should guess.
    builder["rejectDupKeys"] = true;
    // JSON has none; a reader that took them would pass a file that editors
    // and the schema's tools refuse.
    builder["allowTrailingCommas"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    bool parsed = false;
    try {
        parsed = reader->parse(m_text.data(), m_text.data() + m_text.size(), &root, &errors);
    } catch (const Json::Exception& failure) {
        // Nesting past the reader's depth limit raises instead of failing.
        errors = failure.what();
    }
    if (parsed)
        return true;
    if (error) {
        Position at;
        std::string message;
        if (FirstError(errors, at, message)) {
            // The reader's words for a trailing comma name what it wanted,
            // not what is there.
            const std::size_t offset = OffsetOf(at);
            std::size_t before = offset;
            while (before > 0 && std::isspace(static_cast<unsigned char>(m_text[before - 1])))
                --before;
            if (offset < m_text.size() && (m_text[offset] == ']' || m_text[offset] == '}') && before > 0 &&
                m_text[before - 1] == ',')
                message = std::string("a ',' before '") + m_text[offset] +
                          "' is followed by nothing: JSON allows no comma after the last item";
            *error = Diagnostic(at, "not valid JSON: " + message);
        } else {
            *error = m_name + ": not valid JSON: " + errors;
        }
    }
    return false;
}

JsonSource::Position JsonSource::Locate(std::ptrdiff_t offset) const
{
    Position at;
    const std::size_t end = offset < 0 ? 0 : std::min(static_cast<std::size_t>(offset), m_text.size());
    for (std::size_t i = 0; i < end; ++i) {
        if (m_text[i] == '\n') {
            ++at.line;
            at.column = 1;
        } else if (!IsContinuationByte(m_text[i])) {
            ++at.column;
        }
    }
    return at;
}

std::size_t JsonSource::OffsetOf(Position at) const
{
    std::size_t offset = 0;
    for (std::size_t line = 1; line < at.line && offset < m_text.size(); ++offset)
        if (m_text[offset] == '\n')
            ++line;
    // Moves a byte at a time and counts a column when the next character begins, so a two-byte
    // first character puts column 2 at offset 2. A column past the line's end stops at the
    // newline.
    for (std::size_t column = 1; column < at.column && offset < m_text.size() && m_text[offset] != '\n';) {
        ++offset;
        if (offset >= m_text.size() || !IsContinuationByte(m_text[offset]))
            ++column;
    }
    return offset;
}

// Walks back from the value over blanks, the colon and the closing quote to the opening one. In
// {"ab": 1} the value is at 7, the colon at 5 and the result is 1.
std::ptrdiff_t JsonSource::KeyOffset(const Json::Value& memberValue) const
{
    const std::ptrdiff_t value = memberValue.getOffsetStart();
    std::ptrdiff_t i = value - 1;
    auto skipBlanks = [&] {
        while (i >= 0 && IsBlank(m_text[static_cast<std::size_t>(i)]))
            --i;
    };
    skipBlanks();
    if (i < 0 || m_text[static_cast<std::size_t>(i)] != ':')
        return value;
    --i;
    skipBlanks();
    if (i < 0 || m_text[static_cast<std::size_t>(i)] != '"')
        return value;
    for (--i; i >= 0; --i) {
        if (m_text[static_cast<std::size_t>(i)] != '"')
            continue;
        // A quote after an odd number of backslashes is escaped and belongs to the name; after an
        // even number, zero included, it delimits it.
        std::ptrdiff_t backslashes = 0;
        while (i - 1 - backslashes >= 0 && m_text[static_cast<std::size_t>(i - 1 - backslashes)] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0)
            return i;
    }
    return value;
}

std::string JsonSource::Diagnostic(std::ptrdiff_t offset, const std::string& message) const
{
    return Diagnostic(Locate(offset), message);
}

std::string JsonSource::Diagnostic(Position at, const std::string& message) const
{
    std::string out =
        m_name + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " + message;
    const std::size_t spot = OffsetOf(at);
    std::size_t start = spot;
    while (start > 0 && m_text[start - 1] != '\n')
        --start;
    std::size_t end = m_text.find('\n', start);
    std::string line = m_text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    std::string caret;
    for (std::size_t i = start; i < spot && i < m_text.size(); ++i) {
        // Tabs are copied, so the caret lines up with the spot at whatever width the terminal
        // gives them.
        if (m_text[i] == '\t')
            caret += '\t';
        else if (!IsContinuationByte(m_text[i]))
            caret += ' ';
    }
    const std::string number = std::to_string(at.line);
    out += "\n  " + number + " | " + line + "\n  " + std::string(number.size(), ' ') + " | " + caret + "^";
    return out;
}

} // namespace RurazeDevkit
