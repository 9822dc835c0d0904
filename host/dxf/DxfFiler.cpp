// Placeholder until the DXF reader and writer land; replaced by them.
#include "DxfFiler.h"
#include "KtDbDatabaseImpl.h"

Morv::ErrorStatus KtDbDatabase::readDxfFile(const std::string& path, KtDbFileReport* report) {
    if (report)
        report->error = path + ": DXF reading is not built yet";
    return Morv::eFileError;
}

Morv::ErrorStatus KtDbDatabase::saveAs(const std::string& path, KtDbFileReport* report) {
    if (report)
        report->error = path + ": DXF writing is not built yet";
    return Morv::eFileError;
}
