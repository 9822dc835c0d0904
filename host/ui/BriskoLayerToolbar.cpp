/*
 * Fills the Layers drop-down from the current drawing and turns clicks on it into "-LAYER"
 * commands. briskoReadLayerRows copies the layer table into plain rows. The model holds those
 * rows, and both the popup delegate and the closed box draw each row with paintRow. The Watcher
 * hears document, editor and database events and marks the combo stale through a queued call. The
 * combo then reads the rows again when it paints or opens its list, or at once if the list is
 * already open. Choosing a row or clicking one of its icons builds command items and passes them
 * to the runner given to the toolbar.
 */
#include "BriskoLayerToolbar.h"

#include "KtApDocManager.h"
#include "KtCmColor.h"
#include "KtDbDatabase.h"
#include "KtDbDatabaseReactor.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbObject.h"
#include "KtDbSymbolTable.h"
#include "KtEdEditorReactor.h"
#include "KtEdWildcard.h"
#include "KtLyLayerFilterManager.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include <strings.h>

namespace {

// The comparison ignores case; briskoReadLayerRows leaves a layer with this name out of the list.
bool isConstraintLayer(const std::string& name) {
    return strcasecmp(name.c_str(), "*ADSK_CONSTRAINTS") == 0;
}

// True colours, and colour indices that map to an RGB value, are packed as 0xRRGGBB. For example,
// 255, 128, 0 gives 0xFF8000. Any other colour falls back to white.
unsigned rgbOf(const KtCmColor& c) {
    if (c.isByColor() || (c.isByACI() && ktcmIndexToRGB(c.colorIndex()) != kKtCmNoRGB))
        return static_cast<unsigned>(c.red()) << 16 | static_cast<unsigned>(c.green()) << 8 |
               c.blue();
    return 0xFFFFFFu;
}

// The filter that decides which layers the toolbar lists: the drawing's current filter when
// the drawing says it applies outside the layer manager, else none.
const KtLyLayerFilter* listFilter(KtDbDatabase* db) {
    // A filter applies only when db belongs to the current document and the use-current-filter
    // flag is set. A current filter equal to the root counts as no filter.
    KtApDocument* doc = ktDocManagerPtr()->curDocument();
    if (!doc || doc->database() != db || !ktedGetUseCurrentFilterFlag())
        return nullptr;
    KtLyLayerFilterManager* manager = ktlyGetLayerFilterManager(db);
    KtLyLayerFilter* root = nullptr;
    KtLyLayerFilter* current = nullptr;
    if (!manager || manager->getFilters(root, current) != Morv::eOk || current == root)
        return nullptr;
    return current;
}

// The state icons, drawn: a lamp (on: lit), a sun or a snowflake, an open or closed lock.
void drawIcon(QPainter& p, const QRect& r, BriskoLayerCombo::Part part, bool set) {
    // `set` means off, frozen or locked. A lit yellow lamp means on; a snowflake of three crossed
    // strokes means frozen and a sun with eight rays means thawed. A locked shackle reaches down
    // to the body, while an unlocked one is lifted 2 px and open on the right. save/restore stops
    // the pen, brush and hints from carrying over to the next cell.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(r).center();
    const QColor ink(70, 70, 70);
    switch (part) {
    case BriskoLayerCombo::kOnIcon:
        p.setPen(QPen(ink, 1));
        p.setBrush(set ? QColor(90, 90, 120) : QColor(250, 215, 40));
        p.drawEllipse(c, 4.5, 4.5);
        break;
    case BriskoLayerCombo::kFreezeIcon:
        if (set) {
            p.setPen(QPen(QColor(40, 110, 200), 1.4));
            for (int i = 0; i < 3; ++i) {
                QTransform t;
                t.translate(c.x(), c.y());
                t.rotate(60.0 * i);
                p.drawLine(t.map(QPointF(-5, 0)), t.map(QPointF(5, 0)));
            }
        } else {
            p.setPen(QPen(QColor(220, 150, 0), 1.2));
            p.setBrush(QColor(250, 200, 40));
            p.drawEllipse(c, 3, 3);
            for (int i = 0; i < 8; ++i) {
                QTransform t;
                t.translate(c.x(), c.y());
                t.rotate(45.0 * i);
                p.drawLine(t.map(QPointF(4.2, 0)), t.map(QPointF(5.8, 0)));
            }
        }
        break;
    case BriskoLayerCombo::kLockIcon: {
        p.setPen(QPen(ink, 1.2));
        p.setBrush(set ? QColor(200, 160, 60) : QColor(230, 230, 230));
        p.drawRect(QRectF(c.x() - 4, c.y() - 1, 8, 6));
        QPainterPath shackle;
        const double lift = set ? 0 : 2;
        shackle.moveTo(c.x() - 2.5, c.y() - 1 - lift);
        shackle.arcTo(QRectF(c.x() - 2.5, c.y() - 6 - lift, 5, 6), 180, -180);
        if (set)
            shackle.lineTo(c.x() + 2.5, c.y() - 1);
        p.setBrush(Qt::NoBrush);
        p.drawPath(shackle);
        break;
    }
    default:
        break;
    }
    p.restore();
}

void paintRow(QPainter& p, const QRect& r, const BriskoLayerRow& row, const QPalette& pal,
              bool selected) {
    // Cells are laid out by Part index times kIconWidth, so the drawing matches what partAt reads
    // back. With a width of 18 and a row 20 high, the swatch is 12 wide, its side is min(12, 14) =
    // 12, and it sits 4 px below the top. The text starts 2 px after the four cells and is elided
    // at the right; the current layer is drawn in bold.
    const int w = BriskoLayerCombo::kIconWidth;
    auto cell = [&](int i) { return QRect(r.left() + i * w, r.top(), w, r.height()); };
    drawIcon(p, cell(BriskoLayerCombo::kOnIcon), BriskoLayerCombo::kOnIcon, row.off);
    drawIcon(p, cell(BriskoLayerCombo::kFreezeIcon), BriskoLayerCombo::kFreezeIcon, row.frozen);
    drawIcon(p, cell(BriskoLayerCombo::kLockIcon), BriskoLayerCombo::kLockIcon, row.locked);
    const QRect swatch = cell(BriskoLayerCombo::kSwatch).adjusted(3, 0, -3, 0);
    const int side = std::min(swatch.width(), r.height() - 6);
    const QRect square(swatch.left(), r.top() + (r.height() - side) / 2, side, side);
    p.fillRect(square, QColor::fromRgb(row.rgb));
    p.setPen(pal.color(QPalette::Dark));
    p.drawRect(square.adjusted(0, 0, -1, -1));
    const QRect text = r.adjusted(4 * w + 2, 0, -2, 0);
    p.setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
    QFont f = p.font();
    f.setBold(row.current);
    p.setFont(f);
    p.drawText(
        text, Qt::AlignVCenter | Qt::AlignLeft,
        p.fontMetrics().elidedText(QString::fromStdString(row.name), Qt::ElideRight, text.width()));
}

class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The base paint is not called, so the selection highlight is filled here before the row
        // is drawn.
        const bool selected = option.state & QStyle::State_Selected;
        if (selected)
            p->fillRect(option.rect, option.palette.highlight());
        // The combo installs this delegate with a BriskoLayerListModel, which the cast relies on;
        // rows past the model's vector are left blank.
        const auto* model = static_cast<const BriskoLayerListModel*>(index.model());
        if (index.row() < static_cast<int>(model->rows().size()))
            paintRow(*p, option.rect, model->rows()[static_cast<std::size_t>(index.row())],
                     option.palette, selected);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The hint is widened by the four cells so that the name still fits after the icons and
        // the swatch, and each row is at least 20 px high.
        return {s.width() + 4 * BriskoLayerCombo::kIconWidth, std::max(s.height(), 20)};
    }
};

} // namespace

// Gives an empty vector when db is null or the layer table cannot be opened. Each record taken
// from the iterator is closed, even one that is not a layer, and then the iterator is deleted and
// the table closed.
std::vector<BriskoLayerRow> briskoReadLayerRows(KtDbDatabase* db) {
    std::vector<BriskoLayerRow> rows;
    if (!db)
        return rows;
    KtDbSymbolTable* table = nullptr;
    if (ktdbOpenObject(table, db->layerTableId(), KtDb::kForRead) != Morv::eOk)
        return rows;
    const KtLyLayerFilter* filter = listFilter(db);
    const KtDbObjectId current = db->clayer();
    KtDbSymbolTableIterator* it = nullptr;
    if (table->newIterator(it) == Morv::eOk) {
        for (; !it->done(); it->step()) {
            KtDbSymbolTableRecord* rec = nullptr;
            if (it->getRecord(rec, KtDb::kForRead) != Morv::eOk)
                continue;
            auto* layer = KtDbLayerTableRecord::cast(rec);
            if (layer) {
                BriskoLayerRow row;
                row.name = layer->name();
                row.current = layer->objectId() == current;
                // `current` is tested before the filter, so the current layer is listed even when
                // the filter rejects it.
                if (!isConstraintLayer(row.name) &&
                    (row.current || !filter || filter->filter(layer))) {
                    row.off = layer->isOff();
                    row.frozen = layer->isFrozen();
                    row.locked = layer->isLocked();
                    row.rgb = rgbOf(layer->color());
                    rows.push_back(std::move(row));
                }
            }
            rec->close();
        }
        delete it;
    }
    table->close();
    return rows;
}

// ---- Model and combo -----------------------------------------------------------------------

void BriskoLayerListModel::setRows(std::vector<BriskoLayerRow> rows) {
    // The reset makes views drop their old indices, so callers must set the current index again
    // afterwards, as reload() does.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// Gives -1 when no row is current, for example for an empty list; setCurrentIndex(-1) then shows
// no row.
int BriskoLayerListModel::currentRow() const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].current)
            return static_cast<int>(i);
    return -1;
}

int BriskoLayerListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant BriskoLayerListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const BriskoLayerRow& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return QString::fromStdString(row.name);
    return {};
}

BriskoLayerCombo::Part BriskoLayerCombo::partAt(int x) {
    // x is in pixels from the row's left edge. 0–17 gives kOnIcon, 18–35 kFreezeIcon, 36–53
    // kLockIcon, 54–71 kSwatch, and 72 or more gives kName. Negative x is checked on its own
    // because -5 / 18 truncates to 0.
    const int i = x / kIconWidth;
    return x < 0 || i >= kName ? kName : static_cast<Part>(i);
}

BriskoLayerCombo::BriskoLayerCombo(QWidget* parent)
    : QComboBox(parent), model_(new BriskoLayerListModel(this)) {
    setObjectName("layerCombo");
    setModel(model_);
    setItemDelegate(new RowDelegate(this));
    setMinimumWidth(260);
    setMaxVisibleItems(20);
    // The filter on the popup's viewport catches an icon click before the view treats it as
    // choosing the row.
    view()->viewport()->installEventFilter(this);
    // activated fires only on the user's choice, so setCurrentIndex in reload() never emits
    // layerChosen.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(model_->rows().size()))
            emit layerChosen(
                QString::fromStdString(model_->rows()[static_cast<std::size_t>(index)].name));
    });
}

// An open list is read again now. A closed box is only repainted, and paintEvent does the reading.
void BriskoLayerCombo::markStale() {
    stale_ = true;
    // The closed box shows the current layer only; the whole list is read when it opens.
    if (view()->isVisible())
        reload();
    else
        update();
}

void BriskoLayerCombo::reload() {
    // The rows come from the current document, not the database the Watcher follows. The current
    // index is set after setRows because the reset clears it, and the box is disabled when there
    // is no document.
    KtApDocument* doc = ktDocManagerPtr()->curDocument();
    model_->setRows(briskoReadLayerRows(doc ? doc->database() : nullptr));
    stale_ = false;
    setCurrentIndex(model_->currentRow());
    setEnabled(doc != nullptr);
    update();
}

void BriskoLayerCombo::showPopup() {
    if (stale_)
        reload();
    QComboBox::showPopup();
}

// The stale list is read again before anything is drawn. The frame is drawn with its text and icon
// cleared, and then the current row is drawn into the edit field, so the closed box looks like a
// row of the list.
void BriskoLayerCombo::paintEvent(QPaintEvent*) {
    if (stale_)
        reload();
    QStylePainter p(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, option);
    const int row = currentIndex();
    if (row < 0 || row >= static_cast<int>(model_->rows().size()))
        return;
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    paintRow(p, field, model_->rows()[static_cast<std::size_t>(row)], palette(), false);
}

bool BriskoLayerCombo::eventFilter(QObject* watched, QEvent* event) {
    // Only a button release on the popup's viewport is handled here.
    if (watched != view()->viewport() || event->type() != QEvent::MouseButtonRelease)
        return QComboBox::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QModelIndex index = view()->indexAt(mouse->position().toPoint());
    const Part part = partAt(mouse->position().toPoint().x() - view()->visualRect(index).left());
    // Releases on the swatch, on the name or outside any row go on to the combo, which chooses the
    // row as usual. An icon click closes the popup and returns true, so the row is not chosen.
    if (!index.isValid() || part == kName || part == kSwatch)
        return QComboBox::eventFilter(watched, event);
    const QString name =
        QString::fromStdString(model_->rows()[static_cast<std::size_t>(index.row())].name);
    hidePopup();
    emit partClicked(name, part);
    return true;
}

// ---- Toolbar -------------------------------------------------------------------------------

// Hears what changes the list: another document, a command that ended, a layer or the
// current layer that changed. It only marks the list stale; the list reads the drawing
// again when it is painted or opened.
class BriskoLayerToolbar::Watcher : public KtApDocManagerReactor,
                                    public KtEdEditorReactor,
                                    public KtDbDatabaseReactor {
public:
    // The reactors registered with the document manager and the editor last as long as the
    // Watcher; the database reactor moves with the current document.
    explicit Watcher(BriskoLayerCombo* combo) : combo_(combo) {
        ktDocManagerPtr()->addReactor(this);
        ktedEditor()->addReactor(this);
        follow(ktDocManagerPtr()->curDocument());
    }
    ~Watcher() override {
        // follow(nullptr) removes the database reactor before the other two are removed.
        follow(nullptr);
        ktedEditor()->removeReactor(this);
        ktDocManagerPtr()->removeReactor(this);
    }

    void documentActivated(KtApDocument* doc) override { follow(doc); }
    void documentToBeDestroyed(KtApDocument* doc) override {
        // Only the destruction of the followed document detaches the Watcher.
        if (doc && doc->database() == db_)
            follow(nullptr);
    }
    void commandEnded(const char*) override { stale(); }
    void commandCancelled(const char*) override { stale(); }
    // The current layer can change through CLAYER without any layer record changing.
    void sysVarChanged(const char* name, bool) override {
        if (name && strcasecmp(name, "CLAYER") == 0)
            stale();
    }
    void objectAppended(const KtDbDatabase*, const KtDbObject* o) override { changed(o); }
    void objectModified(const KtDbDatabase*, const KtDbObject* o) override { changed(o); }
    void objectErased(const KtDbDatabase*, const KtDbObject* o, bool) override { changed(o); }
    void layerTableChanged(const KtDbDatabase*) override { stale(); }
    void goodbye(const KtDbDatabase* db) override {
        // The database is going away, so only the pointer is dropped; no removeReactor call is
        // made on it.
        if (db == db_)
            db_ = nullptr;
        stale();
    }

private:
    void follow(KtApDocument* doc) {
        KtDbDatabase* db = doc ? doc->database() : nullptr;
        // The reactor moves only when the database differs, but the list is marked stale either
        // way.
        if (db != db_) {
            if (db_)
                db_->removeReactor(this);
            db_ = db;
            if (db_)
                db_->addReactor(this);
        }
        stale();
    }
    void changed(const KtDbObject* o) {
        // Only LAYER and XRECORD objects count; edits to any other object leave the list alone.
        if (o && (o->dxfName() == "LAYER" || o->dxfName() == "XRECORD"))
            stale();
    }
    void stale() {
        // A burst of events queues a single markStale call. pending_ is cleared inside that call,
        // so events after it queue another. Being queued, markStale runs after the current
        // notification has returned.
        if (pending_)
            return;
        pending_ = true;
        QMetaObject::invokeMethod(
            combo_,
            [this] {
                pending_ = false;
                combo_->markStale();
            },
            Qt::QueuedConnection);
    }

    BriskoLayerCombo* combo_;
    KtDbDatabase* db_ = nullptr;
    bool pending_ = false;
};

BriskoLayerToolbar::BriskoLayerToolbar(CommandRunner run, QWidget* parent)
    : QToolBar(tr("Layers"), parent), run_(std::move(run)), combo_(new BriskoLayerCombo(this)) {
    setObjectName("layersToolBar");
    addWidget(combo_);
    // The Watcher marks the combo stale as soon as it is built, so the combo must exist first.
    watcher_ = std::make_unique<Watcher>(combo_);
    connect(combo_, &BriskoLayerCombo::layerChosen, this, &BriskoLayerToolbar::choose);
    connect(combo_, &BriskoLayerCombo::partClicked, this, &BriskoLayerToolbar::toggle);
}

BriskoLayerToolbar::~BriskoLayerToolbar() = default;

std::vector<std::string> BriskoLayerToolbar::commandFor(const BriskoLayerRow& row,
                                                        BriskoLayerCombo::Part part) {
    // "-LAYER" takes a list of patterns: a name with wildcard characters goes in escaped (a
    // plain name as it is, so that the command line echoes what the user knows).
    const std::string pattern =
        ktedHasWildcard(row.name) ? ktedEscapeWildcards(row.name) : row.name;
    switch (part) {
    case BriskoLayerCombo::kOnIcon:
        if (!row.off)
            return row.current ? std::vector<std::string>{"-LAYER", "OFF", pattern, "Yes", ""}
                               : std::vector<std::string>{"-LAYER", "OFF", pattern, ""};
        return {"-LAYER", "ON", pattern, ""};
    case BriskoLayerCombo::kFreezeIcon:
        if (row.frozen)
            return {"-LAYER", "Thaw", pattern, ""};
        // The current layer cannot be frozen: "-LAYER" says so on the command line.
        return {"-LAYER", "Freeze", pattern, ""};
    case BriskoLayerCombo::kLockIcon:
        return {"-LAYER", row.locked ? "Unlock" : "LOck", pattern, ""};
    // The swatch and the name run nothing.
    default:
        return {};
    }
}

void BriskoLayerToolbar::choose(const QString& name) {
    // Choosing the layer that is already current runs no command.
    const int row = combo_->layers()->currentRow();
    if (row >= 0 &&
        combo_->layers()->rows()[static_cast<std::size_t>(row)].name == name.toStdString())
        return;
    run_({"-LAYER", "Set", name.toStdString(), ""});
}

void BriskoLayerToolbar::toggle(const QString& name, BriskoLayerCombo::Part part) {
    // The first row with that name is used; a name with no row does nothing.
    for (const BriskoLayerRow& row : combo_->layers()->rows()) {
        if (row.name != name.toStdString())
            continue;
        std::vector<std::string> items = commandFor(row, part);
        if (!items.empty())
            run_(std::move(items));
        return;
    }
}
