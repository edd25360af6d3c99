// How wide a line of text is in the font the pictures name first (DejaVu
// Sans, regular and bold), so that boxes fit their names and labels do not
// run into each other. The advance widths are DejaVu Sans 2.37's own, read
// from its hmtx table for the printable ASCII letters; other characters count
// as the font's widest common ones (an arrow, a full em), so that a box is
// never too small.
#pragma once

#include <string_view>

namespace RurazeDevkit {

class TextMetrics
{
public:
    // Width in pixels of `text` (UTF-8) at `size` pixels.
    static double Width(std::string_view text, double size, bool bold = false);
};

} // namespace RurazeDevkit
