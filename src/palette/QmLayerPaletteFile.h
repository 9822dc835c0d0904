#pragma once

// The palette set's place between sessions: "LayerPaletteSet.xml" in the user's settings
// folder, an element "LayerPalette" (found whatever the case of its name) that the palette
// set writes its docking state into and restores it from.

#include <QString>

class CJdUiPaletteSet;

QString qmLayerPaletteFilePath();

// Puts the palette set where the file says. A file that does not load (missing, not XML)
// or has no usable element docks it on the left; false then.
bool qmRestoreLayerPaletteSet(CJdUiPaletteSet& set, const QString& path);
// Writes the palette set's state into the element of the file (loaded when it is there,
// else made), keeping whatever else the file holds. The file is replaced only once the new
// text is complete. False when it could not be written.
bool qmSaveLayerPaletteSet(const CJdUiPaletteSet& set, const QString& path);
