#pragma once

// Turning a list into an object's groups: shared by ktdbEntMod (which merges the list into
// the groups an object has) and ktdbEntMake (which builds the groups of a new object).

#include "KtDbListValues.h"

#include <string>
#include <vector>

// A list taken apart: its name and type items, the head (102 groups and the owner) that the
// database keeps itself, the data groups and the extended data after -3.
struct KtDbListParts {
    const resbuf* nameItem = nullptr;
    const char* type = nullptr;
    std::vector<const resbuf*> head;
    const resbuf* owner = nullptr;
    std::vector<const resbuf*> data;
    bool hasXdata = false;
    std::vector<const resbuf*> xdata;
};

// False when the list is malformed (extended-data codes before -3, a value-type code).
bool ktdbSplitList(const resbuf* list, KtDbListParts& parts);

bool ktdbHasEntityMarker(const KtDbTagList& t);

// Index of the first group after the handle, the 102 groups and the owner.
std::size_t ktdbHeadEnd(const KtDbTagList& t);

// One application's extended data: its 1001 group and the groups after it.
struct KtDbXdataBlock {
    std::string app;
    std::vector<KtDbGroup> groups;
};

// Converts the items after -3 into blocks. Every application must be registered in db.
bool ktdbXdataBlocksOfList(const std::vector<const resbuf*>& items, KtDbDatabase* db,
                           std::vector<KtDbXdataBlock>& out);

// The object's groups with the list merged in: the head stays; each data item replaces the
// object's group of its code (the n-th item the n-th group, within the same subclass), and
// an item the object lacks goes after the group placed before it; a colour given by 62 or
// 420 leaves no stale 420 or 430; an xrecord's data become the list's; each application
// after -3 gets the list's extended data (none when only its name is given).
bool ktdbMergeList(const KtDbObject& obj, const KtDbListParts& parts, KtDbDatabase* db,
                   KtDbTagList& out);

// A layer's or an entity's linetype (6) and an entity's layer (8), where the list gives
// them, must name records of the drawing.
bool ktdbNamesExist(KtDbDatabase* db, std::string_view type, const KtDbListParts& parts,
                    const KtDbTagList& groups);
