#pragma once

// The plot style editor library's one entry point, which the layer module finds by name
// once it has loaded the library by its full path.

class QWidget;

// Opens the plot style table at path (".ctb" or ".stb", UTF-8) in the editor dialog over
// parent. True when the user saved the table; false when the dialog was cancelled or the
// table could not be opened (the user is told why).
extern "C" __attribute__((visibility("default"))) bool editPStyleTable(const char* path,
                                                                       QWidget* parent);
