#pragma once

// The filter tree of the Layer Properties Manager as a window: an item model over the
// tree's nodes (QmFilterTreeModel) and the tree view (CQmUiTreeCtrl) that shows it and
// forwards the user's presses, keys, in-place edits and drops of layers to QmFilterTreeCore.

#include "KtDbObjectId.h"
#include "filtertree/QmFilterTreeCore.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QPersistentModelIndex>
#include <QTreeView>

#include <functional>
#include <vector>

class QMenu;
class KtLyLayerFilter;
class QmLayerPropManager;

// Rows are the nodes of the core; data() reads a node's text and image, nothing else. A
// label edit is handed to the core's rename and always declined: the core sets the text.
class QmFilterTreeModel : public QAbstractItemModel, public QmFilterTreeListener {
    Q_OBJECT
public:
    explicit QmFilterTreeModel(QmFilterTreeCore& core, QObject* parent = nullptr);
    ~QmFilterTreeModel() override;

    QmFilterTreeNode* nodeAt(const QModelIndex& index) const;
    QModelIndex indexOf(const QmFilterTreeNode* node) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;

    // QmFilterTreeListener
    void aboutToReset() override;
    void reset() override;
    void aboutToInsert(QmFilterTreeNode* parent, std::size_t row) override;
    void inserted() override;
    void aboutToRemove(QmFilterTreeNode* parent, std::size_t row) override;
    void removed() override;
    void changed(QmFilterTreeNode* node) override;
    void selectionMoved(QmFilterTreeNode* node) override;
    void expansionChanged(QmFilterTreeNode* node) override;

signals:
    void selectionMovedTo(const QModelIndex& index);
    void expansionChangedAt(const QModelIndex& index, bool expanded);

private:
    QIcon image(int id) const;

    QmFilterTreeCore& core_;
    mutable QHash<int, QIcon> images_;
};

// The filter properties dialog on a filter, run modally over parent; true on OK.
bool qmRunFilterPropertiesDialog(KtLyLayerFilter* filter, QmLayerPropManager& manager,
                                 QWidget* parent);

class CQmUiTreeCtrl : public QTreeView {
    Q_OBJECT
public:
    explicit CQmUiTreeCtrl(QmFilterTreeCore& core, QWidget* parent = nullptr);
    ~CQmUiTreeCtrl() override;

    QmFilterTreeCore& core() const { return core_; }
    QmFilterTreeModel& treeModel() { return model_; }

    // Palette: the busy check before presses and the host's "LayerPalTreeCtrl" look.
    void setPaletteMode(bool palette);
    // The layers a drop from the layer list brings: the list's selection (the dragged data
    // carries no names).
    void setDraggedLayers(std::function<std::vector<KtDbObjectId>()> dragged) {
        draggedLayers_ = std::move(dragged);
    }
    // The owner's context menu (opened after the item under the cursor was selected); when
    // none is set the tree shows the filter entries itself.
    void setContextMenuHandler(std::function<void(const QPoint& globalPos)> handler) {
        contextMenuHandler_ = std::move(handler);
    }

    // Fills the tree (QmFilterTreeCore::FillMode) and shows the selection and expansion.
    void fill(int mode);
    // The selected node; null for none.
    QmFilterTreeNode* selectedNode() const { return core_.selected(); }

    // The filter commands of the context menu and the toolbar: 1832, 1833, 1834, 1835, 1836,
    // 1840 on the selected filter, 1843 and 1844 under the root. False for another id or
    // when nothing was done.
    bool runCommand(int command);
    // Adds the filter entries to a menu, enabled as the core says for the selected filter.
    void addFilterEntries(QMenu& menu, bool modelSpace);
    // Starts the in-place edit of a node's name; false when it may not be renamed.
    bool beginRename(QmFilterTreeNode* node);
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }

    // The item under the highlight of a drag, invalid when none.
    QModelIndex dropTarget() const { return dropTarget_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;

private:
    void currentMoved(const QModelIndex& current, const QModelIndex& previous);
    void showSelection(const QModelIndex& index);
    void applyExpansion();
    void setDropTarget(const QModelIndex& index);
    void applyStyle();
    bool busy() const;

    QmFilterTreeCore& core_;
    QmFilterTreeModel model_;
    std::function<std::vector<KtDbObjectId>()> draggedLayers_;
    std::function<void(const QPoint&)> contextMenuHandler_;
    QPersistentModelIndex dropTarget_;
    bool palette_ = false;
    bool syncing_ = false;
};
