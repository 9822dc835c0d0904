#pragma once

// The layer list of the Layer Properties Manager: one row per layer the dialog hands in,
// each property painted as an icon, a swatch or a text; a click on a cell starts that
// layer edit for every selected layer, the header sorts, the keyboard, the context menu and
// type-ahead work as the list's decisions say (QmLayerListLogic), and selected layers can
// be dragged to the filter tree.

#include "KtDbObjectId.h"
#include "KtUiSnapshotModel.h"
#include "controls/QmLayerListLogic.h"
#include "controls/QmLayerListModel.h"

#include <QHash>
#include <QPixmap>
#include <QTableView>

#include <functional>
#include <string_view>
#include <vector>

class KtLyLayerFilter;
class QmLayerSnapshot;
struct QmLayerEntry;

// The layer edits a click starts (the layer edits of the manager in the dialog, a recorder
// in tests).
class QmLayerListEditor {
public:
    virtual ~QmLayerListEditor() = default;
    // A cell edit of columns 2 to 12 (not the description), for the clicked row and the
    // selection (in list order; the clicked entry alone when nothing is selected).
    virtual void cellEdit(QmLayerCellAction action, const QmLayerEntry& clicked,
                          const std::vector<const QmLayerEntry*>& selected) = 0;
    // Whether renaming may begin (the editor tells the user why not).
    virtual bool canRename(const QmLayerEntry& entry) = 0;
    virtual void rename(const QmLayerEntry& entry, std::string_view typed) = 0;
    virtual void setDescription(const QmLayerEntry& entry, std::string_view typed) = 0;
    virtual void makeCurrent(const QmLayerEntry& entry) = 0;
};

// What the list asks of the manager dialog. Empty callables do nothing (isBusy: never).
struct QmLayerListCommands {
    std::function<void()> setCurrent;        // menu 1
    std::function<void()> newLayer;          // menu 2
    std::function<void()> deleteLayers;      // menu 11 and Delete (message 1039)
    std::function<void()> saveLayerState;    // menu 8
    std::function<void()> layerStateManager; // menu 9
    std::function<bool()> filterCheck;       // the state of check box 1810
    std::function<void()> toggleFilterCheck; // menu 7: toggle it and tell the dialog
    std::function<KtLyLayerFilter*()> rootFilter;
    std::function<KtLyLayerFilter*()> currentFilter;
    std::function<void(KtLyLayerFilter*)> setCurrentFilter; // menu 30..530
    // The group filters changed (menu 10, 531..1031): the dialog publishes and refills.
    std::function<void()> groupsChanged;
    // Direct mode: presses and the menu are refused while the document is busy.
    std::function<bool()> isBusy;
    // A drag of the selected layers starts (the dialog keeps the format for its tree).
    std::function<void()> dragStarted;
};

class QmLayerListCtrl : public QTableView {
    Q_OBJECT
public:
    explicit QmLayerListCtrl(QWidget* parent = nullptr);
    ~QmLayerListCtrl() override;

    void setEditor(QmLayerListEditor* editor) { editor_ = editor; }
    void setCommands(QmLayerListCommands commands) { commands_ = std::move(commands); }

    // Attaches the list to the manager's snapshot and builds the columns (title, id, width,
    // in the order given); the description column is the one titled as string 1867.
    void attach(const QmLayerSnapshot* snapshot,
                const std::vector<QmLayerListModel::ColumnSpec>& columns);
    // Replaces the rows with these entries, sorted by the stored sort state; the first
    // selected layer stays selected and the current layer's row is scrolled to.
    void fill(const std::vector<const QmLayerEntry*>& entries, bool takeFocus);
    // Sorts by a column id; the header shows the arrow. The row of the current layer, -1.
    int sortBy(int columnId, bool ascending);
    int sortColumn() const { return sortColumn_; }
    bool sortAscending() const { return ascending_; }
    // The sort state kept for the palette or the drawing (applied by the next fill).
    void setSortState(int columnId, bool ascending);

    void setCurrentLayer(KtDbObjectId id);
    QmLayerListModel& layerModel() { return model_; }

    // The palette's look from the host's styles "LayerPalListCtrl" and "LayerPalListHeader",
    // kept when the host's style changes; the modal dialog keeps the application's look.
    void setPaletteLook(bool palette);

    // Selection in row terms.
    std::vector<int> selectedRows() const;
    std::vector<const QmLayerEntry*> selectedEntries() const;
    void selectOnly(int row);

    // The in-place rename of a layer's name (F2, menu 12, the new-layer command); false when
    // the layer is not listed or may not be renamed.
    bool beginRename(KtDbObjectId layer);
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }
    // The view's own edit of a cell (the description's in-place edit goes through it too).
    using QTableView::edit;

    // Runs a context menu command as if chosen (the menu as the list would build it now).
    void runMenuCommand(int command);
    std::vector<QmLayerMenuItem> contextMenuItems() const;
    // A key as the list handles it.
    void handleKey(const QmLayerKey& key);

    // The width a divider double click gives a column.
    int fitWidth(int section) const;

signals:
    void sortChanged(int columnId, bool ascending);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    friend class QmLayerListDelegate;
    void cellClicked(const QModelIndex& index);
    void editCommitted(int row, int columnId, const QString& text);
    void headerClicked(int section);
    void typeAhead(char c);
    bool busy() const { return commands_.isBusy && commands_.isBusy(); }
    void applyStyles();
    QString tooltipFor(const QModelIndex& index) const;
    QPixmap image(int id) const;

    QmLayerListModel model_;
    QmLayerListEditor* editor_ = nullptr;
    QmLayerListCommands commands_;
    int sortColumn_ = QmLayerColumn::kName;
    bool ascending_ = true;
    bool paletteLook_ = false;
    // A press that kept a multiple selection; a rubber band that suppresses the release's edit.
    bool keptSelection_ = false;
    bool rubberBand_ = false;
    QPoint pressPos_;
    mutable QHash<int, QPixmap> images_;
};

// Paints the cells of the layer list and hands an edited text to the list.
class QmLayerListDelegate : public KtUiCellDelegate {
    Q_OBJECT
public:
    explicit QmLayerListDelegate(QmLayerListCtrl* list);
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

    // The painters of the list's columns.
    void paintIcon(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const;
    void paintText(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const;
    void paintColor(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const;
    void paintLineweight(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const;

private:
    QmLayerListCtrl* list_;
};
