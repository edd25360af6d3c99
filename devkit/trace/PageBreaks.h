// Where a long sequence diagram is cut into pages: the height each row takes
// and the rows of each page, so that every page stays within a height that
// common viewers open. A page that starts inside a step repeats the step's
// heading, and room is kept for it.
//
// Thread safe: functions of their input.
#pragma once

#include "devkit/trace/DiagramRow.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace RurazeDevkit {

class PageBreaks
{
public:
    // Row heights in pixels.
    static constexpr double kMessageRow = 34;
    static constexpr double kBroadcastRow = 50;
    static constexpr double kHeadingRow = 50;
    static constexpr double kReasonRow = 16; // a line under a missed message's arrow
    static constexpr double kDayRow = 40;

    static double RowHeight(const DiagramRow& row);
    // Each page's rows, [first, end), for pages whose rows take at most
    // `room` pixels (0: one page). A row taller than the room gets a page.
    static std::vector<std::pair<std::size_t, std::size_t>> Split(const std::vector<DiagramRow>& rows,
                                                                  double room);
};

} // namespace RurazeDevkit
