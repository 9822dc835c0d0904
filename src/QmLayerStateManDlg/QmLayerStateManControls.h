#pragma once

// What the Layer State Manager's controls show for the present selection: which are
// enabled and which restore options are ticked. The window asks this after every change of
// the selection or of an option box and only applies the answer.

#include <array>

class CQmLayerStateManDlg;

// A restore option's check box and the mask bit it stands for.
struct QmRestoreOptionBox {
    int id;
    int bit;
};
inline constexpr std::array<QmRestoreOptionBox, 10> kQmRestoreOptionBoxes = {{
    {3046, 0x1},   // on / off
    {3047, 0x2},   // frozen / thawed
    {3048, 0x200}, // frozen in the current viewport
    {3049, 0x4},   // locked
    {3050, 0x8},   // plot
    {3051, 0x20},  // colour
    {3052, 0x40},  // linetype
    {3053, 0x80},  // lineweight
    {3054, 0x100}, // plot style
    {3055, 0x10},  // frozen in new viewports
}};

class QmLayerStateControls {
public:
    // selectedCount rows are selected; with exactly one, mask and spaceKind are its state's.
    QmLayerStateControls(int selectedCount, bool modelSpace, int mask, int spaceKind);
    // The manager's present selection.
    static QmLayerStateControls of(CQmLayerStateManDlg& manager);

    // Whether the control with that id is enabled, given the ticked options (for 3058).
    bool enabled(int id, int tickedOptions) const;
    bool enabled(int id) const { return enabled(id, tickedOptions()); }
    // The options ticked when the selection is made: the selected state's mask, none
    // without exactly one selected row.
    int tickedOptions() const { return ticked_; }
    // Select all / Clear all: every enabled option box ticked / unticked; the others as
    // they were.
    int selectAll(int tickedOptions) const;
    int clearAll(int tickedOptions) const;

    // The viewport-override option: only in a layout, with a selection, and when colour,
    // linetype, lineweight or plot style is ticked.
    static bool viewportOverrideEnabled(bool modelSpace, bool selection, int tickedOptions);

private:
    bool optionEnabled(int id) const;
    int enabledOptionBits() const;

    int selected_;
    bool modelSpace_;
    bool xref_;
    int ticked_;
};
