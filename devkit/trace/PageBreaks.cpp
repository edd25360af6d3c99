/*
 * Cuts a diagram's rows into pages in one pass, adding up RowHeight until the next row would pass
 * the room.
 */
#include "devkit/trace/PageBreaks.h"

namespace RurazeDevkit {

double PageBreaks::RowHeight(const DiagramRow& row)
{
    if (row.kind == DiagramRow::Kind::Heading)
        return kHeadingRow;
    if (row.kind == DiagramRow::Kind::Day)
        return kDayRow;
    if (row.broadcast)
        return kBroadcastRow;
    // Two reasons make 34 + 2 * 16 + 4 = 70.
    return kMessageRow + (row.reasons.empty() ? 0 : kReasonRow * static_cast<double>(row.reasons.size()) + 4);
}

std::vector<std::pair<std::size_t, std::size_t>> PageBreaks::Split(const std::vector<DiagramRow>& rows,
                                                                   double room)
{
    std::vector<std::pair<std::size_t, std::size_t>> split;
    std::size_t first = 0;
    double used = 0;
    bool inStep = false;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const double height = RowHeight(rows[r]);
        // Testing r > first gives a page at least one row, so a row taller than the room leaves no
        // empty page. With room 100 and messages of 34, rows 0 and 1 use 68 and row 2 would make
        // 102, so the cut falls before row 2.
        if (room > 0 && r > first && used + height > room) {
            split.emplace_back(first, r);
            first = r;
            const bool opensItself =
                rows[r].kind == DiagramRow::Kind::Heading || rows[r].kind == DiagramRow::Kind::Day;
            used = inStep && !opensItself ? kHeadingRow : 0;
        }
        used += height;
        if (rows[r].kind == DiagramRow::Kind::Day)
            inStep = false; // a page after it starts before the day's first step
        else
            inStep = inStep || (rows[r].kind == DiagramRow::Kind::Heading && rows[r].step > 0);
    }
    // With no rows this still yields one page, [0, 0).
    split.emplace_back(first, rows.size());
    return split;
}

} // namespace RurazeDevkit
