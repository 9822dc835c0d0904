#include "QmLayerStateManControls.h"

#include "CQmLayerStateManDlg.h"

QmLayerStateControls::QmLayerStateControls(int selectedCount, bool modelSpace, int mask,
                                           int spaceKind)
    : selected_(selectedCount), modelSpace_(modelSpace),
      xref_(selectedCount == 1 && spaceKind == QmSpaceKind::kXref),
      ticked_(selectedCount == 1 ? mask & QmRestoreMask::kAll : 0) {}

QmLayerStateControls QmLayerStateControls::of(CQmLayerStateManDlg& manager) {
    const auto rows = manager.selectedRows();
    const CQmLayerStateManDlg::Entry* entry = manager.selectedEntry();
    return QmLayerStateControls(static_cast<int>(rows.size()), manager.isModelSpace(),
                                entry ? entry->state->restoreMask() : 0,
                                entry ? entry->state->spaceKind() : QmSpaceKind::kModel);
}

bool QmLayerStateControls::optionEnabled(int id) const {
    if (selected_ != 1)
        return false;
    // On/off and frozen are the layers' own in model space; in a layout a restore expresses
    // them as freezing in the current viewport.
    if (id == 3046 || id == 3047)
        return modelSpace_;
    if (id == 3048)
        return !modelSpace_;
    return true;
}

int QmLayerStateControls::enabledOptionBits() const {
    int bits = 0;
    for (const QmRestoreOptionBox& box : kQmRestoreOptionBoxes)
        if (optionEnabled(box.id))
            bits |= box.bit;
    return bits;
}

bool QmLayerStateControls::viewportOverrideEnabled(bool modelSpace, bool selection,
                                                   int tickedOptions) {
    using namespace QmRestoreMask;
    return !modelSpace && selection &&
           (tickedOptions & (kColor | kLinetype | kLineweight | kPlotStyle)) != 0;
}

bool QmLayerStateControls::enabled(int id, int tickedOptions) const {
    const bool one = selected_ == 1;
    switch (id) {
    case 3046:
    case 3047:
    case 3048:
    case 3049:
    case 3050:
    case 3051:
    case 3052:
    case 3053:
    case 3054:
    case 3055:
        return optionEnabled(id);
    case 3058:
        return viewportOverrideEnabled(modelSpace_, selected_ > 0, tickedOptions);
    // A state of an external reference is listed for information: it can be restored,
    // never changed.
    case 3040: // Save
    case 3041: // Edit
    case 3042: // Rename
    case 3045: // Export
        return one && !xref_;
    case 3043: // Delete
        return selected_ > 0 && !xref_;
    case 3057: // turn off missing layers
    case 3059: // Select all
    case 3060: // Clear all
    case 3061: // Restore
        return one;
    default:
        return true;
    }
}

int QmLayerStateControls::selectAll(int tickedOptions) const {
    return tickedOptions | enabledOptionBits();
}

int QmLayerStateControls::clearAll(int tickedOptions) const {
    return tickedOptions & ~enabledOptionBits();
}
