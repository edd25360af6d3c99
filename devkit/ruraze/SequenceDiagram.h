// A sequence diagram of routed traffic as an SVG picture: one lane per
// application that took part (in the order they first appear), one arrow per
// message from the sender's lane to the receiver's lane (a broadcast is one
// arrow group with a head at every lane it reached; a dropped message ends
// in a cross), labelled with kind, word and result, and optional step
// headings between the arrows.
//
// Not thread safe: feed it from one thread, or under the caller's lock.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

namespace RurazeDevkit {

class SequenceDiagram
{
public:
    explicit SequenceDiagram(std::string title);

    // Takes a feed record; only "Message" records become arrows.
    void Add(const Json::Value& feedRecord);
    // A heading across all lanes before the next arrow.
    void AddHeading(const std::string& text);

    // The SVG document.
    std::string Render() const;
    bool WriteTo(const std::string& path, std::string* error) const;

    const std::vector<std::string>& Lanes() const { return m_lanes; }
    std::size_t MessageCount() const;

private:
    struct Row
    {
        bool heading = false;
        std::string text;
        std::string from;
        std::vector<std::string> to;
        bool dropped = false;
        bool response = false;
    };

    std::size_t LaneOf(const std::string& name);

    std::string m_title;
    std::vector<std::string> m_lanes;
    std::vector<Row> m_rows;
};

} // namespace RurazeDevkit
