/*
 * Lets the host read the layer palette set's place for a workspace and put it back, always through
 * the module's current set. getState returns 0 and leaves its outputs untouched when there is no
 * set. setState changes visibility first and then, unless keep is non-zero, docking, roll-up, size
 * and position. It returns 1 even when it changed nothing.
 */
#include "palette/MorvLayerCuixManager.h"

#include "frame/QmLayerWindows.h"
#include "palette/CMorvLayerPaletteSet.h"

#include <algorithm>

int MorvLayerCuixManager::getState(bool& visible, int& dockBarId, unsigned& dockStyle,
                                   bool& autoRollup, int& width, int& height, int& x, int& y) {
    CMorvLayerPaletteSet* set = qmModulePaletteSet();
    if (!set)
        return 0;
    visible = set->isVisible();
    dockBarId = set->dockBarId();
    dockStyle = set->dockStyle();
    autoRollup = set->autoRollup();
    // A floating set reports its floating rectangle; a docked one reports its widget geometry.
    const QRect rect = set->isFloating() ? set->floatingRect() : set->geometry();
    width = rect.width();
    height = rect.height();
    x = rect.x();
    y = rect.y();
    return 1;
}

int MorvLayerCuixManager::setState(int show, int keep, int dockBarId, unsigned dockStyle,
                                   int autoRollup, int width, int height, int x, int y) {
    // show 0 hides, -1 leaves visibility as it is, and any other value shows.
    if (show == 0)
        qmHideLayerPalette();
    else if (show != -1)
        qmShowLayerPalette();
    CMorvLayerPaletteSet* set = qmModulePaletteSet();
    // With keep non-zero, only the visibility set above takes effect.
    if (!set || keep != 0)
        return 1;
    // The all-ones style is skipped.
    if (dockStyle < 0xFFFFFFFFu)
        set->enableDocking(dockStyle);
    // -1 leaves roll-up as it is; any other value is read as a flag.
    if (autoRollup != -1)
        set->setAutoRollup(autoRollup != 0);
    // Width 0 takes the current width, and the result is at least 200. With width 0 and a current
    // width of 150 the result is 200; with width 350 it is 350. A height of 0 or less keeps the
    // current height.
    const int w = std::max(width != 0 ? width : set->width(), 200);
    const int h = height > 0 ? height : set->height();
    const QRect rect(x, y, w, h);
    // Whatever style was given, the palette set may go to every side.
    set->enableDocking(CJdUiPaletteSet::kAlignAny | 0x1);
    // -1 keeps the set where it is.
    if (dockBarId == -1)
        return 1;
    if (dockBarId == CJdUiPaletteSet::kDockBarFloating) {
        set->floatAt(rect);
        if (autoRollup != -1)
            set->setAutoRollup(autoRollup != 0);
    } else {
        set->dockTo(dockBarId);
    }
    return 1;
}

QWidget* MorvLayerCuixManager::paletteSetWindow() {
    return qmModulePaletteSet();
}
