#pragma once

#include "KtEdInput.h"

#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

class BriskoCommandLine;
class BriskoDrawingView;
class BriskoGuiInput;
class BriskoLayerToolbar;
class KtApDocument;
class QAction;
class QLabel;
class QMenu;
class QTabBar;
class QTabWidget;
class QToolBar;

// The application's main window: one tab for each open drawing (its view, and below it the
// drawing's Model and layout tabs), the menus, the command line and the status bar. Whatever
// changes a drawing goes through the editor as a command on the window's input.
class BriskoMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit BriskoMainWindow(QWidget* parent = nullptr);
    ~BriskoMainWindow() override;

    BriskoGuiInput* input() const { return input_.get(); }
    BriskoCommandLine* commandLine() const { return commandLine_; }
    QTabWidget* documentTabs() const { return documents_; }
    // The view and the layout tabs of an open drawing; null for one that is not open.
    BriskoDrawingView* viewOf(const KtApDocument* doc) const;
    QTabBar* layoutTabsOf(const KtApDocument* doc) const;
    // The current drawing's view; null without a drawing.
    BriskoDrawingView* currentView() const;
    // The top-level menu with that title (without "&"), or null.
    QMenu* menuTitled(const QString& title) const;
    // The menu item of a module's entry for a command, or null.
    QAction* moduleAction(const QString& menu, const QString& command) const;
    BriskoLayerToolbar* layerToolbar() const { return layerBar_; }

    // Runs the editor on the window's input until the session ends: the window was closed
    // and every drawing went through CLOSE, or QUIT with nothing left unsaved.
    KtEdRunReport runSession();
    // Closes every drawing through CLOSE, which asks to save a changed one; the session ends
    // once none is left, and stays when the user keeps one.
    void closeAllThenQuit();

    // Where the window's place and dock layout are kept between runs. Without a saved place
    // the window takes four fifths of its screen, centred.
    void saveWindowState() const;
    void restoreWindowState();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Page;
    class DocReactor;
    class EdReactor;
    class ChangeWatcher;

    void buildMenus();
    void runViewCommand(std::vector<std::string> items);
    void rebuildModuleEntries();
    void updateModuleActions();
    void addDocument(KtApDocument* doc);
    void removeDocument(KtApDocument* doc);
    void showCurrentDocument();
    void refreshLayoutTabs(const KtApDocument* doc);
    void refreshAllLayoutTabs();
    void documentTabChanged(int index);
    void layoutTabChanged(const KtApDocument* doc, int index);
    void commandDone(const char* globalName);
    void updateTitle();
    // The documents' tab texts (name and changed mark) and the window title.
    void refreshTabTitles();
    void placeForFirstStart();
    void updateScheme();
    void closeNext(int openBefore);
    void viewClicked(BriskoDrawingView* view, double x, double y);
    bool typedOverView(QKeyEvent* event);

    void fileOpen();
    void fileSave();
    void fileSaveAs();
    void loadModule();
    void unloadModule();
    void openRecent(const QString& path);
    void rememberRecent(const std::string& name);
    void fillRecentMenu();

    std::unique_ptr<BriskoGuiInput> input_;
    BriskoCommandLine* commandLine_ = nullptr;
    QTabWidget* documents_ = nullptr;
    QLabel* coordinates_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QMenu* formatMenu_ = nullptr;
    QMenu* toolsMenu_ = nullptr;
    QToolBar* moduleBar_ = nullptr;
    BriskoLayerToolbar* layerBar_ = nullptr;
    std::vector<std::unique_ptr<Page>> pages_;
    std::vector<QMenu*> moduleMenus_;     // menus made for module entries only
    std::vector<QAction*> moduleActions_; // module entries in menus and on the toolbar
    std::unique_ptr<DocReactor> docReactor_;
    std::unique_ptr<EdReactor> edReactor_;
    std::unique_ptr<ChangeWatcher> changeWatcher_;
    int menuListener_ = 0;
    bool closing_ = false;  // the session has ended: closing the window is allowed
    bool quitting_ = false; // the drawings are being closed to quit
};
