// What the load tools share about records: the framing (line feed, decimal
// length, line feed, payload), a cutter fed with received bytes, the request
// a peer sends to the plug-in, and the few edits a stand-in peer makes to
// answer without a JSON parser. Header only; no sockets here.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace RurazeBench {

// Seven length digits at most. The floors' own copy, on purpose: they link
// nothing of the plug-in, so that what they measure is only the bytes' way.
constexpr std::size_t kMaxPayload = 9'999'999;

inline void AppendFrame(std::string& out, std::string_view payload)
{
    out += '\n';
    out += std::to_string(payload.size());
    out += '\n';
    out.append(payload.data(), payload.size());
}

inline std::string Frame(std::string_view payload)
{
    std::string out;
    out.reserve(payload.size() + 10);
    AppendFrame(out, payload);
    return out;
}

// Cuts payloads out of a byte stream. A payload handed out by Next stays
// valid until the next Append. Bytes that fit no record end the stream: the
// tools talk only to peers that frame correctly, so garbage is a fault.
class RecordCutter
{
public:
    void Append(const char* data, std::size_t size)
    {
        if (m_at > 0 && m_at == m_bytes.size()) {
            m_bytes.clear();
            m_at = 0;
        } else if (m_at > 65536 && m_at * 2 > m_bytes.size()) {
            m_bytes.erase(0, m_at);
            m_at = 0;
        }
        m_bytes.append(data, size);
    }

    // The next complete payload, or nothing when more bytes are needed or
    // the stream is broken (see Broken).
    std::optional<std::string_view> Next()
    {
        const std::size_t available = m_bytes.size() - m_at;
        if (m_broken || available < 3)
            return std::nullopt;
        const char* start = m_bytes.data() + m_at;
        if (start[0] != '\n') {
            m_broken = true;
            return std::nullopt;
        }
        const std::size_t scan = available - 1 < 8 ? available - 1 : 8;
        const void* lineFeed = std::memchr(start + 1, '\n', scan);
        if (!lineFeed) {
            if (scan == 8)
                m_broken = true;
            return std::nullopt;
        }
        const char* digitsEnd = static_cast<const char*>(lineFeed);
        std::size_t length = 0;
        auto [end, error] = std::from_chars(start + 1, digitsEnd, length);
        if (error != std::errc() || end != digitsEnd || digitsEnd == start + 1 || length > kMaxPayload) {
            m_broken = true;
            return std::nullopt;
        }
        const std::size_t header = static_cast<std::size_t>(digitsEnd - start) + 1;
        if (available < header + length)
            return std::nullopt;
        m_at += header + length;
        return std::string_view(start + header, length);
    }

    bool Broken() const { return m_broken; }

private:
    std::string m_bytes;
    std::size_t m_at = 0;
    bool m_broken = false;
};

// A request as a peer application sends it to a business plug-in: an event
// that the plug-in answers with Success and no outgoing call of its own.
// `pad` bytes of filler in the parameter make a record of any size.
inline std::string EventRequest(std::string_view sender, std::string_view receiver, std::uint64_t sequence,
                                std::size_t pad = 0)
{
    const std::string number = std::to_string(sequence);
    std::string out;
    out.reserve(256 + pad);
    out += R"({"MsgType":"Request","NeedResponse":true,"Parameter":{"Action":"WindowShowed")";
    if (pad > 0) {
        out += R"(,"Pad":")";
        out.append(pad, 'x');
        out += '"';
    }
    out += R"(},"Receiver":")";
    out += receiver;
    out += R"(","ReqType":"Event","Sender":")";
    out += sender;
    out += R"(","Sequence":"SEQ)";
    out += number;
    out += R"(","SessionId":")";
    out += sender;
    out += number;
    out += R"(","Timeout":5})";
    return out;
}

// The record that registers a connection's name with the router. It asks for
// no answer, so a stand-in peer behind a byte relay drops it.
inline std::string Registration(std::string_view name)
{
    std::string out = R"({"MsgType":"Request","ReqType":"RegTrace","Receiver":"Platform","Sender":")";
    out += name;
    out += R"(","Sequence":"SEQ0","SessionId":")";
    out += name;
    out += R"(0","Timeout":5})";
    return out;
}

// The text value of `"key":"value"`, found by its first occurrence; the
// tools' own payloads have no nested member of these names before it.
inline std::optional<std::string_view> TextMember(std::string_view payload, std::string_view key)
{
    std::string pattern;
    pattern.reserve(key.size() + 4);
    pattern += '"';
    pattern += key;
    pattern += "\":\"";
    const std::size_t at = payload.find(pattern);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::size_t begin = at + pattern.size();
    const std::size_t end = payload.find('"', begin);
    if (end == std::string_view::npos)
        return std::nullopt;
    return payload.substr(begin, end - begin);
}

inline bool AsksForAnswer(std::string_view payload)
{
    return payload.find(R"("NeedResponse":true)") != std::string_view::npos;
}

// The number of "Sequence":"SEQ<n>", or nothing.
inline std::optional<std::uint64_t> SequenceOf(std::string_view payload)
{
    std::optional<std::string_view> text = TextMember(payload, "Sequence");
    if (!text || text->size() < 4 || text->substr(0, 3) != "SEQ")
        return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text->data() + 3, text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return value;
}

// The least a peer does to answer a request through the router: the same
// record with "MsgType" made "Response" and "Sender" and "Receiver" swapped,
// appended to `out`, framed unless `framed` is false. False when the payload
// lacks one of them.
inline bool AppendAnswer(std::string& out, std::string_view request, bool framed = true)
{
    std::optional<std::string_view> sender = TextMember(request, "Sender");
    std::optional<std::string_view> receiver = TextMember(request, "Receiver");
    std::optional<std::string_view> type = TextMember(request, "MsgType");
    if (!sender || !receiver || !type)
        return false;
    struct Edit
    {
        std::string_view old;
        std::string_view replacement;
    };
    Edit edits[3] = {{*sender, *receiver}, {*receiver, *sender}, {*type, "Response"}};
    // Apply in the order the values appear in the payload.
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (edits[j].old.data() < edits[i].old.data())
                std::swap(edits[i], edits[j]);
    std::size_t size = request.size();
    for (const Edit& edit : edits)
        size = size - edit.old.size() + edit.replacement.size();
    if (framed) {
        out += '\n';
        out += std::to_string(size);
        out += '\n';
    }
    const char* at = request.data();
    for (const Edit& edit : edits) {
        out.append(at, static_cast<std::size_t>(edit.old.data() - at));
        out.append(edit.replacement.data(), edit.replacement.size());
        at = edit.old.data() + edit.old.size();
    }
    out.append(at, static_cast<std::size_t>(request.data() + request.size() - at));
    return true;
}

} // namespace RurazeBench
