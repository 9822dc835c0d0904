/*
 * Opens the host's palette edit on construction, and a mark inside it if asked. The destructor
 * closes them innermost first and then redraws. An inactive scope touches nothing.
 */
#include "palette/QmLayerPaletteEditScope.h"

#include "BriskoSettings.h"
#include "KtEdRedraw.h"

QmLayerPaletteEditScope::QmLayerPaletteEditScope(bool paletteMode, bool withMark)
    : active_(paletteMode) {
    if (!active_)
        return;
    BriskoHostServices* host = briskoMainAppService();
    began_ = host->beginPaletteEdit();
    // A mark is taken only inside an edit that began, and mark_ 0 means no mark.
    if (began_ && withMark)
        mark_ = host->markPaletteEdit();
}

QmLayerPaletteEditScope::~QmLayerPaletteEditScope() {
    if (!active_)
        return;
    BriskoHostServices* host = briskoMainAppService();
    if (mark_)
        host->endPaletteEditMark(mark_);
    if (began_)
        host->endPaletteEdit();
    // The redraw runs even when the edit failed to begin.
    ktedRedraw(nullptr, kKtedRedrawShow);
}
