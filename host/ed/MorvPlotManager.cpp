/*
 * Finds plot style table files. The folder list is a semicolon-separated value in the current
 * profile's configuration, and the host's own plotstyles support folder is always placed last. A
 * table name is looked for in each listed folder in turn, then in the current drawing's folder. In
 * each folder an exact name wins, and otherwise a name that differs only in case is taken. Loading
 * and saving are left to the table itself.
 */
#include "MorvPlotManager.h"

#include "BriskoSettings.h"
#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "KtDbNames.h"
#include "ktds.h"

#include <QDir>

#include <algorithm>

#include <filesystem>

namespace {
constexpr const char* kSection = "General";
constexpr const char* kSearchPathValue = "PlotStyleSearchPath";

std::vector<std::string> userFolders() {
    std::vector<std::string> folders;
    resbuf value{};
    if (morvConfig()->getValue(BriskoConfig::kCurrentProfile, kSection, kSearchPathValue, &value) !=
        kRtNorm)
        return folders;
    if (value.restype != kRtStr)
        return folders;
    std::string all = value.resval.rstring ? value.resval.rstring : "";
    // The string from the configuration is copied first, then freed here with delete[].
    delete[] value.resval.rstring;
    std::size_t from = 0;
    // Using <= lets the loop reach a piece after a final ';'; empty pieces are skipped. e.g.
    // "a;;b;" yields "a" and "b", and the loop ends when from reaches 6.
    while (from <= all.size()) {
        std::size_t to = all.find(';', from);
        if (to == std::string::npos)
            to = all.size();
        if (to > from)
            folders.push_back(all.substr(from, to - from));
        from = to + 1;
    }
    return folders;
}

std::string drawingFolder(const KtDbDatabase* db) {
    std::string file;
    // With no database given, the current document gives both the database and its file name; with
    // a database given, only that database's original file name is used.
    if (!db) {
        KtApDocument* doc = ktDocManagerPtr()->curDocument();
        if (!doc)
            return {};
        db = doc->database();
        file = doc->fileName();
    }
    if (file.empty() && db)
        file = db->originalFileName();
    // Empty when no file name is known, so the caller skips the drawing's folder.
    return file.empty() ? std::string() : std::filesystem::path(file).parent_path().string();
}

// The file in folder named name, or else one whose name differs from it in case only.
bool findIn(const std::string& folder, const std::string& name, std::string& fullPath) {
    std::error_code ec;
    const std::filesystem::path exact = std::filesystem::path(folder) / name;
    if (std::filesystem::is_regular_file(exact, ec)) {
        fullPath = exact.string();
        return true;
    }
    // Otherwise the folder's readable files are scanned with case ignored, and the first match in
    // name order is taken.
    for (const std::string& candidate : FilePath::FindFiles(folder, "*")) {
        if (ktdbEqualNoCase(std::filesystem::path(candidate).filename().string(), name)) {
            fullPath = candidate;
            return true;
        }
    }
    return false;
}
} // namespace

bool MorvPlotManager::LoadPlotStyleTable(const std::string& path, BriskoPlotStyleTable& table,
                                         std::string* why) {
    std::string reason;
    const bool ok = table.load(path, reason);
    // why may be null, and then the reason is dropped.
    if (why)
        *why = std::move(reason);
    return ok;
}

bool MorvPlotManager::SavePlotStyleTable(const std::string& path, const BriskoPlotStyleTable& table,
                                         std::string& why) {
    return table.save(path, why);
}

std::vector<std::string> getPrintstylePath() {
    std::vector<std::string> folders = userFolders();
    const std::filesystem::path own =
        std::filesystem::path(briskoSupportFolder() + "/plotstyles").lexically_normal();
    // Any user entry that names the own folder after normalising is removed, so that folder
    // appears exactly once, at the end.
    std::erase_if(folders, [&](const std::string& f) {
        return std::filesystem::path(f).lexically_normal() == own;
    });
    folders.push_back(own.string());
    return folders;
}

Morv::ErrorStatus setPrintstylePath(const std::vector<std::string>& folders) {
    std::string joined;
    for (const std::string& f : folders) {
        // An empty name, or a name holding ';', would break the stored format, so the whole list
        // is refused and nothing is written.
        if (f.empty() || f.find(';') != std::string::npos)
            return Morv::eInvalidInput;
        joined += (joined.empty() ? "" : ";") + f;
    }
    resbuf value{};
    value.restype = kRtStr;
    // The pointer points into joined, which lives until setValue returns.
    value.resval.rstring = joined.data();
    return morvConfig()->setValue(BriskoConfig::kCurrentProfile, kSection, kSearchPathValue,
                                  &value) == kRtNorm
               ? Morv::eOk
               : Morv::eFileError;
}

bool searchPrintstylePath(std::string_view tableName, std::string& fullPath,
                          const KtDbDatabase* db) {
    // Tables are named by file name; the backslash is a folder separator in names written on
    // other systems.
    std::string name(tableName);
    // e.g. "C:\styles\mono.ctb" becomes "C:/styles/mono.ctb" and then just "mono.ctb".
    std::replace(name.begin(), name.end(), '\\', '/');
    name = std::filesystem::path(name).filename().string();
    // Names that reduce to nothing or to a dot entry cannot name a table file.
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const std::string& folder : getPrintstylePath())
        if (findIn(folder, name, fullPath))
            return true;
    // The drawing's own folder is searched only after all the configured folders.
    const std::string own = drawingFolder(db);
    return !own.empty() && findIn(own, name, fullPath);
}

std::vector<std::string> FilePath::FindFiles(const std::string& folder, std::string_view pattern) {
    QDir dir(QString::fromStdString(folder));
    // The pattern is converted using its explicit length, so it need not end in NUL; the results
    // come sorted by name with case ignored.
    const QStringList names =
        dir.entryList({QString::fromUtf8(pattern.data(), static_cast<qsizetype>(pattern.size()))},
                      QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& n : names)
        paths.push_back(dir.filePath(n).toStdString());
    return paths;
}
