/*
 * Shows the layer state editor's records as a ten-column table and turns clicks and Space/Enter on
 * cells into cellClicked signals for the dialog to act on. QmEditLayerStateModel reads every cell
 * straight from the editor when the view asks. It keeps its own row count, rows_, which changes
 * only between the begin and end of a row signal, so the view's count stays in step with the
 * editor. Records are changed through the editor first; the dialog then calls rowsChanged,
 * appendLayers or removeRecords so the view repaints or reads again. CQmEditLayerStateListCtrl
 * owns the model and keeps a multi-row selection through a plain click, so one edit can cover
 * every selected row.
 */
#include "statedialogs/CQmEditLayerStateListCtrl.h"

#include "KtCmColor.h"
#include "QmResourceIds.h"
#include "frame/QmLayerAppsModule.h"
#include "layers/QmColorText.h"
#include "layers/QmPropertyText.h"
#include "statedialogs/QmResourceIcon.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// One column's header text, as a resource id, and its starting width in pixels; kColumns is
// indexed by column number in headerData and in the list's constructor.
struct ColumnSpec {
    int titleId;
    int width;
};

// Titles and widths, in column order.
constexpr ColumnSpec kColumns[kQmStateEditColumnCount] = {
    {QmRes::kStateColName, 100},      {QmRes::kStateColOn, 30},
    {QmRes::kStateColFrozen, 60},     {QmRes::kStateColLocked, 60},
    {QmRes::kStateColColor, 80},      {QmRes::kStateColLinetype, 80},
    {QmRes::kStateColLineweight, 80}, {QmRes::kStateColPlotStyle, 80},
    {QmRes::kStateColPlot, 80},       {QmRes::kStateColNewVpFreeze, 80},
};

// Converts an editor string to the QString the view shows.
QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// A colour swatch with a frame, so that white shows on white.
QPixmap swatch(const QColor& color) {
    // 12 by 12 pixels, the icon size the list sets, so the swatch is drawn unscaled; the frame
    // covers the outermost ring of pixels.
    QPixmap pixmap(12, 12);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(Qt::darkGray);
    painter.drawRect(0, 0, 11, 11);
    return pixmap;
}

// Centres the icon of a cell that has no text (the flag columns).
class CentredIconDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Flag cells give no display text, so an empty text marks them; their icon is moved to the top
    // and centred instead of sitting left of a missing label. Cells with text keep the default
    // layout.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->text.isEmpty()) {
            option->decorationPosition = QStyleOptionViewItem::Top;
            option->decorationAlignment = Qt::AlignCenter;
        }
    }
};

} // namespace

// The icons are loaded once here, so data() hands out stored copies. rows_ starts at the editor's
// record count at construction.
QmEditLayerStateModel::QmEditLayerStateModel(QmLayerStateEditor& editor, bool millimetres,
                                             QObject* parent)
    : QAbstractTableModel(parent), editor_(editor), rows_(static_cast<int>(editor.size())),
      millimetres_(millimetres), current_(qmResourceIcon(QmRes::kImgCurrent)),
      on_(qmResourceIcon(QmRes::kImgOn)), off_(qmResourceIcon(QmRes::kImgOff)),
      frozen_(qmResourceIcon(QmRes::kImgFrozen)), thawed_(qmResourceIcon(QmRes::kImgThawed)),
      locked_(qmResourceIcon(QmRes::kImgLocked)), unlocked_(qmResourceIcon(QmRes::kImgUnlocked)),
      plot_(qmResourceIcon(QmRes::kImgPlottable)), noPlot_(qmResourceIcon(QmRes::kImgNotPlottable)),
      vpFrozen_(qmResourceIcon(QmRes::kImgVpFrozen)),
      vpThawed_(qmResourceIcon(QmRes::kImgVpThawed)) {}

int QmEditLayerStateModel::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : rows_;
}

// Every row has the same ten columns; child indexes get none.
int QmEditLayerStateModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kQmStateEditColumnCount;
}

QVariant QmEditLayerStateModel::data(const QModelIndex& index, int role) const {
    // Rows at or past rows_ are ignored, since during appendLayers the editor already holds
    // records the view has not yet been told of.
    if (!index.isValid() || index.row() >= rows_)
        return {};
    const CQmLayerStateInfo& info = editor_.record(static_cast<std::size_t>(index.row()));
    const auto column = static_cast<QmStateEditColumn>(index.column());
    // Every cell, flag or text, is centred.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    if (QmLayerStateEditor::isFlagColumn(column)) {
        // The flag as the cell should show it, taken from the record through the editor's rule for
        // that column.
        const bool set = QmLayerStateEditor::shownFlag(info, column);
        if (role == Qt::DecorationRole) {
            switch (column) {
            case QmStateEditColumn::kOn:
                return set ? on_ : off_;
            case QmStateEditColumn::kFrozen:
                return set ? frozen_ : thawed_;
            case QmStateEditColumn::kLocked:
                return set ? locked_ : unlocked_;
            case QmStateEditColumn::kPlot:
                return set ? plot_ : noPlot_;
            default:
                // Any other flag column gets the viewport frozen/thawed pair.
                return set ? vpFrozen_ : vpThawed_;
            }
        }
        // For tests and accessibility: whether the flag shows as set.
        if (role == Qt::UserRole)
            return set;
        // Flag cells have no display text, which is what makes CentredIconDelegate centre their
        // icon.
        return {};
    }
    switch (column) {
    case QmStateEditColumn::kName:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return text(info.name());
        // Only the row whose record was the current layer shows the mark; other name cells have no
        // icon.
        if (role == Qt::DecorationRole && info.wasCurrent())
            return current_;
        return {};
    case QmStateEditColumn::kColor: {
        // The colour is read from the editor by row, not from the record held in info.
        const KtCmColor color = editor_.color(static_cast<std::size_t>(index.row()));
        if (role == Qt::DisplayRole)
            return text(qmStateColorDisplayText(qmColorToText(color)));
        if (role == Qt::DecorationRole)
            return swatch(QColor(color.red(), color.green(), color.blue()));
        return {};
    }
    case QmStateEditColumn::kLinetype:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return text(qmLinetypeDisplayName(info.linetype()));
        return {};
    case QmStateEditColumn::kLineweight:
        // The text depends on the units chosen when the model was made; the module string is
        // passed as the text of the default lineweight.
        if (role == Qt::DisplayRole)
            return text(qmLineweightStateText(info.lineWeight(), millimetres_,
                                              LoadModuleString(QmRes::kLineweightDefault)));
        return {};
    case QmStateEditColumn::kPlotStyle:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return text(qmPlotStyleDisplayName(info.plotStyle()));
        return {};
    default:
        return {};
    }
}

QVariant QmEditLayerStateModel::headerData(int section, Qt::Orientation orientation,
                                           int role) const {
    // Vertical headers and sections outside the ten columns give nothing; the bound also keeps the
    // kColumns lookup in range.
    if (orientation != Qt::Horizontal || section < 0 || section >= kQmStateEditColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return text(LoadModuleString(kColumns[section].titleId));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

// Each row gets its own dataChanged over all ten columns. Rows at or past rows_ are skipped, so
// stale or out-of-range numbers cannot form invalid indexes; rows {2, 3} give two signals.
void QmEditLayerStateModel::rowsChanged(const std::vector<std::size_t>& rows) {
    for (std::size_t row : rows)
        if (static_cast<int>(row) < rows_)
            emit dataChanged(index(static_cast<int>(row), 0),
                             index(static_cast<int>(row), kQmStateEditColumnCount - 1));
}

// The editor may add fewer records than names given. Only the count it reports is announced; with
// none added no signal is sent, since an insert with last below first is invalid.
std::size_t QmEditLayerStateModel::appendLayers(const std::vector<std::string>& names) {
    const std::size_t added = editor_.addLayers(names);
    if (added) {
        // The view asks nothing between the editor's change and these signals.
        beginInsertRows({}, rows_, rows_ + static_cast<int>(added) - 1);
        rows_ += static_cast<int>(added);
        endInsertRows();
    }
    return added;
}

// Taken by value so it can be sorted and trimmed in place.
void QmEditLayerStateModel::removeRecords(std::vector<std::size_t> rows) {
    // Sorts, drops duplicates, then drops rows at or past rows_: {7, 2, 3, 3, 9} with rows_ = 8
    // becomes {2, 3, 7}.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::lower_bound(rows.begin(), rows.end(), static_cast<std::size_t>(rows_)),
               rows.end());
    // Counts runs of consecutive rows; {2, 3, 7} has two runs, {2, 3} and {7}.
    std::size_t runs = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        runs += i == 0 || rows[i - 1] + 1 != rows[i] ? 1 : 0;
    // Many scattered rows: the view reads the list again once instead of once per run.
    constexpr std::size_t kMostRunsSignalled = 64;
    // Over 64 runs, the model is reset and the editor removes every row in one call.
    if (runs > kMostRunsSignalled) {
        beginResetModel();
        editor_.removeRows(std::move(rows));
        // After a reset the count is taken back from the editor rather than worked out.
        rows_ = static_cast<int>(editor_.size());
        endResetModel();
        return;
    }
    // Runs of neighbouring rows, last run first, so that earlier rows keep their numbers.
    while (!rows.empty()) {
        // Walks back from the last row to the start of its run; in {2, 3, 7} the first pass takes
        // 7 alone, the second takes 2 to 3.
        std::size_t first = rows.size() - 1;
        while (first > 0 && rows[first - 1] + 1 == rows[first])
            --first;
        const int from = static_cast<int>(rows[first]);
        const int to = static_cast<int>(rows.back());
        // Drops the run just taken, leaving only lower rows, whose numbers this removal does not
        // shift.
        rows.resize(first);
        beginRemoveRows({}, from, to);
        std::vector<std::size_t> run;
        // The editor gets the run as an explicit list of row numbers, one call per run.
        for (int r = from; r <= to; ++r)
            run.push_back(static_cast<std::size_t>(r));
        editor_.removeRows(std::move(run));
        // Lowered before endRemoveRows, so the count matches when the view reads it again.
        rows_ -= to - from + 1;
        endRemoveRows();
    }
}

CQmEditLayerStateListCtrl::CQmEditLayerStateListCtrl(QmLayerStateEditor& editor, bool millimetres,
                                                     QWidget* parent)
    : QTreeView(parent), model_(editor, millimetres) {
    // The model is a member, so it lives exactly as long as the view.
    setModel(&model_);
    // The delegate is parented to the view, which deletes it.
    setItemDelegate(new CentredIconDelegate(this));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // No editor opens in a cell; every edit goes through cellClicked to the dialog.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Matches the 12-pixel swatch and the flag icons.
    setIconSize(QSize(12, 12));
    header()->setStretchLastSection(true);
    header()->setDefaultAlignment(Qt::AlignCenter);
    for (int c = 0; c < kQmStateEditColumnCount; ++c)
        setColumnWidth(c, kColumns[c].width);
}

// Whole rows the selection holds, as row numbers. Sorted because the selection model gives them in
// no set order.
std::vector<std::size_t> CQmEditLayerStateListCtrl::selectedRows() const {
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(static_cast<std::size_t>(index.row()));
    std::sort(rows.begin(), rows.end());
    return rows;
}

// With {1, 4, 5} selected, a click on row 4 gives {1, 4, 5}; a click on row 2 gives {2}.
std::vector<std::size_t> CQmEditLayerStateListCtrl::rowsForClick(std::size_t row) const {
    std::vector<std::size_t> rows = selectedRows();
    if (std::find(rows.begin(), rows.end(), row) == rows.end())
        return {row};
    return rows;
}

void CQmEditLayerStateListCtrl::mousePressEvent(QMouseEvent* event) {
    // A plain click on a row of a selection of several keeps the selection, so that the
    // click's edit applies to every selected row.
    const QModelIndex index = indexAt(event->position().toPoint());
    // Kept only for a plain left press on a row that is selected while more than one row is.
    keepSelection_ = event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier &&
                     index.isValid() && selectionModel()->isRowSelected(index.row(), {}) &&
                     selectionModel()->selectedRows().size() > 1;
    if (keepSelection_) {
        // Moves the current cell without touching the selection, and skips the base handler, which
        // would otherwise select only the pressed row.
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        return;
    }
    QTreeView::mousePressEvent(event);
}

void CQmEditLayerStateListCtrl::mouseReleaseEvent(QMouseEvent* event) {
    // Reset on every release, so a kept press affects only its own release.
    const bool kept = keepSelection_;
    keepSelection_ = false;
    // The base release handler runs only when the base press handler ran, so the two stay paired.
    if (!kept)
        QTreeView::mouseReleaseEvent(event);
    // Any plain left click on a cell, kept or not, may emit cellClicked below.
    if (event->button() != Qt::LeftButton || event->modifiers() != Qt::NoModifier)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    // Clicks on empty space give an invalid index; the name column is never edited by a click.
    if (index.isValid() && index.column() != static_cast<int>(QmStateEditColumn::kName))
        emit cellClicked(index.row(), index.column());
}

void CQmEditLayerStateListCtrl::keyPressEvent(QKeyEvent* event) {
    const QModelIndex index = currentIndex();
    // Space, Return and Enter stand for a click on the current cell.
    const bool edits = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                       event->key() == Qt::Key_Enter;
    if (edits && event->modifiers() == Qt::NoModifier && index.isValid() &&
        index.column() != static_cast<int>(QmStateEditColumn::kName)) {
        // The key is used up here, so the base class does not act on it as well.
        emit cellClicked(index.row(), index.column());
        return;
    }
    // All other keys, and edit keys with modifiers or on the name column, keep their usual
    // behaviour.
    QTreeView::keyPressEvent(event);
}
