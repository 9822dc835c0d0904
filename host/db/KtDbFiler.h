#pragma once

#include "KtDbDatabase.h"

#include <string>

// How a database reads and saves its file and builds a new drawing. The database knows no
// file format: the filer of its format (host/dxf) registers these calls when the program
// starts, and the database hands readDxfFile, saveAs and a new drawing over to them.
struct KtDbFiler {
    Morv::ErrorStatus (*readFile)(KtDbDatabase& db, const std::string& path,
                                  KtDbFileReport* report);
    Morv::ErrorStatus (*saveFile)(KtDbDatabase& db, const std::string& path,
                                  KtDbFileReport* report);
    void (*buildDefaultDrawing)(KtDbDatabase& db);
};

// Registers the filer; the last one registered is used.
void ktdbRegisterFiler(const KtDbFiler& filer);
