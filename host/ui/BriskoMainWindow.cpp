/*
 * The main window shows one tab per open drawing (a drawing view above a bar of layout tabs), with
 * a command-line dock, menus, a module toolbar and a layer toolbar. Menu entries, tab clicks and
 * typed keys do not act on a drawing themselves: they become commands or input for BriskoGuiInput,
 * and switching drawings is handed to it to run between commands. Reactors keep the tabs in step:
 * document-manager events add, remove and select tabs, the end of each command refreshes titles,
 * layout tabs and module entries, and ChangeWatcher marks edits made to the current drawing
 * outside commands. runSession drives the input loop; QUIT and closing the window both go through
 * closeAllThenQuit, which closes the drawings one CLOSE at a time. Window placement and the
 * recent-file list are kept under the product's registry key.
 */
#include "BriskoMainWindow.h"

#include "BriskoCommandLine.h"
#include "BriskoDrawingView.h"
#include "BriskoGuiInput.h"
#include "BriskoLayerToolbar.h"
#include "BriskoSettings.h"
#include "BriskoUiService.h"
#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "KtDbDatabaseReactor.h"
#include "KtDbLayout.h"
#include "KtDbLayoutManager.h"
#include "KtEdCommandStack.h"
#include "KtEdDispatcher.h"
#include "KtEdEditorReactor.h"
#include "KtRxModule.h"
#include "KtUiFrame.h"
#include "KtUiMenu.h"
#include "KtUiOem.h"
#include "KtUiStyle.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QCloseEvent>
#include <QFileInfo>
#include <QIcon>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// The most recent files kept, stored as values File1 to File8.
constexpr int kRecentFiles = 8;
// Property names set on each module action, holding its command and its menu's name;
// updateModuleActions and moduleAction read them back.
constexpr const char* kCommandProperty = "briskoModuleCommand";
constexpr const char* kMenuProperty = "briskoModuleMenu";

std::string windowKey() {
    return briskoHostServices()->userRegistryProductRootKey() + "\\MainWindow";
}

// A drawing's name as its tab and the window show it: marked while it has unsaved changes.
QString shownTitle(const KtApDocument* doc) {
    QString title = QString::fromStdString(doc->docTitle());
    // A document without a database never gets the changed mark.
    if (doc->database() && doc->database()->isModified())
        title += " *";
    return title;
}

std::string recentKey() {
    return briskoHostServices()->userRegistryProductRootKey() + "\\Recent Files";
}

// Reads File1 to File8 in order; a missing or empty value is skipped, so the result has no gaps.
// An unopenable key gives an empty list.
std::vector<std::string> recentFiles() {
    std::vector<std::string> files;
    BriskoRegKey key;
    if (key.open(recentKey()) != Morv::eOk)
        return files;
    for (int i = 1; i <= kRecentFiles; ++i) {
        std::string path;
        if (key.getString("File" + std::to_string(i), path) == Morv::eOk && !path.empty())
            files.push_back(path);
    }
    return files;
}

// The SVG is rendered at 16, 24 and 32 px so the icon has a sharp size for menus and the toolbar;
// empty or invalid SVG gives a null icon, which keeps the entry off the toolbar.
QIcon svgIcon(const std::string& svg) {
    if (svg.empty())
        return {};
    QSvgRenderer renderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
    if (!renderer.isValid())
        return {};
    QIcon icon;
    for (int size : {16, 24, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QString plainTitle(const QMenu* menu) {
    // Drops the mnemonic marks, so "F&ormat" compares equal to a module's "Format".
    return menu->title().remove('&');
}

bool commandExists(const std::string& globalName) {
    KtEdCommandStack* stack = ktedRegCmds();
    // False when there is no command stack as well as when the name is not registered.
    return stack && stack->lookupGlobalCmd(globalName.c_str());
}

} // namespace

namespace {

// The tab of one drawing. Keys that its view passes on arrive here; keys that the command
// line passes on go up to the window instead, so nothing is handled twice.
class DocumentPage : public QWidget {
public:
    // typed returns true when it consumed the key.
    DocumentPage(QWidget* parent, std::function<bool(QKeyEvent*)> typed)
        : QWidget(parent), typed_(std::move(typed)) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (!typed_(event))
            QWidget::keyPressEvent(event);
    }

private:
    std::function<bool(QKeyEvent*)> typed_;
};

} // namespace

// One open drawing: its tab holds the view over the drawing's layout tabs.
struct BriskoMainWindow::Page {
    // The page widget is deleted in removeDocument; the view and the layout tab bar are its
    // children and go with it.
    KtApDocument* doc = nullptr;
    QWidget* page = nullptr;
    BriskoDrawingView* view = nullptr;
    QTabBar* layouts = nullptr;
};

class BriskoMainWindow::DocReactor : public KtApDocManagerReactor {
public:
    // Registering in the constructor and removing in the destructor ties the notifications to the
    // lifetime of the unique_ptr member holding this.
    explicit DocReactor(BriskoMainWindow* w) : w_(w) { ktDocManagerPtr()->addReactor(this); }
    ~DocReactor() override { ktDocManagerPtr()->removeReactor(this); }
    void documentCreated(KtApDocument* doc) override { w_->addDocument(doc); }
    void documentActivated(KtApDocument*) override { w_->showCurrentDocument(); }
    void documentToBeDestroyed(KtApDocument* doc) override { w_->removeDocument(doc); }

private:
    BriskoMainWindow* w_;
};

class BriskoMainWindow::EdReactor : public KtEdEditorReactor {
public:
    explicit EdReactor(BriskoMainWindow* w) : w_(w) { ktedEditor()->addReactor(this); }
    ~EdReactor() override { ktedEditor()->removeReactor(this); }
    // Ended, cancelled and failed commands all refresh the window the same way.
    void commandEnded(const char* name) override { w_->commandDone(name); }
    void commandCancelled(const char* name) override { w_->commandDone(name); }
    void commandFailed(const char* name) override { w_->commandDone(name); }
    void sysVarChanged(const char* name, bool) override {
        // These two variables change which layout is active, so the current drawing's layout tabs
        // are rebuilt.
        if (!std::strcmp(name, "TILEMODE") || !std::strcmp(name, "CTAB"))
            w_->refreshLayoutTabs(ktDocManagerPtr()->curDocument());
    }

private:
    BriskoMainWindow* w_;
};

// Hears changes made to the current drawing outside any command (a palette's edits), which
// no command's end would show: the tab's changed mark follows once the events are handled.
class BriskoMainWindow::ChangeWatcher : public KtDbDatabaseReactor {
public:
    explicit ChangeWatcher(BriskoMainWindow* w) : w_(w) {}
    ~ChangeWatcher() override { follow(nullptr); }

    // Follows at most one database at a time: the same database again does nothing, and null
    // detaches.
    void follow(KtApDocument* doc) {
        KtDbDatabase* db = doc ? doc->database() : nullptr;
        if (db == db_)
            return;
        if (db_)
            db_->removeReactor(this);
        db_ = db;
        if (db_)
            db_->addReactor(this);
    }
    void objectAppended(const KtDbDatabase*, const KtDbObject*) override { changed(); }
    void objectModified(const KtDbDatabase*, const KtDbObject*) override { changed(); }
    void objectErased(const KtDbDatabase*, const KtDbObject*, bool) override { changed(); }
    void goodbye(const KtDbDatabase* db) override {
        // The database is going away; forgetting it keeps follow from calling removeReactor on it
        // later.
        if (db == db_)
            db_ = nullptr;
    }

private:
    // One refresh however many objects change; it runs when control is back in the loop.
    void changed() {
        if (queued_)
            return;
        queued_ = true;
        // The window is the timer's context, so the refresh is dropped if the window is destroyed
        // first.
        QTimer::singleShot(0, w_, [this] {
            queued_ = false;
            w_->refreshTabTitles();
        });
    }

    BriskoMainWindow* w_;
    KtDbDatabase* db_ = nullptr;
    bool queued_ = false;
};

BriskoMainWindow::BriskoMainWindow(QWidget* parent)
    : QMainWindow(parent), input_(std::make_unique<BriskoGuiInput>()) {
    setObjectName("BriskoMainWindow");
    setWindowIcon(GetOemAppIcon());
    setDockOptions(dockOptions() | QMainWindow::AllowNestedDocks);
    // Registers this window as the frame; the destructor clears it only if it is still this
    // window.
    ktedSetMorvFrame(this);

    documents_ = new QTabWidget(this);
    documents_->setObjectName("documents");
    documents_->setDocumentMode(true);
    documents_->setTabsClosable(true);
    documents_->setMovable(true);
    setCentralWidget(documents_);
    connect(documents_, &QTabWidget::currentChanged, this, &BriskoMainWindow::documentTabChanged);
    connect(documents_, &QTabWidget::tabCloseRequested, this, [this](int index) {
        auto it = std::find_if(pages_.begin(), pages_.end(),
                               [&](const auto& p) { return p->page == documents_->widget(index); });
        if (it == pages_.end())
            return;
        KtApDocument* doc = (*it)->doc;
        // CLOSE closes the current drawing, so this one is made current first.
        input_->runBetweenCommands([doc] { ktDocManagerPtr()->activateDocument(doc); });
        input_->runCommand({"CLOSE"});
    });

    commandLine_ = new BriskoCommandLine(input_.get(), this);
    addDockWidget(Qt::BottomDockWidgetArea, commandLine_);
    resizeDocks({commandLine_}, {160}, Qt::Vertical);

    coordinates_ = new QLabel(this);
    coordinates_->setObjectName("coordinates");
    coordinates_->setMinimumWidth(220);
    statusBar()->addPermanentWidget(coordinates_);

    buildMenus();
    connect(input_.get(), &BriskoGuiInput::promptChanged, this, [this] {
        const KtEdPromptKind kind = input_->currentPrompt().kind;
        // For example, a Point prompt puts the current drawing's view into Point picking; every
        // other view gets None, so only the current one picks.
        const auto mode = kind == KtEdPromptKind::Object  ? BriskoDrawingView::PickMode::Object
                          : kind == KtEdPromptKind::Point ? BriskoDrawingView::PickMode::Point
                                                          : BriskoDrawingView::PickMode::None;
        for (const auto& p : pages_)
            p->view->setPickMode(p->doc == ktDocManagerPtr()->curDocument()
                                     ? mode
                                     : BriskoDrawingView::PickMode::None);
    });
    connect(ktuiStyleManager(), &KtUiStyleManager::styleChanged, this,
            &BriskoMainWindow::updateScheme);

    // The reactors are created after the widgets their callbacks use; documents opened before
    // documentCreated could be heard are added by the loop that follows.
    docReactor_ = std::make_unique<DocReactor>(this);
    edReactor_ = std::make_unique<EdReactor>(this);
    changeWatcher_ = std::make_unique<ChangeWatcher>(this);
    KtApDocManager* dm = ktDocManagerPtr();
    for (int i = 0; i < dm->documentCount(); ++i)
        addDocument(dm->document(i));
    showCurrentDocument();
    // The entries are rebuilt each time the registered module menu commands change; the listener
    // is removed in the destructor.
    menuListener_ = ktuiAddMenuListener([this] { rebuildModuleEntries(); });
    rebuildModuleEntries();
    updateTitle();
}

BriskoMainWindow::~BriskoMainWindow() {
    // Listeners and reactors are removed before the views let go of their databases, so no
    // callback reaches a window being torn down.
    ktuiRemoveMenuListener(menuListener_);
    changeWatcher_.reset();
    edReactor_.reset();
    docReactor_.reset();
    for (const auto& p : pages_)
        p->view->setDatabase(nullptr);
    if (ktedGetMorvFrame() == this)
        ktedSetMorvFrame(nullptr);
}

void BriskoMainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&New"), QKeySequence::New, this, [this] {
        input_->runCommand({"NEW", "."});
    });
    file->addAction(tr("&Open..."), QKeySequence::Open, this, &BriskoMainWindow::fileOpen);
    recentMenu_ = file->addMenu(tr("Open &Recent"));
    // The recent list is read again each time the menu opens, so it shows files remembered since
    // the last fill.
    connect(recentMenu_, &QMenu::aboutToShow, this, &BriskoMainWindow::fillRecentMenu);
    fillRecentMenu();
    file->addAction(tr("&Save"), QKeySequence::Save, this, &BriskoMainWindow::fileSave);
    file->addAction(tr("Save &As..."), QKeySequence::SaveAs, this, &BriskoMainWindow::fileSaveAs);
    file->addAction(tr("&Close"), QKeySequence::Close, this,
                    [this] { input_->runCommand({"CLOSE"}); });
    file->addSeparator();
    file->addAction(tr("E&xit"), QKeySequence::Quit, this, &QWidget::close);

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    edit->addAction(tr("&Undo"), QKeySequence::Undo, this, [this] { input_->runCommand({"U"}); });
    edit->addAction(tr("&Redo"), QKeySequence::Redo, this,
                    [this] { input_->runCommand({"REDO"}); });

    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->addAction(tr("Zoom &Extents"), this, [this] { runViewCommand({"ZOOM", "Extents"}); });
    view->addAction(tr("Zoom &Window"), this, [this] { runViewCommand({"ZOOM", "Window"}); });
    view->addAction(tr("Zoom &All"), this, [this] { runViewCommand({"ZOOM", "All"}); });
    view->addAction(tr("Zoom Pre&vious"), this, [this] { runViewCommand({"ZOOM", "Previous"}); });
    view->addAction(tr("&Pan"), this, [this] { runViewCommand({"PAN"}); });
    view->addAction(tr("&Regen"), this, [this] { input_->runCommand({"REGEN"}); });
    view->addSeparator();
    QAction* dark = view->addAction(tr("&Dark Background"));
    dark->setCheckable(true);
    dark->setChecked(ktuiStyleManager()->isDark());
    // Checking the item switches the colour scheme, and the connection below sets the check back
    // from the style manager, so a scheme changed elsewhere also shows here.
    connect(dark, &QAction::toggled, this, [](bool on) {
        ktuiStyleManager()->setColorScheme(on ? KtUiStyleManager::kDark : KtUiStyleManager::kLight);
    });
    connect(ktuiStyleManager(), &KtUiStyleManager::styleChanged, dark,
            [dark] { dark->setChecked(ktuiStyleManager()->isDark()); });
    view->addAction(commandLine_->toggleViewAction());

    formatMenu_ = menuBar()->addMenu(tr("F&ormat"));
    // Opening Format re-checks which module entries still have a command behind them.
    connect(formatMenu_, &QMenu::aboutToShow, this, &BriskoMainWindow::updateModuleActions);

    toolsMenu_ = menuBar()->addMenu(tr("&Tools"));
    toolsMenu_->addAction(tr("&Load Module..."), this, &BriskoMainWindow::loadModule);
    toolsMenu_->addAction(tr("&Unload Module..."), this, &BriskoMainWindow::unloadModule);

    moduleBar_ = addToolBar(tr("Modules"));
    moduleBar_->setObjectName("moduleToolBar");
    moduleBar_->setIconSize(QSize(24, 24));

    // The layers of the current drawing; its changes run as commands, so they are undone
    // like any other.
    layerBar_ = new BriskoLayerToolbar(
        [this](std::vector<std::string> items) { input_->runCommand(std::move(items)); }, this);
    addToolBar(layerBar_);
}

// ZOOM and PAN from the menu run as if typed: between commands as a command, and inside a
// running command transparently, so that the command goes on asking afterwards.
void BriskoMainWindow::runViewCommand(std::vector<std::string> items) {
    if (!input_->inCommand()) {
        input_->runCommand(std::move(items));
        return;
    }
    // The leading apostrophe runs the command transparently: {"ZOOM", "Extents"} is submitted as
    // "'ZOOM" and then "Extents", item by item.
    items.front().insert(0, 1, '\'');
    for (const std::string& item : items)
        input_->submit(item);
}

void BriskoMainWindow::rebuildModuleEntries() {
    // Deleting an action removes it from its menu and the toolbar; deleting a module's menu
    // removes it from the menu bar. Format belongs to the host and is reused, not deleted.
    for (QAction* a : moduleActions_)
        delete a;
    moduleActions_.clear();
    for (QMenu* m : moduleMenus_)
        delete m;
    moduleMenus_.clear();
    for (const KtUiMenuCommand& entry : ktuiMenuCommands()) {
        const QString menuName = QString::fromStdString(entry.menu);
        QMenu* menu = nullptr;
        // Menu names are matched ignoring case and the '&' marks, first against Format, then
        // against the module menus already made.
        if (menuName.compare(plainTitle(formatMenu_), Qt::CaseInsensitive) == 0)
            menu = formatMenu_;
        for (QMenu* m : moduleMenus_)
            if (!menu && menuName.compare(plainTitle(m), Qt::CaseInsensitive) == 0)
                menu = m;
        if (!menu) {
            // A menu of the module's own goes before Tools.
            menu = new QMenu(menuName, this);
            menuBar()->insertMenu(toolsMenu_->menuAction(), menu);
            connect(menu, &QMenu::aboutToShow, this, &BriskoMainWindow::updateModuleActions);
            moduleMenus_.push_back(menu);
        }
        auto* action =
            new QAction(svgIcon(entry.iconSvg), QString::fromStdString(entry.label), this);
        action->setProperty(kCommandProperty, QString::fromStdString(entry.command));
        action->setProperty(kMenuProperty, menuName);
        // A copy, so the lambda keeps the command after entry goes away.
        const std::string command = entry.command;
        connect(action, &QAction::triggered, this,
                [this, command] { input_->runCommand({command}); });
        menu->addAction(action);
        // Only entries that asked for the toolbar and have a usable icon go on it.
        if (entry.toolbar && !action->icon().isNull())
            moduleBar_->addAction(action);
        moduleActions_.push_back(action);
    }
    updateModuleActions();
}

void BriskoMainWindow::updateModuleActions() {
    // An entry whose module went without taking it away runs nothing, so it is not shown.
    for (QAction* a : moduleActions_)
        a->setVisible(commandExists(a->property(kCommandProperty).toString().toStdString()));
    // The toolbar is hidden when none of its module actions is visible.
    moduleBar_->setVisible(
        std::any_of(moduleActions_.begin(), moduleActions_.end(), [this](QAction* a) {
            return a->isVisible() && moduleBar_->actions().contains(a);
        }));
}

QAction* BriskoMainWindow::moduleAction(const QString& menu, const QString& command) const {
    // The first action whose menu and command both match, ignoring case; null when none does.
    for (QAction* a : moduleActions_)
        if (a->property(kMenuProperty).toString().compare(menu, Qt::CaseInsensitive) == 0 &&
            a->property(kCommandProperty).toString().compare(command, Qt::CaseInsensitive) == 0)
            return a;
    return nullptr;
}

QMenu* BriskoMainWindow::menuTitled(const QString& title) const {
    // Searches only the menus on the menu bar itself, by their title without mnemonic marks.
    for (QAction* a : menuBar()->actions())
        if (a->menu() && plainTitle(a->menu()).compare(title, Qt::CaseInsensitive) == 0)
            return a->menu();
    return nullptr;
}

// ---- Documents -----------------------------------------------------------------------------

void BriskoMainWindow::addDocument(KtApDocument* doc) {
    // Null and an already shown document are ignored, so hearing documentCreated for a document
    // the constructor already added does no harm.
    if (!doc || viewOf(doc))
        return;
    auto page = std::make_unique<Page>();
    page->doc = doc;
    page->page =
        new DocumentPage(documents_, [this](QKeyEvent* event) { return typedOverView(event); });
    auto* column = new QVBoxLayout(page->page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    page->view = new BriskoDrawingView(page->page);
    page->view->setDarkScheme(ktuiStyleManager()->isDark());
    page->view->setDatabase(doc->database());
    column->addWidget(page->view, 1);
    page->layouts = new QTabBar(page->page);
    page->layouts->setObjectName("layoutTabs");
    page->layouts->setShape(QTabBar::RoundedSouth);
    page->layouts->setDrawBase(false);
    page->layouts->setExpanding(false);
    column->addWidget(page->layouts);

    BriskoDrawingView* view = page->view;
    connect(view, &BriskoDrawingView::cursorMoved, this, [this](KtGePoint3d p) {
        coordinates_->setText(QString("%1, %2").arg(p.x, 0, 'f', 4).arg(p.y, 0, 'f', 4));
    });
    connect(view, &BriskoDrawingView::pointClicked, this,
            [this, view](KtGePoint3d p) { viewClicked(view, p.x, p.y); });
    connect(page->layouts, &QTabBar::currentChanged, this,
            [this, doc](int index) { layoutTabChanged(doc, index); });

    QWidget* widget = page->page;
    pages_.push_back(std::move(page));
    // layoutTabsOf searches pages_, so the page is stored before the layout tabs are filled.
    refreshLayoutTabs(doc);
    {
        // Blocked so that adding a tab (the first one becomes current) does not run
        // documentTabChanged and activate this drawing.
        QSignalBlocker block(documents_);
        documents_->addTab(widget, shownTitle(doc));
    }
    if (!doc->fileName().empty())
        rememberRecent(doc->fileName());
}

void BriskoMainWindow::removeDocument(KtApDocument* doc) {
    // Stops following the current drawing's database before that drawing goes away.
    if (changeWatcher_ && doc == ktDocManagerPtr()->curDocument())
        changeWatcher_->follow(nullptr);
    auto it =
        std::find_if(pages_.begin(), pages_.end(), [&](const auto& p) { return p->doc == doc; });
    if (it == pages_.end())
        return;
    (*it)->view->setDatabase(nullptr);
    {
        // Blocked so the tab that becomes current after the removal does not activate another
        // drawing.
        QSignalBlocker block(documents_);
        documents_->removeTab(documents_->indexOf((*it)->page));
    }
    // Deleting the page also deletes its view and layout tab bar.
    delete (*it)->page;
    pages_.erase(it);
    updateTitle();
}

void BriskoMainWindow::showCurrentDocument() {
    KtApDocument* doc = ktDocManagerPtr()->curDocument();
    if (changeWatcher_)
        changeWatcher_->follow(doc);
    for (const auto& p : pages_)
        if (p->doc == doc) {
            // Blocked because the drawing is already current; documentTabChanged would only ask
            // for it again.
            QSignalBlocker block(documents_);
            documents_->setCurrentWidget(p->page);
        }
    refreshLayoutTabs(doc);
    updateTitle();
}

void BriskoMainWindow::documentTabChanged(int index) {
    QWidget* widget = documents_->widget(index);
    for (const auto& p : pages_) {
        // Only a tab of a drawing that is not yet current leads to an activation, so selecting the
        // current drawing's tab does nothing.
        if (p->page != widget || p->doc == ktDocManagerPtr()->curDocument())
            continue;
        // Another drawing becomes current between commands; a command that asks in this one
        // is cancelled first.
        if (input_->inCommand())
            input_->cancel();
        KtApDocument* doc = p->doc;
        input_->runBetweenCommands([doc] { ktDocManagerPtr()->activateDocument(doc); });
    }
}

BriskoDrawingView* BriskoMainWindow::viewOf(const KtApDocument* doc) const {
    for (const auto& p : pages_)
        if (p->doc == doc)
            return p->view;
    return nullptr;
}

QTabBar* BriskoMainWindow::layoutTabsOf(const KtApDocument* doc) const {
    for (const auto& p : pages_)
        if (p->doc == doc)
            return p->layouts;
    return nullptr;
}

BriskoDrawingView* BriskoMainWindow::currentView() const {
    return viewOf(ktDocManagerPtr()->curDocument());
}

void BriskoMainWindow::refreshLayoutTabs(const KtApDocument* doc) {
    // A document without a page is skipped.
    QTabBar* tabs = layoutTabsOf(doc);
    if (!tabs)
        return;
    KtDbDatabase* db = doc->database();
    KtDbLayoutManager layouts(db);
    const std::string active = db->tilemode() ? std::string() : layouts.getActiveLayoutName();
    // Blocked so rebuilding the tabs does not run MODEL or LAYOUT through layoutTabChanged.
    QSignalBlocker block(tabs);
    while (tabs->count() > 0)
        tabs->removeTab(0);
    int current = 0;
    for (KtDbObjectId id : layouts.layouts()) {
        KtDbLayout* layout = nullptr;
        if (ktdbOpenObject(layout, id, KtDb::kForRead) != Morv::eOk)
            continue;
        const std::string name = layout->getLayoutName();
        layout->close();
        int index = tabs->addTab(QString::fromStdString(name));
        // The active name is empty in model space, leaving the first tab current; with layouts
        // Model, Layout1 and Layout2 and Layout2 active in paper space, tab 2 becomes current.
        if (index > 0 && name == active)
            current = index;
    }
    tabs->setCurrentIndex(current);
}

void BriskoMainWindow::refreshAllLayoutTabs() {
    for (const auto& p : pages_)
        refreshLayoutTabs(p->doc);
}

void BriskoMainWindow::layoutTabChanged(const KtApDocument* doc, int index) {
    QTabBar* tabs = layoutTabsOf(doc);
    // Tabs of a drawing that is not current, and the -1 of an emptied tab bar, run nothing.
    if (!tabs || doc != ktDocManagerPtr()->curDocument() || index < 0)
        return;
    // The model layout is always the first tab.
    if (index == 0)
        input_->runCommand({"MODEL"});
    else
        input_->runCommand({"LAYOUT", "Set", tabs->tabText(index).toStdString()});
}

void BriskoMainWindow::viewClicked(BriskoDrawingView* view, double x, double y) {
    // Clicks in a view of a drawing that is not current are not submitted.
    if (view != currentView())
        return;
    input_->submitPoint(x, y, view->pickBoxWorldSize());
}

void BriskoMainWindow::commandDone(const char* globalName) {
    // A null name is treated as empty and matches none of the names below.
    const std::string name = globalName ? globalName : "";
    if (name == "REGEN")
        if (BriskoDrawingView* v = currentView())
            v->regen();
    KtApDocument* doc = ktDocManagerPtr()->curDocument();
    if (doc && !doc->fileName().empty() &&
        (name == "OPEN" || name == "SAVEAS" || name == "SAVE" || name == "QSAVE"))
        rememberRecent(doc->fileName());
    // A save may have renamed the drawing; any command may have added or renamed layouts.
    refreshTabTitles();
    refreshAllLayoutTabs();
    updateModuleActions();
}

void BriskoMainWindow::refreshTabTitles() {
    for (const auto& p : pages_)
        documents_->setTabText(documents_->indexOf(p->page), shownTitle(p->doc));
    updateTitle();
}

void BriskoMainWindow::updateTitle() {
    KtApDocument* doc = ktDocManagerPtr()->curDocument();
    const QString product = QString::fromUtf8(GetOemProductName());
    // For example "Drawing1 * - " followed by the product name; with no drawing only the product
    // name is shown.
    setWindowTitle(doc ? shownTitle(doc) + " - " + product : product);
}

void BriskoMainWindow::updateScheme() {
    const bool dark = ktuiStyleManager()->isDark();
    for (const auto& p : pages_)
        p->view->setDarkScheme(dark);
}

// ---- The session ---------------------------------------------------------------------------

KtEdRunReport BriskoMainWindow::runSession() {
    // Reports of all runs of the input loop are added together.
    KtEdRunReport total;
    for (;;) {
        KtEdRunReport r = ktedRunInput(*input_);
        total.commands += r.commands;
        total.failed += r.failed;
        total.errors.insert(total.errors.end(), r.errors.begin(), r.errors.end());
        // The flag is cleared and the loop is run again, so the CLOSE commands from
        // closeAllThenQuit can run; the session ends only when input has ended or a run finishes
        // without a quit.
        if (r.quit && !input_->ended()) {
            // QUIT ends the session the way closing the window does: a changed drawing is
            // not dropped without asking.
            KtEdDispatcher::instance().clearQuit();
            closeAllThenQuit();
            continue;
        }
        break;
    }
    // Set before saving so that closeEvent accepts at once and does not save the window state a
    // second time.
    closing_ = true;
    saveWindowState();
    return total;
}

void BriskoMainWindow::closeAllThenQuit() {
    if (quitting_)
        return;
    // quitting_ keeps a second QUIT or close from starting another round while one is under way.
    quitting_ = true;
    if (input_->inCommand())
        input_->cancel();
    input_->runBetweenCommands([this] { closeNext(-1); });
}

// Closes the drawings one by one, each step checking whether the last CLOSE took effect: with 3
// open, CLOSE runs and then closeNext(3); if 2 remain it closes again with closeNext(2); if still
// 2, the user kept one and quitting stops. At 0 the input ends.
void BriskoMainWindow::closeNext(int openBefore) {
    const int open = ktDocManagerPtr()->documentCount();
    if (open == 0) {
        input_->end();
        return;
    }
    if (openBefore >= 0 && open >= openBefore) {
        // The user kept the drawing (cancelled the question, or the save failed).
        quitting_ = false;
        return;
    }
    input_->runCommand({"CLOSE"});
    input_->runBetweenCommands([this, open] { closeNext(open); });
}

void BriskoMainWindow::closeEvent(QCloseEvent* event) {
    // The window closes at once when the session is already closing or ended, or input is not
    // asking; otherwise it stays open and the drawings are closed through commands, which can ask
    // to save.
    if (closing_ || input_->ended() || !input_->isAsking()) {
        if (!closing_)
            saveWindowState();
        event->accept();
        return;
    }
    event->ignore();
    closeAllThenQuit();
}

// Keys that the view does not use go to the command line, so that the user can type
// wherever the mouse is.
bool BriskoMainWindow::typedOverView(QKeyEvent* event) {
    // Escape, Return and Enter are sent to the command line as a copy of the event, so the command
    // line answers them wherever the mouse is.
    QLineEdit* line = commandLine_->inputLine();
    const QString text = event->text();
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), text);
        QApplication::sendEvent(line, &copy);
        return true;
    }
    // A printable character without Ctrl or Alt moves focus to the command line, so the keys after
    // it go there directly.
    if (!text.isEmpty() && text.at(0).isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        line->setFocus();
        line->insert(text);
        return true;
    }
    // Returning false lets the page handle the key itself.
    return false;
}

void BriskoMainWindow::saveWindowState() const {
    BriskoRegKey key;
    if (key.create(windowKey()) != Morv::eOk)
        return;
    // Geometry and dock state are stored as Base64 text in string values.
    key.setString("Geometry", saveGeometry().toBase64().toStdString());
    key.setString("State", saveState().toBase64().toStdString());
}

void BriskoMainWindow::restoreWindowState() {
    BriskoRegKey key;
    std::string geometry, state;
    bool placed = false;
    if (key.open(windowKey()) == Morv::eOk) {
        if (key.getString("Geometry", geometry) == Morv::eOk)
            placed = restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(geometry)));
        if (key.getString("State", state) == Morv::eOk)
            restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state)));
    }
    // A place on a screen that is gone is brought back where the user can reach it.
    if (placed)
        setGeometry(ktuiOnVisibleScreen(this->geometry()));
    else
        placeForFirstStart();
}

// Without a saved place the window would open at its smallest size: it takes four fifths of
// the screen instead, in the middle.
void BriskoMainWindow::placeForFirstStart() {
    QScreen* screen = this->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // For example, an available area of 1920×1040 gives a 1536×832 window, but never smaller than
    // the minimum size hint.
    QRect place(QPoint(0, 0), (QSizeF(area.size()) * 0.8).toSize().expandedTo(minimumSizeHint()));
    place.moveCenter(area.center());
    setGeometry(ktuiOnVisibleScreen(place));
}

// ---- Files and modules ---------------------------------------------------------------------

void BriskoMainWindow::fileOpen() {
    BriskoFileRequest request;
    request.title = tr("Open Drawing").toStdString();
    request.defaultExtension = "dxf";
    request.flags = kBriskoFileOpen;
    request.filter = kBriskoDrawingFilter;
    std::string path;
    // A cancelled dialog or an empty path runs nothing.
    if (briskoUiService()->fileDialog(request, path) == kRtNorm && !path.empty())
        input_->runCommand({"OPEN", path});
}

void BriskoMainWindow::openRecent(const QString& path) {
    input_->runCommand({"OPEN", path.toStdString()});
}

void BriskoMainWindow::fileSave() {
    KtApDocument* doc = ktDocManagerPtr()->curDocument();
    if (!doc)
        return;
    // An untitled drawing has no file to save to, so Save asks for a name first.
    if (doc->fileName().empty())
        fileSaveAs();
    else
        input_->runCommand({"QSAVE"});
}

void BriskoMainWindow::fileSaveAs() {
    KtApDocument* doc = ktDocManagerPtr()->curDocument();
    if (!doc)
        return;
    BriskoFileRequest request;
    request.title = tr("Save Drawing As").toStdString();
    // An untitled drawing offers its title as the name.
    request.defaultName = doc->fileName().empty() ? doc->docTitle() : doc->fileName();
    request.defaultExtension = "dxf";
    request.flags = kBriskoFileSave;
    request.filter = kBriskoDrawingFilter;
    std::string path;
    if (briskoUiService()->fileDialog(request, path) == kRtNorm && !path.empty())
        input_->runCommand({"SAVEAS", path});
}

void BriskoMainWindow::loadModule() {
    BriskoFileRequest request;
    request.title = tr("Load Module").toStdString();
    request.defaultExtension = "so";
    request.flags = kBriskoFileOpen;
    request.filter = "Modules (*.so)|*.so|";
    // The dialog starts in the folder of the most recently loaded module, when one is loaded.
    const std::vector<std::string> loaded = ktrxLoadedModules();
    if (!loaded.empty())
        request.initialFolder =
            QFileInfo(QString::fromStdString(loaded.back())).absolutePath().toStdString();
    std::string path;
    if (briskoUiService()->fileDialog(request, path) == kRtNorm && !path.empty())
        input_->runCommand({"LOADMODULE", path});
}

void BriskoMainWindow::unloadModule() {
    QStringList names;
    for (const std::string& path : ktrxLoadedModules())
        names << QString::fromStdString(path);
    if (names.isEmpty()) {
        briskoUiService()->messageBox(tr("No modules are loaded.").toStdString(), {},
                                      MB_OK | MB_ICONINFORMATION);
        return;
    }
    bool ok = false;
    // Not editable, so only a listed module path can be chosen; ok is false when the user cancels.
    QString chosen =
        QInputDialog::getItem(this, tr("Unload Module"), tr("Module:"), names, 0, false, &ok);
    if (ok && !chosen.isEmpty())
        input_->runCommand({"UNLOADMODULE", chosen.toStdString()});
}

void BriskoMainWindow::rememberRecent(const std::string& name) {
    // The list is used from any working folder.
    const std::string path =
        QFileInfo(QString::fromStdString(name)).absoluteFilePath().toStdString();
    std::vector<std::string> files = recentFiles();
    // Moves the path to the front without duplicates: with A, B, C remembered, opening B gives B,
    // A, C; the list is then cut to eight.
    files.erase(std::remove(files.begin(), files.end(), path), files.end());
    files.insert(files.begin(), path);
    if (files.size() > kRecentFiles)
        files.resize(kRecentFiles);
    BriskoRegKey key;
    if (key.create(recentKey()) != Morv::eOk)
        return;
    // Every slot is rewritten, and slots past the list are deleted, so no old entry survives
    // beyond the new length.
    for (int i = 0; i < kRecentFiles; ++i) {
        const std::string name = "File" + std::to_string(i + 1);
        if (i < static_cast<int>(files.size()))
            key.setString(name, files[i]);
        else
            key.deleteValue(name);
    }
    fillRecentMenu();
}

void BriskoMainWindow::fillRecentMenu() {
    recentMenu_->clear();
    const std::vector<std::string> files = recentFiles();
    for (const std::string& file : files) {
        const QString path = QString::fromStdString(file);
        // Each entry shows the file name, with the full path as its tooltip.
        recentMenu_->addAction(QFileInfo(path).fileName(), this, [this, path] { openRecent(path); })
            ->setToolTip(path);
    }
    // The submenu is disabled when no recent files are stored.
    recentMenu_->setEnabled(!files.empty());
}
