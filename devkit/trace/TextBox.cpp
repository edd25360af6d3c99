/*
 * Turns one text and its grey tails into SVG markup: the white rectangle first, then the text,
 * because SVG paints later elements over earlier ones. Svg takes the rectangle's width from Width,
 * so both must count the same tails and gaps. The texts pass through Escape and the coordinates
 * through Number; ink, detailInk and extra are written as they stand, so extra has to bring its
 * own leading space.
 */
#include "devkit/trace/TextBox.h"

#include "devkit/trace/TextMetrics.h"

#include <cstdio>
#include <sstream>

namespace RurazeDevkit {

double TextBox::Width() const
{
    double width = TextMetrics::Width(text, size, bold);
    for (const std::string* tail : {&detail, &time})
        if (!tail->empty())
            width += kTailGap + TextMetrics::Width(*tail, size, bold);
    return width;
}

std::string TextBox::Svg() const
{
    // At size 11 the box begins 11 above the baseline and is 14.85 high, which leaves 3.85 below
    // it for descenders.
    const double top = baseline - size;
    const double height = size * 1.35;
    std::ostringstream out;
    out << "<rect class=\"box\" x=\"" << Number(Left()) << "\" y=\"" << Number(top) << "\" width=\""
        << Number(Width() + 2 * kPad) << "\" height=\"" << Number(height)
        << "\" fill=\"white\" fill-opacity=\"0.94\"/>"
        << "<text class=\"boxed\" x=\"" << Number(x) << "\" y=\"" << Number(baseline) << "\" font-size=\""
        << Number(size) << "\"" << (bold ? " font-weight=\"bold\"" : "") << " fill=\"" << ink << "\"" << extra
        << ">" << Escape(text);
    if (!detail.empty())
        out << "<tspan dx=\"" << Number(kTailGap) << "\" fill=\"" << detailInk << "\">" << Escape(detail)
            << "</tspan>";
    if (!time.empty())
        out << "<tspan class=\"ms\" dx=\"" << Number(kTailGap) << "\" fill=\"" << detailInk << "\">"
            << Escape(time) << "</tspan>";
    out << "</text>";
    return out.str();
}

std::string TextBox::Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // Other control characters are dropped, since XML 1.0 does not allow them. The cast
            // keeps UTF-8 bytes, which would be negative where char is signed and so be dropped
            // too.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\t')
                out += c;
        }
    }
    return out;
}

std::string TextBox::Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string out = text;
    // 12.04 is printed as "12.0" and becomes "12"; 12.06 stays "12.1".
    if (out.size() > 2 && out.compare(out.size() - 2, 2, ".0") == 0)
        out.resize(out.size() - 2);
    return out;
}

std::string TextBox::Fitted(const std::string& text, double size, bool bold, double width)
{
    if (TextMetrics::Width(text, size, bold) <= width)
        return text;
    std::string cut = text;
    // The ellipsis is measured with the text, so the result fits as a whole. The two inner steps
    // remove what is left of a multi-byte character, its continuation bytes and then its lead
    // byte. If nothing fits, the ellipsis alone is returned.
    while (!cut.empty() && TextMetrics::Width(cut + "\xE2\x80\xA6", size, bold) > width) {
        cut.pop_back();
        while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80)
            cut.pop_back();
        if (!cut.empty() && static_cast<unsigned char>(cut.back()) >= 0xC0)
            cut.pop_back();
    }
    return cut + "\xE2\x80\xA6";
}

} // namespace RurazeDevkit
