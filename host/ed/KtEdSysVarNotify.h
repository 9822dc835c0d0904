#pragma once

#include <string>
#include <utility>
#include <vector>

// Undo and aborted transactions put drawing header variables back behind ktedSetVar's
// back. Whoever does so takes a snapshot before and announces afterwards, so that editor
// reactors hear of every variable whose value changed (sysVarWillChange and sysVarChanged,
// both after the fact).
struct KtEdDrawingVarSnapshot {
    std::vector<std::pair<std::string, std::string>> values; // name, value as text
};

KtEdDrawingVarSnapshot ktedSnapshotDrawingVars();
void ktedAnnounceDrawingVarChanges(const KtEdDrawingVarSnapshot& before);
