#pragma once

// What the host asks of a module's palette workspace manager (a module hands it out from its
// GetCuixManager export): the place of the module's palette set, so that the host can keep
// it with a workspace and put it back.

class QWidget;

class IMorvPalettePropManager {
public:
    virtual ~IMorvPalettePropManager() = default;

    // The palette set's state: visible; the dock bar id (59423 floating, else the bar it is
    // docked on); the dock style; auto-rollup; its rectangle (the floating one when
    // floating, else the window's). 1, or 0 when there is no palette set (nothing set).
    virtual int getState(bool& visible, int& dockBarId, unsigned& dockStyle, bool& autoRollup,
                         int& width, int& height, int& x, int& y) = 0;
    // show: -1 keeps the visibility, 0 hides the palette set, anything else shows it
    // (creating it). With keep 0 the rest is applied to an existing palette set: dock style
    // and auto-rollup unless -1; the rectangle x, y, max(width, 200) wide (the current
    // width when width is 0) and height high when height > 0; dock bar id -1 stops there,
    // 59423 floats it there, any other docks it on that bar. Answers 1.
    virtual int setState(int show, int keep, int dockBarId, unsigned dockStyle, int autoRollup,
                         int width, int height, int x, int y) = 0;
    // The palette set's window, or null.
    virtual QWidget* paletteSetWindow() = 0;
};
