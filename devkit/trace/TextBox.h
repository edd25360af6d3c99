// One text of a picture on its white background box, so that lifelines never
// cross it, and the helpers of the SVG text: escaping, numbers as the
// pictures write them, a text cut to a width.
#pragma once

#include <string>

namespace RurazeDevkit {

struct TextBox
{
    static constexpr double kPad = 4;     // text to the edge of its box
    static constexpr double kTailGap = 7; // before a grey tail (SVG folds spaces, so an offset)
    static constexpr double kLabelSize = 11;

    double x = 0; // where the text starts (text-anchor start)
    double baseline = 0;
    double size = kLabelSize;
    bool bold = false;
    std::string text;
    std::string detail; // a grey tail
    std::string time;   // a second grey tail: "+12 ms"
    std::string ink = "#333333";
    std::string detailInk = "#8a8a8a";
    std::string extra; // more attributes of the text

    double Width() const;
    double Left() const { return x - kPad; }
    double Right() const { return x + Width() + kPad; }
    std::string Svg() const;

    static std::string Escape(const std::string& text);
    // One decimal at most, none when it is 0.
    static std::string Number(double value);
    // `text` cut at a character boundary, with "…", to at most `width`.
    static std::string Fitted(const std::string& text, double size, bool bold, double width);
};

} // namespace RurazeDevkit
