/*
 * The Layer Properties Manager window, run either as a modal dialog or as a palette inside a host
 * widget. It owns the QmLayerPropManager (database, edit transaction and row snapshot), the filter
 * tree core that decides which layers the list shows, and the list editor that performs cell
 * edits. The tree, the splitter bar and the list pane are placed by hand. Hooks let the tree core
 * read the search and invert state and fill the list. bind() switches databases in a fixed order:
 * drop open editors, abort the old edit, set the database, begin an edit, load filters, refresh,
 * then load columns and fill the tree and list. In palette mode edits run at once inside the
 * host's edit scopes after a busy check; the modal window commits its edit on OK and aborts it on
 * Cancel.
 */
#include "managerdlg/QmLayerPropManagerDlg.h"

#include "BriskoSettings.h"
#include "BriskoUiService.h"
#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "KtEdHelp.h"
#include "KtEdInput.h"
#include "KtEdSysVar.h"
#include "KtLyLayerFilter.h"
#include "KtLyLayerFilterManager.h"
#include "KtUiFrame.h"
#include "KtUiStyle.h"
#include "QmResourceIds.h"
#include "controls/CSearchEdit.h"
#include "controls/QmLayerListCtrl.h"
#include "controls/QmLayerListEdits.h"
#include "controls/QmSplitterBar.h"
#include "filtertree/CQmUiTreeCtrl.h"
#include "filtertree/QmFilterTreeCore.h"
#include "frame/QmLayerAppsModule.h"
#include "frame/QmLayerWindows.h"
#include "frame/QmMessageBox.h"
#include "frame/QmResourceScope.h"
#include "layers/QmLayerEditsDialogs.h"
#include "layers/QmLayerEntry.h"
#include "manager/QmLayerPropManager.h"
#include "manager/QmNewLayerCommand.h"
#include "pickers/QmDialogParts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <unordered_set>

namespace {

// The splitter bar between the tree and the list.
constexpr int kBarWidth = 6;
// The tree's width when no split is stored.
constexpr int kDefaultTreeWidth = 180;

// "COLORSCHEME" of the current profile reads 1.
bool readColorScheme() {
    // The value may come back as a short, a long or a string, and the string buffer is freed here.
    // A failed read or any other type counts as not 1.
    resbuf value{};
    if (morvConfig()->getValue(BriskoConfig::kCurrentProfile, KtUiStyleManager::kSchemeSection,
                               KtUiStyleManager::kSchemeValue, &value) != kRtNorm)
        return false;
    bool one = false;
    if (value.restype == kRtShort)
        one = value.resval.rint == 1;
    else if (value.restype == kRtLong)
        one = value.resval.rlong == 1;
    else if (value.restype == kRtStr) {
        one = value.resval.rstring && std::string(value.resval.rstring) == "1";
        delete[] value.resval.rstring;
    }
    return one;
}

// Converts between QmRect (left, top, width, height) and QRect; the two carry the same four
// numbers.
QRect toQRect(const QmRect& r) {
    return {r.left, r.top, r.width, r.height};
}

QmRect toQmRect(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

// The current document's database, when it is this one.
bool isCurrentDatabase(const KtDbDatabase* db) {
    // A null database never counts as current, even when no document is current.
    return db && db == qmCurrentDatabase();
}

} // namespace

// ---- Layer edits from the list, inside the palette's edit scope ------------------------------

class QmManagerListEditor : public QmLayerListEditor {
public:
    // Forwards every list edit to QmLayerListEdits, wrapping each change in a Scope so the
    // palette's host brackets it. isBusy may be empty, as in the editor built with the window.
    QmManagerListEditor(QmLayerPropManagerDlg& dlg, QmLayerListCtrl& list,
                        QmLayerPropManager& manager, QmLayerEditPickers* pickers,
                        std::function<bool(const KtApDocument*)> isBusy)
        : dlg_(dlg), edits_(list, manager, pickers, std::move(isBusy)) {}

    QmLayerListEdits& edits() { return edits_; }

    void cellEdit(QmLayerCellAction action, const QmLayerEntry& clicked,
                  const std::vector<const QmLayerEntry*>& selected) override {
        Scope scope(dlg_);
        edits_.cellEdit(action, clicked, selected);
    }
    bool canRename(const QmLayerEntry& entry) override { return edits_.canRename(entry); }
    void rename(const QmLayerEntry& entry, std::string_view typed) override {
        Scope scope(dlg_);
        edits_.rename(entry, typed);
    }
    void setDescription(const QmLayerEntry& entry, std::string_view typed) override {
        Scope scope(dlg_);
        edits_.setDescription(entry, typed);
    }
    void makeCurrent(const QmLayerEntry& entry) override {
        Scope scope(dlg_);
        edits_.makeCurrent(entry);
        // The current-layer line is refreshed inside the scope, right after the edit has set the
        // layer.
        dlg_.UpdateCurrentLayerLine();
    }

    // The palette's edit scope for one change (nothing in the modal window).
    class Scope {
    public:
        // takeMark is always false for list edits. beginScope and endScope do nothing unless the
        // window is a palette with scope hooks, which leaves the scope empty in the modal window.
        explicit Scope(QmLayerPropManagerDlg& dlg) : dlg_(dlg) { dlg_.beginScope(false); }
        ~Scope() { dlg_.endScope(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        QmLayerPropManagerDlg& dlg_;
    };

private:
    QmLayerPropManagerDlg& dlg_;
    QmLayerListEdits edits_;
};

// Adds nothing to QmLayerEditDialogs; it is made with this window as its parent in buildWidgets.
class QmManagerPickers : public QmLayerEditDialogs {
public:
    using QmLayerEditDialogs::QmLayerEditDialogs;
};

// ---- Construction --------------------------------------------------------------------------

QmLayerPropManagerDlg::QmLayerPropManagerDlg(KtDbDatabase* db, QWidget* parent)
    : CKtUiDialog(parent), manager_(std::make_unique<QmLayerPropManager>(db)),
      treeCore_(std::make_unique<QmFilterTreeCore>(*manager_)),
      globalColumns_(qmDefaultManagerColumnSet(false)),
      viewportColumns_(qmDefaultManagerColumnSet(true)) {
    setObjectName(QStringLiteral("1817"));
    setWindowTitle(qmModuleText(QmRes::kPaletteName, "Layer Properties Manager"));
    setSizeGripEnabled(true);
    // With no database the window starts as in model space; bind sets the value again from the
    // database.
    modelSpace_ = !db || db->tilemode();
    buildWidgets();
}

QmLayerPropManagerDlg::~QmLayerPropManagerDlg() {
    // A window that was never opened has nothing to store.
    if (opened_) {
        SaveColumnSets();
        saveWindowSettings();
    }
    // The list's model points into the snapshot: let go of it before the manager goes.
    if (list_)
        list_->layerModel().setSnapshot(nullptr);
    // A modal window destroyed without OK or Cancel keeps nothing of its transaction.
    if (manager_ && manager_->InTransaction())
        manager_->AbortEdit();
    // The tree and the list work on the cores this window owns: they go first, while those
    // are still there (Qt would delete them only after the members), and nothing they say
    // while going reaches this window any more.
    for (QObject* part : findChildren<QObject*>())
        part->disconnect(this);
    // Direct children are collected before the pointers are cleared, so the deletion reaches the
    // widgets while no member refers to them any more.
    const QList<QWidget*> children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    tree_ = nullptr;
    list_ = nullptr;
    qDeleteAll(children);
}

void QmLayerPropManagerDlg::SetPaletteMode(bool palette) {
    palette_ = palette;
    // The mode reaches the manager as direct mode and reaches the tree core and the tree. tree_ is
    // tested because the destructor clears it.
    manager_->SetDirectMode(palette);
    treeCore_->setPaletteMode(palette);
    if (tree_)
        tree_->setPaletteMode(palette);
}

// Replaces the editor built in buildWidgets with one that carries the palette's busy check. list_
// must already exist, which the constructor ensures.
void QmLayerPropManagerDlg::SetPaletteHooks(QmManagerPaletteHooks hooks) {
    paletteHooks_ = std::move(hooks);
    listEditor_ = std::make_unique<QmManagerListEditor>(*this, *list_, *manager_, pickers_.get(),
                                                        paletteHooks_.isBusy);
    list_->setEditor(listEditor_.get());
}

KtDbDatabase* QmLayerPropManagerDlg::Database() const {
    return manager_->GetDatabase();
}

QWidget* QmLayerPropManagerDlg::TreeWidget() const {
    return tree_;
}

// Builds every widget and wires the tree core hooks, the list commands and the signals. list_ and
// tree_ exist from here on, and later methods use them without tests.
void QmLayerPropManagerDlg::buildWidgets() {
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(6, 6, 6, 6);
    top->setSpacing(4);

    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QString::number(QmManagerId::kToolbar));
    toolbar_->setIconSize(QSize(16, 16));
    buildToolbar();
    top->addWidget(toolbar_);

    // The tree, the bar and the list are placed by hand: the splitter bar moves them.
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("body"));
    // The body's resize events drive layoutPanes through eventFilter, because the panes have no
    // layout of their own.
    body->installEventFilter(this);
    tree_ = new CQmUiTreeCtrl(*treeCore_, body);
    tree_->setObjectName(QString::number(QmManagerId::kTree));
    tree_->installEventFilter(this);
    // Until a split is stored (or the user drags the bar) the tree keeps this width.
    tree_->resize(kDefaultTreeWidth, tree_->height());
    splitter_ = new QmSplitterBar(body);
    splitter_->create(body, 0, 0);
    listPane_ = new QWidget(body);
    auto* listColumn = new QVBoxLayout(listPane_);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(4);
    search_ = new CSearchEdit(listPane_);
    search_->setObjectName(QString::number(QmManagerId::kSearch));
    listColumn->addWidget(search_);
    list_ = new QmLayerListCtrl(listPane_);
    list_->setObjectName(QString::number(QmManagerId::kList));
    // Key presses of the list and tree go through eventFilter to HandleKey; the viewport's filter
    // lets mouse presses there be told apart from presses elsewhere.
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
    listColumn->addWidget(list_, 1);
    splitter_->attach(tree_, QmSplitterAttach::kBefore | QmSplitterAttach::kFollowEdge);
    splitter_->attach(listPane_, QmSplitterAttach::kFollowEdge);
    // A drag of the bar records the tree's width, which later layouts and the stored split
    // position use.
    connect(splitter_, &QmSplitterBar::moved, this, [this] { treeWidth_ = tree_->width(); });
    top->addWidget(body, 1);

    auto* bottom = new QHBoxLayout;
    invert_ = new QCheckBox(qmModuleText(QmRes::kManagerInvertFilter, "Invert filter"), this);
    invert_->setObjectName(QString::number(QmManagerId::kInvertFilter));
    bottom->addWidget(invert_);
    bottom->addStretch(1);
    top->addLayout(bottom);
    currentLine_ = new QLabel(this);
    currentLine_->setObjectName(QString::number(QmManagerId::kCurrentLayerLine));
    statusLine_ = new QLabel(this);
    statusLine_->setObjectName(QString::number(QmManagerId::kStatusLine));
    auto* lines = new QHBoxLayout;
    lines->addWidget(currentLine_, 1);
    lines->addWidget(statusLine_, 0, Qt::AlignRight);
    top->addLayout(lines);

    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QmLayerPropManagerDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QmLayerPropManagerDlg::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, &QmLayerPropManagerDlg::OnHelp);
    top->addWidget(buttons);

    pickers_ = std::make_unique<QmManagerPickers>(this);
    // The first editor has no busy check; SetPaletteHooks replaces it when the window becomes a
    // palette.
    listEditor_ =
        std::make_unique<QmManagerListEditor>(*this, *list_, *manager_, pickers_.get(), nullptr);
    list_->setEditor(listEditor_.get());

    QmLayerListCommands commands;
    commands.setCurrent = [this] { OnSetCurrent(); };
    commands.newLayer = [this] { OnNewLayer(); };
    commands.deleteLayers = [this] { OnDeleteLayers(); };
    commands.saveLayerState = [this] { OnSaveLayerState(); };
    commands.layerStateManager = [this] { OnLayerStateManager(); };
    commands.filterCheck = [this] { return invert_->isChecked(); };
    commands.toggleFilterCheck = [this] { invert_->toggle(); };
    commands.rootFilter = [this] { return manager_->GetRootFilter(); };
    commands.currentFilter = [this] { return manager_->GetCurrentFilter(); };
    commands.setCurrentFilter = [this](KtLyLayerFilter* filter) {
        if (QmFilterTreeNode* node = treeCore_->nodeOf(filter))
            treeCore_->Select(node);
    };
    // Only the palette saves the filters at once after a group change; the list is refilled in
    // both modes.
    commands.groupsChanged = [this] {
        if (palette_)
            manager_->SaveFilters();
        fillList();
    };
    // Only a palette with a busy hook can be busy; the modal window never is.
    commands.isBusy = [this]() -> bool {
        KtApDocManager* docs = ktDocManagerPtr();
        return palette_ && paletteHooks_.isBusy &&
               paletteHooks_.isBusy(docs ? docs->curDocument() : nullptr);
    };
    list_->setCommands(std::move(commands));

    QmFilterTreeHooks hooks;
    hooks.refuseWhenBusy = [this] { return refuseWhenBusy(); };
    hooks.beginEditScope = [this](bool takeMark) { beginScope(takeMark); };
    hooks.endEditScope = [this] { endScope(); };
    hooks.searchText = [this] { return search_->text().toStdString(); };
    // Signals are blocked so that clearing the search does not trigger the searchChanged refill
    // wired below.
    hooks.clearSearch = [this] {
        const QSignalBlocker block(search_);
        search_->clear();
    };
    hooks.invertFlag = [this] { return invert_->isChecked(); };
    // The tree core decides which entries are listed and hands them to the list through this hook.
    hooks.showLayers = [this](const std::vector<const QmLayerEntry*>& entries) {
        list_->fill(entries, false);
    };
    hooks.selectFirstLayerIfNone = [this] {
        if (list_->selectedRows().empty() && list_->model()->rowCount() > 0)
            list_->selectOnly(0);
    };
    hooks.showStatus = [this](const std::string& text) {
        statusLine_->setText(QString::fromStdString(text));
    };
    hooks.showCurrentLayer = [this](const std::string& text) {
        currentLine_->setText(QString::fromStdString(text));
    };
    hooks.runFilterDialog = [this](KtLyLayerFilter* filter) {
        return qmRunFilterPropertiesDialog(filter, *manager_, this);
    };
    treeCore_->setHooks(std::move(hooks));
    tree_->setContextMenuHandler([this](const QPoint& pos) { ShowTreeContextMenu(pos); });
    // A drag from the tree takes the ids of the list's selected layers, in the list's selection
    // order.
    tree_->setDraggedLayers([this] {
        std::vector<KtDbObjectId> ids;
        for (const QmLayerEntry* e : list_->selectedEntries())
            ids.push_back(e->objectId);
        return ids;
    });

    connect(invert_, &QCheckBox::clicked, this, &QmLayerPropManagerDlg::OnInvertFilter);
    connect(search_, &CSearchEdit::searchChanged, this, [this] { fillList(); });
    connect(list_->horizontalHeader(), &QHeaderView::sectionResized, this,
            &QmLayerPropManagerDlg::columnResized);
    connect(list_->horizontalHeader(), &QHeaderView::sectionMoved, this,
            [this] { columnResized(-1, 0, 0); });
}

void QmLayerPropManagerDlg::buildToolbar() {
    // Cleared first because ApplyStyle calls this again to reload icons and texts. A separator
    // goes in whenever the group number changes between two buttons; lastBar 0 means no button
    // yet, so none leads. For example, groups 1, 1, 2 give a separator before the third button.
    toolbar_->clear();
    int lastBar = 0;
    for (const QmManagerToolButton& b : qmManagerToolButtons()) {
        if (lastBar && b.toolbar != lastBar)
            toolbar_->addSeparator();
        lastBar = b.toolbar;
        QAction* action = toolbar_->addAction(qmModuleIcon(b.image), qmModuleText(b.tooltipId));
        action->setObjectName(QString::number(b.command));
        action->setToolTip(qmModuleText(b.tooltipId));
        const int command = b.command;
        connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    }
}

// ---- Opening and binding ---------------------------------------------------------------------

void QmLayerPropManagerDlg::CreatePalette(QWidget* owner) {
    // The mode is set before open so that bind loads the palette's column sets and no modal
    // placement happens. The button box is hidden, since accept and reject do nothing in a
    // palette.
    SetPaletteMode(true);
    setParent(owner, Qt::Widget);
    if (auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttons")))
        buttons->hide();
    open();
    show();
}

void QmLayerPropManagerDlg::open() {
    // Opens only once: a modal window opens on its first show, and a palette opens from
    // CreatePalette.
    if (opened_)
        return;
    opened_ = true;
    // The size at opening becomes the minimum size in showEvent.
    createdSize_ = size();
    setWindowIcon(QApplication::windowIcon());
    bind(manager_->GetDatabase());
    if (!palette_)
        placeModalWindow();
    RestoreSplitPosition();
}

void QmLayerPropManagerDlg::Rebind(KtDbDatabase* db) {
    // Before the window opens, only the database is stored, and open binds it later. After that,
    // the columns of the old drawing are saved before switching.
    if (!opened_) {
        manager_->SetDatabase(db);
        return;
    }
    SaveColumnSets();
    bind(db);
}

void QmLayerPropManagerDlg::dropOpenEdits() {
    // An editor left open would hand its text to a filter or row that a reload replaced.
    const bool editing[] = {tree_->isEditing(), list_->isEditing()};
    const QAbstractItemView* views[] = {tree_, list_};
    for (int i = 0; i < 2; ++i) {
        const QAbstractItemView* view = views[i];
        if (!editing[i])
            continue;
        // The editor is found through the current index, and its delegate is told to close it,
        // discarding the typed text.
        if (QWidget* editor = view->indexWidget(view->currentIndex()))
            emit view->itemDelegateForIndex(view->currentIndex())
                ->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
}

void QmLayerPropManagerDlg::bind(KtDbDatabase* db) {
    dropOpenEdits();
    colorScheme_ = readColorScheme();
    list_->setPaletteLook(palette_ && !colorScheme_);
    // The previous database's edit is aborted before the manager switches to the new one.
    if (manager_->InTransaction())
        manager_->AbortEdit();
    manager_->SetDatabase(db);
    // The excess filter check runs only for the current document's database.
    if (db && isCurrentDatabase(db))
        qmCheckExcessLayerFilters(db);
    // The edit begins before filters and layers are loaded so that they are read within it.
    manager_->BeginEdit();
    manager_->LoadFilters();
    manager_->Refresh();
    {
        // Signals are blocked so that nothing reacts to this programmatic change.
        const QSignalBlocker block(invert_);
        invert_->setChecked(db && ktedGetInvertLayerFilterFlag());
    }
    // With no database, modelSpace_ keeps its old value.
    if (db)
        modelSpace_ = db->tilemode();
    // Columns are loaded after modelSpace_ is set, because it chooses between the global and the
    // viewport column set.
    loadColumns();
    tree_->fill(QmFilterTreeCore::kExpandAll);
    fillList();
}

void QmLayerPropManagerDlg::loadColumns() {
    const std::string key = GetUserInterfaceSettingsKey();
    globalColumns_ = qmLoadManagerColumnSet(key, palette_, false);
    viewportColumns_ = qmLoadManagerColumnSet(key, palette_, true);
    // Copies of the sets as loaded, so that SaveColumnSets can skip writing sets that did not
    // change.
    storedColumns_[0] = globalColumns_;
    storedColumns_[1] = viewportColumns_;
    // The viewport set is shown only with a database open on a layout.
    viewportSetShown_ = manager_->GetDatabase() && !modelSpace_;
    const QmManagerColumnSet& set = viewportSetShown_ ? viewportColumns_ : globalColumns_;
    std::vector<QmLayerListModel::ColumnSpec> specs;
    for (const int id : set.displayOrder()) {
        const QmManagerColumn* c = set.find(id);
        specs.push_back({c->id, qmModuleText(c->titleId), c->width});
    }
    // Header signals are blocked so that the widths applied by attach do not come back through
    // columnResized.
    const QSignalBlocker block(list_->horizontalHeader());
    list_->attach(&manager_->Snapshot(), specs);
}

void QmLayerPropManagerDlg::fillList() {
    // Without a database the list, the current-layer line and the status line are emptied.
    if (!manager_->GetDatabase()) {
        list_->fill({}, false);
        currentLine_->clear();
        statusLine_->clear();
        return;
    }
    // The current layer is marked before the tree core refills the list through its showLayers
    // hook.
    list_->setCurrentLayer(manager_->GetDatabase()->clayer());
    treeCore_->FillList();
}

void QmLayerPropManagerDlg::DocumentToBeDestroyed(KtDbDatabase* db) {
    // Only the bound database matters; other documents going away change nothing.
    if (!db || db != manager_->GetDatabase())
        return;
    // Columns are saved while the list still shows them. The list is emptied before the manager
    // drops the database, since its rows point into the snapshot.
    SaveColumnSets();
    dropOpenEdits();
    list_->fill({}, false);
    manager_->SetDatabase(nullptr);
    // With a null database, the reload leaves the tree with its root only.
    manager_->LoadFilters();
    manager_->Refresh();
    tree_->fill(QmFilterTreeCore::kRootOnly);
    currentLine_->clear();
    statusLine_->clear();
}

// ---- Updates the palette asks for --------------------------------------------------------------

void QmLayerPropManagerDlg::RefreshChangedLayers(const std::vector<KtDbObjectId>& ids) {
    if (!manager_->GetDatabase())
        return;
    // Entries the reactors marked invalid (erased layers) leave first.
    std::vector<KtDbObjectId> invalid;
    for (const QmLayerEntry* entry : manager_->GetEntries())
        if (!entry->valid)
            invalid.push_back(entry->objectId);
    std::vector<KtDbObjectId> all = invalid;
    all.insert(all.end(), ids.begin(), ids.end());
    // Reread reports which rows went, appeared or changed, and the snapshot is already updated
    // when it returns.
    const QmLayerSnapshotChanges changes = manager_->Reread(all);
    // Computed after the re-read, so new and changed rows are tested against the current filter,
    // search and invert state.
    std::unordered_set<KtDbObjectId> accepted = acceptedAmong(changes);
    list_->setCurrentLayer(manager_->GetDatabase()->clayer());
    // The model's row signals repaint just the rows that changed, came or went.
    list_->layerModel().applyChanges(
        changes, [&](const QmLayerRow& row) { return accepted.count(row.id()) > 0; });
    UpdateCurrentLayerLine();
    // The status line counts the list's rows after the changes were applied.
    statusLine_->setText(QString::fromStdString(
        treeCore_->StatusLine(static_cast<std::size_t>(list_->model()->rowCount()))));
}

std::unordered_set<KtDbObjectId>
QmLayerPropManagerDlg::acceptedAmong(const QmLayerSnapshotChanges& changes) const {
    std::vector<const QmLayerEntry*> candidates;
    for (const auto* ids : {&changes.appeared, &changes.changed})
        for (const KtDbObjectId id : *ids)
            if (const QmLayerRow* row = manager_->Snapshot().find(id))
                candidates.push_back(&row->entry());
    std::unordered_set<KtDbObjectId> accepted;
    if (candidates.empty())
        return accepted;
    const bool invert = invert_->isChecked();
    // With a search, the tree core's full listing is intersected with the candidates.
    if (search_->holdsSearch()) {
        // The search narrows through the tree's own rule; rare enough to take the long way.
        std::unordered_set<KtDbObjectId> wanted;
        for (const QmLayerEntry* e : candidates)
            wanted.insert(e->objectId);
        for (const QmLayerEntry* e : treeCore_->ListedLayers(search_->text().toStdString(), invert))
            if (wanted.count(e->objectId))
                accepted.insert(e->objectId);
        return accepted;
    }
    for (const QmLayerEntry* e :
         manager_->FilterLayerList(candidates, manager_->GetCurrentFilter()))
        accepted.insert(e->objectId);
    // Invert keeps the candidates the filter rejects. For example, with candidates A and B and a
    // filter that passes only A, the result is {B}.
    if (invert) {
        std::unordered_set<KtDbObjectId> rejected;
        for (const QmLayerEntry* e : candidates)
            if (!accepted.count(e->objectId))
                rejected.insert(e->objectId);
        return rejected;
    }
    return accepted;
}

void QmLayerPropManagerDlg::ShowTreeContextMenu(const QPoint& globalPos) {
    using namespace QmManagerId;
    const auto text = [](int id, const char* fallback) { return qmModuleText(id, fallback); };
    QMenu menu(this);
    menu.setObjectName(QString::number(kTreeMenu));
    // Each action carries its command id as data, and the chosen one runs through RunCommand.
    const auto add = [](QMenu* m, int id, const QString& label) {
        QAction* action = m->addAction(label);
        action->setData(id);
        action->setObjectName(QString::number(id));
        return action;
    };
    QMenu* visibility = menu.addMenu(text(QmRes::kManagerMenuVisibility, "Visibility"));
    add(visibility, kAllOn, text(kAllOn, "On"));
    add(visibility, kAllOff, text(kAllOff, "Off"));
    add(visibility, kAllThaw, text(kAllThaw, "Thawed"));
    add(visibility, kAllFreeze, text(kAllFreeze, "Frozen"));
    QMenu* lock = menu.addMenu(text(QmRes::kManagerMenuLock, "Lock"));
    add(lock, kAllLock, text(kAllLock, "Lock"));
    add(lock, kAllUnlock, text(kAllUnlock, "Unlock"));
    QMenu* viewport = menu.addMenu(text(QmRes::kManagerMenuViewport, "Viewport"));
    add(viewport, kAllVpFreeze, text(kAllVpFreeze, "Freeze"));
    add(viewport, kAllVpThaw, text(kAllVpThaw, "Thaw"));
    QMenu* isolate = menu.addMenu(text(QmRes::kManagerMenuIsolateGroup, "Isolate Group"));
    add(isolate, kFreezeOthers, text(kFreezeOthers, "All Viewports"));
    QAction* vpOthers =
        add(isolate, kVpFreezeOthers, text(kVpFreezeOthers, "Active Viewport Only"));
    // Position 2 is the viewport entry: nothing to freeze per viewport in model space.
    const bool layout = !modelSpace_ && manager_->GetDatabase();
    viewport->menuAction()->setEnabled(layout);
    vpOthers->setEnabled(layout);
    const bool layers = manager_->GetDatabase() != nullptr;
    // The three menus stay enabled only with a database; the viewport menu and the viewport-only
    // item already need one through layout.
    for (QMenu* m : {visibility, lock, isolate})
        m->menuAction()->setEnabled(m->menuAction()->isEnabled() && layers);
    menu.addSeparator();
    // Passes whether the drawing is in model space or has no database.
    tree_->addFilterEntries(menu, !layout);
    if (QAction* chosen = menu.exec(globalPos))
        RunCommand(chosen->data().toInt());
}

void QmLayerPropManagerDlg::RefreshVisibleRows() {
    const int rows = list_->model()->rowCount();
    if (rows == 0)
        return;
    // rowAt gives -1 when no row is at the top, and the range then starts at 0.
    int first = list_->rowAt(0);
    if (first < 0)
        first = 0;
    // A page is the viewport height divided by the row height, at least 1. For example, 400 px
    // over 20 px rows from row 10 re-reads rows 10 to 30, which covers a partly shown last row,
    // capped at the last row.
    const int page = std::max(1, list_->viewport()->height() /
                                     std::max(1, list_->verticalHeader()->defaultSectionSize()));
    const int last = std::min(rows - 1, first + page);
    std::vector<KtDbObjectId> ids;
    for (int r = first; r <= last; ++r)
        if (const QmLayerRow* row = list_->layerModel().rowAt(r))
            ids.push_back(row->id());
    RefreshChangedLayers(ids);
}

void QmLayerPropManagerDlg::ReloadFilters() {
    treeCore_->ReloadFilters();
    fillList();
}

void QmLayerPropManagerDlg::UpdateCurrentLayerLine() {
    if (!manager_->GetDatabase()) {
        currentLine_->clear();
        return;
    }
    currentLine_->setText(QString::fromStdString(treeCore_->CurrentLayerLine()));
}

void QmLayerPropManagerDlg::CurrentLayerChanged() {
    KtDbDatabase* db = manager_->GetDatabase();
    if (!db)
        return;
    // The current-layer image moves with CLAYER: both rows are read again.
    const KtDbObjectId before = manager_->Snapshot().context().currentLayer;
    manager_->Snapshot().context().currentLayer = db->clayer();
    RefreshChangedLayers({before, db->clayer()});
    // The selection is cleared, and the list scrolls to the new current layer when it is listed.
    list_->clearSelection();
    if (const int row = list_->layerModel().rowOfLayer(db->clayer()); row >= 0)
        list_->scrollTo(list_->model()->index(row, 0));
}

// ---- Settings ----------------------------------------------------------------------------------

void QmLayerPropManagerDlg::columnResized(int, int, int) {
    // The widths and places as the header shows them go into the set shown.
    QmManagerColumnSet& set = viewportSetShown_ ? viewportColumns_ : globalColumns_;
    // The parameters go unused, and a moved section calls this with -1. Each logical section's
    // width and visual place are stored under its column id.
    const QHeaderView* header = list_->horizontalHeader();
    for (int s = 0; s < header->count(); ++s) {
        if (QmManagerColumn* c = set.find(list_->layerModel().columnId(s))) {
            c->width = header->sectionSize(s);
            c->index = header->visualIndex(s);
        }
    }
}

void QmLayerPropManagerDlg::SaveColumnSets() {
    if (!opened_)
        return;
    // Every value is a write of the settings file: sets stored as they are stay untouched.
    if (storedColumns_[0].stored && storedColumns_[1].stored &&
        globalColumns_.sameLayout(storedColumns_[0]) &&
        viewportColumns_.sameLayout(storedColumns_[1]))
        return;
    // The stored copies and flags are updated only after a successful write, so a failed save is
    // tried again on the next call.
    if (qmSaveManagerColumnSets(GetUserInterfaceSettingsKey(), palette_, globalColumns_,
                                viewportColumns_)) {
        storedColumns_[0] = globalColumns_;
        storedColumns_[1] = viewportColumns_;
        storedColumns_[0].stored = storedColumns_[1].stored = true;
    }
}

int QmLayerPropManagerDlg::SplitPosition() const {
    // treeWidth_ stays 0 until a split is restored or the bar is dragged, and then the tree's own
    // width counts.
    return treeWidth_ > 0 ? treeWidth_ : tree_->width();
}

void QmLayerPropManagerDlg::saveWindowSettings() {
    // Runs once per window, so the destructor after OK or Cancel writes nothing again.
    if (settingsSaved_)
        return;
    settingsSaved_ = true;
    const std::string split = std::to_string(SplitPosition());
    // A palette keeps only its own split position. The modal window stores its rectangle and a
    // separate split value.
    if (palette_) {
        qmWriteLayerDialogValue(kQmPalletSplitPos, split);
        return;
    }
    const QRect frame = geometry();
    qmWriteLayerDialogValue(kQmMainWindowRect, qmFormatWindowRect(toQmRect(frame)));
    qmWriteLayerDialogValue(kQmDialogSplitPos, split);
}

void QmLayerPropManagerDlg::RestoreSplitPosition() {
    const int position =
        qmLeadingNumber(qmReadLayerDialogValue(palette_ ? kQmPalletSplitPos : kQmDialogSplitPos));
    // A stored value that is missing or not above 0 falls back to the width already known, then to
    // the default.
    treeWidth_ = position > 0 ? position : treeWidth_ > 0 ? treeWidth_ : kDefaultTreeWidth;
    layoutPanes(treeWidth_);
}

void QmLayerPropManagerDlg::layoutPanes(int treeWidth) {
    QWidget* body = tree_->parentWidget();
    const int w = body->width();
    const int h = body->height();
    // The list keeps at least a sliver, as the bar's own limits would.
    treeWidth = std::clamp(treeWidth, 0, std::max(0, w - kBarWidth - 40));
    tree_->setGeometry(0, 0, treeWidth, h);
    splitter_->setGeometry(treeWidth, 0, kBarWidth, h);
    listPane_->setGeometry(treeWidth + kBarWidth, 0, std::max(0, w - treeWidth - kBarWidth), h);
}

void QmLayerPropManagerDlg::placeModalWindow() {
    QWidget* parent = parentWidget();
    if (!parent)
        parent = ktedGetMorvFrame();
    // A first opening gets room for the list, within the screen it opens on.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QSize room = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    // The window is at least 900 by 520 but no larger than the screen's available area, with 1024
    // by 768 when there is no screen.
    resize(std::min(std::max(width(), 900), room.width()),
           std::min(std::max(height(), 520), room.height()));
    std::vector<QmRect> monitors;
    for (const QScreen* screen : QGuiApplication::screens())
        monitors.push_back(toQmRect(screen->geometry()));
    const QRect parentRect = parent ? parent->frameGeometry()
                             : QGuiApplication::primaryScreen()
                                 ? QGuiApplication::primaryScreen()->availableGeometry()
                                 : QRect(0, 0, 1024, 768);
    // The stored rectangle, the monitors and the parent's rectangle decide the place together in
    // qmPlaceManagerWindow.
    const QmRect place =
        qmPlaceManagerWindow(qmParseWindowRect(qmReadLayerDialogValue(kQmMainWindowRect)), monitors,
                             toQmRect(parentRect), width(), height());
    setGeometry(toQRect(place));
}

// ---- Events ------------------------------------------------------------------------------------

void QmLayerPropManagerDlg::showEvent(QShowEvent* event) {
    // A modal window opens, binds and places itself on its first show.
    if (!palette_ && !opened_)
        open();
    CKtUiDialog::showEvent(event);
    // The minimum is the smaller of the size at opening and the size now, per dimension.
    if (!palette_ && createdSize_.isValid())
        setMinimumSize(createdSize_.boundedTo(size()));
}

void QmLayerPropManagerDlg::resizeEvent(QResizeEvent* event) {
    CKtUiDialog::resizeEvent(event);
    // A palette inside a host drops any minimum size so that its host can shrink it.
    if (palette_ && parentWidget())
        setMinimumSize(QSize(0, 0));
}

bool QmLayerPropManagerDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && tree_ && watched == tree_->parentWidget()) {
        // Returns false so that the body still handles its own resize.
        layoutPanes(treeWidth_ > 0 ? treeWidth_ : kDefaultTreeWidth);
        return false;
    }
    if (event->type() == QEvent::KeyPress && (watched == list_ || watched == tree_)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Keys the window's key map takes are consumed before the list or tree sees them.
        if (HandleKey(key->key(), key->modifiers()))
            return true;
    }
    // A press outside the list ends an edit in it.
    if (event->type() == QEvent::MouseButtonPress && watched != list_->viewport() &&
        list_->isEditing())
        list_->setFocus();
    return CKtUiDialog::eventFilter(watched, event);
}

void QmLayerPropManagerDlg::keyPressEvent(QKeyEvent* event) {
    // Keys that reach the window itself go through the same map as those of the list and tree.
    if (HandleKey(event->key(), event->modifiers()))
        return;
    CKtUiDialog::keyPressEvent(event);
}

bool QmLayerPropManagerDlg::event(QEvent* event) {
    // Alt keys that map to a command are claimed here, so that they arrive as key presses for
    // HandleKey rather than as shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & Qt::AltModifier) {
            QmManagerKeyState s;
            s.key = key->key();
            s.alt = true;
            if (qmManagerKeyAction(s).action == QmManagerKeyAction::kCommand) {
                event->accept();
                return true;
            }
        }
    }
    return CKtUiDialog::event(event);
}

bool QmLayerPropManagerDlg::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
    QmManagerKeyState s;
    s.key = key;
    s.alt = modifiers & Qt::AltModifier;
    s.ctrl = modifiers & Qt::ControlModifier;
    s.shift = modifiers & Qt::ShiftModifier;
    // Focus outside both the list and the tree leaves the state's default focus.
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == list_ || list_->isAncestorOf(focus)))
        s.focus = QmManagerFocus::kList;
    else if (focus && (focus == tree_ || tree_->isAncestorOf(focus)))
        s.focus = QmManagerFocus::kTree;
    s.treeLabelEditing = tree_->isEditing();
    s.listEditing = list_->isEditing();
    s.selectedLayers = static_cast<int>(list_->selectedRows().size());
    s.palette = palette_;
    const QmManagerKeyResult result = qmManagerKeyAction(s);
    // Actions that change the drawing are refused while the palette's document is busy, and the
    // key is then consumed.
    if (qmManagerKeyNeedsBusyCheck(result, s) && refuseWhenBusy())
        return true;
    switch (result.action) {
    case QmManagerKeyAction::kPass:
        return false;
    case QmManagerKeyAction::kCommand:
        RunCommand(result.command);
        return true;
    case QmManagerKeyAction::kEndTreeEditKeep:
    case QmManagerKeyAction::kEndTreeEditDiscard:
        // The tree's in-place editor ends itself: Enter keeps the text, Escape drops it.
        return false;
    case QmManagerKeyAction::kRenameLayer: {
        // Only the first selected layer gets the in-place rename.
        const auto selected = list_->selectedEntries();
        if (!selected.empty())
            list_->beginRename(selected.front()->objectId);
        return true;
    }
    case QmManagerKeyAction::kSwallow:
        return true;
    }
    return false;
}

// ---- Busy check and edit scope -----------------------------------------------------------------

bool QmLayerPropManagerDlg::refuseWhenBusy() {
    // Only a palette with a busy hook can refuse, and the message box is shown here.
    if (!palette_ || !paletteHooks_.isBusy)
        return false;
    KtApDocManager* docs = ktDocManagerPtr();
    if (!paletteHooks_.isBusy(docs ? docs->curDocument() : nullptr))
        return false;
    qmMessageBoxId(QmRes::kBusyMessage, MB_OK | MB_ICONEXCLAMATION, QmRes::kBusyCaption);
    return true;
}

void QmLayerPropManagerDlg::beginScope(bool takeMark) {
    if (palette_ && paletteHooks_.beginEditScope)
        paletteHooks_.beginEditScope(takeMark);
}

void QmLayerPropManagerDlg::endScope() {
    if (palette_ && paletteHooks_.endEditScope)
        paletteHooks_.endEditScope();
}

// ---- Commands ----------------------------------------------------------------------------------

bool QmLayerPropManagerDlg::RunCommand(int command) {
    using namespace QmManagerId;
    // Returns false for ids that are not commands of this window, so the caller can handle them.
    switch (command) {
    case kNewLayer:
        OnNewLayer();
        return true;
    case kDeleteLayers:
    case kDeleteMessage:
        OnDeleteLayers();
        return true;
    case kSetCurrent:
        OnSetCurrent();
        return true;
    case kNewPropertyFilter:
        OnNewPropertyFilter();
        return true;
    case kNewGroupFilter:
        OnNewGroupFilter();
        return true;
    case kLayerStateManager:
        OnLayerStateManager();
        return true;
    case kMenuNewPropertyFilter:
    case kMenuNewGroupFilter:
    case kConvertToGroup:
    case kRenameFilter:
    case kDeleteFilter:
    case kFilterProperties:
        tree_->runCommand(command);
        return true;
    case kAllOn:
    case kAllOff:
    case kAllThaw:
    case kAllFreeze:
    case kAllLock:
    case kAllUnlock:
    case kAllVpFreeze:
    case kAllVpThaw:
    case kFreezeOthers:
    case kVpFreezeOthers:
        runAllLayersCommand(command);
        return true;
    default:
        return false;
    }
}

void QmLayerPropManagerDlg::OnNewLayer() {
    if (!manager_->GetDatabase())
        return;
    // The whole command runs in one edit scope, including the refill and the start of the rename.
    QmManagerListEditor::Scope scope(*this);
    QmNewLayerHooks hooks;
    // The busy check goes to the command only in a palette with a hook.
    if (palette_ && paletteHooks_.isBusy)
        hooks.isBusy = [this] {
            KtApDocManager* docs = ktDocManagerPtr();
            return paletteHooks_.isBusy(docs ? docs->curDocument() : nullptr);
        };
    const QmNewLayerResult result = qmNewLayerCommand(*manager_, list_->selectedEntries(), hooks);
    if (result.layer.isNull())
        return;
    if (palette_)
        manager_->SaveFilters();
    fillList();
    // The row is -1 when the filter or search hides the new layer, and nothing is selected then.
    const int row = list_->layerModel().rowOfLayer(result.layer);
    if (row >= 0) {
        list_->selectOnly(row);
        list_->scrollTo(list_->model()->index(row, 0));
        if (palette_)
            list_->beginRename(result.layer);
    }
}

void QmLayerPropManagerDlg::OnDeleteLayers() {
    const std::vector<int> rows = list_->selectedRows();
    if (rows.empty()) {
        qmMessageBoxId(QmRes::kManagerNothingSelected, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (refuseWhenBusy())
        return;
    QmManagerListEditor::Scope scope(*this);
    // The lowest selected row before the delete decides which row is selected in the refilled
    // list.
    const int mark = *std::min_element(rows.begin(), rows.end());
    // In list order, as the user sees them.
    std::vector<int> ordered = rows;
    std::sort(ordered.begin(), ordered.end());
    std::vector<const QmLayerEntry*> selection;
    for (const int r : ordered)
        if (const QmLayerEntry* e = list_->layerModel().entryAt(r))
            selection.push_back(e);
    // The list's rows point at the entries that go: it lets go of them before they do, and
    // is filled again before anything (a message box) can paint it.
    list_->clearSelection();
    const QmDeleteLayersResult result = qmDeleteLayers(*manager_, selection);
    if (palette_)
        manager_->SaveFilters();
    fillList();
    // result.refused counts the layers that stayed.
    if (result.refused > 0) {
        // The text counts with "%d": filled in as text, never used as a format.
        qmMessageBox(qmFormatResource(LoadModuleString(QmRes::kManagerLayersNotDeleted),
                                      {std::to_string(result.refused)}),
                     MB_OK | MB_ICONEXCLAMATION);
    }
    const int row = qmRowAfterDelete(mark, list_->model()->rowCount());
    if (row >= 0) {
        list_->selectOnly(row);
        list_->scrollTo(list_->model()->index(row, 0));
    }
}

void QmLayerPropManagerDlg::OnSetCurrent() {
    const std::vector<const QmLayerEntry*> selected = list_->selectedEntries();
    if (selected.empty() || !manager_->GetDatabase())
        return;
    {
        // The scope ends before the list and line are refreshed.
        QmManagerListEditor::Scope scope(*this);
        // The edit shows string 69 for a frozen or external layer and the busy refusal.
        listEditor_->edits().edits().setCurrentLayer(selected.front()->objectId);
    }
    // The mark follows the drawing's CLAYER, whether or not the edit changed it.
    list_->setCurrentLayer(manager_->GetDatabase()->clayer());
    UpdateCurrentLayerLine();
    list_->viewport()->update();
}

void QmLayerPropManagerDlg::OnNewPropertyFilter() {
    tree_->runCommand(QmManagerId::kNewPropertyFilter);
}

void QmLayerPropManagerDlg::OnNewGroupFilter() {
    tree_->runCommand(QmManagerId::kNewGroupFilter);
}

void QmLayerPropManagerDlg::OnLayerStateManager() {
    if (refuseWhenBusy())
        return;
    {
        QmManagerListEditor::Scope scope(*this);
        qmRunLayerStateManager();
    }
    // The whole manager is refreshed and the list refilled, rather than single rows re-read.
    manager_->Refresh();
    fillList();
}

void QmLayerPropManagerDlg::OnSaveLayerState() {
    QmResourceScope resources;
    // The scope opens before the busy check, so a refusal still ends it when the method returns.
    QmManagerListEditor::Scope scope(*this);
    if (refuseWhenBusy())
        return;
    // Writes the states (not the layers), as LAYERSTATESAVE does.
    qmSaveLayerStateCommand();
}

void QmLayerPropManagerDlg::OnInvertFilter(bool invert) {
    // The flag is written only with a database; the list is refilled in any case.
    if (manager_->GetDatabase())
        ktedSetInvertLayerFilterFlag(invert);
    fillList();
}

void QmLayerPropManagerDlg::OnHelp() {
    ktedHelp("layer-properties-manager");
}

void QmLayerPropManagerDlg::runAllLayersCommand(int command) {
    using namespace QmManagerId;
    if (!manager_->GetDatabase())
        return;
    // The layers of the list, or those of the drawing the list does not show.
    std::vector<const QmLayerEntry*> layers;
    const QmLayerListModel& model = list_->layerModel();
    // The freeze-others commands act on the drawing's layers that the list does not show; every
    // other command acts on the listed rows.
    if (command == kFreezeOthers || command == kVpFreezeOthers) {
        std::unordered_set<KtDbObjectId> listed;
        for (int r = 0; r < model.rowCount(); ++r)
            listed.insert(model.rowAt(r)->id());
        for (const QmLayerEntry* e : manager_->GetEntries())
            if (!listed.count(e->objectId))
                layers.push_back(e);
    } else {
        for (int r = 0; r < model.rowCount(); ++r)
            layers.push_back(&model.rowAt(r)->entry());
    }
    // An edit writes the opposite of its clicked layer: a layer not yet as wanted decides.
    const QmLayerSnapshot& rows = manager_->Snapshot();
    auto state = [&](const QmLayerEntry* e) -> std::optional<bool> {
        const QmLayerRow* row = rows.find(e->objectId);
        if (!row)
            return std::nullopt;
        switch (command) {
        case kAllOn:
        case kAllOff:
            return row->isOn();
        case kAllThaw:
        case kAllFreeze:
        case kFreezeOthers:
            return row->isFrozen();
        case kAllLock:
        case kAllUnlock:
            return row->isLocked();
        default:
            return row->isFrozenInCurrentViewport();
        }
    };
    // True where the command wants the flag set: on, frozen, locked, or frozen in the viewport.
    const bool wanted = command == kAllOn || command == kAllFreeze || command == kFreezeOthers ||
                        command == kAllLock || command == kAllVpFreeze ||
                        command == kVpFreezeOthers;
    const QmLayerEntry* clicked = nullptr;
    // The first layer not yet as wanted becomes the clicked one, and the toggle writes the
    // opposite of its state to all layers. For example, kAllOff with A on and B off picks A and
    // writes off to both.
    for (const QmLayerEntry* e : layers)
        if (const auto s = state(e); s && *s != wanted) {
            clicked = e;
            break;
        }
    // When every layer is already as wanted, nothing happens and no busy check runs.
    if (!clicked)
        return;
    if (refuseWhenBusy())
        return;
    QmManagerListEditor::Scope scope(*this);
    QmLayerEdits& edits = listEditor_->edits().edits();
    switch (command) {
    case kAllOn:
    case kAllOff:
        edits.toggle(QmLayerToggle::kOn, *clicked, layers);
        break;
    case kAllThaw:
    case kAllFreeze:
    case kFreezeOthers:
        edits.toggle(QmLayerToggle::kFreeze, *clicked, layers);
        break;
    case kAllLock:
    case kAllUnlock:
        edits.toggle(QmLayerToggle::kLock, *clicked, layers);
        break;
    // The default case covers the viewport freeze and thaw commands and freezing the others in the
    // active viewport only.
    default:
        edits.toggleViewportFreeze(*clicked, layers);
        break;
    }
    fillList();
}

// ---- OK and Cancel -----------------------------------------------------------------------------

void QmLayerPropManagerDlg::accept() {
    // A palette has no OK; accept and reject do nothing there.
    if (palette_)
        return;
    if (manager_->GetDatabase()) {
        ktedSetInvertLayerFilterFlag(invert_->isChecked());
        // The use-current-filter flag is only ever set to true, and only when a filter other than
        // the root is selected.
        if (manager_->GetCurrentFilter() != manager_->GetRootFilter())
            ktedSetUseCurrentFilterFlag(true);
    }
    // Open editors are dropped before the commit, so their typed text does not go into it.
    dropOpenEdits();
    manager_->CommitEdit();
    SaveColumnSets();
    saveWindowSettings();
    CKtUiDialog::accept();
}

void QmLayerPropManagerDlg::reject() {
    if (palette_)
        return;
    dropOpenEdits();
    manager_->AbortEdit();
    SaveColumnSets();
    saveWindowSettings();
    CKtUiDialog::reject();
}

void QmLayerPropManagerDlg::ApplyStyle() {
    // The palette look applies only to a palette whose colour scheme is not 1.
    colorScheme_ = readColorScheme();
    list_->setPaletteLook(palette_ && !colorScheme_);
    buildToolbar();
    if (palette_) {
        ktuiStyleManager()->applyTo(this, KtUiStyleManager::kLayerPaletteWnd);
        ktuiStyleManager()->applyTo(tree_, KtUiStyleManager::kLayerPalTreeCtrl);
    }
    update();
}

// ---- The command's modal run -------------------------------------------------------------------

int qmRunLayerManagerDialog(KtDbDatabase* db) {
    QmResourceScope resources;
    // Without the main frame or a QApplication, a message goes to the command line and the result
    // is Cancel. The empty-resource fallback has the same %s slot for the command name.
    if (!ktedGetMorvFrame() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        const std::string format = LoadModuleString(QmRes::kStateNeedsDesktop);
        ktutPrintf(format.empty() ? "\n%s needs the desktop application.\n" : format.c_str(),
                   "CLASSICLAYER");
        return kKtUiIdCancel;
    }
    QmLayerPropManagerDlg dialog(db, ktedGetMorvFrame());
    return dialog.DoModal();
}
