/*
 * Keeps an entity's common properties (layer, linetype, colour, lineweight, paper space) as groups
 * in the AcDbEntity subclass and reads them back with defaults when a group is absent. Setters
 * check write access and ranges first, then write through setIn, which hands ENTITY_ORDER to
 * ktdbSetIn so a group is placed among the others by that order. A setter that takes a name looks
 * the record up through the database's table index when the entity is in a database and fails if
 * there is none. Outside a database the name is stored as given. checkOpenForWrite refuses an
 * entity on a locked layer.
 */
#include "KtDbEntity.h"

#include "KtDbDatabaseImpl.h"
#include "KtDbGroups.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbLineWeight.h"

KTRX_DEFINE_MEMBERS(KtDbEntity, KtDbObject)
KTRX_DEFINE_MEMBERS(KtDbBlockBegin, KtDbEntity)
KTRX_DEFINE_MEMBERS(KtDbBlockEnd, KtDbEntity)

namespace {
constexpr std::string_view kMarker = "AcDbEntity";
// The code order ktdbSetIn is given for groups in the AcDbEntity subclass.
#define ENTITY_ORDER                                                                               \
    { 67, 410, 8, 6, 347, 62, 370, 48, 60, 92, 310, 420, 430, 440, 390, 284 }

} // namespace

// New entities get placeholder handle and owner groups and layer "0". The type subclass marker
// comes last, so the type's own groups follow the common ones.
KtDbEntity::KtDbEntity(std::string_view dxfType, std::string_view typeSubclass)
    : KtDbObject(dxfType) {
    KtDbTagList& t = tagsForWrite();
    t.append(5, "0");
    t.append(330, "0");
    t.append(100, kMarker);
    t.append(8, "0");
    if (!typeSubclass.empty())
        t.append(100, typeSubclass);
}

KtDbEntity::KtDbEntity(std::string_view dxfType, KtDbTagList&& groups) : KtDbObject(dxfType) {
    tagsForWrite() = std::move(groups);
}

long KtDbEntity::findIn(std::string_view subclass, int code) const {
    return ktdbFindIn(tags(), subclass, code);
}

Morv::ErrorStatus KtDbEntity::setIn(std::string_view subclass, std::initializer_list<int> order,
                                    int code, std::string_view value) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    ktdbSetIn(tagsForWrite(), subclass, order, code, value);
    return Morv::eOk;
}

// No write check here; each caller has already made one.
void KtDbEntity::removeIn(std::string_view subclass, int code) {
    ktdbRemoveIn(tagsForWrite(), subclass, code);
}

// ---- Layer ------------------------------------------------------------------------------

std::string KtDbEntity::layer() const {
    // A missing 8 group reads as layer "0".
    return std::string(ktdbStringIn(tags(), kMarker, 8, "0"));
}

// Resolved by name through recordByName each time, so the id follows the stored name.
KtDbObjectId KtDbEntity::layerId() const {
    KtDbDatabase* db = database();
    return db ? KtDbObjectId(db->impl().recordByName("LAYER", layer())) : KtDbObjectId();
}

// In a database an unknown layer gives eKeyNotFound; otherwise the id overload stores the name
// that ktdbCheckRecord returns for the record.
Morv::ErrorStatus KtDbEntity::setLayer(std::string_view name) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    if (!ktdbIsValidName(name))
        return Morv::eInvalidInput;
    if (KtDbDatabase* db = database()) {
        KtDbSlot* s = db->impl().recordByName("LAYER", name);
        if (!s)
            return Morv::eKeyNotFound;
        return setLayer(KtDbObjectId(s));
    }
    return setIn(kMarker, ENTITY_ORDER, 8, name);
}

Morv::ErrorStatus KtDbEntity::setLayer(KtDbObjectId layer) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    std::string name;
    Morv::ErrorStatus es = ktdbCheckRecord(this, layer, "LAYER", name);
    return es != Morv::eOk ? es : setIn(kMarker, ENTITY_ORDER, 8, name);
}

// Only a layer record that is found and locked refuses the open; a missing layer gives eOk.
Morv::ErrorStatus KtDbEntity::checkOpenForWrite() const {
    KtDbSlot* s = layerId().slot();
    const KtDbLayerTableRecord* layer =
        s && s->object ? KtDbLayerTableRecord::cast(s->object.get()) : nullptr;
    return layer && layer->isLocked() ? Morv::eOnLockedLayer : Morv::eOk;
}

// ---- Colour, linetype, lineweight, space ------------------------------------------------

KtCmColor KtDbEntity::color() const {
    std::optional<std::uint32_t> rgb = trueColor();
    return ktcmFromGroups(colorIndex(),
                          rgb ? std::optional<std::int32_t>(static_cast<std::int32_t>(*rgb))
                              : std::nullopt,
                          colorBookName());
}

// Foreground maps to index 7 and None is refused. When ktcmToGroups gives no RGB, the colour is
// stored as a plain index.
Morv::ErrorStatus KtDbEntity::setColor(const KtCmColor& c) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    if (c.isNone() || c.isForeground())
        return c.isForeground() ? setColorIndex(7) : Morv::eInvalidInput;
    int aci = 0;
    std::optional<std::int32_t> rgb;
    std::string book;
    ktcmToGroups(c, aci, rgb, book);
    if (!rgb)
        return setColorIndex(aci);
    return setTrueColor(static_cast<std::uint32_t>(*rgb), aci, book);
}

int KtDbEntity::colorIndex() const {
    return static_cast<int>(ktdbIntIn(tags(), kMarker, 62, 256));
}

std::optional<std::uint32_t> KtDbEntity::trueColor() const {
    return ktdbTrueColorIn(tags(), kMarker);
}

std::string KtDbEntity::colorBookName() const {
    return std::string(ktdbStringIn(tags(), kMarker, 430, ""));
}

Morv::ErrorStatus KtDbEntity::setColorIndex(int index) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    // 0 to 256 inclusive are accepted. 420 and 430 are removed so a leftover true colour or book
    // name doesn't stay alongside the index.
    if (index < 0 || index > 256)
        return Morv::eOutOfRange;
    removeIn(kMarker, 420);
    removeIn(kMarker, 430);
    return setIn(kMarker, ENTITY_ORDER, 62, ktdbFormatInt(index));
}

Morv::ErrorStatus KtDbEntity::setTrueColor(std::uint32_t rgb, int nearestIndex,
                                           std::string_view bookName) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    // rgb must fit in 24 bits: 0xFF8000 passes, 0x1000000 gives eOutOfRange. The nearest index
    // must be 1 to 255, so it can't be 0 or 256.
    if (rgb > 0xFFFFFFu || nearestIndex < 1 || nearestIndex > 255)
        return Morv::eOutOfRange;
    if (!bookName.empty() && !ktdbIsValidName(bookName))
        return Morv::eInvalidInput;
    // These setIn results are not checked because write access was confirmed above, and that is
    // the only failure setIn returns.
    setIn(kMarker, ENTITY_ORDER, 62, ktdbFormatInt(nearestIndex));
    setIn(kMarker, ENTITY_ORDER, 420, ktdbFormatInt(rgb));
    if (bookName.empty())
        removeIn(kMarker, 430);
    else
        setIn(kMarker, ENTITY_ORDER, 430, bookName);
    return Morv::eOk;
}

std::string KtDbEntity::linetype() const {
    // A missing 6 group reads as "ByLayer".
    return std::string(ktdbStringIn(tags(), kMarker, 6, "ByLayer"));
}

KtDbObjectId KtDbEntity::linetypeId() const {
    KtDbDatabase* db = database();
    return db ? KtDbObjectId(db->impl().recordByName("LTYPE", linetype())) : KtDbObjectId();
}

Morv::ErrorStatus KtDbEntity::setLinetype(std::string_view name) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    if (!ktdbIsValidName(name))
        return Morv::eInvalidInput;
    if (KtDbDatabase* db = database()) {
        KtDbSlot* s = db->impl().recordByName("LTYPE", name);
        if (!s)
            return Morv::eKeyNotFound;
        return setLinetype(KtDbObjectId(s));
    }
    return setIn(kMarker, ENTITY_ORDER, 6, name);
}

Morv::ErrorStatus KtDbEntity::setLinetype(KtDbObjectId linetype) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    std::string name;
    Morv::ErrorStatus es = ktdbCheckRecord(this, linetype, "LTYPE", name);
    return es != Morv::eOk ? es : setIn(kMarker, ENTITY_ORDER, 6, name);
}

int KtDbEntity::lineWeight() const {
    // A missing 370 group reads as -1.
    return static_cast<int>(ktdbIntIn(tags(), kMarker, 370, -1));
}

Morv::ErrorStatus KtDbEntity::setLineWeight(int weight) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    // -3, -2 and -1 pass; any other value passes only if ktdbIsStandardLineWeight accepts it, so
    // -4 gives eOutOfRange.
    if (!(weight >= -3 && weight <= -1) && !ktdbIsStandardLineWeight(weight))
        return Morv::eOutOfRange;
    return setIn(kMarker, ENTITY_ORDER, 370, ktdbFormatInt(weight));
}

bool KtDbEntity::isInPaperSpace() const {
    // Only a 67 value of 1 means paper space; a missing group reads as 0.
    return ktdbIntIn(tags(), kMarker, 67, 0) == 1;
}
