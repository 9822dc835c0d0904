#pragma once

// The arithmetic of the splitter bar between two panes, without its window: where the bar
// may be dragged to, and where each attached window goes when the drag ends. Positions
// run along the bar's axis: horizontal for a vertical bar, vertical for a horizontal one.

namespace QmSplitterAttach {
enum : int {
    kBefore = 1,     // the window lies before the bar (left of it, or above it)
    kFollowEdge = 4, // the window's edge next to the bar follows the bar (resized)
    kMoveAfter = 8,  // a window after the bar moves with it, keeping its size
    kMoveBefore = 16 // a window before the bar moves with it, keeping its size
};
}

struct QmSplitterSpan {
    int start = 0; // leading edge
    int end = 0;   // trailing edge (exclusive)
    bool operator==(const QmSplitterSpan&) const = default;
};

struct QmSplitterGeometry {
    static constexpr int kThickness = 3;
    static constexpr int kPaneMinimumAtConstruction = 30;
    static constexpr int kPaneMinimumCreated = 120;

    int paneMinimum = kPaneMinimumAtConstruction;
    int minimumBefore = 30;
    int minimumAfter = 30;
    int thickness = kThickness;

    // The range of the bar's leading edge inside a parent of this extent: each pane keeps
    // its margin plus the pane minimum. When the parent is too small for both, the bar
    // stays where the leading pane's minimum puts it.
    QmSplitterSpan limits(int parentExtent) const;
    // The leading edge for a wanted position, held inside the limits.
    int clamp(int position, int parentExtent) const;
    // Where an attached window's span goes when the bar moves by offset, by its flags.
    static QmSplitterSpan moved(QmSplitterSpan window, int flags, int offset);
};
