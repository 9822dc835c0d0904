/*
 * Creates a new table record, dictionary, xrecord or entity from a resbuf list. makeFromList
 * splits the list, upper-cases the type and takes the database from the owner item or else from
 * the working database. It then merges the list into a blank object of that type and checks the
 * linetype and layer names it gives. The final object is created from the merged groups and added
 * by kind: records to their symbol table, entities to model space, and dictionaries and xrecords
 * to the database with the list's head groups and owner. Only ktdbEntMakeX writes back the new
 * name.
 */
#include "KtDbBlockTableRecord.h"
#include "KtDbDatabaseImpl.h"
#include "KtDbDictionary.h"
#include "KtDbEntity.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbLinetypeTableRecord.h"
#include "KtDbListEdit.h"
#include "KtDbObjectFactory.h"

#include <algorithm>

namespace {

// Chooses where the new object is added.
enum class Kind { kRecord, kObject, kEntity };

// A new record or object of the type with the groups its class starts with; the list is
// merged into these.
std::unique_ptr<KtDbObject> blankOf(std::string_view type, Kind& kind) {
    // Set before each group of returns; when nothing matches, makeFromList overrides it to
    // kEntity.
    kind = Kind::kRecord;
    if (type == "LAYER")
        return std::make_unique<KtDbLayerTableRecord>();
    if (type == "LTYPE")
        return std::make_unique<KtDbLinetypeTableRecord>();
    if (type == "STYLE")
        return std::make_unique<KtDbTextStyleTableRecord>();
    if (type == "VIEW")
        return std::make_unique<KtDbViewTableRecord>();
    if (type == "UCS")
        return std::make_unique<KtDbUCSTableRecord>();
    if (type == "APPID")
        return std::make_unique<KtDbRegAppTableRecord>();
    if (type == "DIMSTYLE")
        return std::make_unique<KtDbDimStyleTableRecord>();
    kind = Kind::kObject;
    if (type == "XRECORD")
        return std::make_unique<KtDbXrecord>();
    if (type == "DICTIONARY")
        return std::make_unique<KtDbDictionary>();
    return nullptr;
}

// The subclass markers of the entities a list may make without giving its own markers.
const std::vector<std::string_view>* entityMarkers(std::string_view type) {
    // ARC gets both AcDbCircle and AcDbArc, and TEXT gets AcDbText twice. The first marker becomes
    // the entity's own, and the rest are appended as 100 groups.
    static const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> known{
        {"LINE", {"AcDbLine"}},       {"POINT", {"AcDbPoint"}},
        {"CIRCLE", {"AcDbCircle"}},   {"ARC", {"AcDbCircle", "AcDbArc"}},
        {"ELLIPSE", {"AcDbEllipse"}}, {"TEXT", {"AcDbText", "AcDbText"}},
        {"MTEXT", {"AcDbMText"}},     {"LWPOLYLINE", {"AcDbPolyline"}},
        {"SOLID", {"AcDbTrace"}},     {"INSERT", {"AcDbBlockReference"}},
        {"XLINE", {"AcDbXline"}},     {"RAY", {"AcDbRay"}},
    };
    for (const auto& k : known)
        if (k.first == type)
            return &k.second;
    return nullptr;
}

// A new entity with the list's own subclass markers, or the standard ones of its type.
std::unique_ptr<KtDbObject> blankEntity(std::string_view type, const KtDbListParts& parts) {
    std::vector<std::string_view> markers;
    bool listSaysEntity = false;
    for (const resbuf* rb : parts.data) {
        if (rb->restype != 100 || !rb->resval.rstring)
            continue;
        std::string_view m = rb->resval.rstring;
        if (m == "AcDbEntity")
            listSaysEntity = true;
        else
            markers.push_back(m);
    }
    // A list that names AcDbEntity with other markers keeps its own markers. A list naming no
    // markers, or only AcDbEntity, gets the type's standard ones. A list naming markers without
    // AcDbEntity fails, as does an unknown type.
    if (!listSaysEntity || markers.empty()) {
        const std::vector<std::string_view>* standard = entityMarkers(type);
        if (!standard || !markers.empty())
            return nullptr; // not a type we know to be an entity
        markers = *standard;
    }
    auto ent = std::make_unique<KtDbEntity>(type, markers.front());
    for (std::size_t k = 1; k < markers.size(); ++k)
        ent->tagsForWrite().append(100, markers[k]);
    return ent;
}

Morv::ErrorStatus addRecord(KtDbDatabase* db, std::unique_ptr<KtDbObject> obj, KtDbObjectId& id) {
    auto* rec = KtDbSymbolTableRecord::cast(obj.get());
    KtDbSymbolTable* table = nullptr;
    // On failure the unique_ptr still owns obj and frees it.
    if (!rec || ktdbOpenObject(table, db->tableId(obj->dxfName()), KtDb::kForWrite) != Morv::eOk)
        return Morv::eInvalidInput;
    Morv::ErrorStatus es = table->add(id, rec);
    table->close();
    if (es != Morv::eOk)
        return es;
    // Ownership is released only once the table has accepted the record, so a failed add still
    // frees it.
    obj.release(); // the database has it now
    rec->close();
    return Morv::eOk;
}

Morv::ErrorStatus addEntity(KtDbDatabase* db, std::unique_ptr<KtDbObject> obj, KtDbObjectId& id) {
    auto* ent = KtDbEntity::cast(obj.get());
    KtDbBlockTableRecord* space = nullptr;
    if (!ent || ktdbOpenObject(space, db->modelSpaceId(), KtDb::kForWrite) != Morv::eOk)
        return Morv::eInvalidInput;
    Morv::ErrorStatus es = space->appendKtDbEntity(id, ent);
    space->close();
    if (es != Morv::eOk)
        return es;
    obj.release();
    ent->close();
    return Morv::eOk;
}

// Dictionaries and xrecords join the OBJECTS section with the owner and the 102 groups
// (reactors) that the list gives.
Morv::ErrorStatus addObject(KtDbDatabase* db, std::unique_ptr<KtDbObject> obj,
                            const KtDbListParts& parts, KtDbObjectId owner, KtDbObjectId& id) {
    std::vector<KtDbGroup> control;
    for (const resbuf* rb : parts.head)
        if (!ktdbGroupsOfItem(rb, db, 3, control))
            return Morv::eInvalidInput;
    // Released before the add, so the failure path below must delete it by hand.
    KtDbObject* o = obj.release();
    Morv::ErrorStatus es = db->addKtDbObject(id, o);
    if (es != Morv::eOk) {
        delete o;
        return es;
    }
    KtDbTagList& t = o->tagsForWrite();
    // The head groups go after a leading handle group when there is one, in the list's order.
    std::size_t at = t.size() > 0 && (t.code(0) == 5 || t.code(0) == 105) ? 1 : 0;
    for (const KtDbGroup& g : control)
        t.insert(at++, g.first, g.second);
    if (!owner.isNull())
        o->setOwnerId(owner);
    o->groupsReplaced();
    o->close();
    return Morv::eOk;
}

int makeFromList(const resbuf* list, ktds_name result, bool ownerless) {
    KtDbListParts parts;
    if (!ktdbSplitList(list, parts) || !parts.type)
        return kRtError;
    std::string type(parts.type);
    // ASCII-only upper-casing, so "line" matches "LINE".
    std::transform(type.begin(), type.end(), type.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });

    // With no owner item, or an owner name with no slot, the working database is used; a null
    // result is an error.
    KtDbSlot* ownerSlot = parts.owner ? ktdbSlotOfName(parts.owner->resval.rlname) : nullptr;
    KtDbDatabase* db = ownerSlot ? ownerSlot->db : ktdbWorkingDatabase();
    if (!db)
        return kRtError;
    Kind kind;
    std::unique_ptr<KtDbObject> blank = blankOf(type, kind);
    // Any type that blankOf does not know is tried as an entity.
    if (!blank) {
        kind = Kind::kEntity;
        blank = blankEntity(type, parts);
    }
    if (!blank)
        return kRtError;
    if (kind == Kind::kObject) {
        // The owner must be a dictionary of the drawing; only EntMakeX may leave it out.
        if (parts.owner ? !KtDbDictionary::cast(ktdbLiveObjectOfName(parts.owner->resval.rlname))
                        : !ownerless)
            return kRtError;
    }
    KtDbTagList groups;
    // The name check runs on the merged groups, so it sees the values the list gave.
    if (!ktdbMergeList(*blank, parts, db, groups) || !ktdbNamesExist(db, type, parts, groups))
        return kRtError;
    std::unique_ptr<KtDbObject> obj =
        ktdbCreateObject(type, std::move(groups), kind == Kind::kEntity);
    KtDbObjectId id;
    Morv::ErrorStatus es = Morv::eInvalidInput;
    switch (kind) {
    case Kind::kRecord:
        es = addRecord(db, std::move(obj), id);
        break;
    case Kind::kEntity:
        es = addEntity(db, std::move(obj), id);
        break;
    case Kind::kObject:
        es = addObject(db, std::move(obj), parts, KtDbObjectId(ownerSlot), id);
        break;
    }
    if (es != Morv::eOk)
        return kRtError;
    // ktdbEntMake passes a null result and so receives no name.
    if (result)
        ktdbGetJdsName(result, id);
    return kRtNorm;
}

} // namespace

int ktdbEntMake(const resbuf* list) {
    return makeFromList(list, nullptr, false);
}

int ktdbEntMakeX(const resbuf* list, ktds_name result) {
    return makeFromList(list, result, true);
}
