/*
 * Ties a block table record to its BLOCK and ENDBLK entities and to the entity list kept for it in
 * the database's block info. Flags and path name live on the BLOCK entity, so they need that block
 * info, which KtDbBlockTable::recordAdded creates when a record joins the table. Model space and
 * the active paper layout keep their entities in the ENTITIES section list instead of a block
 * list. Entities come in through appendKtDbEntity and are listed by entityIds, which also feeds
 * the snapshot iterator. Renames and restores rewrite the BLOCK entity and INSERT references and,
 * for layout names, move entities between the two places.
 */
#include "KtDbBlockTableRecord.h"

#include "KtDbDatabaseImpl.h"
#include "KtDbEntity.h"
#include "KtDbGroups.h"

KTRX_DEFINE_MEMBERS(KtDbBlockTableRecord, KtDbSymbolTableRecord)
KTRX_DEFINE_MEMBERS(KtDbBlockTable, KtDbSymbolTable)

namespace {
constexpr std::string_view kMarker = "AcDbBlockTableRecord";
// Group order of the record's own AcDbBlockTableRecord part, given to ktdbSetIn with each change;
// BLOCK_BEGIN_ORDER below plays the same part for the BLOCK entity.
#define BLOCK_RECORD_ORDER                                                                         \
    { 2, 340, 70, 280, 281 }
#define BLOCK_BEGIN_ORDER                                                                          \
    { 2, 70, 10, 20, 30, 3, 1, 4 }

bool isModelSpaceName(std::string_view n) {
    return ktdbEqualNoCase(n, "*Model_Space");
}
bool isPaperSpaceName(std::string_view n) {
    return ktdbEqualNoCase(n, "*Paper_Space");
}
bool isPaperLayoutName(std::string_view n) {
    // A prefix test on the folded name: "*Paper_Space", "*PAPER_SPACE0" and "*Paper_Space12" all
    // count, while isPaperSpaceName matches only the first.
    return ktdbFoldCase(n).rfind("*paper_space", 0) == 0;
}
bool isLayoutBlockName(std::string_view n) {
    return isPaperLayoutName(n) || ktdbFoldCase(n).rfind("*model_space", 0) == 0;
}

// The member test of the same name, made on a slot because settleSpaceEntities holds only slots; a
// missing slot, an empty slot or a failed cast gives false.
bool keepsEntitiesInEntitiesSection(const KtDbSlot* rec) {
    auto* r = rec && rec->object ? KtDbSymbolTableRecord::cast(rec->object.get()) : nullptr;
    if (!r)
        return false;
    std::string n = r->name();
    return isModelSpaceName(n) || isPaperSpaceName(n);
}

// Model space and the active paper layout keep their entities in the ENTITIES section, every
// other block in the BLOCKS section under its BLOCK. When a paper layout becomes active or
// stops being so (a rename, or an undo of one), its entities move to where its new name
// says they belong, keeping their order.
void settleSpaceEntities(KtDbDatabase::Impl& impl) {
    // First pass: an entity whose owner is a record of this drawing with block info, other than
    // model space or *Paper_Space, moves to the end of that block's list; every other entity
    // stays, in its order.
    std::vector<KtDbSlot*> stay;
    stay.reserve(impl.entities.size());
    for (KtDbSlot* s : impl.entities) {
        KtDbSlot* owner = s->object ? s->object->ownerId().slot() : nullptr;
        KtDbBlockInfo* b = owner && owner->db == impl.self ? impl.blockOf(owner) : nullptr;
        if (b && !keepsEntitiesInEntitiesSection(owner))
            b->entities.push_back(s);
        else
            stay.push_back(s);
    }
    impl.entities = std::move(stay);
    // Second pass: the whole block list of a record that now keeps its entities in the ENTITIES
    // section is appended after the entities that stayed, so renaming *Paper_Space2 to
    // *Paper_Space brings its entities here.
    for (KtDbBlockInfo& b : impl.blocks) {
        if (b.entities.empty() || !keepsEntitiesInEntitiesSection(b.record))
            continue;
        impl.entities.insert(impl.entities.end(), b.entities.begin(), b.entities.end());
        b.entities.clear();
    }
}

// A linear search over all blocks by record slot; a record in no database gives null.
KtDbBlockInfo* blockInfoOf(const KtDbObject* rec) {
    KtDbDatabase* db = rec->database();
    return db ? db->impl().blockOf(rec->objectId().slot()) : nullptr;
}

const KtDbTagList* beginGroups(const KtDbObject* rec) {
    KtDbBlockInfo* b = blockInfoOf(rec);
    // Null when there is no block info or its BLOCK slot holds no object, so callers return
    // defaults.
    return b && b->begin && b->begin->object ? &b->begin->object->tags() : nullptr;
}
} // namespace

KtDbBlockTableRecord::KtDbBlockTableRecord() : KtDbSymbolTableRecord("BLOCK_RECORD", kMarker) {
    KtDbTagList& t = tagsForWrite();
    ktdbSetIn(t, kMarker, BLOCK_RECORD_ORDER, 340, "0");
    t.append(280, "1");
    t.append(281, "0");
}

KtDbBlockTableRecord::KtDbBlockTableRecord(KtDbTagList&& groups)
    : KtDbSymbolTableRecord("BLOCK_RECORD", std::move(groups)) {}

// Read from group 70 of the BLOCK entity, not the record; 0 when there is no BLOCK entity.
std::int64_t KtDbBlockTableRecord::flags() const {
    const KtDbTagList* b = beginGroups(this);
    return b ? ktdbIntIn(*b, "AcDbBlockBegin", 70, 0) : 0;
}

Morv::ErrorStatus KtDbBlockTableRecord::setFlags(std::int64_t f) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    KtDbBlockInfo* b = blockInfoOf(this);
    if (!b || !b->begin || !b->begin->object)
        return Morv::eNullObjectId;
    ktdbSetIn(ktdbGroupsForChange(b->begin), "AcDbBlockBegin", BLOCK_BEGIN_ORDER, 70,
              ktdbFormatInt(f));
    return Morv::eOk;
}

int KtDbBlockTableRecord::blockFlags() const {
    return static_cast<int>(flags());
}

std::string KtDbBlockTableRecord::pathName() const {
    const KtDbTagList* b = beginGroups(this);
    return b ? std::string(ktdbStringIn(*b, "AcDbBlockBegin", 1, "")) : std::string();
}

Morv::ErrorStatus KtDbBlockTableRecord::setPathName(std::string_view path) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    // A group value takes one line of a DXF file, so a path with a carriage return or line feed
    // would break the file.
    if (path.find_first_of("\r\n") != std::string_view::npos)
        return Morv::eInvalidInput;
    KtDbBlockInfo* b = blockInfoOf(this);
    if (!b || !b->begin || !b->begin->object)
        return Morv::eNullObjectId;
    ktdbSetIn(ktdbGroupsForChange(b->begin), "AcDbBlockBegin", BLOCK_BEGIN_ORDER, 1, path);
    return Morv::eOk;
}

bool KtDbBlockTableRecord::isLayout() const {
    // True for any name starting with *Model_Space or *Paper_Space, or for any record whose group
    // 340 gives a non-null id.
    return isLayoutBlockName(name()) || !getLayoutId().isNull();
}

KtDbObjectId KtDbBlockTableRecord::getLayoutId() const {
    long i = ktdbFindIn(tags(), kMarker, 340);
    return i < 0 ? KtDbObjectId() : idFromHandleText(tags().value(static_cast<std::size_t>(i)));
}

Morv::ErrorStatus KtDbBlockTableRecord::setLayoutId(KtDbObjectId layout) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    ktdbSetIn(tagsForWrite(), kMarker, BLOCK_RECORD_ORDER, 340, handleText(layout));
    return Morv::eOk;
}

KtDbObjectId KtDbBlockTableRecord::blockBeginId() const {
    KtDbBlockInfo* b = blockInfoOf(this);
    return b ? KtDbObjectId(b->begin) : KtDbObjectId();
}

KtDbObjectId KtDbBlockTableRecord::blockEndId() const {
    KtDbBlockInfo* b = blockInfoOf(this);
    return b ? KtDbObjectId(b->end) : KtDbObjectId();
}

bool KtDbBlockTableRecord::keepsEntitiesInEntitiesSection() const {
    std::string n = name();
    return isModelSpaceName(n) || isPaperSpaceName(n);
}

// Entities from the record's block list come first; for model space and *Paper_Space the ENTITIES
// list is scanned as well, so these two can return entities from both places.
std::vector<KtDbObjectId> KtDbBlockTableRecord::entityIds() const {
    std::vector<KtDbObjectId> ids;
    if (KtDbBlockInfo* b = blockInfoOf(this))
        for (KtDbSlot* s : b->entities)
            ids.emplace_back(s);
    if (keepsEntitiesInEntitiesSection()) {
        // The ENTITIES section holds both spaces; an entity without an owner is placed by
        // its paper space flag.
        bool paper = isPaperSpaceName(name());
        KtDbObjectId self = objectId();
        for (KtDbSlot* s : database()->impl().entities) {
            if (!s->object)
                continue;
            KtDbObjectId owner = s->object->ownerId();
            // An owned entity belongs to its owner; an ownerless one goes by group 67, where 1
            // means paper space and any other value or none means model space.
            bool mine = owner.isNull()
                            ? (ktdbIntIn(s->object->tags(), "AcDbEntity", 67, 0) == 1) == paper
                            : owner == self;
            if (mine)
                ids.emplace_back(s);
        }
    }
    return ids;
}

Morv::ErrorStatus KtDbBlockTableRecord::newIterator(KtDbBlockTableRecordIterator*& it,
                                                    bool atBeginning, bool skipDeleted) const {
    it = nullptr;
    if (!database())
        return Morv::eNoDatabase;
    // The iterator gets the ids as they are now, so entities appended later are not visited; the
    // caller owns the returned iterator.
    it = new KtDbBlockTableRecordIterator(entityIds(), atBeginning, skipDeleted);
    return Morv::eOk;
}

Morv::ErrorStatus KtDbBlockTableRecord::appendKtDbEntity(KtDbEntity* ent) {
    KtDbObjectId id;
    return appendKtDbEntity(id, ent);
}

// Preconditions, in order: a database, the record open for write, a new non-null entity and a
// record not erased; any failure leaves the entity with the caller and id null.
Morv::ErrorStatus KtDbBlockTableRecord::appendKtDbEntity(KtDbObjectId& id, KtDbEntity* ent) {
    id = KtDbObjectId();
    KtDbDatabase* db = database();
    if (!db)
        return Morv::eNoDatabase;
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    if (!ent || !ent->isNewObject())
        return Morv::eInvalidInput;
    if (isErased())
        return Morv::eWasErased;
    KtDbDatabase::Impl& impl = db->impl();
    KtDbBlockInfo* block = blockInfoOf(this);
    bool inEntitiesSection = keepsEntitiesInEntitiesSection();
    if (!block && !inEntitiesSection)
        return Morv::eInvalidInput; // a record without its BLOCK entity cannot hold entities

    ent->setOwnerId(objectId());
    KtDbTagList& t = ent->tagsForWrite();
    // Entities of every paper space layout carry the paper space flag.
    if (isPaperLayoutName(name()))
        ktdbSetIn(t, "AcDbEntity", {67}, 67, "1");
    else
        ktdbRemoveIn(t, "AcDbEntity", 67);
    // From here the database owns the entity; its handle text can be written only after adopt has
    // given it a slot.
    KtDbSlot* s = impl.adopt(std::unique_ptr<KtDbObject>(ent));
    ktdbWriteHandle(ent);
    // The entity is left open for write, so the caller must close it as after any write open.
    KtDbObjectAccess::openForWrite(ent);
    (inEntitiesSection ? impl.entities : block->entities).push_back(s);
    impl.noteAdded(s);
    ktdbRegisterXDataApps(db, ent->tags());
    id = KtDbObjectId(s);
    return Morv::eOk;
}

// Sets the BLOCK entity's group 2, and its group 3 only where one exists, to the new name, then
// repoints every INSERT, whether in the ENTITIES list or inside any block, whose group 2 matches
// the old name without regard to case: renaming Door to Door2 also rewrites INSERTs naming DOOR.
void KtDbBlockTableRecord::nameChanged(std::string_view oldName, std::string_view newName) {
    KtDbDatabase::Impl& impl = database()->impl();
    if (KtDbBlockInfo* b = blockInfoOf(this); b && b->begin && b->begin->object) {
        KtDbTagList& t = ktdbGroupsForChange(b->begin);
        ktdbSetIn(t, "AcDbBlockBegin", BLOCK_BEGIN_ORDER, 2, newName);
        if (ktdbFindIn(t, "AcDbBlockBegin", 3) >= 0)
            ktdbSetIn(t, "AcDbBlockBegin", BLOCK_BEGIN_ORDER, 3, newName);
    }
    std::string folded = ktdbFoldCase(oldName);
    auto follow = [&](KtDbSlot* s) {
        if (!s->object || s->object->dxfName() != "INSERT")
            return;
        long i = ktdbFindIn(s->object->tags(), "AcDbBlockReference", 2);
        if (i >= 0 && ktdbFoldCase(s->object->tags().value(static_cast<std::size_t>(i))) == folded)
            ktdbGroupsForChange(s).set(static_cast<std::size_t>(i), newName);
    };
    for (KtDbSlot* s : impl.entities)
        follow(s);
    for (KtDbBlockInfo& b : impl.blocks)
        for (KtDbSlot* s : b.entities)
            follow(s);
    // A layout rename can change which record is the active paper layout, so entities are
    // regrouped; other renames leave both lists as they are.
    if (isLayoutBlockName(oldName) || isLayoutBlockName(newName))
        settleSpaceEntities(impl);
}

// A restore can give the record a different name without a call to nameChanged, so a layout record
// regroups entities here, after the base class's handling.
void KtDbBlockTableRecord::groupsReplaced() {
    KtDbSymbolTableRecord::groupsReplaced();
    if (KtDbDatabase* db = database(); db && isLayoutBlockName(name()))
        settleSpaceEntities(db->impl());
}

// ---- Iterator ---------------------------------------------------------------------------

KtDbBlockTableRecordIterator::KtDbBlockTableRecordIterator(std::vector<KtDbObjectId> ids,
                                                           bool atBeginning, bool skipDeleted)
    : ids_(std::move(ids)) {
    start(atBeginning, skipDeleted);
}

// Ids whose slot or object is gone are always skipped; erased ones only while skipDeleted is in
// force.
bool KtDbBlockTableRecordIterator::skippable(long i) const {
    const KtDbObjectId& id = ids_[static_cast<std::size_t>(i)];
    return !id.isValid() || (skipDeleted_ && id.isErased());
}

void KtDbBlockTableRecordIterator::start(bool atBeginning, bool skipDeleted) {
    skipDeleted_ = skipDeleted;
    long n = static_cast<long>(ids_.size());
    // With no ids, pos_ starts at 0 or -1, and done reports both as finished.
    pos_ = atBeginning ? 0 : n - 1;
    while (pos_ >= 0 && pos_ < n && skippable(pos_))
        pos_ += atBeginning ? 1 : -1;
}

bool KtDbBlockTableRecordIterator::done() const {
    return pos_ < 0 || pos_ >= static_cast<long>(ids_.size());
}

// The skip rule given here replaces the earlier one. For ids [a, erased b, c] at a, one forward
// step lands on c with skipDeleted true and on b with false; past either end the iterator stays
// done.
void KtDbBlockTableRecordIterator::step(bool forward, bool skipDeleted) {
    skipDeleted_ = skipDeleted;
    if (done())
        return;
    long n = static_cast<long>(ids_.size());
    do
        pos_ += forward ? 1 : -1;
    while (pos_ >= 0 && pos_ < n && skippable(pos_));
}

KtDbObjectId KtDbBlockTableRecordIterator::objectId() const {
    return done() ? KtDbObjectId() : ids_[static_cast<std::size_t>(pos_)];
}

Morv::ErrorStatus KtDbBlockTableRecordIterator::getEntityId(KtDbObjectId& id) const {
    id = objectId();
    return id.isNull() ? Morv::eInvalidInput : Morv::eOk;
}

Morv::ErrorStatus KtDbBlockTableRecordIterator::getEntity(KtDbEntity*& ent, KtDb::OpenMode mode,
                                                          bool openErased) const {
    ent = nullptr;
    if (done())
        return Morv::eInvalidInput;
    return ktdbOpenObject(ent, objectId(), mode, openErased);
}

// ---- Block table ------------------------------------------------------------------------

void KtDbBlockTable::recordAdded(KtDbSymbolTableRecord* rec) {
    // A block definition is written as BLOCK, its entities, ENDBLK; the record alone would
    // not make a readable drawing.
    KtDbDatabase::Impl& impl = database()->impl();
    KtDbSlot* recSlot = rec->objectId().slot();
    std::string name = rec->name();
    // Every layout whose name starts with *Paper_Space marks its BLOCK and ENDBLK with 67 = 1, as
    // appendKtDbEntity does for their entities.
    bool paper = isPaperLayoutName(name);

    auto begin = std::make_unique<KtDbBlockBegin>();
    KtDbTagList& bt = begin->tagsForWrite();
    begin->setOwnerId(rec->objectId());
    if (paper)
        ktdbSetIn(bt, "AcDbEntity", {67, 8}, 67, "1");
    // The name goes in both 2 and 3, with flags 0, a base point at the origin and an empty path,
    // in BLOCK_BEGIN_ORDER but without its trailing group 4.
    for (auto [code, value] : {std::pair<int, std::string_view>{2, name},
                               {70, "0"},
                               {10, "0.0"},
                               {20, "0.0"},
                               {30, "0.0"},
                               {3, name},
                               {1, ""}})
        bt.append(code, value);
    auto end = std::make_unique<KtDbBlockEnd>();
    end->setOwnerId(rec->objectId());
    if (paper)
        ktdbSetIn(end->tagsForWrite(), "AcDbEntity", {67, 8}, 67, "1");

    // Each new entity is adopted, given its handle text and announced in turn; the block info,
    // with an empty entity list, is added last.
    KtDbBlockInfo info;
    info.record = recSlot;
    info.begin = impl.adopt(std::move(begin));
    ktdbWriteHandle(info.begin->object.get());
    impl.noteAdded(info.begin);
    info.end = impl.adopt(std::move(end));
    ktdbWriteHandle(info.end->object.get());
    impl.noteAdded(info.end);
    impl.blocks.push_back(std::move(info));
}
