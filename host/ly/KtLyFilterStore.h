#pragma once

#include "KtDbObjectId.h"
#include "KtDbTagList.h"
#include "KtLyLayerFilter.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class KtDbDatabase;

// The stored form of a drawing's layer filters.
//
// In the layer table's extension dictionary:
// - "ACLYDICTIONARY": one xrecord per top-level filter, keyed by the filter's name. Its data:
//   1 the class ("KtLyLayerFilter" a property filter, "KtLyLayerGroup" a group filter), 300
//   the name, then for a property filter its expression in 301 groups of at most 250 bytes
//   (read back joined), for a group one 330 soft pointer per layer. A filter's nested
//   filters are kept the same way in an "ACLYDICTIONARY" of its xrecord's extension
//   dictionary.
// - "ACAD_LAYERFILTERS": every property filter once more, flat, for readers that know only
//   this form: one xrecord per filter keyed by its name, 1 the name and 300 the expression
//   in pieces as above. Written, never read.
// - "BRISKO_LAYERFILTER_SETTINGS": one xrecord, 1 the current filter's name (empty: the
//   root), 290 the invert flag, 291 the use-current-filter flag.
//
// Records of another kind, or under other keys, are listed as far as they can be read
// (KtLyForeignFilter) and written back as they were. A filter that did not change since it
// was read keeps its record untouched.

// What a filter was read from, so that saving can leave unchanged records alone.
struct KtLyStoredFilter {
    KtDbObjectId record;
    KtDbObjectId dictionary;
    KtDbTagList data; // the record's data as read or last written
    std::string name;
    std::string expression;
    std::vector<KtDbObjectId> layerIds;
    bool group = false;
    bool foreign = false;
};

struct KtLyFilterSettings {
    std::string current;
    bool invert = false;
    bool useCurrent = false;
    bool operator==(const KtLyFilterSettings&) const = default;
};

using KtLyStoredMap = std::unordered_map<const KtLyLayerFilter*, KtLyStoredFilter>;

// The tree's private parts, for reading it from the drawing.
class KtLyFilterTree {
public:
    // Appends without asking the parent's allowNested (a stored tree is taken as it is).
    static KtLyLayerFilter* adopt(KtLyLayerFilter* parent, std::unique_ptr<KtLyLayerFilter> child);
};

// Builds the tree: the host's own filters, then what the drawing stores. Warnings name what
// could not be read.
std::unique_ptr<KtLyLayerFilter> ktlyLoadFilterTree(KtDbDatabase* db, KtLyStoredMap& stored,
                                                    std::vector<std::string>& warnings);
// Writes the tree's stored filters, the mirror and the current filter's name in one
// transaction nested in the caller's; on success stored describes the records now written.
Morv::ErrorStatus ktlySaveFilterTree(KtDbDatabase* db, const KtLyLayerFilter* root,
                                     const std::string& currentName, KtLyStoredMap& stored);

KtLyFilterSettings ktlyReadFilterSettings(KtDbDatabase* db);
// Writes the settings record when it differs from what the drawing has.
Morv::ErrorStatus ktlyWriteFilterSettings(KtDbDatabase* db, const KtLyFilterSettings& settings);
