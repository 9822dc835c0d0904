#pragma once

class KtDbDatabase;

// The windows and operations that the command frame starts. Each subsystem that owns one
// defines it.

// The Layer Properties Manager as a modal dialog on db; 1 for OK, 2 for Cancel.
int qmRunLayerManagerDialog(KtDbDatabase* db);
// Shows the palette set, making it on first use; hides it.
void qmShowLayerPalette();
void qmHideLayerPalette();
// Re-applies the host's user-interface style to the palette set and its window.
void qmUpdateLayerPaletteStyle();
// The Layer State Manager on the current drawing; saving a new layer state. Both tell on
// the command line that they need the desktop application when there is no main frame.
void qmRunLayerStateManager();
void qmSaveLayerStateCommand();
// Freezing the layers of picked objects.
void qmFreezePickedLayers();
// Isolate support: recording the layers before isolating, restoring them.
void qmRecordIsolation();
int qmRestoreIsolationThroughHost();
int qmRestoreIsolation();
