/*
 * Implements the layer list view and its cell delegate. The delegate paints each column with one
 * of four painters, chosen per column id in attach, and hands committed label text back to the
 * list through a queued call. The list owns its model and keeps a sort state (column id and
 * direction) that fill re-applies after each refill. It turns presses, releases, double clicks,
 * keys and context menu choices into calls on the editor or on the dialog's command callables.
 * Press and release share the keptSelection_ and rubberBand_ flags, so the release knows what the
 * press decided.
 */
#include "controls/QmLayerListCtrl.h"

#include "BriskoUiService.h"
#include "KtLyLayerFilter.h"
#include "KtUiStyle.h"
#include "QmResourceIds.h"
#include "frame/QmLayerAppsModule.h"
#include "frame/QmMessageBox.h"
#include "manager/QmLayerSnapshot.h"
#include "statedialogs/QmResourceIcon.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

using namespace QmLayerColumn;

namespace {

// Side in pixels of the square icon as drawn and as loaded by image(); paintIcon draws nothing in
// a cell narrower than this.
constexpr int kIconWidth = 12;
// Gap before the text of a text cell and after the lineweight bar; tooltipFor adds it when
// measuring whether a text fits.
constexpr int kTextIndent = 6;
// Inset of the colour swatch from the cell's edges, and the left offset of the lineweight bar.
constexpr int kSwatchInset = 3;
// Smallest left offset of a colour's name, so names line up even when the swatch is small.
constexpr int kColorTextLeft = 20;

// Red is read from the lowest byte, green from the next and blue from the third; the top byte is
// ignored, so 0x0000FF gives (255, 0, 0).
QColor swatchColor(std::uint32_t value) {
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

// Selected cells use the highlighted-text role so text stays readable on the selection colour.
QColor textColor(const QStyleOptionViewItem& o) {
    const bool selected = o.state & QStyle::State_Selected;
    return o.palette.color(QPalette::Normal, selected ? QPalette::HighlightedText : QPalette::Text);
}

void drawText(QPainter* p, const QStyleOptionViewItem& o, const QRect& r, const QString& text,
              const QColor& color) {
    p->setPen(color);
    p->setFont(o.font);
    // Text wider than the rectangle is cut at the right with an ellipsis and drawn on one line,
    // centred vertically.
    const QString shown = o.fontMetrics.elidedText(text, Qt::ElideRight, r.width());
    p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

int columnIdOf(const QModelIndex& index) {
    // Painters, actions and tooltips key on this id rather than the section number, because the
    // column list given to attach decides which id sits in which section.
    return index.data(QmLayerListRole::kColumnId).toInt();
}

} // namespace

// ---- QmLayerListDelegate ---------------------------------------------------------------

QmLayerListDelegate::QmLayerListDelegate(QmLayerListCtrl* list)
    : KtUiCellDelegate(list), list_(list) {}

void QmLayerListDelegate::paintIcon(QPainter* p, const QStyleOptionViewItem& o,
                                    const QModelIndex& i) const {
    // No image id, a cell narrower than the icon, or an icon that does not load all leave the cell
    // blank.
    const QVariant image = i.data(QmLayerListRole::kImage);
    if (!image.isValid() || o.rect.width() < kIconWidth)
        return;
    const QPixmap pixmap = list_->image(image.toInt());
    if (pixmap.isNull())
        return;
    // The Status icon sits a little left of the centre.
    const int shift = columnIdOf(i) == kStatus ? 5 : 0;
    // For a cell at left 100, width 40 and height 20, x = 100 + 28 / 2 = 114 and y = top + 4; a
    // Status cell gets x = 109.
    const int x = o.rect.left() + (o.rect.width() - kIconWidth) / 2 - shift;
    const int y = o.rect.top() + (o.rect.height() - kIconWidth) / 2;
    if (o.state & QStyle::State_Selected) {
        // On the selection's colour a blue snowflake or a dark bulb would all but vanish:
        // the icon sits on a light backdrop there.
        QColor backdrop = o.palette.color(QPalette::Normal, QPalette::Base);
        // Mostly opaque, so the selection colour only tints the backdrop.
        backdrop.setAlpha(210);
        // save and restore keep the antialiasing, pen and brush from reaching the painting that
        // follows; the backdrop is 15 by 15, reaching 1.5 pixels past the icon on every side.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(backdrop);
        p->drawRoundedRect(QRectF(x - 1.5, y - 1.5, kIconWidth + 3, kIconWidth + 3), 3, 3);
        p->restore();
    }
    p->drawPixmap(QRect(x, y, kIconWidth, kIconWidth), pixmap);
}

void QmLayerListDelegate::paintText(QPainter* p, const QStyleOptionViewItem& o,
                                    const QModelIndex& i) const {
    const QRect r = o.rect.adjusted(kTextIndent, 0, 0, 0);
    // The grey flag is ignored on selected rows, which keep the highlighted text colour.
    const bool grey =
        i.data(QmLayerListRole::kGreyText).toBool() && !(o.state & QStyle::State_Selected);
    drawText(p, o, r, i.data(Qt::DisplayRole).toString(),
             grey ? o.palette.color(QPalette::Disabled, QPalette::Text) : textColor(o));
}

void QmLayerListDelegate::paintColor(QPainter* p, const QStyleOptionViewItem& o,
                                     const QModelIndex& i) const {
    // The swatch is a square as high as the cell less both insets, never negative: a 20-pixel row
    // gives side 14.
    const int side = std::max(0, o.rect.height() - 2 * kSwatchInset);
    const QRect swatch(o.rect.left() + kSwatchInset, o.rect.top() + kSwatchInset, side, side);
    p->fillRect(swatch, swatchColor(i.data(QmLayerListRole::kPaintColor).toUInt()));
    p->setPen(textColor(o));
    // The outline is shrunk by one pixel because a one-pixel pen draws one pixel past the right
    // and bottom edges of the rectangle.
    p->drawRect(swatch.adjusted(0, 0, -1, -1));
    // With side 14 the text starts at max(20, 3 + 14 + 3) = 20; a 24-pixel row gives side 18 and a
    // start of 24.
    const int left = std::max(kColorTextLeft, kSwatchInset + side + kSwatchInset);
    drawText(p, o, o.rect.adjusted(left, 0, 0, 0), i.data(Qt::DisplayRole).toString(),
             textColor(o));
}

void QmLayerListDelegate::paintLineweight(QPainter* p, const QStyleOptionViewItem& o,
                                          const QModelIndex& i) const {
    const int weight = i.data(QmLayerListRole::kLineweight).toInt();
    // The bar is never thicker than the row and is centred vertically.
    const int thickness = std::min(qmLineweightBarThickness(weight), o.rect.height());
    // The bar takes a third of the cell: a 90-pixel cell gets a 30-pixel bar, and its text starts
    // at 3 + 30 + 6 = 39.
    const int barWidth = o.rect.width() / 3;
    const QRect bar(o.rect.left() + kSwatchInset, o.rect.top() + (o.rect.height() - thickness) / 2,
                    barWidth, thickness);
    p->fillRect(bar, textColor(o));
    drawText(p, o, o.rect.adjusted(kSwatchInset + barWidth + kTextIndent, 0, 0, 0),
             i.data(Qt::DisplayRole).toString(), textColor(o));
}

void QmLayerListDelegate::setModelData(QWidget* editor, QAbstractItemModel*,
                                       const QModelIndex& index) const {
    // The list never takes the label edit itself: the layer edit stores it, and the row
    // shows the record's value when it is read again.
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        // Row, column id and text are copied into the call, so it does not read the index or the
        // editor after the editor is gone.
        const int row = index.row();
        const int id = columnIdOf(index);
        const QString text = edit->text();
        // After the editor has closed, so that a refusal shows in a box of its own.
        QMetaObject::invokeMethod(
            list_, [list = list_, row, id, text] { list->editCommitted(row, id, text); },
            Qt::QueuedConnection);
    }
}

// ---- QmLayerListCtrl -------------------------------------------------------------------

QmLayerListCtrl::QmLayerListCtrl(QWidget* parent) : QTableView(parent) {
    setModel(&model_);
    setItemDelegate(new QmLayerListDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Only a click on an already selected cell asks for an edit, and edit() narrows that further.
    setEditTriggers(QAbstractItemView::SelectedClicked);
    setShowGrid(false);
    setWordWrap(false);
    setDragEnabled(true);
    // The list only starts drags; drops on it are not accepted.
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    // Every row as high as the font needs: no per-row measuring over 100,000 rows.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // At least 18 pixels, otherwise the font's height plus 4.
    verticalHeader()->setDefaultSectionSize(std::max(18, fontMetrics().height() + 4));
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A header click sorts by that section's column id; see headerClicked.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            &QmLayerListCtrl::headerClicked);
    connect(horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this,
            [this](int section) { setColumnWidth(section, fitWidth(section)); });
    // applyStyles does nothing unless the palette look is on.
    connect(ktuiStyleManager(), &KtUiStyleManager::styleChanged, this,
            &QmLayerListCtrl::applyStyles);
}

QmLayerListCtrl::~QmLayerListCtrl() = default;

void QmLayerListCtrl::attach(const QmLayerSnapshot* snapshot,
                             const std::vector<QmLayerListModel::ColumnSpec>& columns) {
    model_.setSnapshot(snapshot);
    model_.setDefaultLineweightText(LoadModuleString(QmRes::kLineweightDefault));
    model_.setColumnSpecs(columns,
                          QString::fromStdString(LoadModuleString(QmRes::kColDescription)));
    // The item delegate set in the constructor is always a QmLayerListDelegate, which makes this
    // cast hold.
    auto* delegate = static_cast<QmLayerListDelegate*>(itemDelegate());
    // Painters are bound per section: colour and lineweight get their own, the name, linetype,
    // plot style and description columns get text, and every other column gets an icon.
    for (int s = 0; s < model_.columnCount(); ++s) {
        const int id = model_.columnId(s);
        using namespace std::placeholders;
        KtUiCellDelegate::Painter painter;
        if (id == kColor)
            painter = std::bind(&QmLayerListDelegate::paintColor, delegate, _1, _2, _3);
        else if (id == kLineWeight)
            painter = std::bind(&QmLayerListDelegate::paintLineweight, delegate, _1, _2, _3);
        else if (id == kName || id == kLineType || id == kPlotStyle ||
                 id == model_.columnIds().descriptionColumn)
            painter = std::bind(&QmLayerListDelegate::paintText, delegate, _1, _2, _3);
        else
            painter = std::bind(&QmLayerListDelegate::paintIcon, delegate, _1, _2, _3);
        delegate->setColumnPainter(s, painter);
        // Widths are read from the given columns by section number, so the model's sections follow
        // the order of that list.
        setColumnWidth(s, columns[static_cast<std::size_t>(s)].width);
    }
    // No sort arrow shows until fill or sortBy sorts.
    horizontalHeader()->setSortIndicatorShown(false);
}

void QmLayerListCtrl::fill(const std::vector<const QmLayerEntry*>& entries, bool takeFocus) {
    const std::vector<int> selected = selectedRows();
    // The first selected layer is remembered by id, not by row, because the refill may put it on
    // another row.
    const KtDbObjectId keep =
        selected.empty() ? KtDbObjectId() : model_.rowAt(selected.front())->id();
    model_.fill(entries);
    // The model sorts new rows as it last sorted; only a changed sort state sorts again.
    const int section = model_.sectionOf(sortColumn_);
    const Qt::SortOrder order = ascending_ ? Qt::AscendingOrder : Qt::DescendingOrder;
    int currentRow = -1;
    // A stored column absent from this column set gives section -1 and goes to sortBy, which then
    // leaves the order alone but still reports the current layer's row.
    if (section >= 0 && model_.sortColumn() == section && model_.sortOrder() == order) {
        horizontalHeader()->setSortIndicatorShown(true);
        horizontalHeader()->setSortIndicator(section, order);
        currentRow = model_.rowOfLayer(model_.currentLayer());
    } else {
        currentRow = sortBy(sortColumn_, ascending_);
    }
    // Reselects the remembered layer only when the new rows still contain it; otherwise the
    // selection stays as the refill left it.
    if (const int row = model_.rowOfLayer(keep); row >= 0)
        selectOnly(row);
    // -1, when the current layer is not listed, scrolls nowhere.
    if (currentRow >= 0)
        scrollTo(model_.index(currentRow, 0));
    if (takeFocus)
        setFocus();
}

int QmLayerListCtrl::sortBy(int columnId, bool ascending) {
    // An id with no column leaves the stored state, the order and the arrow unchanged.
    const int section = model_.sectionOf(columnId);
    if (section >= 0) {
        sortColumn_ = columnId;
        ascending_ = ascending;
        const Qt::SortOrder order = ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
        model_.sort(section, order);
        horizontalHeader()->setSortIndicatorShown(true);
        horizontalHeader()->setSortIndicator(section, order);
    }
    // Returned whether or not a sort happened; fill scrolls to it.
    return model_.rowOfLayer(model_.currentLayer());
}

// Only stores the state; nothing sorts until the next fill.
void QmLayerListCtrl::setSortState(int columnId, bool ascending) {
    sortColumn_ = columnId;
    ascending_ = ascending;
}

void QmLayerListCtrl::headerClicked(int section) {
    // The direction flips from the last sort's, whichever column that was.
    const int id = model_.columnId(section);
    // Each click flips the last direction: sorted ascending by name, a click on Color sorts Color
    // descending.
    sortBy(id, !ascending_);
    // Emits the stored state, which is what the sort actually used.
    emit sortChanged(sortColumn_, ascending_);
}

void QmLayerListCtrl::setCurrentLayer(KtDbObjectId id) {
    model_.setCurrentLayer(id);
}

// Rows come back ascending, so front() is the topmost selected row; with no selection model the
// list is empty.
std::vector<int> QmLayerListCtrl::selectedRows() const {
    std::vector<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex& i : selectionModel()->selectedRows())
        rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<const QmLayerEntry*> QmLayerListCtrl::selectedEntries() const {
    std::vector<const QmLayerEntry*> out;
    // Rows the model has no entry for are skipped, so the result can be shorter than
    // selectedRows().
    for (int r : selectedRows())
        if (const QmLayerEntry* e = model_.entryAt(r))
            out.push_back(e);
    return out;
}

void QmLayerListCtrl::selectOnly(int row) {
    const QModelIndex index = model_.index(row, 0);
    // A row outside the model gives an invalid index and is ignored.
    if (!index.isValid())
        return;
    // ClearAndSelect with Rows makes this row the only selection and the current index.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    scrollTo(index);
}

bool QmLayerListCtrl::beginRename(KtDbObjectId layer) {
    const int row = model_.rowOfLayer(layer);
    const int section = model_.sectionOf(kName);
    // False when the layer is not listed or the column set has no name column.
    if (row < 0 || section < 0)
        return false;
    const QModelIndex index = model_.index(row, section);
    scrollTo(index);
    // NoUpdate moves the current index without touching the selection.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    // AllEditTriggers makes edit() treat this as an editor opening now, so canRename is asked.
    return edit(index, QAbstractItemView::AllEditTriggers, nullptr);
}

bool QmLayerListCtrl::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Read-only cells never open an editor.
    if (!index.isValid() || !(model_.flags(index) & Qt::ItemIsEditable))
        return false;
    // Only a click on the one selected row starts the in-place edit: a click on a row of a
    // selection applies to them all.
    if (trigger == QAbstractItemView::SelectedClicked &&
        (keptSelection_ || selectedRows().size() != 1))
        return false;
    // The rename is asked for only when an editor opens now: the view defers a click on
    // the selected row (it may become a double click) and ignores triggers it does not use.
    const bool opensNow =
        trigger == QAbstractItemView::AllEditTriggers ||
        (trigger != QAbstractItemView::SelectedClicked && (editTriggers() & trigger));
    // Without an editor renaming is allowed; a row without an entry is refused.
    if (opensNow && columnIdOf(index) == kName) {
        const QmLayerEntry* entry = model_.entryAt(index.row());
        if (!entry || (editor_ && !editor_->canRename(*entry)))
            return false;
    }
    return QTableView::edit(index, trigger, event);
}

void QmLayerListCtrl::editCommitted(int row, int columnId, const QString& text) {
    const QmLayerEntry* entry = model_.entryAt(row);
    // The entry is looked up by row when the queued call runs; without an entry or an editor the
    // text is dropped.
    if (!entry || !editor_)
        return;
    const std::string typed = text.toStdString();
    // Text committed in any column other than the name or the description is ignored.
    if (columnId == kName)
        editor_->rename(*entry, typed);
    else if (columnId == model_.columnIds().descriptionColumn)
        editor_->setDescription(*entry, typed);
}

void QmLayerListCtrl::mousePressEvent(QMouseEvent* event) {
    // While the document is busy a press neither selects nor reaches the view.
    if (busy())
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool shiftOrCtrl = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    const bool rowSelected = index.isValid() && selectionModel()->isRowSelected(index.row());
    const int count = static_cast<int>(selectedRows().size());
    pressPos_ = event->position().toPoint();
    // Both flags are reset on every press, so only this press decides what its release does.
    rubberBand_ = false;
    keptSelection_ = false;
    if (event->button() == Qt::LeftButton &&
        qmLayerPressKeepsSelection(rowSelected, count, shiftOrCtrl)) {
        // The selection stays as it is; the release applies the click to every layer of it.
        // The view still sees the press, so that a drag of the selection can start.
        keptSelection_ = true;
        QTableView::mousePressEvent(event);
        return;
    }
    // A right press never reaches the view; it selects the row under the pointer only when the
    // selection is not kept, and the menu comes from contextMenuEvent.
    if (event->button() == Qt::RightButton) {
        if (!qmLayerRightPressKeepsSelection(rowSelected, count) && index.isValid())
            selectOnly(index.row());
        return;
    }
    // A left press on empty space starts a band, and its release starts no cell edit.
    if (event->button() == Qt::LeftButton && !index.isValid())
        rubberBand_ = true;
    QTableView::mousePressEvent(event);
}

void QmLayerListCtrl::mouseMoveEvent(QMouseEvent* event) {
    QTableView::mouseMoveEvent(event);
    // Selecting rows by dragging over them: the release that ends it edits no cell.
    if (state() == QAbstractItemView::DragSelectingState)
        rubberBand_ = true;
}

void QmLayerListCtrl::mouseReleaseEvent(QMouseEvent* event) {
    // The flags are read before the view's release runs and are reset right after it.
    const bool kept = keptSelection_;
    const bool band = rubberBand_;
    // The view selects the clicked row alone on the release of a press that could have
    // been a drag; a kept selection is put back (and edit() starts no rename meanwhile).
    const QItemSelection before = selectionModel()->selection();
    QTableView::mouseReleaseEvent(event);
    // Puts back the selection the view's release replaced with the clicked row alone.
    if (kept)
        selectionModel()->select(before, QItemSelectionModel::ClearAndSelect);
    keptSelection_ = false;
    rubberBand_ = false;
    // Only a plain left release that ended no band, while the document is not busy, acts on the
    // cell.
    if (event->button() != Qt::LeftButton || band || busy() ||
        (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        cellClicked(index);
}

void QmLayerListCtrl::cellClicked(const QModelIndex& index) {
    // Actions come from the column id alone, so a moved column keeps its action.
    const QmLayerCellAction action = qmLayerCellClickAction(columnIdOf(index), model_.columnIds());
    // Names and descriptions are edited in place only.
    if (action == QmLayerCellAction::kNone || action == QmLayerCellAction::kRename ||
        action == QmLayerCellAction::kEditDescription || !editor_)
        return;
    const QmLayerEntry* clicked = model_.entryAt(index.row());
    if (!clicked)
        return;
    std::vector<const QmLayerEntry*> selected = selectedEntries();
    // With nothing selected the action applies to the clicked layer alone; after a kept press it
    // applies to the whole restored selection.
    if (selected.empty())
        selected.push_back(clicked);
    editor_->cellEdit(action, *clicked, selected);
}

void QmLayerListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // A double click that makes a layer current is consumed here and never reaches the view; any
    // other reaches it.
    if (event->button() == Qt::LeftButton && index.isValid() && editor_ &&
        qmLayerCellDoubleClickAction(columnIdOf(index)) == QmLayerCellAction::kMakeCurrent) {
        if (const QmLayerEntry* entry = model_.entryAt(index.row()))
            editor_->makeCurrent(*entry);
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void QmLayerListCtrl::handleKey(const QmLayerKey& key) {
    const std::vector<int> selected = selectedRows();
    // The action depends on the key, the number of selected rows and whether an editor is open.
    switch (qmLayerKeyAction(key, static_cast<int>(selected.size()), isEditing())) {
    case QmLayerKeyAction::kSelectAll:
        selectAll();
        break;
    case QmLayerKeyAction::kCancelEdit:
        // Closes the editor at the current index or, failing that, the focused widget inside the
        // list, discarding the typed text.
        if (QWidget* w = indexWidget(currentIndex()))
            closeEditor(w, QAbstractItemDelegate::RevertModelCache);
        else if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
            closeEditor(focus, QAbstractItemDelegate::RevertModelCache);
        break;
    case QmLayerKeyAction::kBeginRename:
        // Renames the topmost selected layer.
        if (const QmLayerRow* row = model_.rowAt(selected.front()))
            beginRename(row->id());
        break;
    case QmLayerKeyAction::kDeleteLayers:
        if (commands_.deleteLayers)
            commands_.deleteLayers();
        break;
    case QmLayerKeyAction::kTypeAhead:
        // The cast keeps only the key code's low byte.
        typeAhead(static_cast<char>(key.key));
        break;
    case QmLayerKeyAction::kNone:
        break;
    }
}

void QmLayerListCtrl::keyPressEvent(QKeyEvent* event) {
    QmLayerKey key;
    key.key = event->key();
    key.ctrl = event->modifiers() & Qt::ControlModifier;
    key.shift = event->modifiers() & Qt::ShiftModifier;
    key.alt = event->modifiers() & Qt::AltModifier;
    // The same decision handleKey makes, taken here to choose between the list and the table's own
    // handling.
    const QmLayerKeyAction action =
        qmLayerKeyAction(key, static_cast<int>(selectedRows().size()), isEditing());
    if (action == QmLayerKeyAction::kNone) {
        // F2 with other than one row does nothing; other keys move as a table does.
        if (event->key() != Qt::Key_F2)
            QTableView::keyPressEvent(event);
        return;
    }
    handleKey(key);
}

void QmLayerListCtrl::typeAhead(char c) {
    const std::vector<int> selected = selectedRows();
    // The search starts from the topmost selected row, or -1 with nothing selected; -1 from the
    // search leaves the selection alone.
    const int row =
        qmLayerTypeAheadRow(model_.names(), selected.empty() ? -1 : selected.front(), c);
    if (row < 0)
        return;
    selectOnly(row);
    setFocus();
}

std::vector<QmLayerMenuItem> QmLayerListCtrl::contextMenuItems() const {
    QmLayerMenuState s;
    s.selectedCount = static_cast<int>(selectedRows().size());
    // A missing callable reads as unchecked, and missing filter getters give null filters.
    s.filterCheck = commands_.filterCheck && commands_.filterCheck();
    s.root = commands_.rootFilter ? commands_.rootFilter() : nullptr;
    s.current = commands_.currentFilter ? commands_.currentFilter() : nullptr;
    s.text = [](int id) { return LoadModuleString(id); };
    return qmLayerContextMenu(s);
}

void QmLayerListCtrl::contextMenuEvent(QContextMenuEvent* event) {
    if (busy())
        return;
    const std::vector<QmLayerMenuItem> items = contextMenuItems();
    QMenu menu(this);
    // Recursive: separators are copied, items with children or with command 0 become submenus, and
    // others become actions carrying their command in data.
    std::function<void(QMenu*, const std::vector<QmLayerMenuItem>&)> build =
        [&](QMenu* m, const std::vector<QmLayerMenuItem>& list) {
            for (const QmLayerMenuItem& item : list) {
                if (item.isSeparator()) {
                    m->addSeparator();
                } else if (!item.submenu.empty() || item.command == 0) {
                    build(m->addMenu(QString::fromStdString(item.text)), item.submenu);
                } else {
                    QAction* a = m->addAction(QString::fromStdString(item.text));
                    a->setData(item.command);
                    // Only checked items are made checkable, so unchecked items show no check
                    // mark.
                    a->setCheckable(item.checked);
                    a->setChecked(item.checked);
                }
            }
        };
    build(&menu, items);
    // exec blocks until the menu closes; dismissing it runs nothing.
    if (QAction* chosen = menu.exec(event->globalPos()))
        runMenuCommand(chosen->data().toInt());
}

void QmLayerListCtrl::runMenuCommand(int command) {
    using namespace QmLayerMenuCommand;
    auto call = [](const std::function<void()>& f) {
        if (f)
            f();
    };
    // Taken before any command below changes the selection.
    const std::vector<int> selected = selectedRows();
    switch (command) {
    case kSetCurrent:
        return call(commands_.setCurrent);
    case kNewLayer:
        return call(commands_.newLayer);
    case kSelectAll:
        return selectAll();
    case kClearSelection:
        return clearSelection();
    case kSelectAllButCurrent: {
        selectAll();
        // Everything except the current layer's row ends up selected; an unlisted current layer
        // leaves all selected.
        const int row = model_.rowOfLayer(model_.currentLayer());
        if (row >= 0)
            selectionModel()->select(model_.index(row, 0),
                                     QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        return;
    }
    case kInvertSelection: {
        // Toggles every row, so selected rows become unselected and the rest selected; an empty
        // list is left alone.
        if (model_.rowCount() == 0)
            return;
        const QItemSelection all(model_.index(0, 0),
                                 model_.index(model_.rowCount() - 1, model_.columnCount() - 1));
        selectionModel()->select(all, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
        return;
    }
    case kToggleFilterCheck:
        return call(commands_.toggleFilterCheck);
    case kSaveLayerState:
        return call(commands_.saveLayerState);
    case kLayerStateManager:
        return call(commands_.layerStateManager);
    case kDeleteLayers:
        return call(commands_.deleteLayers);
    case kRenameLayer:
        // The rename runs only for a count the logic allows; otherwise a message box explains it.
        if (qmLayerRenameCommandAllowed(static_cast<int>(selected.size())))
            beginRename(model_.rowAt(selected.front())->id());
        else
            qmMessageBoxId(QmRes::kListRenameOneLayer, MB_OK | MB_ICONEXCLAMATION);
        return;
    case kRemoveFromGroup: {
        KtLyLayerFilter* current = commands_.currentFilter ? commands_.currentFilter() : nullptr;
        // Only when the current filter is a group are the selected layers removed from it and the
        // dialog told.
        auto* group = dynamic_cast<KtLyLayerGroup*>(current);
        if (!group)
            return;
        for (const QmLayerEntry* e : selectedEntries())
            group->removeLayerId(e->objectId);
        return call(commands_.groupsChanged);
    }
    default:
        break;
    }
    // Commands not matched above are looked up in the menu as it would be built now.
    const KtLyLayerFilter* named = qmLayerMenuFilter(contextMenuItems(), command);
    if (!named)
        return;
    // The menu walks the dialog's own tree; the filter is that tree's node.
    auto* filter = const_cast<KtLyLayerFilter*>(named);
    // Commands in the filter range make that filter current; any other command naming a group adds
    // the selected layers to it and tells the dialog.
    if (command >= kFirstFilter && command <= kLastFilter) {
        if (commands_.setCurrentFilter)
            commands_.setCurrentFilter(filter);
    } else if (auto* group = dynamic_cast<KtLyLayerGroup*>(filter)) {
        for (const QmLayerEntry* e : selectedEntries())
            group->addLayerId(e->objectId);
        call(commands_.groupsChanged);
    }
}

void QmLayerListCtrl::startDrag(Qt::DropActions) {
    // Nothing selected starts no drag and does not call dragStarted.
    if (selectedRows().empty())
        return;
    // Called before the drag runs, so the dialog is ready before any drop.
    if (commands_.dragStarted)
        commands_.dragStarted();
    auto* drag = new QDrag(this);
    // The data is built from every selected cell, not one per row.
    drag->setMimeData(model_.mimeData(selectedIndexes()));
    // Copy is the only action offered and the default; exec blocks until the drag ends.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

QString QmLayerListCtrl::tooltipFor(const QModelIndex& index) const {
    const int id = columnIdOf(index);
    // Only the name, linetype and plot style columns, and the column with id kExtra12 when it is
    // the description, get tooltips.
    if (id != kName && id != kLineType && id != kPlotStyle && id != kExtra12)
        return {};
    if (id == kExtra12 && model_.columnIds().descriptionColumn != kExtra12)
        return {};
    const QString text = index.data(Qt::DisplayRole).toString();
    const QFontMetrics fm(horizontalHeader()->font());
    // Shown only for text that does not fit: 120 pixels of text plus 6 in a 110-pixel column shows
    // it, measured in the header's font.
    return fm.horizontalAdvance(text) + kTextIndent > columnWidth(index.column()) ? text
                                                                                  : QString();
}

bool QmLayerListCtrl::viewportEvent(QEvent* event) {
    // Every tooltip event over the viewport is handled here and reports handled, so the view shows
    // none of its own; an empty text hides any shown one.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = tooltipFor(indexAt(help->pos()));
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    return QTableView::viewportEvent(event);
}

int QmLayerListCtrl::fitWidth(int section) const {
    const QFontMetrics fm(font());
    const int id = model_.columnId(section);
    // Every column is at least as wide as its title plus 20 pixels; icon columns get only that.
    int width = QFontMetrics(horizontalHeader()->font())
                    .horizontalAdvance(model_.headerData(section, Qt::Horizontal).toString()) +
                20;
    const bool text = id == kName || id == kColor || id == kLineType || id == kLineWeight ||
                      id == kPlotStyle || id == model_.columnIds().descriptionColumn;
    if (!text)
        return width;
    // Text columns scan every row: colour texts add 20 for the swatch and lineweight texts take
    // half again for the bar, so 40 pixels becomes 60.
    for (int r = 0; r < model_.rowCount(); ++r) {
        const int w = fm.horizontalAdvance(model_.index(r, section).data().toString());
        width = std::max(width, id == kColor ? w + 20 : id == kLineWeight ? w * 3 / 2 : w);
    }
    return width;
}

void QmLayerListCtrl::setPaletteLook(bool palette) {
    // Off, the flag makes applyStyles, and every later style change, do nothing.
    paletteLook_ = palette;
    applyStyles();
}

void QmLayerListCtrl::applyStyles() {
    if (!paletteLook_)
        return;
    ktuiStyleManager()->applyTo(this, QString::fromLatin1(KtUiStyleManager::kLayerPalListCtrl));
    ktuiStyleManager()->applyTo(horizontalHeader(),
                                QString::fromLatin1(KtUiStyleManager::kLayerPalListHeader));
    viewport()->update();
}

// Icons are loaded on first use and cached by id; the cache is mutable so that const painting can
// fill it, and a pixmap that fails to load is cached as well.
QPixmap QmLayerListCtrl::image(int id) const {
    auto it = images_.find(id);
    if (it != images_.end())
        return *it;
    const QPixmap pixmap = qmResourceIcon(id).pixmap(kIconWidth, kIconWidth);
    images_.insert(id, pixmap);
    return pixmap;
}
