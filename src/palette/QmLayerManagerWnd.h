#pragma once

#include "KtUiPaletteSet.h"
#include "palette/QmLayerPaletteCore.h"

#include <memory>
#include <vector>

class KtApDocument;
class KtDbDatabase;
class QmLayerPaletteEditScope;
class QmLayerPropManagerDlg;

// The one palette of the layer palette set: it holds the Layer Properties Manager window in
// palette mode, filling the palette, and carries out the palette set's idle refreshes on it.
class QmLayerManagerWnd : public CJdUiPalette, public QmLayerPaletteTarget {
    Q_OBJECT
public:
    // Opens the manager window on db (null: none) inside the palette.
    explicit QmLayerManagerWnd(KtDbDatabase* db, QWidget* parent = nullptr);
    ~QmLayerManagerWnd() override;

    QmLayerPropManagerDlg* dialog() const { return dialog_; }
    KtDbDatabase* database() const;

    // LAYERPALETTE on a palette that exists: follow the current drawing. A full reload when
    // it is another drawing than the one shown, else only the rows that changed.
    void follow(KtDbDatabase* db);
    // The document is closing: the window lets go of its drawing.
    void dropDocument(KtApDocument* doc);
    // "LayerPaletteWnd" for the window, "LayerPalTreeCtrl" for the tree, and the manager
    // window's own images and colours for "COLORSCHEME".
    void applyUiStyle();

    // QmLayerPaletteTarget
    void rebind(KtDbDatabase* db, bool modelSpace) override;
    void reloadFilters() override;
    void refreshLayers(const std::vector<KtDbObjectId>& layers) override;
    void refreshVisibleRows() override;
    void showCurrentLayer() override;

private:
    void beginEditScope(bool takeMark);
    void endEditScope();

    QmLayerPropManagerDlg* dialog_ = nullptr;
    // The edit scopes the manager window opened and has not ended yet, innermost last.
    std::vector<std::unique_ptr<QmLayerPaletteEditScope>> scopes_;
};
