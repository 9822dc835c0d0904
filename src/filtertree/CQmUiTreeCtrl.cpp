/*
 * Binds the filter tree core to a Qt tree view through an item model whose indexes carry raw node
 * pointers. The core owns the nodes and reports each structural change to the model as its
 * listener; the model turns these into Qt's begin and end reset, insert and remove calls, and
 * raises signals for selection and expansion that the view applies. The view works the other way:
 * presses, keys, double clicks, menu commands, label edits and layer drops become core calls. When
 * the core refuses a selection, the view is put back on the node the core keeps.
 */
#include "filtertree/CQmUiTreeCtrl.h"

#include "KtLyLayerFilter.h"
#include "KtUiDialog.h"
#include "KtUiStyle.h"
#include "controls/QmLayerListModel.h"
#include "filters/QmLayerFilterPropDlg.h"
#include "frame/QmLayerAppsModule.h"
#include "statedialogs/QmResourceIcon.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyleOptionViewItem>

namespace {

// These are the command ids of the filter entries. Each also names its menu action and picks the
// action's text through entryText. The last two are handled only by runCommand and are not added
// to the menu.
constexpr int kNewPropertyFilterHere = 1832;
constexpr int kNewGroupFilterHere = 1833;
constexpr int kConvertToGroup = 1834;
constexpr int kRenameFilter = 1835;
constexpr int kDeleteFilter = 1836;
constexpr int kFilterProperties = 1840;
constexpr int kNewGroupFilter = 1843;
constexpr int kNewPropertyFilter = 1844;

// The text of a menu entry: the resource library's string of its command id, or the
// entry's own words when the library has none.
QString entryText(int command, const char* fallback) {
    // An empty library string means the library has no text for that id, so the entry's own words
    // are shown. For example, kRenameFilter with no library text reads "Rename".
    const std::string text = LoadModuleString(command);
    return QString::fromStdString(text.empty() ? std::string(fallback) : text);
}

// Only data in the layer list's own format counts. A null payload or any other format is refused,
// so drags from elsewhere are never highlighted and never dropped.
bool carriesLayers(const QMimeData* data) {
    return data && data->hasFormat(QString::fromLatin1(kQmLayerListMimeType));
}

} // namespace

// ---- Model -------------------------------------------------------------------------------

QmFilterTreeModel::QmFilterTreeModel(QmFilterTreeCore& core, QObject* parent)
    : QAbstractItemModel(parent), core_(core) {
    // The model registers itself so that the core's changes reach Qt. The destructor unregisters
    // it, so the core never calls a destroyed model.
    core_.setListener(this);
}

QmFilterTreeModel::~QmFilterTreeModel() {
    core_.setListener(nullptr);
}

// The internal pointer of every index is its node. An invalid index stands for the hidden top
// level and gives null.
QmFilterTreeNode* QmFilterTreeModel::nodeAt(const QModelIndex& index) const {
    return index.isValid() ? static_cast<QmFilterTreeNode*>(index.internalPointer()) : nullptr;
}

QModelIndex QmFilterTreeModel::indexOf(const QmFilterTreeNode* node) const {
    if (!node)
        return {};
    // The row comes from a linear search of the parent's children, so the index matches the node's
    // current position.
    return createIndex(static_cast<int>(node->row()), 0, const_cast<QmFilterTreeNode*>(node));
}

// There is a single column. The hidden top level has exactly one row, the root node, and only
// while the core has a root. Below that, row r is the r-th child. A row past the end gives an
// invalid index instead of reading out of range.
QModelIndex QmFilterTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0)
        return {};
    if (!parent.isValid())
        return row == 0 && core_.root() ? createIndex(0, 0, core_.root()) : QModelIndex();
    QmFilterTreeNode* node = nodeAt(parent);
    if (!node || static_cast<std::size_t>(row) >= node->children.size())
        return {};
    return createIndex(row, 0, node->children[static_cast<std::size_t>(row)].get());
}

QModelIndex QmFilterTreeModel::parent(const QModelIndex& child) const {
    QmFilterTreeNode* node = nodeAt(child);
    // The root's parent pointer is null, so indexOf returns an invalid index and the root sits at
    // the top level.
    return node ? indexOf(node->parent) : QModelIndex();
}

int QmFilterTreeModel::rowCount(const QModelIndex& parent) const {
    // Following Qt's tree convention, only column 0 has children.
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return core_.root() ? 1 : 0;
    QmFilterTreeNode* node = nodeAt(parent);
    return node ? static_cast<int>(node->children.size()) : 0;
}

int QmFilterTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant QmFilterTreeModel::data(const QModelIndex& index, int role) const {
    const QmFilterTreeNode* node = nodeAt(index);
    if (!node)
        return {};
    // The same text serves for display and as the starting value of the in-place editor.
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return QString::fromStdString(node->text);
    if (role == Qt::DecorationRole)
        return image(node->image);
    return {};
}

Qt::ItemFlags QmFilterTreeModel::flags(const QModelIndex& index) const {
    const QmFilterTreeNode* node = nodeAt(index);
    // The empty area under the rows may take drops, so a drag passing over it is not refused
    // outright.
    if (!node)
        return Qt::ItemIsDropEnabled;
    // Every node is enabled and selectable. Editing is allowed only when the filter permits a
    // rename, and drops only on user groups.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (node->renamable)
        f |= Qt::ItemIsEditable;
    if (node->takesLayers)
        f |= Qt::ItemIsDropEnabled;
    return f;
}

bool QmFilterTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // A null node reaches Rename as null, and Rename refuses it.
    if (role == Qt::EditRole)
        core_.Rename(nodeAt(index), value.toString().toStdString());
    // The label is never taken as edited: a rename sets the text through the core.
    return false;
}

QStringList QmFilterTreeModel::mimeTypes() const {
    // Only the layer list's format is offered, and drops only copy, so a drop never removes layers
    // from the list.
    return {QString::fromLatin1(kQmLayerListMimeType)};
}

Qt::DropActions QmFilterTreeModel::supportedDropActions() const {
    return Qt::CopyAction;
}

void QmFilterTreeModel::aboutToReset() {
    beginResetModel();
}

void QmFilterTreeModel::reset() {
    endResetModel();
}

void QmFilterTreeModel::aboutToInsert(QmFilterTreeNode* parent, std::size_t row) {
    // The core calls this before changing the children. The parent index is therefore taken while
    // the tree still matches Qt's view of it.
    beginInsertRows(indexOf(parent), static_cast<int>(row), static_cast<int>(row));
}

void QmFilterTreeModel::inserted() {
    endInsertRows();
}

void QmFilterTreeModel::aboutToRemove(QmFilterTreeNode* parent, std::size_t row) {
    // This must come before the erase, while the node and its subtree still exist.
    beginRemoveRows(indexOf(parent), static_cast<int>(row), static_cast<int>(row));
}

void QmFilterTreeModel::removed() {
    endRemoveRows();
}

void QmFilterTreeModel::changed(QmFilterTreeNode* node) {
    const QModelIndex at = indexOf(node);
    // Only the node's own row repaints, for example after a rename or a conversion to a group.
    emit dataChanged(at, at);
}

void QmFilterTreeModel::selectionMoved(QmFilterTreeNode* node) {
    emit selectionMovedTo(indexOf(node));
}

void QmFilterTreeModel::expansionChanged(QmFilterTreeNode* node) {
    // A null node sends an invalid index with expanded false.
    emit expansionChangedAt(indexOf(node), node && node->expanded);
}

// Icons are loaded on first use and cached by image id. The cache is mutable because data() is
// const.
QIcon QmFilterTreeModel::image(int id) const {
    auto it = images_.find(id);
    if (it == images_.end())
        it = images_.insert(id, qmResourceIcon(id));
    return *it;
}

// ---- View --------------------------------------------------------------------------------

bool qmRunFilterPropertiesDialog(KtLyLayerFilter* filter, QmLayerPropManager& manager,
                                 QWidget* parent) {
    // A null filter gives false without showing any dialog.
    if (!filter)
        return false;
    QmLayerFilterPropDlg dialog(filter, manager, parent);
    return dialog.DoModal() == kKtUiIdOk;
}

CQmUiTreeCtrl::CQmUiTreeCtrl(QmFilterTreeCore& core, QWidget* parent)
    : QTreeView(parent), core_(core), model_(core) {
    setObjectName(QStringLiteral("1812"));
    setModel(&model_);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Renaming starts only from F2 and the menu; the core decides what a label edit does.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAcceptDrops(true);
    // The drop highlight is drawn by drawRow instead of Qt's indicator.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DropOnly);
    // The core runs the properties dialog through this lambda unless its hooks supply
    // runFilterDialog. The destructor clears it so the core never calls into a destroyed view.
    core_.setDefaultFilterDialog([this](KtLyLayerFilter* filter) {
        return qmRunFilterPropertiesDialog(filter, core_.manager(), this);
    });

    // A current-row change made by the user is passed to the core through currentMoved.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            &CQmUiTreeCtrl::currentMoved);
    connect(&model_, &QmFilterTreeModel::selectionMovedTo, this, &CQmUiTreeCtrl::showSelection);
    connect(&model_, &QmFilterTreeModel::expansionChangedAt, this,
            [this](const QModelIndex& index, bool open) { setExpanded(index, open); });
    // A reset drops Qt's expansion state, so the expanded flags of the nodes are applied again
    // afterwards.
    connect(&model_, &QAbstractItemModel::modelReset, this, &CQmUiTreeCtrl::applyExpansion);
    // Expanding or collapsing in the view is written back to the node, so a Fill with
    // kKeepExpansion can keep it.
    connect(this, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { core_.SetExpanded(model_.nodeAt(index), true); });
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { core_.SetExpanded(model_.nodeAt(index), false); });
    connect(ktuiStyleManager(), &KtUiStyleManager::styleChanged, this, &CQmUiTreeCtrl::applyStyle);
}

CQmUiTreeCtrl::~CQmUiTreeCtrl() {
    core_.setDefaultFilterDialog({});
}

void CQmUiTreeCtrl::setPaletteMode(bool palette) {
    // Palette mode is recorded in both the view and the core. The view uses it for the busy check
    // and the style; the core uses it for edit scopes and publishing.
    palette_ = palette;
    core_.setPaletteMode(palette);
    applyStyle();
}

void CQmUiTreeCtrl::applyStyle() {
    // Only the palette takes the named style. Outside it, a style change leaves the tree alone.
    if (!palette_)
        return;
    ktuiStyleManager()->applyTo(this, QString::fromLatin1(KtUiStyleManager::kLayerPalTreeCtrl));
    viewport()->update();
}

bool CQmUiTreeCtrl::busy() const {
    const QmFilterTreeHooks& hooks = core_.hooks();
    // The view counts as busy only in palette mode, only when the hook is set, and only when the
    // hook says so.
    return palette_ && hooks.refuseWhenBusy && hooks.refuseWhenBusy();
}

void CQmUiTreeCtrl::fill(int mode) {
    // The caller must pass a valid FillMode value, because the int is cast without a check.
    core_.Fill(static_cast<QmFilterTreeCore::FillMode>(mode));
}

void CQmUiTreeCtrl::applyExpansion() {
    // The walk goes down from the root, recursing through every row of each index in preorder.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& index) {
        const QmFilterTreeNode* node = model_.nodeAt(index);
        if (!node)
            return;
        setExpanded(index, node->expanded);
        for (int row = 0; row < model_.rowCount(index); ++row)
            walk(model_.index(row, 0, index));
    };
    walk(model_.index(0, 0));
}

void CQmUiTreeCtrl::showSelection(const QModelIndex& index) {
    // setCurrentIndex fires currentChanged. Without this flag, currentMoved would call Select
    // again for a move the core itself made.
    syncing_ = true;
    if (index.isValid()) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollTo(index);
    } else {
        selectionModel()->clearCurrentIndex();
        selectionModel()->clearSelection();
    }
    syncing_ = false;
}

void CQmUiTreeCtrl::currentMoved(const QModelIndex& current, const QModelIndex&) {
    if (syncing_)
        return;
    // If the node is already the core's selection, nothing happens. For example, a click on the
    // selected row does not refill the list.
    QmFilterTreeNode* node = model_.nodeAt(current);
    if (node == core_.selected())
        return;
    // A refused selection puts the view back on the filter that stays current.
    if (!node || !core_.Select(node))
        showSelection(model_.indexOf(core_.selected()));
    else
        setFocus();
}

void CQmUiTreeCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        // The busy check applies only to left and right presses. Other buttons go straight to the
        // default handling.
        if (busy())
            return; // the press is swallowed
        // This marks the next selection as the user's. Select passes the mark to the edit scope it
        // opens.
        core_.SetMarkFlag();
    }
    QTreeView::mousePressEvent(event);
}

void CQmUiTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    QmFilterTreeNode* node = model_.nodeAt(indexAt(event->position().toPoint()));
    // Only property filters open their properties here. Groups and generated filters fall through
    // to the default handling.
    if (event->button() == Qt::LeftButton && node && node->filter && !node->filter->isIdFilter() &&
        !node->filter->dynamicallyGenerated()) {
        core_.FilterProperties(node);
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void CQmUiTreeCtrl::keyPressEvent(QKeyEvent* event) {
    // F2 and Delete act only while no label is being edited, so those keys still reach the editor
    // during a rename.
    if (!isEditing() && event->key() == Qt::Key_F2)
        runCommand(kRenameFilter);
    else if (!isEditing() && event->key() == Qt::Key_Delete)
        runCommand(kDeleteFilter);
    else
        QTreeView::keyPressEvent(event);
    // Every key, including one the editor handles, marks the next selection as the user's.
    core_.SetMarkFlag();
}

void CQmUiTreeCtrl::contextMenuEvent(QContextMenuEvent* event) {
    // The press already selected the item under the cursor; a menu key keeps the selection.
    if (contextMenuHandler_) {
        contextMenuHandler_(event->globalPos());
        return;
    }
    QMenu menu(this);
    // The tree's own menu always builds its entries for model space.
    addFilterEntries(menu, true);
    if (QAction* chosen = menu.exec(event->globalPos()))
        runCommand(chosen->data().toInt());
}

void CQmUiTreeCtrl::addFilterEntries(QMenu& menu, bool modelSpace) {
    // Enabled states are computed once, for the node selected when the menu is built.
    const QmFilterTreeMenuState state = core_.MenuState(core_.selected(), modelSpace);
    const struct {
        int command;
        const char* text;
        bool enabled;
    } entries[] = {
        {kNewPropertyFilterHere, "New Properties Filter...", state.newPropertyFilter},
        {kNewGroupFilterHere, "New Group Filter", state.newGroupFilter},
        {kConvertToGroup, "Convert to Group Filter", state.convertToGroup},
        {kRenameFilter, "Rename", state.rename},
        {kDeleteFilter, "Delete", state.deleteFilter},
        {kFilterProperties, "Properties...", state.properties},
    };
    for (const auto& e : entries) {
        QAction* action = menu.addAction(entryText(e.command, e.text));
        // The command id travels as the action's data, and contextMenuEvent reads it back to run
        // the chosen entry.
        action->setData(e.command);
        action->setEnabled(e.enabled);
        action->setObjectName(QString::number(e.command));
    }
}

bool CQmUiTreeCtrl::runCommand(int command) {
    // The selected node is the target of the entries that act on one filter. kNewPropertyFilter
    // and kNewGroupFilter pass null, and the core then creates the filter under the root.
    QmFilterTreeNode* node = core_.selected();
    switch (command) {
    case kNewPropertyFilter:
        return core_.NewPropertyFilter(nullptr) != nullptr;
    case kNewPropertyFilterHere:
        return core_.NewPropertyFilter(node) != nullptr;
    case kNewGroupFilter:
    case kNewGroupFilterHere: {
        QmFilterTreeNode* made = core_.NewGroupFilter(command == kNewGroupFilter ? nullptr : node);
        if (!made)
            return false;
        // A new group is scrolled into view and its label opened for editing at once, so the user
        // can name it straight away.
        scrollTo(model_.indexOf(made));
        setFocus();
        beginRename(made);
        return true;
    }
    case kConvertToGroup:
        // The conversion checks the menu state again, so a toolbar or key press follows the same
        // rules as the menu.
        return node && core_.MenuState(node, true).convertToGroup &&
               core_.ConvertToGroupFilter(node);
    case kRenameFilter:
        return beginRename(node);
    case kDeleteFilter:
        return core_.DeleteFilter(node);
    case kFilterProperties:
        return core_.FilterProperties(node);
    default:
        return false;
    }
}

bool CQmUiTreeCtrl::beginRename(QmFilterTreeNode* node) {
    if (!node || !node->renamable)
        return false;
    const QModelIndex index = model_.indexOf(node);
    scrollTo(index);
    // AllEditTriggers lets this call open the editor even though the view's own edit triggers are
    // off.
    return edit(index, QAbstractItemView::AllEditTriggers, nullptr);
}

// ---- Drops of layers ---------------------------------------------------------------------

void CQmUiTreeCtrl::setDropTarget(const QModelIndex& index) {
    // If the target is unchanged there is no repaint. Otherwise both the old and the new rows
    // repaint, so the highlight moves.
    if (QModelIndex(dropTarget_) == index)
        return;
    const QModelIndex old = dropTarget_;
    dropTarget_ = index;
    if (old.isValid())
        update(old);
    if (index.isValid())
        update(index);
}

void CQmUiTreeCtrl::dragEnterEvent(QDragEnterEvent* event) {
    if (!carriesLayers(event->mimeData())) {
        event->ignore();
        return;
    }
    // Entry is decided by the data format alone. Which row accepts the drop is decided on each
    // move.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CQmUiTreeCtrl::dragMoveEvent(QDragMoveEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Only a row whose node takes layers accepts the drop. Anywhere else, the highlight is cleared
    // and the move is ignored.
    const bool accepts = carriesLayers(event->mimeData()) && model_.nodeAt(index) &&
                         model_.nodeAt(index)->takesLayers;
    setDropTarget(accepts ? index : QModelIndex());
    if (accepts) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CQmUiTreeCtrl::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropTarget({});
    event->accept();
}

void CQmUiTreeCtrl::dropEvent(QDropEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // The highlight is cleared before any checks, so it disappears whether or not the drop is
    // taken.
    setDropTarget({});
    QmFilterTreeNode* node = model_.nodeAt(index);
    // The dropped data carries no layer names, so a drop without the draggedLayers_ callback
    // cannot be served and is refused.
    if (!carriesLayers(event->mimeData()) || !core_.AcceptsDrop(node) || !draggedLayers_) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The layer ids come from the callback at the moment of the drop. DropLayers then refills the
    // tree and the list.
    core_.DropLayers(node, draggedLayers_());
}

void CQmUiTreeCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    // Only the drop target changes: it is drawn in the selected state. All other rows are drawn as
    // usual.
    if (!dropTarget_.isValid() || index != QModelIndex(dropTarget_))
        return QTreeView::drawRow(painter, option, index);
    QStyleOptionViewItem highlighted(option);
    highlighted.state |= QStyle::State_Selected;
    QTreeView::drawRow(painter, highlighted, index);
}
