/*
 * Reads and writes an INSERT entity's block name (group 2) and insertion point (groups 10, 20, 30)
 * in its AcDbBlockReference part. Getters fall back to an empty name or a zero coordinate when a
 * group is absent, and setters refuse unless the entity is open for write. The referenced block
 * record is not stored as an id; each call finds it again by name in the BLOCK_RECORD table.
 */
#include "KtDbDatabaseImpl.h"
#include "KtDbEntity.h"
#include "KtDbGroups.h"
#include "KtDbSymbolTable.h"

KTRX_DEFINE_MEMBERS(KtDbBlockReference, KtDbEntity)

namespace {
constexpr std::string_view kMarker = "AcDbBlockReference";
#define INSERT_ORDER                                                                               \
    { 66, 2, 10, 20, 30, 41, 42, 43, 50, 70, 71, 44, 45, 210, 220, 230 }
} // namespace

KtDbBlockReference::KtDbBlockReference() : KtDbEntity("INSERT", kMarker) {
    KtDbTagList& t = tagsForWrite();
    t.append(2, "");
    t.append(10, "0.0");
    t.append(20, "0.0");
    t.append(30, "0.0");
}

KtDbBlockReference::KtDbBlockReference(KtDbTagList&& groups)
    : KtDbEntity("INSERT", std::move(groups)) {}

std::string KtDbBlockReference::blockName() const {
    return std::string(ktdbStringIn(tags(), kMarker, 2, ""));
}

KtDbObjectId KtDbBlockReference::blockTableRecord() const {
    KtDbDatabase* db = database();
    // A null id comes back when the entity is in no database or when no live record bears the
    // name.
    return db ? KtDbObjectId(db->impl().recordByName("BLOCK_RECORD", blockName())) : KtDbObjectId();
}

Morv::ErrorStatus KtDbBlockReference::setBlockTableRecord(KtDbObjectId record) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    std::string name;
    Morv::ErrorStatus es = ktdbCheckRecord(this, record, "BLOCK_RECORD", name);
    return es != Morv::eOk ? es : setIn(kMarker, INSERT_ORDER, 2, name);
}

KtGePoint3d KtDbBlockReference::position() const {
    return {ktdbRealIn(tags(), kMarker, 10, 0.0), ktdbRealIn(tags(), kMarker, 20, 0.0),
            ktdbRealIn(tags(), kMarker, 30, 0.0)};
}

Morv::ErrorStatus KtDbBlockReference::setPosition(const KtGePoint3d& p) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    setIn(kMarker, INSERT_ORDER, 10, ktdbFormatReal(p.x));
    setIn(kMarker, INSERT_ORDER, 20, ktdbFormatReal(p.y));
    return setIn(kMarker, INSERT_ORDER, 30, ktdbFormatReal(p.z));
}
