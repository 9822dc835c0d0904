/*
 * A dialog for choosing one of the drawing's own linetypes, each shown with its name, a drawn
 * picture of its dash pattern and its description. refill reads the linetype table, and each row
 * stores its index into ids_, which chosen uses to turn the selection back into an object id.
 * "Load..." runs load, which asks for a file, reads it, lets the user pick definitions in a
 * BriskoLinetypeLoadDialog and passes them to loadDefinitions. loadDefinitions adds them to the
 * drawing under the document lock and then calls refill, selecting the last one loaded.
 * patternPixmap is static, and both dialogs use it for their icons.
 */
#include "BriskoLinetypeDialog.h"

#include "BriskoSettings.h"
#include "BriskoUiService.h"
#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "KtDbLinetypeTableRecord.h"
#include "KtDbNames.h"
#include "KtEdInput.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

// Icon size for the patterns in both lists; its width also sets the Appearance column width in
// refill.
constexpr QSize kPatternSize(120, 12);
// Pixels per drawing unit before any fitting: a pattern 2 units long starts out 48 px long.
constexpr double kPatternPixelsPerUnit = 24;

// Dash lengths in the record's order, in the form patternPixmap takes; the sign of each length is
// kept.
std::vector<double> dashesOf(const KtDbLinetypeTableRecord* rec) {
    std::vector<double> dashes;
    for (int i = 0; i < rec->numDashes(); ++i)
        dashes.push_back(rec->dashLengthAt(i));
    return dashes;
}

bool isMetaLinetype(std::string_view name) {
    // The comparison ignores case, so "bylayer" and "BYBLOCK" are matched too.
    return ktdbEqualNoCase(name, "ByLayer") || ktdbEqualNoCase(name, "ByBlock");
}

} // namespace

// ---- BriskoLinetypeDialog ------------------------------------------------------------

BriskoLinetypeDialog::BriskoLinetypeDialog(KtDbDatabase* db, KtDbObjectId current, QWidget* parent)
    : CKtUiDialog(QStringLiteral("BriskoLinetypeDialog"), parent), db_(db) {
    setWindowTitle(tr("Select Linetype"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Linetypes in the drawing:"), this));
    list_ = new QTreeWidget(this);
    list_->setObjectName("linetypeList");
    list_->setColumnCount(3);
    list_->setHeaderLabels({tr("Linetype"), tr("Appearance"), tr("Description")});
    list_->setRootIsDecorated(false);
    // Without this the view would draw the 120×12 pattern icons at its default icon size.
    list_->setIconSize(kPatternSize);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->header()->setStretchLastSection(true);
    list_->setMinimumSize(480, 220);
    layout->addWidget(list_);

    auto* bottom = new QHBoxLayout;
    auto* loadButton = new QPushButton(tr("Load..."), this);
    loadButton->setObjectName("loadButton");
    // Keeps Load... from becoming the default button when it has focus, so Enter still reaches OK.
    loadButton->setAutoDefault(false);
    bottom->addWidget(loadButton);
    bottom->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("buttons");
    bottom->addWidget(buttons);
    layout->addLayout(bottom);

    connect(loadButton, &QPushButton::clicked, this, &BriskoLinetypeDialog::load);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // OK is enabled only while a row is selected, so accepting through OK always leaves chosen()
    // with an id.
    connect(list_, &QTreeWidget::itemSelectionChanged, this,
            [this, ok] { ok->setEnabled(!list_->selectedItems().isEmpty()); });
    refill(current);
    // Needed when refill selected nothing: then no selection signal fired, and OK would stay
    // enabled with nothing chosen.
    ok->setEnabled(!list_->selectedItems().isEmpty());
}

KtDbObjectId BriskoLinetypeDialog::chosen() const {
    QList<QTreeWidgetItem*> items = list_->selectedItems();
    if (items.isEmpty())
        return KtDbObjectId();
    // The stored value is a position in ids_, and refill rebuilds the rows and ids_ together, so
    // the index stays in range.
    return ids_[items.front()->data(0, Qt::UserRole).toULongLong()];
}

void BriskoLinetypeDialog::refill(KtDbObjectId select) {
    list_->clear();
    ids_.clear();
    KtDbLinetypeTable* table = nullptr;
    // With no database or an unreadable table, the list and ids_ stay empty; the table is not
    // closed because it was never opened.
    if (!db_ || ktdbOpenObject(table, db_->linetypeTableId(), KtDb::kForRead) != Morv::eOk)
        return;
    KtDbSymbolTableIterator* it = nullptr;
    table->newIterator(it);
    // Owning the iterator deletes it on every path out; if newIterator left it null, the loop
    // below does not run.
    std::unique_ptr<KtDbSymbolTableIterator> owned(it);
    // Patterns are drawn in the palette's text colour, so they stay readable on light and dark
    // styles.
    QColor ink = palette().color(QPalette::Text);
    for (; it && !it->done(); it->step()) {
        KtDbSymbolTableRecord* rec = nullptr;
        if (it->getRecord(rec, KtDb::kForRead) != Morv::eOk)
            continue;
        // Null for a record that is not a linetype; that record is still closed at the end of the
        // loop body.
        auto* lt = KtDbLinetypeTableRecord::cast(rec);
        // Layers and objects take a linetype of their own drawing; the meta linetypes
        // are not a linetype to choose here.
        if (lt && !isMetaLinetype(lt->name()) && !lt->isDependent()) {
            auto* item = new QTreeWidgetItem(list_);
            item->setText(0, QString::fromStdString(lt->name()));
            item->setIcon(1, QIcon(patternPixmap(dashesOf(lt), kPatternSize, ink)));
            item->setText(2, QString::fromStdString(lt->comments()));
            // ids_.size() before the push_back is the index the new id gets: the first listed row
            // stores 0.
            item->setData(0, Qt::UserRole, static_cast<qulonglong>(ids_.size()));
            ids_.push_back(rec->objectId());
            // When no row has the given id (for example a null id), nothing is selected and OK
            // starts disabled.
            if (rec->objectId() == select)
                list_->setCurrentItem(item);
        }
        rec->close();
    }
    table->close();
    list_->resizeColumnToContents(0);
    list_->setColumnWidth(1, kPatternSize.width() + 16);
    if (!list_->selectedItems().isEmpty())
        list_->scrollToItem(list_->selectedItems().front());
}

// Sums the absolute dash lengths, picks a scale, then repeats the pattern from the left edge until
// the width is filled: a positive length is a stroke, zero is a dot, a negative length is a gap.
QPixmap BriskoLinetypeDialog::patternPixmap(const std::vector<double>& dashes, QSize size,
                                            QColor color) {
    QPixmap pix(size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setPen(QPen(color, 1));
    int y = size.height() / 2;
    double length = 0;
    for (double d : dashes)
        length += std::fabs(d);
    // With no dashes, or only zero lengths, there is nothing to scale, so a solid line is drawn.
    if (dashes.empty() || length <= 0) {
        p.drawLine(0, y, size.width(), y);
        return pix;
    }
    // Drawing units at a fixed size, so that longer patterns look longer; a pattern too
    // short to tell apart or too long to show repeating is fitted to the picture instead.
    double scale = kPatternPixelsPerUnit;
    // For example, a pattern 0.25 units long is 6 px at 24 px per unit, so the scale becomes 48
    // and the pattern 12 px; one 10 units long would be 240 px, more than 120 / 1.5 = 80, so the
    // scale becomes 8 and the pattern repeats about one and a half times.
    if (length * scale < 12)
        scale = 12 / length;
    if (length * scale > size.width() / 1.5)
        scale = size.width() / (1.5 * length);
    double x = 0;
    while (x < size.width()) {
        for (double d : dashes) {
            double w = std::fabs(d) * scale;
            if (d > 0)
                p.drawLine(QPointF(x, y), QPointF(std::min(x + w, double(size.width())), y));
            else if (d == 0)
                p.drawPoint(QPointF(x, y));
            // Each element advances at least one pixel, so dots and very short gaps stay apart
            // instead of piling up on one spot.
            x += std::max(w, 1.0);
        }
    }
    return pix;
}

int BriskoLinetypeDialog::loadDefinitions(const std::vector<BriskoLinetypeDef>& defs) {
    // Without a database nothing is loaded and the list is not refilled.
    if (!db_)
        return 0;
    // A change to an open drawing takes its document's lock, as every edit does.
    KtApDocument* doc = ktDocManagerPtr() ? ktDocManagerPtr()->document(db_) : nullptr;
    // The lock lives until the function returns, so it also covers the refill; with no document
    // manager or no document for db_, no lock is taken.
    std::unique_ptr<KtApDocLockScope> lock;
    if (doc)
        lock = std::make_unique<KtApDocLockScope>(doc);
    int loaded = 0;
    KtDbObjectId last;
    for (const BriskoLinetypeDef& def : defs) {
        KtDbObjectId id;
        // The first attempt does not replace an existing linetype; a name already in the drawing
        // comes back as eDuplicateKey.
        Morv::ErrorStatus es = briskoLoadLinetype(db_, def, false, &id);
        if (es == Morv::eDuplicateKey) {
            int answer = briskoUiService()->messageBox(
                tr("The linetype \"%1\" is already in the drawing. Reload it from the file?")
                    .arg(QString::fromStdString(def.name))
                    .toStdString(),
                "", MB_YESNOCANCEL | MB_ICONQUESTION);
            // Cancel keeps what is already loaded and still refills the list; any answer other
            // than Yes or Cancel skips only this name.
            if (answer == IDCANCEL)
                break;
            if (answer != IDYES)
                continue;
            es = briskoLoadLinetype(db_, def, true, &id);
        }
        // A failure is reported on the command line and not counted; the loop goes on with the
        // next definition.
        if (es != Morv::eOk) {
            ktutPrintf("The linetype \"%s\" cannot be loaded (error %d).\n", def.name.c_str(),
                       static_cast<int>(es));
            continue;
        }
        ++loaded;
        last = id;
    }
    // The argument is evaluated before refill clears the list, so when nothing was loaded the
    // previous selection is kept.
    refill(last.isNull() ? chosen() : last);
    return loaded;
}

void BriskoLinetypeDialog::load() {
    BriskoFileRequest request;
    request.title = tr("Load Linetypes").toStdString();
    request.defaultExtension = "lin";
    request.flags = kBriskoFileOpen;
    request.filter = tr("Linetype files (*.lin)|*.lin|All files (*)|*").toStdString();
    request.initialFolder = briskoSupportFolder();
    std::string path;
    // Any result other than kRtNorm is taken as the user cancelling.
    if (briskoUiService()->fileDialog(request, path) != kRtNorm)
        return;
    BriskoLinetypeFile file;
    std::string error;
    if (!BriskoLinetypeFile::read(path, file, error)) {
        briskoUiService()->messageBox(error, "", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Notes from the reader are printed one per line, each prefixed with the file's path.
    for (const std::string& note : file.notes)
        ktutPrintf("%s: %s\n", path.c_str(), note.c_str());
    if (file.linetypes.empty()) {
        briskoUiService()->messageBox(
            tr("The file has no linetypes that can be loaded.").toStdString(), "",
            MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The picker holds a reference to file, and file is declared earlier in this scope, so it
    // outlives the picker.
    BriskoLinetypeLoadDialog picker(file, this);
    if (picker.DoModal() != kKtUiIdOk)
        return;
    loadDefinitions(picker.selected());
}

// ---- BriskoLinetypeLoadDialog --------------------------------------------------------

BriskoLinetypeLoadDialog::BriskoLinetypeLoadDialog(const BriskoLinetypeFile& file, QWidget* parent)
    : CKtUiDialog(QStringLiteral("BriskoLinetypeLoadDialog"), parent), file_(file) {
    setWindowTitle(tr("Load Linetypes"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Linetypes in the file:"), this));
    list_ = new QListWidget(this);
    list_->setObjectName("definitionList");
    // Extended selection lets the user pick several definitions with Shift and Ctrl.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setIconSize(kPatternSize);
    QColor ink = palette().color(QPalette::Text);
    for (const BriskoLinetypeDef& def : file.linetypes) {
        auto* item = new QListWidgetItem(
            QIcon(BriskoLinetypeDialog::patternPixmap(def.dashes, kPatternSize, ink)),
            QStringLiteral("%1  %2").arg(QString::fromStdString(def.name),
                                         QString::fromStdString(def.description)),
            list_);
        item->setData(Qt::UserRole, QString::fromStdString(def.name));
    }
    list_->setMinimumSize(420, 200);
    layout->addWidget(list_);
    if (!file.notes.empty()) {
        auto* skipped = new QLabel(
            tr("%n definition(s) of the file cannot be loaded; the command line lists them.",
               nullptr, static_cast<int>(file.notes.size())),
            this);
        skipped->setWordWrap(true);
        layout->addWidget(skipped);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("buttons");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    layout->addWidget(buttons);
}

// Collects the checked rows by looking up their stored names in the file; a name the file cannot
// find is left out.
std::vector<BriskoLinetypeDef> BriskoLinetypeLoadDialog::selected() const {
    std::vector<BriskoLinetypeDef> defs;
    // In file order, whatever order the user selected them in.
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->isSelected())
            if (const BriskoLinetypeDef* def =
                    file_.find(list_->item(i)->data(Qt::UserRole).toString().toStdString()))
                defs.push_back(*def);
    return defs;
}
