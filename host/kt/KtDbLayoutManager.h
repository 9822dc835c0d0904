#pragma once

#include "KtDbObjectId.h"
#include "MorvErrorStatus.h"

#include <string>
#include <string_view>
#include <vector>

class KtDbDatabase;

// The layouts of one drawing: which one is current, and which viewport is current in it.
//
// Model space is current when $TILEMODE is 1. Otherwise the current layout is the one whose
// block is "*Paper_Space"; the other paper layouts keep their blocks as "*Paper_SpaceN" in the
// BLOCKS section. Making another paper layout current swaps the two block names and moves
// their entities between the ENTITIES section and the BLOCKS section, so that the file is
// what DXF readers expect. Every id stays the same, so LAYOUT 330 and BLOCK_RECORD 340 still
// point at each other.
//
// A layout's current viewport is its LAYOUT's 331: null or the layout's own sheet viewport
// (number 1) for the sheet, else a floating VIEWPORT of the layout.
class KtDbLayoutManager {
public:
    explicit KtDbLayoutManager(KtDbDatabase* db) : db_(db) {}

    // The layouts in tab order (model first).
    std::vector<KtDbObjectId> layouts() const;
    // eKeyNotFound when no layout has that name (compared without regard to case).
    Morv::ErrorStatus findLayoutNamed(std::string_view name, KtDbObjectId& layoutId) const;

    KtDbObjectId getActiveLayoutId() const;
    std::string getActiveLayoutName() const;
    // The block table record of the current layout: model space or "*Paper_Space".
    KtDbObjectId getActiveLayoutBTRId() const;

    // A new paper layout named name at the end of the tabs, with its own "*Paper_SpaceN"
    // block; eDuplicateKey when the name is taken.
    Morv::ErrorStatus createLayout(std::string_view name, KtDbObjectId& layoutId,
                                   KtDbObjectId& blockTableRecordId);

    // Makes the layout current (sets $TILEMODE). eInvalidInput for an id that is not a
    // layout of this drawing, eKeyNotFound for an unknown name.
    Morv::ErrorStatus setCurrentLayoutId(KtDbObjectId layoutId);
    Morv::ErrorStatus setCurrentLayout(std::string_view name);

    // The current viewport of a paper layout as CVPORT counts: 1 the sheet, 2+ the number of
    // a floating viewport. Model space answers 2, its single tiled viewport.
    int currentViewportNumber() const;
    // In the current paper layout: 1 makes the sheet current, n >= 2 the floating viewport
    // numbered n, which must be on (eInvalidInput otherwise; eRefused in model space).
    Morv::ErrorStatus setCurrentViewportNumber(int number);
    // The floating VIEWPORT that is current in the current paper layout, or the null id.
    KtDbObjectId currentViewportId() const;
    // The VIEWPORT entities of a layout's block, in drawing order (the sheet's own first).
    std::vector<KtDbObjectId> viewportsOf(KtDbObjectId layoutId) const;

private:
    KtDbDatabase* db_;
};
