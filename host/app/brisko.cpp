// brisko: the desktop application. Opens the drawings named on the command line in the main
// window, loads the user's start modules, and hands the editor to the command line for the
// whole session. With --screenshot it opens one drawing offscreen, runs commands, and writes
// the window to a PNG file instead.

#include "BriskoDrawingView.h"
#include "BriskoMainWindow.h"
#include "BriskoQtUiService.h"
#include "BriskoStartup.h"
#include "KtApDocManager.h"
#include "KtEdInput.h"
#include "KtRxModule.h"
#include "KtUiFrame.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFileInfo>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

void ktedRegisterHostCommands();

namespace {

const char* const kHelp =
    R"(usage: brisko [DRAWING]...
       brisko --screenshot OUT.png DRAWING [--command "TEXT"]... [--size WxH] [--dialog]

Opens each DRAWING (a DXF file) in the main window. The command line at the bottom runs
commands as they are typed; the menus run the same commands.

With --screenshot, nothing is shown: DRAWING is opened offscreen in a window of the given
size (1280x800 by default), each --command TEXT runs in order as a complete command (an
Enter follows it, as with brisko-run), and once the application is idle the window is
written to OUT.png. Useful for tests, documentation and reviewing a change without a display.
With --dialog the picture is of the window that the last command opens (a dialog), taken
once it is laid out; the window is then closed as its Escape key closes it.

The modules of the user's start list are loaded first; without a start list, the layer
manager module built with the program is.

Exit status: 0 when everything worked; 1 when the drawing could not be opened or the
screenshot not written; 2 for wrong arguments; 3 when a command failed or was unknown, or
its input ended inside it (the screenshot is written all the same).

Examples:
  brisko samples/floorplan.dxf
  brisko --screenshot out/floorplan.png samples/floorplan.dxf
  brisko --screenshot out/model.png samples/floorplan.dxf --command MODEL --size 1600x1000
  brisko --screenshot out/states.png samples/floorplan.dxf --command LAYERSTATE --dialog
)";

void usage() {
    std::fprintf(stderr, "usage: brisko [DRAWING]...\n"
                         "       brisko --screenshot OUT.png DRAWING [--command \"TEXT\"]... "
                         "[--size WxH] [--dialog]\n(brisko --help for more)\n");
}

struct Options {
    std::vector<std::string> drawings;
    std::string screenshot;
    std::vector<std::string> commands;
    int width = 1280;
    int height = 800;
    // The picture is of the window the last command opens.
    bool dialog = false;
};

bool parseSize(const char* text, int& w, int& h) {
    char tail = 0;
    return std::sscanf(text, "%dx%d%c", &w, &h, &tail) == 2 && w >= 200 && h >= 150 && w <= 8000 &&
           h <= 8000;
}

// 0 to go on, else the exit status.
int parse(int argc, char** argv, Options& o) {
    bool sized = false;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kHelp, stdout);
            return -1;
        } else if (!std::strcmp(argv[i], "--screenshot") && hasValue) {
            o.screenshot = argv[++i];
        } else if (!std::strcmp(argv[i], "--dialog")) {
            o.dialog = true;
        } else if (!std::strcmp(argv[i], "--command") && hasValue) {
            o.commands.push_back(argv[++i]);
        } else if (!std::strcmp(argv[i], "--size") && hasValue) {
            if (!parseSize(argv[++i], o.width, o.height)) {
                std::fprintf(stderr, "error: --size takes WIDTHxHEIGHT, e.g. 1280x800\n");
                return 2;
            }
            sized = true;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            usage();
            return 2;
        } else {
            o.drawings.push_back(argv[i]);
        }
    }
    // Commands and a size only mean something for a screenshot, of exactly one drawing.
    if (o.screenshot.empty() ? (!o.commands.empty() || sized || o.dialog)
                             : o.drawings.size() != 1 || (o.dialog && o.commands.empty())) {
        usage();
        return 2;
    }
    return 0;
}

void loadStartModules() {
    std::vector<std::string> messages;
    if (ktrxHasStartModules()) {
        ktrxLoadStartModules(&messages);
    } else {
        const std::string module = std::string(BRISKO_MODULE_DIR) + "/libQmLayerApps.so";
        std::string message;
        if (QFileInfo::exists(QString::fromStdString(module)) &&
            ktrxLoadModule(module, &message) != Morv::eOk)
            messages.push_back(message);
    }
    for (const std::string& m : messages)
        std::fprintf(stderr, "warning: %s\n", m.c_str());
}

// Lets everything that was posted, laid out, painted or put off until idle happen.
void settle(QApplication& app) {
    QDeadlineTimer quiet(300);
    while (!quiet.hasExpired()) {
        QCoreApplication::sendPostedEvents();
        app.processEvents(QEventLoop::AllEvents, 20);
        ktuiRunIdle();
    }
}

int screenshot(QApplication& app, BriskoMainWindow& window, const Options& o) {
    window.resize(o.width, o.height);
    window.show();
    if (!briskoOpenStartDrawing(o.drawings.front()))
        return 1;
    settle(app);
    int status = 0;
    QPixmap dialogShot;
    for (std::size_t i = 0; i < o.commands.size(); ++i) {
        const std::string& text = o.commands[i];
        if (o.dialog && i + 1 == o.commands.size()) {
            // The command runs the window modally: it is pictured from inside its own loop.
            auto* poll = new QTimer(&app);
            QObject::connect(poll, &QTimer::timeout, &app, [&app, poll, &dialogShot] {
                QWidget* modal = QApplication::activeModalWidget();
                if (!modal)
                    return;
                poll->stop();
                poll->deleteLater();
                settle(app);
                dialogShot = modal->grab();
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            });
            poll->start(50);
        }
        // The history shows the command as if it had been typed.
        ktutPrintf("Command: %s\n", text.c_str());
        KtEdRunReport run =
            briskoRunStartInput(*briskoCommandTextSource(text), "--command \"" + text + "\"");
        if (run.failed > 0)
            status = 3;
        settle(app);
    }
    window.resize(o.width, o.height);
    settle(app);
    // A large drawing is walked in parts after its first frame: the picture waits for all.
    for (BriskoDrawingView* v = window.currentView(); v && v->isBuilding();
         v = window.currentView())
        settle(app);
    if (o.dialog && dialogShot.isNull()) {
        std::fprintf(stderr, "error: the last command opened no window\n");
        return 1;
    }
    const QPixmap shot = o.dialog ? dialogShot : window.grab();
    if (!shot.save(QString::fromStdString(o.screenshot), "PNG")) {
        std::fprintf(stderr, "error: cannot write %s\n", o.screenshot.c_str());
        return 1;
    }
    std::printf("wrote %s (%dx%d)\n", o.screenshot.c_str(), shot.width(), shot.height());
    return status;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (int status = parse(argc, argv, o))
        return status < 0 ? 0 : status;
    // A screenshot never needs a display.
    if (!o.screenshot.empty())
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName("Brisko");
    // The window closes when the session ends, not the other way round.
    app.setQuitOnLastWindowClosed(false);
    ktedRegisterHostCommands();

    // A screenshot keeps the batch service: nothing may wait for a user there.
    const bool windows = o.screenshot.empty();
    if (windows)
        briskoInstallQtUiService();
    loadStartModules();

    int status = 0;
    {
        auto window = std::make_unique<BriskoMainWindow>();
        if (!o.screenshot.empty()) {
            status = screenshot(app, *window, o);
        } else {
            window->restoreWindowState();
            window->show();
            std::string failed;
            for (const std::string& path : o.drawings)
                if (!briskoOpenStartDrawing(path)) {
                    failed += "\n" + path;
                    status = 1;
                }
            if (!failed.empty())
                briskoUiService()->messageBox("These drawings could not be opened:" + failed, {},
                                              MB_OK | MB_ICONEXCLAMATION);
            // Without a drawing to open the session starts with a new one.
            if (o.drawings.empty()) {
                KtApDocument* doc = nullptr;
                ktDocManagerPtr()->newDocument(doc);
            }
            QTimer::singleShot(0, window.get(), [&] {
                window->runSession();
                window->close();
                app.quit();
            });
            app.exec();
        }
        // The host quits while the window is there: modules take their palettes away.
        briskoQuitHost();
    }
    if (windows)
        briskoSetUiService(nullptr);
    return status;
}
