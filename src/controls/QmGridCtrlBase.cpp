/*
 * Puts a QTableView front end on a QmGridCtrlCore, which holds the cells, their kinds, the focused
 * cell and the type-ahead text. QmGridCtrlModel registers as the core's observer and turns its
 * reset, row-change and append calls into Qt model signals. QmGridCtrlDelegate builds a line edit
 * or combo by cell kind, writes edits back with core_.setCell, and paints images, picker buttons
 * and the focus box. QmGridCtrlBase owns all three, feeds mouse and key input to the core and
 * carries out each returned QmGridAction in perform; while editor_ is set its own input handling
 * steps aside.
 */
#include "controls/QmGridCtrlBase.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>

namespace {

// Room in pixels for a cell image; the blank icon, the editor offset and the glyph sizes all use
// it.
constexpr int kImageWidth = 16;
// Combo drop-down height in pixels, divided by the row height to give the visible entry count;
// e.g. 20-pixel rows give 204 / 20 = 10 entries.
constexpr int kComboDropHeight = 204;

QString qtext(const std::string& s) {
    return QString::fromStdString(s);
}

// Keeps the room of an image that the grid paints itself (a swatch), so that the text
// stands where it would beside an icon.
const QIcon& blankIcon() {
    // Built once, on first use, and shared by every cell.
    static const QIcon icon = [] {
        QPixmap pixmap(kImageWidth, kImageWidth);
        pixmap.fill(Qt::transparent);
        return QIcon(pixmap);
    }();
    return icon;
}

// These four kinds make a cell editable in flags() and are the kinds createEditor builds an editor
// for.
bool editorKind(int kind) {
    return kind == kQmGridEditBox || kind == kQmGridComboList || kind == kQmGridComboEditable ||
           kind == kQmGridEditWithButton;
}

} // namespace

// ---- Model ----------------------------------------------------------------------------------

QmGridCtrlModel::QmGridCtrlModel(QmGridCtrlCore& core, QmGridCtrlBase& view, QObject* parent)
    : QAbstractTableModel(parent), core_(core), view_(view) {
    // The destructor unsets the observer again, so the core is not left calling a deleted model.
    core_.setObserver(this);
}

QmGridCtrlModel::~QmGridCtrlModel() {
    core_.setObserver(nullptr);
}

int QmGridCtrlModel::rowCount(const QModelIndex& parent) const {
    // Flat table: any valid parent has no rows or columns.
    return parent.isValid() ? 0 : core_.rowCount();
}

int QmGridCtrlModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : core_.columnCount();
}

QVariant QmGridCtrlModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const QmGridCell& cell = core_.cell(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return qtext(cell.text);
    // A negative image means no decoration; an image with no icon gets a blank 16-pixel icon so
    // the text is indented as if one were there, and the delegate paints the image into that
    // space.
    case Qt::DecorationRole: {
        if (cell.image < 0)
            return {};
        const QIcon icon = view_.cellIcon(cell.image);
        return icon.isNull() ? blankIcon() : icon;
    }
    // Custom roles expose the raw image number and the cell kind.
    case kImageRole:
        return cell.image;
    case kKindRole:
        return core_.kind(index.row(), index.column());
    default:
        return {};
    }
}

QVariant QmGridCtrlModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Sections beyond the titles list fall through to Qt's default header text.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < titles_.size())
        return titles_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags QmGridCtrlModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editorKind(core_.kind(index.row(), index.column())))
        flags |= Qt::ItemIsEditable;
    return flags;
}

void QmGridCtrlModel::setColumnTitles(QStringList titles) {
    titles_ = std::move(titles);
    // With no columns there is no valid section range to announce.
    if (core_.columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, core_.columnCount() - 1);
}

void QmGridCtrlModel::columnsChanged() {
    // A full reset makes the view refetch the column count and every cell.
    beginResetModel();
    endResetModel();
}

// gridAboutToReset and gridReset map onto Qt's begin and end reset, so the core must call them as
// a pair around each reset.
void QmGridCtrlModel::gridAboutToReset() {
    beginResetModel();
}

void QmGridCtrlModel::gridReset() {
    endResetModel();
}

void QmGridCtrlModel::gridRowChanged(int row) {
    if (core_.columnCount() > 0)
        emit dataChanged(index(row, 0), index(row, core_.columnCount() - 1));
}

// Pairs with gridRowAppended around the core's append of one row at index row.
void QmGridCtrlModel::gridAboutToAppendRow(int row) {
    beginInsertRows({}, row, row);
}

void QmGridCtrlModel::gridRowAppended() {
    endInsertRows();
}

// ---- Delegate -------------------------------------------------------------------------------

QmGridCtrlDelegate::QmGridCtrlDelegate(QmGridCtrlCore& core, QmGridCtrlBase& view)
    : QStyledItemDelegate(&view), core_(core), view_(view) {}

QWidget* QmGridCtrlDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const {
    // Kinds without an editor yield a null editor, which Qt treats as no edit.
    const int kind = core_.kind(index.row(), index.column());
    QWidget* editor = nullptr;
    if (kind == kQmGridEditBox || kind == kQmGridEditWithButton) {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(QmGridCtrlBase::kEditBoxName);
        edit->setFont(view_.font());
        editor = edit;
    } else if (kind == kQmGridComboList || kind == kQmGridComboEditable) {
        auto* combo = new QComboBox(parent);
        combo->setObjectName(QmGridCtrlBase::kComboName);
        combo->setEditable(kind == kQmGridComboEditable);
        // A row height of 0 is treated as 1, and at least one entry always shows.
        combo->setMaxVisibleItems(
            std::max(1, kComboDropHeight / std::max(1, view_.rowHeight(index.row()))));
        const QmGridComboEntries entries = core_.comboEntries(index.row(), index.column());
        for (std::size_t i = 0; i < entries.texts.size(); ++i) {
            // The images list may be shorter than the texts; missing images are -1. Each entry
            // keeps its image number as item data, which setEditorData matches and setModelData
            // reads back.
            const int image = i < entries.images.size() ? entries.images[i] : -1;
            combo->addItem(image >= 0 ? view_.cellIcon(image) : QIcon(), qtext(entries.texts[i]),
                           image);
        }
        // Only an editable combo has a line edit; typingLimit_ caps how much can be typed into it.
        if (combo->lineEdit())
            combo->lineEdit()->setMaxLength(typingLimit_);
        // Choosing an entry is the whole edit.
        connect(combo, &QComboBox::activated, this, [this, combo] {
            // createEditor is const, but commitData and closeEditor are signals emitted on the
            // delegate, hence the const_cast.
            auto* self = const_cast<QmGridCtrlDelegate*>(this);
            emit self->commitData(combo);
            emit self->closeEditor(combo, QAbstractItemDelegate::NoHint);
        });
        editor = combo;
    }
    // Recorded on the view so its mouse and key handlers know an edit is open; null for kinds
    // without an editor.
    view_.editor_ = editor;
    return editor;
}

void QmGridCtrlDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QmGridCell& cell = core_.cell(index.row(), index.column());
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(qtext(cell.text));
        edit->selectAll();
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // The entry that shows what the cell shows: text and image, else the text alone.
        int found = -1;
        // An exact match on text and image comes first, then a match on text alone; with neither,
        // index -1 leaves the combo with no current entry.
        for (int i = 0; i < combo->count() && found < 0; ++i)
            if (combo->itemText(i) == qtext(cell.text) && combo->itemData(i).toInt() == cell.image)
                found = i;
        if (found < 0)
            found = combo->findText(qtext(cell.text));
        combo->setCurrentIndex(found);
        // An editable combo shows the cell's text even when no entry matched.
        if (combo->isEditable())
            combo->setEditText(qtext(cell.text));
    }
}

void QmGridCtrlDelegate::setModelData(QWidget* editor, QAbstractItemModel*,
                                      const QModelIndex& index) const {
    const int row = index.row(), column = index.column();
    std::string text;
    // A line edit keeps the cell's image; an editable combo takes the image of the entry matching
    // the typed text, or -1 for free text; a list combo takes the chosen entry's image.
    int image = core_.cell(row, column).image;
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        text = edit->text().toStdString();
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        if (combo->isEditable()) {
            const QString typed = combo->currentText();
            const int entry = combo->findText(typed);
            text = typed.toStdString();
            image = entry >= 0 ? combo->itemData(entry).toInt() : -1;
        } else {
            // A list combo with nothing chosen leaves the cell as it was.
            if (combo->currentIndex() < 0)
                return;
            text = combo->currentText().toStdString();
            image = combo->currentData().toInt();
        }
    } else {
        return;
    }
    // The model parameter is not used; cellEdited is emitted only when setCell returns true.
    if (core_.setCell(row, column, false, text, image))
        emit view_.cellEdited(row, column);
}

void QmGridCtrlDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const {
    QRect rect = option.rect;
    // The editor starts right of the 16-pixel image and, for a picker cell, ends rect.height()
    // pixels short of the right edge; e.g. a cell at x 0, 100 wide and 20 high, with an image,
    // gives an editor from 16 to 79.
    if (core_.cell(index.row(), index.column()).image >= 0)
        rect.setLeft(rect.left() + kImageWidth);
    if (core_.kind(index.row(), index.column()) == kQmGridEditWithButton)
        rect.setRight(rect.right() - rect.height());
    editor->setGeometry(rect);
}

void QmGridCtrlDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    // initStyleOption fills the text and icon from the model's display and decoration roles.
    initStyleOption(&opt, index);
    // The grid draws its own focus: the focused cell, not the focused row.
    opt.state &= ~QStyle::State_HasFocus;
    // A cell with no text draws its image centred in the cell.
    const bool imageOnly = opt.text.isEmpty();
    if (imageOnly) {
        opt.decorationPosition = QStyleOptionViewItem::Top;
        opt.decorationAlignment = Qt::AlignCenter;
    }
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    const int row = index.row(), column = index.column();
    const int image = core_.cell(row, column).image;
    // The view's hook paints only images that have no icon, into the decoration rect that the
    // blank icon reserved.
    if (image >= 0 && view_.cellIcon(image).isNull()) {
        const QRect imageRect =
            style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, opt.widget);
        view_.paintCellImage(painter, imageRect, row, column, image);
    }
    if (core_.kind(row, column) == kQmGridEditWithButton) {
        // The picker button is kQmGridButtonWidth wide at the cell's right edge, drawn over what
        // the style painted there, with a down arrow inset 3 pixels.
        const QRect button(opt.rect.right() - kQmGridButtonWidth + 1, opt.rect.top(),
                           kQmGridButtonWidth, opt.rect.height());
        painter->fillRect(button, opt.palette.button());
        painter->setPen(opt.palette.mid().color());
        painter->drawRect(button.adjusted(0, 0, -1, -1));
        QStyleOption arrow;
        arrow.rect = button.adjusted(3, 3, -3, -3);
        arrow.palette = opt.palette;
        style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, opt.widget);
    }
    // The dotted box marks the core's focused cell and shows only while the grid has focus;
    // focusInEvent and focusOutEvent repaint so it appears and disappears.
    if (row == core_.focusedRow() && column == core_.focusedColumn() && view_.hasFocus()) {
        painter->save();
        painter->setPen(QPen(opt.palette.text().color(), 1, Qt::DotLine));
        painter->drawRect(opt.rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
}

// ---- View -----------------------------------------------------------------------------------

QmGridCtrlBase::QmGridCtrlBase(std::unique_ptr<QmGridCtrlCore> core, QWidget* parent)
    : QTableView(parent), corePtr_(std::move(core)), core_(*corePtr_), model_(core_, *this),
      delegate_(core_, *this) {
    // The initializer list depends on corePtr_, core_, model_ and delegate_ being declared in that
    // order, since core_ binds to *corePtr_ and model_ and delegate_ bind to core_.
    setModel(&model_);
    setItemDelegate(&delegate_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // No Qt edit triggers: editors open only when perform acts on an action from the core.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    // Type-ahead expires kQmGridTypeAheadTimeoutMs after the last character: showTypeAhead
    // restarts the timer, and its timeout clears both the core's buffer and the tip.
    typeAheadTimer_.setSingleShot(true);
    typeAheadTimer_.setInterval(kQmGridTypeAheadTimeoutMs);
    connect(&typeAheadTimer_, &QTimer::timeout, this, [this] {
        core_.clearTypeAhead();
        hideTypeAhead();
    });
    // The core's copy of the selected rows is refreshed after each selection change and after each
    // model reset.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QmGridCtrlBase::syncSelection);
    connect(&model_, &QAbstractItemModel::modelReset, this, &QmGridCtrlBase::syncSelection);
}

QmGridCtrlBase::~QmGridCtrlBase() = default;

void QmGridCtrlBase::setColumnTitles(const QStringList& titles) {
    model_.setColumnTitles(titles);
}

void QmGridCtrlBase::columnsChanged() {
    model_.columnsChanged();
}

void QmGridCtrlBase::selectRows(const std::vector<int>& rows) {
    QItemSelection selection;
    // Rows outside the core are skipped and the new set replaces the old; the resulting
    // selectionChanged makes syncSelection copy it into the core.
    for (int row : rows)
        if (row >= 0 && row < core_.rowCount())
            selection.select(model_.index(row, 0), model_.index(row, core_.columnCount() - 1));
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// Default hooks: no icons, no painted images, no button action, no right-release action.
QIcon QmGridCtrlBase::cellIcon(int) const {
    return {};
}

bool QmGridCtrlBase::paintCellImage(QPainter*, const QRect&, int, int, int) const {
    return false;
}

void QmGridCtrlBase::buttonPressed(int, int) {}

void QmGridCtrlBase::cellRightRelease(int, int, const QPoint&) {}

// The default cell width is the column's width whatever the row.
int QmGridCtrlBase::cellWidth(int, int column) const {
    return columnWidth(column);
}

void QmGridCtrlBase::syncSelection() {
    std::vector<int> rows;
    // Rows are passed to the core in selection-model order, not sorted.
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    core_.setSelectedRows(std::move(rows));
}

void QmGridCtrlBase::mousePressEvent(QMouseEvent* event) {
    if (editor_) {
        // A press outside the open editor only takes the focus back (the editor ends).
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    // Qt's own press handling runs first, updating selection and the current index, before the
    // core sees the press.
    QTableView::mousePressEvent(event);
    if (!index.isValid())
        return;
    const int row = index.row(), column = index.column();
    if (event->button() == Qt::LeftButton) {
        const QRect rect = visualRect(index);
        const bool ctrlOrShift = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
        // The core receives the press position relative to the cell's left edge and the cell's
        // width; e.g. a click at view x 190 on a cell spanning 100 to 199 passes 90 and 100.
        perform(core_.leftPress(row, column, ctrlOrShift,
                                event->position().toPoint().x() - rect.left(), rect.width()));
    } else if (event->button() == Qt::RightButton) {
        // The result of rightPress is not performed; only a repaint follows.
        core_.rightPress(row, column);
        viewport()->update();
    }
}

void QmGridCtrlBase::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    // The right-release hook fires only over a cell and with no editor open, and gets the global
    // cursor position.
    if (event->button() == Qt::RightButton && index.isValid() && !editor_)
        cellRightRelease(index.row(), index.column(), event->globalPosition().toPoint());
}

void QmGridCtrlBase::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (editor_ || !index.isValid() || event->button() != Qt::LeftButton) {
        QTableView::mouseDoubleClickEvent(event);
        return;
    }
    // The first press of the double click has begun the edit already; a second one would
    // toggle a two-state cell back or press a picker twice.
    event->accept();
}

void QmGridCtrlBase::keyPressEvent(QKeyEvent* event) {
    // While an editor is open, keys go to QTableView unchanged.
    if (editor_) {
        QTableView::keyPressEvent(event);
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // Rows per page from the first row's height, each term at least 1; e.g. a 200-pixel viewport
    // with 20-pixel rows gives 10.
    const int pageRows = std::max(1, viewport()->height() / std::max(1, rowHeight(0)));
    // Width is 0 when the core has no focused cell.
    const int width =
        core_.focusedRow() >= 0 ? cellWidth(core_.focusedRow(), core_.focusedColumn()) : 0;
    // Each mapped key goes to the core with the Ctrl state, page size and focused-cell width, and
    // the returned action is performed.
    auto key = [&](QmGridKey k) { perform(core_.key(k, ctrl, pageRows, width)); };
    switch (event->key()) {
    case Qt::Key_Space:
        return key(QmGridKey::kSpace);
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // The list pages as it always does; the focused cell follows its current row.
        QTableView::keyPressEvent(event);
        if (currentIndex().isValid())
            core_.setFocusedCell(currentIndex().row(), core_.focusedColumn());
        viewport()->update();
        return;
    case Qt::Key_End:
        return key(QmGridKey::kEnd);
    case Qt::Key_Home:
        return key(QmGridKey::kHome);
    case Qt::Key_Left:
        return key(QmGridKey::kLeft);
    case Qt::Key_Right:
        return key(QmGridKey::kRight);
    case Qt::Key_Up:
        return key(QmGridKey::kUp);
    case Qt::Key_Down:
        return key(QmGridKey::kDown);
    case Qt::Key_F2:
        return key(QmGridKey::kF2);
    default:
        break;
    }
    const QString text = event->text();
    // Printable text without Ctrl or Alt goes to the core as typed characters; every other
    // unmapped key reaches QTableView.
    if (!text.isEmpty() && text.at(0).isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        perform(core_.character(text.toStdString(), width));
        return;
    }
    QTableView::keyPressEvent(event);
}

void QmGridCtrlBase::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    viewport()->update();
}

void QmGridCtrlBase::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void QmGridCtrlBase::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Only the editor the delegate recorded clears editor_; focus returns to the grid after each
    // close so its key handling resumes.
    if (editor == editor_)
        editor_ = nullptr;
    QTableView::closeEditor(editor, hint);
    setFocus();
}

void QmGridCtrlBase::perform(QmGridAction action) {
    // Row and column are the core's focused cell after it acted.
    const int row = core_.focusedRow(), column = core_.focusedColumn();
    switch (action) {
    case QmGridAction::kMoved:
        showFocusedCell();
        break;
    // All three editor actions go through Qt's edit, and the delegate picks the editor from the
    // cell's kind, not from the action.
    case QmGridAction::kOpenEditBox:
    case QmGridAction::kOpenCombo:
    case QmGridAction::kOpenComboEdit:
        scrollTo(model_.index(row, column));
        edit(model_.index(row, column));
        break;
    case QmGridAction::kButtonPressed:
        scrollTo(model_.index(row, column));
        buttonPressed(row, column);
        break;
    case QmGridAction::kTypeAhead:
        showTypeAhead();
        showFocusedCell();
        break;
    case QmGridAction::kBeep:
        QApplication::beep();
        break;
    case QmGridAction::kToggled:
    case QmGridAction::kSelectOnly:
    case QmGridAction::kNone:
        viewport()->update();
        break;
    }
}

void QmGridCtrlBase::showFocusedCell() {
    if (core_.focusedRow() < 0)
        return;
    const QModelIndex index = model_.index(core_.focusedRow(), core_.focusedColumn());
    // setCurrentIndex is used only on a row change, where the view's selection follows it; within
    // the same row the current index moves with NoUpdate, leaving the selection untouched.
    if (currentIndex().row() != index.row())
        setCurrentIndex(index);
    else
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    scrollTo(index);
    viewport()->update();
}

void QmGridCtrlBase::showTypeAhead() {
    // The tip shows the typed text followed by an underscore near the grid's top-left corner, and
    // every call restarts the timeout.
    tip_ = QString::fromStdString(core_.typeAheadText()) + QLatin1Char('_');
    QToolTip::showText(mapToGlobal(QPoint(5, 5)), tip_, this);
    typeAheadTimer_.start();
}

void QmGridCtrlBase::hideTypeAhead() {
    // Clears the stored tip text and hides whatever tooltip is showing.
    tip_.clear();
    QToolTip::hideText();
}
