#pragma once

#include "KtEdCommandStack.h"

class KtDbDatabase;

// One row of the module's command table.
struct QmCommandInfo {
    const char* globalName;
    int localNameId; // string id of the local name in the resource library
    int flags;       // KtEd::CommandFlags
    KtEdCommandFunction handler;
};

// The seven commands of the group, in the order they are registered.
const QmCommandInfo* qmCommandTable(int* count);

// What runs the modal Layer Properties Manager on a database: the dialog's result
// (1 OK, 2 Cancel).
typedef int (*QmModalLayerDialog)(KtDbDatabase* db);

// The frame of "LAYER" and LayerDialog: the modal dialog when "LayerDlgMode" reads 0, the
// palette otherwise (also when it cannot be read).
void qmLayerCommandFrame(QmModalLayerDialog runDialog, void (*showPalette)());
// The frame of "CLASSICLAYER": runs the dialog on the current drawing and, when it ends
// with OK, announces the changed layer table and writes "CLAYER" back so that everything
// that shows the current layer refreshes.
void qmClassicLayerCommandFrame(QmModalLayerDialog runDialog);

// The command handlers.
void qmLayerCommand();
void qmClassicLayerCommand();
void qmLayerPaletteCommand();
void qmLayerCloseCommand();
void qmLayerStateCommand();
void qmLayFrzCommand();
