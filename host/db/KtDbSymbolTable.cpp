/*
 * Holds symbol table records, the tables that own them and an iterator over a table. All of them
 * work on the object's tag list and on the database's per-type table info, which keeps the record
 * slots and an index by case-folded name. A record reads its name (2) and flags (70) from its own
 * subclass, the part that follows the common AcDbSymbolTableRecord marker. Adding or renaming a
 * record keeps the name index in step while the index is not marked dirty, and groupsReplaced
 * marks it dirty once a record is no longer found under its name. The iterator keeps the database
 * and the record type, not the table, and finds the table info again on each call.
 */
#include "KtDbSymbolTable.h"

#include "KtDbDatabaseImpl.h"
#include "KtDbGroups.h"

KTRX_DEFINE_MEMBERS(KtDbSymbolTableRecord, KtDbObject)
KTRX_DEFINE_MEMBERS(KtDbSymbolTable, KtDbObject)
KTRX_DEFINE_MEMBERS(KtDbTextStyleTableRecord, KtDbSymbolTableRecord)
KTRX_DEFINE_MEMBERS(KtDbViewportTableRecord, KtDbSymbolTableRecord)
KTRX_DEFINE_MEMBERS(KtDbViewTableRecord, KtDbSymbolTableRecord)
KTRX_DEFINE_MEMBERS(KtDbUCSTableRecord, KtDbSymbolTableRecord)
KTRX_DEFINE_MEMBERS(KtDbRegAppTableRecord, KtDbSymbolTableRecord)
KTRX_DEFINE_MEMBERS(KtDbDimStyleTableRecord, KtDbSymbolTableRecord)
KTRX_DEFINE_MEMBERS(KtDbTextStyleTable, KtDbSymbolTable)
KTRX_DEFINE_MEMBERS(KtDbViewportTable, KtDbSymbolTable)
KTRX_DEFINE_MEMBERS(KtDbViewTable, KtDbSymbolTable)
KTRX_DEFINE_MEMBERS(KtDbUCSTable, KtDbSymbolTable)
KTRX_DEFINE_MEMBERS(KtDbRegAppTable, KtDbSymbolTable)
KTRX_DEFINE_MEMBERS(KtDbDimStyleTable, KtDbSymbolTable)

namespace {
constexpr std::string_view kRecordMarker = "AcDbSymbolTableRecord";

// The record's own subclass: the first marker after the common one.
std::string_view recordSubclass(const KtDbTagList& t) {
    // The search stops at the first 1001 group, where extended data begins, so a marker in
    // extended data is never taken. It returns an empty view when there is no such marker.
    for (std::size_t i = 0, n = t.size(); i < n && t.code(i) != 1001; ++i)
        if (t.code(i) == 100 && t.value(i) != kRecordMarker)
            return t.value(i);
    return {};
}

KtDbTableInfo* tableInfoOf(const KtDbObject* o, std::string_view recordType) {
    KtDbDatabase* db = o->database();
    // Null when the object is in no database or the database has no table for that record type.
    return db ? db->impl().table(recordType) : nullptr;
}
} // namespace

// ---- Records ----------------------------------------------------------------------------

KtDbSymbolTableRecord::KtDbSymbolTableRecord(std::string_view dxfType,
                                             std::string_view recordSubclass)
    : KtDbObject(dxfType) {
    KtDbTagList& t = tagsForWrite();
    // A DIMSTYLE record carries its handle in group 105, as DXF defines, while every other record
    // uses group 5.
    t.append(dxfType == "DIMSTYLE" ? 105 : 5, "0");
    t.append(330, "0");
    t.append(100, kRecordMarker);
    t.append(100, recordSubclass);
    t.append(2, "");
    t.append(70, "0");
}

KtDbSymbolTableRecord::KtDbSymbolTableRecord(std::string_view dxfType, KtDbTagList&& groups)
    : KtDbObject(dxfType) {
    tagsForWrite() = std::move(groups);
}

long KtDbSymbolTableRecord::findOwn(int code) const {
    // One pass to the record's own marker and on through its groups: names and flags are
    // read for every record of a table that a list shows.
    const KtDbTagList& t = tags();
    for (std::size_t i = 0, n = t.size(); i < n; ++i) {
        int c = t.code(i);
        if (c == 1001)
            break;
        // Groups are skipped until the first 100 marker that is not the common one.
        if (c != 100 || t.value(i) == kRecordMarker)
            continue;
        // The search stays inside that subclass: the next marker or the start of extended data
        // ends it with -1.
        for (std::size_t k = i + 1; k < n; ++k) {
            int d = t.code(k);
            if (d == 100 || d == 1001)
                return -1;
            if (d == code)
                return static_cast<long>(k);
        }
        return -1;
    }
    // This is reached only when no subclass marker of the record's own comes before extended data.
    // The search then takes the first match anywhere; for example, groups 5, 2 "A", 70 with no 100
    // group give the index of group 2.
    return t.findData(code);
}

Morv::ErrorStatus KtDbSymbolTableRecord::getName(std::string& name) const {
    name = this->name();
    return Morv::eOk;
}

std::string KtDbSymbolTableRecord::name() const {
    long i = findOwn(2);
    return i < 0 ? std::string() : std::string(tags().value(static_cast<std::size_t>(i)));
}

Morv::ErrorStatus KtDbSymbolTableRecord::setName(std::string_view newName) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    if (!ktdbIsValidName(newName))
        return Morv::eInvalidInput;
    std::string oldName = name();
    // An identical name returns early and leaves the groups and the index untouched.
    if (oldName == newName)
        return Morv::eOk;
    KtDbTableInfo* info = tableInfoOf(this, dxfName());
    KtDbSlot* self = objectId().slot();
    // The duplicate check runs only for a record that is in a table and not erased, so an erased
    // or unowned record may take a name that is in use.
    if (info && !isErased()) {
        KtDbSlot* other = database()->impl().recordByName(dxfName(), newName);
        if (other && other != self)
            return Morv::eDuplicateKey;
    }
    KtDbTagList& t = tagsForWrite();
    long i = findOwn(2);
    if (i >= 0) {
        t.set(static_cast<std::size_t>(i), newName);
    } else {
        // The marker is copied into a string because ktdbSetIn changes the list that the view
        // points into. Without a subclass of its own, the name goes under the common marker.
        std::string marker(recordSubclass(t));
        ktdbSetIn(t, marker.empty() ? kRecordMarker : marker, {2}, 2, newName);
    }
    if (info && !isErased()) {
        // A dirty index is rebuilt as a whole later, so only a clean one is updated in place, by
        // removing the old key and adding the new one.
        if (!info->indexDirty) {
            info->byName.erase(ktdbFoldCase(oldName), self);
            info->byName.emplace(ktdbFoldCase(newName), self);
        }
        // The hook does nothing here and runs only for records in a table that are not erased,
        // after the groups hold the new name.
        nameChanged(oldName, newName);
    }
    return Morv::eOk;
}

void KtDbSymbolTableRecord::nameChanged(std::string_view, std::string_view) {}

std::int64_t KtDbSymbolTableRecord::flags() const {
    long i = findOwn(70);
    // A missing group 70, or one that is not an integer, reads as 0.
    return i < 0 ? 0 : tags().integer(static_cast<std::size_t>(i)).value_or(0);
}

Morv::ErrorStatus KtDbSymbolTableRecord::setFlags(std::int64_t f) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    std::string_view sub = recordSubclass(tags());
    std::string marker(sub.empty() ? kRecordMarker : sub);
    ktdbSetIn(tagsForWrite(), marker, {2, 70}, 70, ktdbFormatInt(f));
    return Morv::eOk;
}

Morv::ErrorStatus KtDbSymbolTableRecord::setFlagBits(std::int64_t bits, bool on) {
    std::int64_t f = flags();
    // For example, flags 16 with setFlagBits(32, true) give 48, and then setFlagBits(16, false)
    // gives 32.
    return setFlags(on ? (f | bits) : (f & ~bits));
}

bool KtDbSymbolTableRecord::isDependent() const {
    return flags() & 16;
}
bool KtDbSymbolTableRecord::isResolved() const {
    return flags() & 32;
}

void KtDbSymbolTableRecord::groupsReplaced() {
    KtDbDatabase* db = database();
    if (!db)
        return;
    // The name indexes are built again only when the record is no longer found by its name
    // (it was renamed): writing the other groups of many records one after another must not
    // build the index of a large table again for each of them.
    KtDbDatabase::Impl& impl = db->impl();
    const KtDbTableInfo* table = impl.table(dxfName());
    KtDbSlot* self = objectId().slot();
    if (table && !table->indexDirty && self && !self->erased) {
        // This uses the first group 2 anywhere, not findOwn. The return is taken only when the
        // index still maps that folded name to this very slot.
        const long i = tags().findData(2);
        if (i >= 0 &&
            table->byName.find(ktdbFoldCase(tags().value(static_cast<std::size_t>(i)))) == self)
            return;
    }
    // Every other case ends here, including a record whose name no longer finds it, an erased one,
    // or one whose index is already dirty.
    impl.markIndexesDirty();
}

// ---- Tables -----------------------------------------------------------------------------

KtDbSymbolTable::KtDbSymbolTable(std::string_view recordType) : KtDbObject("TABLE") {
    KtDbTagList& t = tagsForWrite();
    // Group 2 holds the record type, which recordType reads back and which the database uses to
    // find the table info.
    t.append(2, recordType);
    t.append(5, "0");
    t.append(330, "0");
    t.append(100, "AcDbSymbolTable");
    t.append(70, "0");
}

KtDbSymbolTable::KtDbSymbolTable(KtDbTagList&& groups) : KtDbObject("TABLE") {
    tagsForWrite() = std::move(groups);
}

std::string KtDbSymbolTable::recordType() const {
    long i = tags().findData(2);
    return i < 0 ? std::string() : std::string(tags().value(static_cast<std::size_t>(i)));
}

Morv::ErrorStatus KtDbSymbolTable::getAt(std::string_view name, KtDbObjectId& id,
                                         bool getErased) const {
    // The id is cleared first, so every failure leaves a null id.
    id = KtDbObjectId();
    KtDbDatabase* db = database();
    if (!db)
        return Morv::eKeyNotFound;
    std::string type = recordType();
    if (KtDbSlot* s = db->impl().recordByName(type, name)) {
        id = KtDbObjectId(s);
        return Morv::eOk;
    }
    if (getErased) {
        // The index holds live records only; erased ones are rare enough to search for.
        KtDbTableInfo* info = db->impl().table(type);
        std::string folded = ktdbFoldCase(name);
        // Without table info the loop runs over an empty temporary vector. Both names are
        // case-folded, so the match ignores case just as the index does.
        for (KtDbSlot* s : info ? info->records : std::vector<KtDbSlot*>()) {
            if (!s->object)
                continue;
            auto* rec = KtDbSymbolTableRecord::cast(s->object.get());
            if (rec && ktdbFoldCase(rec->name()) == folded) {
                id = KtDbObjectId(s);
                return Morv::eOk;
            }
        }
    }
    return Morv::eKeyNotFound;
}

Morv::ErrorStatus KtDbSymbolTable::getAt(std::string_view name, KtDbSymbolTableRecord*& rec,
                                         KtDb::OpenMode mode, bool openErased) const {
    return getAt<KtDbSymbolTableRecord>(name, rec, mode, openErased);
}

bool KtDbSymbolTable::has(std::string_view name) const {
    KtDbObjectId id;
    return getAt(name, id) == Morv::eOk;
}

bool KtDbSymbolTable::has(KtDbObjectId id) const {
    KtDbSlot* s = id.slot();
    if (!s || s->erased || !s->object || s->db != database())
        return false;
    // A live record counts when this table owns it, or when its type equals the table's record
    // type even with another owner.
    return s->object->ownerId() == objectId() || s->object->dxfName() == recordType();
}

Morv::ErrorStatus KtDbSymbolTable::add(KtDbSymbolTableRecord* rec) {
    KtDbObjectId id;
    return add(id, rec);
}

Morv::ErrorStatus KtDbSymbolTable::add(KtDbObjectId& id, KtDbSymbolTableRecord* rec) {
    id = KtDbObjectId();
    // Write access is checked only when the table is in a database; without one, addRecord fails
    // with eNoDatabase anyway.
    if (database() && !assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    return addRecord(id, rec);
}

Morv::ErrorStatus KtDbSymbolTable::addRecord(KtDbObjectId& id, KtDbSymbolTableRecord* rec) {
    // The record must be new, not yet in a database; otherwise adopting it below would give it a
    // second owner.
    if (!rec || !rec->isNewObject())
        return Morv::eInvalidInput;
    KtDbDatabase* db = database();
    if (!db)
        return Morv::eNoDatabase;
    std::string type = recordType();
    if (rec->dxfName() != type)
        return Morv::eNotThatKindOfClass;
    std::string name = rec->name();
    if (!ktdbIsValidName(name))
        return Morv::eInvalidInput;
    KtDbDatabase::Impl& impl = db->impl();
    KtDbTableInfo* info = impl.table(type);
    if (!info)
        return Morv::eKeyNotFound;
    if (impl.recordByName(type, name))
        return Morv::eDuplicateKey;

    // The steps run in this order: set the owner, hand ownership to the database through the
    // unique_ptr, write the handle, and open the record for write. The caller must close the
    // record afterwards, as ktdbRegisterApp does.
    rec->setOwnerId(objectId());
    KtDbSlot* s = impl.adopt(std::unique_ptr<KtDbObject>(rec));
    ktdbWriteHandle(rec);
    KtDbObjectAccess::openForWrite(rec);
    info->records.push_back(s);
    if (!info->indexDirty)
        info->byName.emplace(ktdbFoldCase(name), s);
    impl.noteAdded(s);
    // Applications named in the record's extended data are registered, except for APPID records
    // themselves.
    if (type != "APPID")
        ktdbRegisterXDataApps(db, rec->tags());
    recordAdded(rec);
    id = KtDbObjectId(s);
    return Morv::eOk;
}

void KtDbSymbolTable::recordAdded(KtDbSymbolTableRecord*) {}

Morv::ErrorStatus KtDbSymbolTable::newIterator(KtDbSymbolTableIterator*& it, bool atBeginning,
                                               bool skipDeleted) const {
    it = nullptr;
    if (!database())
        return Morv::eNoDatabase;
    // The caller owns the iterator, which is made with new.
    it = new KtDbSymbolTableIterator(this, atBeginning, skipDeleted);
    return Morv::eOk;
}

// ---- Iterator ---------------------------------------------------------------------------

KtDbSymbolTableIterator::KtDbSymbolTableIterator(const KtDbSymbolTable* table, bool atBeginning,
                                                 bool skipDeleted)
    : db_(table->database()), table_(table->recordType()) {
    start(atBeginning, skipDeleted);
}

const KtDbTableInfo* KtDbSymbolTableIterator::info() const {
    if (!db_)
        return nullptr;
    // The tables stay put once a drawing is read; the cached place is checked all the same.
    const auto& tables = db_->impl().tables;
    // The cached index is used only while the table at that position still has this name.
    if (index_ < tables.size() && tables[index_].name == table_)
        return &tables[index_];
    for (std::size_t i = 0; i < tables.size(); ++i)
        if (tables[i].name == table_) {
            index_ = i;
            return &tables[i];
        }
    return nullptr;
}

std::size_t KtDbSymbolTableIterator::count() const {
    const KtDbTableInfo* t = info();
    return t ? t->records.size() : 0;
}

static bool skippableIn(const KtDbTableInfo& t, long i, bool skipDeleted) {
    const KtDbSlot* s = t.records[static_cast<std::size_t>(i)];
    // An empty slot is always skipped, and an erased one only when skipDeleted is set.
    return !s->object || (skipDeleted && s->erased);
}

bool KtDbSymbolTableIterator::skippable(long i) const {
    // info() is not null here, because start and step reach this only while pos_ is below a count
    // that is above zero.
    return skippableIn(*info(), i, skipDeleted_);
}

void KtDbSymbolTableIterator::start(bool atBeginning, bool skipDeleted) {
    skipDeleted_ = skipDeleted;
    long n = static_cast<long>(count());
    // A backward walk starts at the last record. An empty table gives pos_ 0 or -1, and done() is
    // true for both.
    pos_ = atBeginning ? 0 : n - 1;
    while (pos_ >= 0 && pos_ < n && skippable(pos_))
        pos_ += atBeginning ? 1 : -1;
}

bool KtDbSymbolTableIterator::done() const {
    return pos_ < 0 || pos_ >= static_cast<long>(count());
}

// A walk over a table steps, tests for the end and takes the id once per record: each of them
// finds the table only once.
void KtDbSymbolTableIterator::step(bool forward, bool skipDeleted) {
    skipDeleted_ = skipDeleted;
    const KtDbTableInfo* t = info();
    const long n = t ? static_cast<long>(t->records.size()) : 0;
    // Once the position is past either end, a step changes nothing, so the walk cannot come back.
    if (pos_ < 0 || pos_ >= n)
        return;
    do
        pos_ += forward ? 1 : -1;
    while (pos_ >= 0 && pos_ < n && skippableIn(*t, pos_, skipDeleted_));
}

Morv::ErrorStatus KtDbSymbolTableIterator::seek(KtDbObjectId id) {
    const KtDbTableInfo* t = info();
    if (!t)
        return Morv::eKeyNotFound;
    // Seeking applies no skipping, so it can land on an erased record.
    for (std::size_t i = 0; i < t->records.size(); ++i)
        if (t->records[i] == id.slot()) {
            pos_ = static_cast<long>(i);
            return Morv::eOk;
        }
    return Morv::eKeyNotFound;
}

KtDbObjectId KtDbSymbolTableIterator::getRecordId() const {
    const KtDbTableInfo* t = info();
    if (!t || pos_ < 0 || pos_ >= static_cast<long>(t->records.size()))
        return KtDbObjectId();
    return KtDbObjectId(t->records[static_cast<std::size_t>(pos_)]);
}

Morv::ErrorStatus KtDbSymbolTableIterator::getRecordId(KtDbObjectId& id) const {
    id = getRecordId();
    return id.isNull() ? Morv::eInvalidInput : Morv::eOk;
}

Morv::ErrorStatus KtDbSymbolTableIterator::getRecord(KtDbSymbolTableRecord*& rec,
                                                     KtDb::OpenMode mode, bool openErased) const {
    rec = nullptr;
    if (done())
        return Morv::eInvalidInput;
    return ktdbOpenObject(rec, getRecordId(), mode, openErased);
}

// ---- Applications -----------------------------------------------------------------------

Morv::ErrorStatus ktdbRegisterApp(KtDbDatabase* db, std::string_view appName) {
    if (!db)
        return Morv::eNoDatabase;
    if (!ktdbIsValidName(appName))
        return Morv::eInvalidInput;
    // A name that is already registered returns eOk without any change.
    if (db->impl().recordByName("APPID", appName))
        return Morv::eOk;
    // Registration is bookkeeping that any writer of extended data needs, also while
    // someone holds the table open; so it does not open the table.
    KtDbSlot* s = db->regAppTableId().slot();
    auto* table = s && s->object ? KtDbSymbolTable::cast(s->object.get()) : nullptr;
    if (!table)
        return Morv::eKeyNotFound;
    auto* rec = new KtDbRegAppTableRecord();
    rec->setName(appName);
    KtDbObjectId id;
    Morv::ErrorStatus es = table->addRecord(id, rec);
    // On success addRecord left the record open for write, so it is closed. On failure the
    // database never adopted it, so it is still owned here and deleted.
    if (es == Morv::eOk)
        rec->close();
    else
        delete rec;
    return es;
}
