#pragma once

#include "KtDbDatabase.h"

#include <string>
#include <string_view>

// Reads a whole DXF file image (ASCII or binary) into an empty database. name is used in
// messages. On failure the database is left empty and report->error says why.
Morv::ErrorStatus ktdxfReadBuffer(KtDbDatabase& db, std::string_view bytes, const std::string& name,
                                  KtDbFileReport* report);
// Writes the database as DXF in its version and form (ASCII or binary).
Morv::ErrorStatus ktdxfWriteBuffer(KtDbDatabase& db, std::string& out, KtDbFileReport* report);

// The database's readDxfFile and saveAs (see KtDbDatabase.h), which this filer registers
// with the database (KtDbFiler.h) together with ktdxfBuildDefaultDrawing.
Morv::ErrorStatus ktdxfReadFile(KtDbDatabase& db, const std::string& path, KtDbFileReport* report);
Morv::ErrorStatus ktdxfSaveFile(KtDbDatabase& db, const std::string& path, KtDbFileReport* report);

// Fills an empty database with a new drawing (R2018, ASCII).
void ktdxfBuildDefaultDrawing(KtDbDatabase& db);
// Brings a drawing read from an R12 file up to R2000: handles, owners, subclass markers,
// block records, the objects section with its dictionaries. Called by the reader.
void ktdxfUpgradeFromR12(KtDbDatabase& db, KtDbFileReport* report);
