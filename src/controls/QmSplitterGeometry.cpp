/*
 * The splitter's arithmetic: limits and clamp bound the bar's leading edge, and moved shifts an
 * attached window's span along the bar's axis by its flags.
 */
#include "QmSplitterGeometry.h"

#include <algorithm>

QmSplitterSpan QmSplitterGeometry::limits(int parentExtent) const {
    const int low = minimumBefore + paneMinimum;
    // Example: extent 600, margins 30, pane minimum 120 and thickness 3 give 150 to 447.
    const int high = parentExtent - (minimumAfter + paneMinimum) - thickness;
    return {low, std::max(low, high)};
}

int QmSplitterGeometry::clamp(int position, int parentExtent) const {
    const QmSplitterSpan range = limits(parentExtent);
    return std::clamp(position, range.start, range.end);
}

// kFollowEdge wins over moving: with d 10, {0,100} before the bar becomes {0,110}, after it
// {10,100}.
QmSplitterSpan QmSplitterGeometry::moved(QmSplitterSpan w, int flags, int d) {
    using namespace QmSplitterAttach;
    if (flags & kBefore) {
        if (flags & kFollowEdge)
            return {w.start, w.end + d};
        if ((flags & kMoveBefore) && !(flags & kMoveAfter))
            return {w.start + d, w.end + d};
        return w;
    }
    if (flags & kFollowEdge)
        return {w.start + d, w.end};
    if (flags & kMoveAfter)
        return {w.start + d, w.end + d};
    return w;
}
