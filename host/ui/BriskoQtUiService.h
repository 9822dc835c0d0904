#pragma once

// The user-interface service of the desktop application: message boxes, file dialogs, the
// colour dialog and the linetype chooser as windows, and help pages in the browser. The application
// calls briskoInstallQtUiService() once its QApplication exists; from then on every host call that
// asks the user (ktedSetColorDialogTrueColor, the IO manager's file dialog, the linetype chooser,
// message boxes of modules) shows a window.

#include "BriskoUiService.h"

class QWidget;

class BriskoQtUiService : public BriskoUiService {
public:
    int messageBox(const std::string& text, const std::string& caption, int type) override;
    int fileDialog(BriskoFileRequest& request, std::string& path) override;
    bool colorDialog(KtCmColor& color, bool allowMetaColor, const KtCmColor& currentLayerColor,
                     int tabs) override;
    bool chooseLinetype(KtDbDatabase* db, KtDbObjectId current, KtDbObjectId& chosen) override;
    // Opens the page in the desktop's browser.
    bool showHelpPage(const std::string& page) override;

    // The window that the dialogs belong to: the modal dialog that asks, else the main
    // frame, else the active window.
    static QWidget* dialogParent();
};

// Installs the one BriskoQtUiService of the program (again: nothing happens) and returns
// it. The batch service comes back with briskoSetUiService(nullptr).
BriskoQtUiService* briskoInstallQtUiService();
