#pragma once

#include "KtDbObjectId.h"
#include "MorvErrorStatus.h"

#include <string>
#include <string_view>
#include <vector>

class KtDbDatabase;

// External references: blocks whose BLOCK entity has flag 4 (or 8, an overlay) and the
// referenced drawing's path in group 1. When a drawing opens, each one is looked for, read
// into a database of its own (kept by the host database, see KtDbDatabase::xrefDatabase)
// and its layers appear in the host drawing as dependent layers "BLOCKNAME|LAYER".

// How the resolution of one external reference block ended.
enum class KtDbXrefStatus {
    kNotAnXref = 0, // the id is not an external reference block of that database
    kUnresolved,    // not tried yet
    kResolved,      // read; its database is kept
    kFileNotFound,  // no file under the name, beside the drawing or in the support folders
    kUnreadable,    // found but could not be read as a drawing
    kCycle,         // the file references, directly or through others, a drawing being resolved
};

// Looks for a file: the name as given (an absolute path, or relative to the working
// folder), then relative to baseFolder, then by its file name in each support folder.
// eOk with the path found, eFileError otherwise (found is then empty).
Morv::ErrorStatus ktdbFindFile(std::string_view name, std::string_view baseFolder,
                               const std::vector<std::string>& supportFolders, std::string& found);

// Resolves every external reference block of db, nested ones recursively, each drawing at
// most once along a chain (cycles end with kCycle). Referenced layers become dependent
// layers of db (flags 16 and 32) with the referenced layer's properties, except that a
// dependent layer db already has keeps its own properties. A reference that cannot be
// resolved leaves db's dependent records as they were and adds a message. Relative paths
// are looked for beside db's file. Returns eOk even when some references stayed unresolved
// (their status and the messages say so); eInvalidInput without a database.
Morv::ErrorStatus ktdbResolveXrefs(KtDbDatabase* db, const std::vector<std::string>& supportFolders,
                                   std::vector<std::string>* messages = nullptr);

// The outcome of resolving one external reference block of db.
KtDbXrefStatus ktdbXrefStatus(const KtDbDatabase* db, KtDbObjectId blockRecordId);

// The editor's side. The support folders are a user setting (configuration value
// "SupportPath" below the current profile's "General", folders separated by ';').
std::vector<std::string> ktedSupportFolders();
Morv::ErrorStatus ktedSetSupportFolders(const std::vector<std::string>& folders);

// Finds a file as ktdbFindFile does, beside the current document's drawing and in the
// support folders. kRtNorm (5100) with the path in result, kRtError (-5001) when missing.
int ktedFindFile(std::string_view name, std::string& result);
