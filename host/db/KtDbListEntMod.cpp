#include "KtDbDatabaseImpl.h"
#include "KtDbListEdit.h"
#include "KtDbSymbolTable.h"

#include <algorithm>

namespace {

std::string nameOf(const KtDbTagList& t) {
    return std::string(t.stringOr(2, ""));
}

// Puts the record's old name back into merged groups and returns the new one, so that the
// rename goes through the record's own setName (which keeps the table's index).
std::string takeNewName(const KtDbTagList& before, KtDbTagList& merged) {
    long i = merged.findData(2);
    std::string name = nameOf(merged);
    if (i >= 0)
        merged.set(static_cast<std::size_t>(i), nameOf(before));
    return name;
}

} // namespace

int ktdbEntMod(const resbuf* list) {
    KtDbListParts parts;
    if (!ktdbSplitList(list, parts) || !parts.nameItem)
        return kRtError;
    KtDbSlot* slot = ktdbSlotOfName(parts.nameItem->resval.rlname);
    KtDbObject* obj = ktdbLiveObjectOfName(parts.nameItem->resval.rlname);
    if (!obj || (parts.type && !ktdbEqualNoCase(parts.type, obj->dxfName())))
        return kRtError;
    KtDbDatabase* db = slot->db;
    KtDbObjectId id(slot);
    const KtDbTagList before = obj->tags();
    KtDbTagList merged;
    if (!ktdbMergeList(*obj, parts, db, merged))
        return kRtError;

    if (!ktdbNamesExist(db, obj->dxfName(), parts, merged))
        return kRtError;
    const bool isLayer = obj->dxfName() == "LAYER";
    const bool isCurrentLayer = isLayer && db->clayer() == id;
    bool setsFlags = std::any_of(parts.data.begin(), parts.data.end(),
                                 [](const resbuf* rb) { return rb->restype == 70; });
    if (isCurrentLayer && setsFlags && (merged.intOr(70, 0) & 1))
        return kRtError; // the current layer cannot be frozen
    auto* record = KtDbSymbolTableRecord::cast(obj);
    std::string newName;
    bool renamed = record && nameOf(before) != nameOf(merged);
    if (renamed) {
        if (isLayer && nameOf(before) == "0")
            return kRtError; // every drawing keeps its layer 0
        newName = takeNewName(before, merged);
    }

    // An object that someone holds open for write already had its state recorded.
    KtDbObject* opened = nullptr;
    Morv::ErrorStatus es = ktdbOpenObject(opened, id, KtDb::kForWrite);
    if (es != Morv::eOk && !(es == Morv::eWasOpenForWrite && obj->isWriteEnabled()))
        return kRtError;
    obj->tagsForWrite() = std::move(merged);
    obj->groupsReplaced();
    int result = kRtNorm;
    if (renamed) {
        if (record->setName(newName) != Morv::eOk) {
            obj->tagsForWrite() = before;
            obj->groupsReplaced();
            result = kRtError;
        }
    }
    if (opened)
        opened->close();
    return result;
}
