#pragma once

#include "BriskoPlotStyleTable.h"
#include "MorvErrorStatus.h"

#include <string>
#include <string_view>
#include <vector>

class KtDbDatabase;

// Finding, loading and saving the plot style tables that layouts and layers name.
class MorvPlotManager {
public:
    // Loads the table file at path. False with why (may be null) when it cannot be read or is
    // not a sound table; table is then as it was.
    static bool LoadPlotStyleTable(const std::string& path, BriskoPlotStyleTable& table,
                                   std::string* why = nullptr);
    // Replaces the file at path safely: the old file stays when the save fails.
    static bool SavePlotStyleTable(const std::string& path, const BriskoPlotStyleTable& table,
                                   std::string& why);
};

// The folders where plot style tables are looked for: those of the user's setting
// "PlotStyleSearchPath" (section "General" of the current profile, separated by ';'), then
// the program's own "plotstyles" support folder, which is always last.
std::vector<std::string> getPrintstylePath();
// Sets the user's folders. eInvalidInput for an empty folder name or one holding ';'.
Morv::ErrorStatus setPrintstylePath(const std::vector<std::string>& folders);

// The full path of the table named tableName ("monochrome.ctb") for the drawing db (null: the
// current document's): the first folder of getPrintstylePath() that holds it, else the folder
// of the drawing's own file. A name that differs in case only is found too. Only the file
// name counts: a name read from a drawing cannot lead the search into another folder. False
// when no folder holds it.
bool searchPrintstylePath(std::string_view tableName, std::string& fullPath,
                          const KtDbDatabase* db = nullptr);

class FilePath {
public:
    // The full paths of the files in folder (not below it) whose names match pattern, a
    // wildcard such as "*.ctb" compared without regard to case; sorted by name. Empty when
    // the folder does not exist.
    static std::vector<std::string> FindFiles(const std::string& folder, std::string_view pattern);
};
