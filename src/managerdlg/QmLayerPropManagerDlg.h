#pragma once

// The Layer Properties Manager window: the toolbar, the filter tree on the left, the
// splitter bar, the search box and the layer list on the right, the invert-filter check box,
// the current-layer line and the status line. One class for both uses:
//
// - modal (CLASSICLAYER): the manager works in transaction mode; OK commits every change
//   made in the window together, Cancel discards them all. The window's place and split
//   are kept in the host's profile ("MainWindowRect", "DialogSplitPos").
// - palette (hosted by the palette's window): direct mode; each change is applied at once,
//   after the busy check and inside the palette's edit scope, both of which the palette
//   hands in (QmManagerPaletteHooks). Only the split is kept ("PalletSplitPos").
//
// The decisions live in QmLayerPropManagerDlgCore.h, the filters in QmFilterTreeCore, the
// rows in the manager's snapshot; the window shows them and forwards.

#include "KtDbObjectId.h"
#include "KtUiDialog.h"
#include "managerdlg/QmLayerPropManagerDlgCore.h"

#include <QSize>

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

class KtApDocument;
class KtDbDatabase;
class QCheckBox;
class QLabel;
class QToolBar;
class QToolButton;
class CSearchEdit;
class QmFilterTreeCore;
class QmLayerListCtrl;
class QmLayerPropManager;
class QmSplitterBar;
class QmManagerListEditor;
class QmManagerPickers;
struct QmLayerSnapshotChanges;
class CQmUiTreeCtrl;

// What the palette supplies for the changes made in it. Empty callables: never busy, no
// edit scope.
struct QmManagerPaletteHooks {
    // Whether the document runs a command during which the palette must not change layers.
    std::function<bool(const KtApDocument*)> isBusy;
    // The palette's edit scope: begin (takeMark: whether the mark is to be taken, which the
    // tree asks only for a selection the user made) and end. Every begin is followed by one
    // end.
    std::function<void(bool takeMark)> beginEditScope;
    std::function<void()> endEditScope;
};

class QmLayerPropManagerDlg : public CKtUiDialog {
    Q_OBJECT
public:
    // Shows db (the current document's database when constructed by the command; null for
    // none). Nothing is read before the window is opened (DoModal or CreatePalette).
    explicit QmLayerPropManagerDlg(KtDbDatabase* db, QWidget* parent = nullptr);
    ~QmLayerPropManagerDlg() override;

    // ---- Palette mode (used by the palette's window) ----------------------------------------
    // Before CreatePalette: the dialog, its manager (direct mode), the list and the tree
    // become the palette's.
    void SetPaletteMode(bool palette);
    bool IsPaletteMode() const { return palette_; }
    void SetPaletteHooks(QmManagerPaletteHooks hooks);
    // Builds the window as a child of owner (no frame, no caption) and opens it: reads the
    // drawing, the filters, the tree and the list.
    void CreatePalette(QWidget* owner);
    // Binds another database (or none): a full reload of snapshot, filters, tree and list,
    // with the column set of the space recorded by SetModelSpace.
    void Rebind(KtDbDatabase* db);
    KtDbDatabase* Database() const;
    // "TILEMODE" changed: which column set the next binding uses.
    void SetModelSpace(bool modelSpace) { modelSpace_ = modelSpace; }
    bool IsModelSpace() const { return modelSpace_; }
    // The layers whose records changed, appeared or went (the reactors' list): their rows
    // are read again and shown, added or removed as the current filter says; entries whose
    // valid flag is false leave first. Then the list is redrawn and both lines updated.
    void RefreshChangedLayers(const std::vector<KtDbObjectId>& ids);
    // The drawing's filters changed: loads them again and refills the tree keeping its
    // expansion, then the list.
    void ReloadFilters();
    // The current viewport changed: the rows visible in the list (one page from the first
    // visible row) are read again.
    void RefreshVisibleRows();
    // The current-layer line, as the drawing says now.
    void UpdateCurrentLayerLine();
    // "CLAYER" changed: the line, no selection, the current layer's row shown, redrawn.
    void CurrentLayerChanged();
    // Stores both column sets (also done when the window is destroyed).
    void SaveColumnSets();
    // Puts the splitter where the profile's split value says (0 or none: as it is).
    void RestoreSplitPosition();
    // The document is going away: when it is the one shown, the window lets go of its
    // database (empty list and tree) so that nothing reaches a dead drawing.
    void DocumentToBeDestroyed(KtDbDatabase* db);
    // "COLORSCHEME" and the host's styles again (toolbar images, list, tree, window).
    void ApplyStyle();

    // ---- Commands (toolbar, menus, keys) -----------------------------------------------------
    // Runs a command id of QmManagerId as if chosen; false for an unknown id.
    bool RunCommand(int command);
    void OnNewLayer();
    void OnDeleteLayers();
    void OnSetCurrent();
    void OnNewPropertyFilter();
    void OnNewGroupFilter();
    void OnLayerStateManager();
    void OnSaveLayerState();
    void OnInvertFilter(bool invert);
    void OnHelp();
    // The filter tree's context menu (menu 1821) for the selected filter, run at the place.
    void ShowTreeContextMenu(const QPoint& globalPos);
    // A key as the window decides it (QmManagerKeyAction); true when it was used.
    bool HandleKey(int key, Qt::KeyboardModifiers modifiers);

    // ---- Parts, for the palette and tests ----------------------------------------------------
    QmLayerPropManager& Manager() { return *manager_; }
    QmFilterTreeCore& TreeCore() { return *treeCore_; }
    QmLayerListCtrl* List() const { return list_; }
    CSearchEdit* SearchBox() const { return search_; }
    QCheckBox* InvertBox() const { return invert_; }
    QLabel* CurrentLayerLabel() const { return currentLine_; }
    QLabel* StatusLabel() const { return statusLine_; }
    QmSplitterBar* Splitter() const { return splitter_; }
    QWidget* TreeWidget() const;
    const QmManagerColumnSet& ColumnSet(bool viewport) const {
        return viewport ? viewportColumns_ : globalColumns_;
    }
    // The filter tree's width, as the split values store it.
    int SplitPosition() const;

    // Modal: OK and Cancel.
    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class QmManagerListEditor;
    void buildWidgets();
    void buildToolbar();
    void open();
    void bind(KtDbDatabase* db);
    // Closes an in-place editor of the tree or the list without taking its text.
    void dropOpenEdits();
    void loadColumns();
    void fillList();
    void placeModalWindow();
    void layoutPanes(int treeWidth);
    void saveWindowSettings();
    void columnResized(int section, int oldSize, int newSize);
    bool refuseWhenBusy();
    void beginScope(bool takeMark);
    void endScope();
    // The layers among those a re-read touched that the list shows now.
    std::unordered_set<KtDbObjectId> acceptedAmong(const QmLayerSnapshotChanges& changes) const;
    void runAllLayersCommand(int command);

    bool palette_ = false;
    bool modelSpace_ = true;
    bool colorScheme_ = false; // "COLORSCHEME" reads 1
    bool opened_ = false;
    bool settingsSaved_ = false;
    std::unique_ptr<QmLayerPropManager> manager_;
    std::unique_ptr<QmFilterTreeCore> treeCore_;
    std::unique_ptr<QmManagerPickers> pickers_;
    std::unique_ptr<QmManagerListEditor> listEditor_;
    QmManagerPaletteHooks paletteHooks_;
    QmManagerColumnSet globalColumns_;
    QmManagerColumnSet viewportColumns_;
    // The sets as last read from or written to the settings.
    QmManagerColumnSet storedColumns_[2];
    bool viewportSetShown_ = false;

    QToolBar* toolbar_ = nullptr;
    CQmUiTreeCtrl* tree_ = nullptr;
    QmSplitterBar* splitter_ = nullptr;
    // The tree's width as stored or dragged; a window too narrow for it shows less of the
    // tree without forgetting it.
    int treeWidth_ = 0;
    CSearchEdit* search_ = nullptr;
    QmLayerListCtrl* list_ = nullptr;
    QCheckBox* invert_ = nullptr;
    QLabel* currentLine_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QWidget* listPane_ = nullptr;
    QSize createdSize_;
};

// Runs the modal window on db; kKtUiIdOk or kKtUiIdCancel (declared in QmLayerWindows.h).
