#pragma once

#include "IMorvPalettePropManager.h"

// The layer palette's workspace manager: through it the host reads the palette set's place
// to keep with a workspace, and puts it back.
class MorvLayerCuixManager : public IMorvPalettePropManager {
public:
    int getState(bool& visible, int& dockBarId, unsigned& dockStyle, bool& autoRollup, int& width,
                 int& height, int& x, int& y) override;
    int setState(int show, int keep, int dockBarId, unsigned dockStyle, int autoRollup, int width,
                 int height, int x, int y) override;
    QWidget* paletteSetWindow() override;
};
