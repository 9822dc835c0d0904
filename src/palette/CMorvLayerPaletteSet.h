#pragma once

#include "KtUiPaletteSet.h"
#include "palette/QmLayerPaletteCore.h"
#include "palette/QmLayerPaletteReactors.h"

class QMainWindow;
class QmLayerManagerWnd;

// The dockable palette set of the Layer Properties Manager. The reactors leave their
// refresh requests in its core; the host's idle processing calls onIdleUpdate, which
// applies them to the manager window. Its place is kept in the palette file.
class CMorvLayerPaletteSet : public CJdUiPaletteSet, public QmLayerPaletteSite {
    Q_OBJECT
public:
    explicit CMorvLayerPaletteSet(QWidget* parent = nullptr);
    // Writes its place into the palette file.
    ~CMorvLayerPaletteSet() override;

    // Adds itself to the frame with the manager window on the current drawing inside, put
    // where the palette file says (docked on the left without one). False without a frame.
    bool createIn(QMainWindow* frame);
    QmLayerManagerWnd* window() const { return window_; }

    // "ToolPaletteTitle" for the title strip, then the manager window's styles.
    void applyUiStyle();

    // QmLayerPaletteSite
    QmLayerPaletteCore& paletteCore() override { return core_; }
    QmPaletteVisibility paletteVisibility() const override;
    KtDbDatabase* shownDatabase() const override;
    void dropDocument(KtApDocument* doc) override;

    void onIdleUpdate() override;
    QSize paletteSetSize() const override { return {300, 180}; }

protected:
    void onPaletteSetShown(bool shown) override;

private:
    QmLayerPaletteCore core_;
    QmLayerManagerWnd* window_ = nullptr;
    bool created_ = false;
};

// The module's palette set while it exists, else null.
CMorvLayerPaletteSet* qmModulePaletteSet();
