#pragma once

// The host's linetype chooser: the drawing's linetypes (name, appearance, description),
// and "Load..." to bring more in from a linetype file. Modules reach it through the host
// application service (BriskoHostServices::chooseLinetype); the Qt user-interface service
// shows it.
//
// Object names for tests: "linetypeList", "loadButton", "buttons"; the picker of the
// definitions of a file is a BriskoLinetypeLoadDialog with "definitionList". Their places
// are kept under their class names as dialog names.

#include "BriskoLinetypeFile.h"
#include "KtDbObjectId.h"

#include "KtUiDialog.h"

#include <vector>

class KtDbDatabase;
class QListWidget;
class QTreeWidget;

class BriskoLinetypeDialog : public CKtUiDialog {
    Q_OBJECT
public:
    BriskoLinetypeDialog(KtDbDatabase* db, KtDbObjectId current, QWidget* parent = nullptr);

    // The selected linetype (null when none).
    KtDbObjectId chosen() const;

    // Brings the definitions into the drawing. A name the drawing has already is offered
    // for reloading (Yes reloads, No skips it, Cancel stops). The last one loaded becomes
    // the selection. Returns how many were loaded.
    int loadDefinitions(const std::vector<BriskoLinetypeDef>& defs);

    // A picture of a dash pattern repeated across size, in the given colour.
    static QPixmap patternPixmap(const std::vector<double>& dashes, QSize size, QColor color);

public slots:
    // "Load...": asks for a linetype file, lets the user pick among its definitions and
    // loads them.
    void load();

private:
    void refill(KtDbObjectId select);

    KtDbDatabase* db_;
    QTreeWidget* list_ = nullptr;
    std::vector<KtDbObjectId> ids_;
};

// Lists the definitions of a linetype file; the user picks the ones to load.
class BriskoLinetypeLoadDialog : public CKtUiDialog {
    Q_OBJECT
public:
    explicit BriskoLinetypeLoadDialog(const BriskoLinetypeFile& file, QWidget* parent = nullptr);
    std::vector<BriskoLinetypeDef> selected() const;

private:
    const BriskoLinetypeFile& file_;
    QListWidget* list_ = nullptr;
};
