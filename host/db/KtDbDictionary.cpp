/*
 * Keeps a dictionary's entries inside its own groups rather than in a separate container: each
 * entry is a 3 group holding the key, followed by a 350 (soft) or 360 (hard) pointer holding the
 * handle, all within the AcDbDictionary subclass. Lookups scan those pairs and compare keys
 * without case, and the public getters treat an entry whose object was erased as absent. Writes
 * check assertWriteEnabled and then go through tagsForWrite. An iterator works on a copy of the
 * entries taken when it is made. The with-default variant adds a second subclass with a 340
 * default pointer, and an object's extension dictionary is a hard dictionary linked through a
 * {ACAD_XDICTIONARY group.
 */
#include "KtDbDictionary.h"

#include "KtDbDatabaseImpl.h"
#include "KtDbGroups.h"

KTRX_DEFINE_MEMBERS(KtDbDictionary, KtDbObject)
KTRX_DEFINE_MEMBERS(KtDbDictionaryWithDefault, KtDbDictionary)

namespace {
constexpr std::string_view kMarker = "AcDbDictionary";
constexpr std::string_view kDefaultMarker = "AcDbDictionaryWithDefault";

// A 3 group counts as an entry only when the next group is one of these two pointer codes.
bool isEntryPointer(int code) {
    return code == 350 || code == 360;
}

// Writes the owner (the first 330 outside the 102 groups) of an object that the caller
// has not opened: the dictionary takes ownership as part of its own change.
void writeOwner(KtDbTagList& t, const std::string& handle) {
    // depth counts open 102 "{..." groups, so a 330 inside a reactors group is not taken for the
    // owner. The scan stops at 1001, where xdata begins. Example: 5 A, 102 {ACAD_REACTORS, 330 1F,
    // 102 }, 330 C: depth is 1 while 330 1F is read, so it is skipped, and 330 C is replaced.
    int depth = 0;
    for (std::size_t i = 0; i < t.size() && t.code(i) != 1001; ++i) {
        if (t.code(i) == 102) {
            // std::max keeps a stray "}" from driving depth below zero.
            depth = t.value(i) == "}" ? std::max(0, depth - 1) : depth + 1;
        } else if (t.code(i) == 330 && depth == 0) {
            t.set(i, handle);
            return;
        } else if (t.code(i) == 100) {
            // A subclass marker reached before any owner group means there is none, so one is
            // inserted ahead of the marker.
            t.insert(i, 330, handle);
            return;
        }
    }
    // Neither an owner nor a subclass marker appeared before xdata, so the owner goes at the start
    // of the data range.
    t.insert(ktdbDataRange(t).begin, 330, handle);
}
} // namespace

KtDbDictionary::KtDbDictionary() : KtDbDictionary("DICTIONARY", false) {}

// The handle and owner start as "0" placeholders. 281 1 is the merge style mergeStyle reads, and
// the default subclass starts with a "0" pointer.
KtDbDictionary::KtDbDictionary(std::string_view dxfType, bool withDefault) : KtDbObject(dxfType) {
    KtDbTagList& t = tagsForWrite();
    t.append(5, "0");
    t.append(330, "0");
    t.append(100, kMarker);
    t.append(281, "1");
    if (withDefault) {
        t.append(100, kDefaultMarker);
        t.append(340, "0");
    }
}

// Loaded groups replace the constructed ones whole, so nothing is appended here.
KtDbDictionary::KtDbDictionary(KtDbTagList&& groups) : KtDbObject("DICTIONARY") {
    tagsForWrite() = std::move(groups);
}

// New entries are inserted at the end of the AcDbDictionary subclass, which keeps a following
// AcDbDictionaryWithDefault subclass after them.
std::size_t KtDbDictionary::entriesEnd() const {
    return ktdbSubclassRange(tags(), kMarker).end;
}

std::vector<KtDbDictionary::Entry> KtDbDictionary::entries() const {
    std::vector<Entry> out;
    const KtDbTagList& t = tags();
    KtDbGroupRange r = ktdbSubclassRange(t, kMarker);
    // i + 1 < r.end keeps the pointer read at i + 1 inside the subclass. Entries of erased objects
    // are included; numEntries and the iterator filter them.
    for (std::size_t i = r.begin; i + 1 < r.end; ++i)
        if (t.code(i) == 3 && isEntryPointer(t.code(i + 1)))
            out.push_back({std::string(t.value(i)), idFromHandleText(t.value(i + 1))});
    return out;
}

// Returns the position of the first matching 3 group, so the pointer is at the result plus one; -1
// when nothing matches.
long KtDbDictionary::entryIndex(std::string_view key) const {
    const KtDbTagList& t = tags();
    KtDbGroupRange r = ktdbSubclassRange(t, kMarker);
    for (std::size_t i = r.begin; i + 1 < r.end; ++i)
        if (t.code(i) == 3 && isEntryPointer(t.code(i + 1)) && ktdbEqualNoCase(t.value(i), key))
            return static_cast<long>(i);
    return -1;
}

// An id from another database can't match any entry, so the scan is skipped.
long KtDbDictionary::entryIndex(KtDbObjectId id) const {
    if (id.isNull() || id.database() != database())
        return -1;
    // Compares handle values: no lookup of every entry's object.
    const std::uint64_t wanted = id.handle().value();
    const KtDbTagList& t = tags();
    KtDbGroupRange r = ktdbSubclassRange(t, kMarker);
    for (std::size_t i = r.begin; i + 1 < r.end; ++i) {
        std::uint64_t h = 0;
        if (t.code(i) == 3 && isEntryPointer(t.code(i + 1)) &&
            KtDbHandle::parse(t.value(i + 1), h) && h == wanted)
            return static_cast<long>(i);
    }
    return -1;
}

// id is cleared first, so it is null on every failure.
Morv::ErrorStatus KtDbDictionary::getAt(std::string_view key, KtDbObjectId& id) const {
    id = KtDbObjectId();
    long i = entryIndex(key);
    if (i < 0)
        return Morv::eKeyNotFound;
    KtDbObjectId found = idFromHandleText(tags().value(static_cast<std::size_t>(i) + 1));
    // An entry whose object was erased is no entry.
    if (found.isNull() || found.isErased())
        return Morv::eKeyNotFound;
    id = found;
    return Morv::eOk;
}

// Opens through ktdbOpenObject with the given mode only after the lookup succeeded; otherwise obj
// stays null.
Morv::ErrorStatus KtDbDictionary::getAt(std::string_view key, KtDbObject*& obj,
                                        KtDb::OpenMode mode) const {
    obj = nullptr;
    KtDbObjectId id;
    Morv::ErrorStatus es = getAt(key, id);
    return es == Morv::eOk ? ktdbOpenObject(obj, id, mode) : es;
}

bool KtDbDictionary::has(std::string_view key) const {
    KtDbObjectId id;
    return getAt(key, id) == Morv::eOk;
}

// entryIndex does not look at erasure, so the erased check here is what makes an erased object
// count as absent.
bool KtDbDictionary::has(KtDbObjectId id) const {
    return !id.isErased() && entryIndex(id) >= 0;
}

Morv::ErrorStatus KtDbDictionary::nameAt(KtDbObjectId id, std::string& key) const {
    key.clear();
    long i = entryIndex(id);
    if (i < 0)
        return Morv::eKeyNotFound;
    key = tags().value(static_cast<std::size_t>(i));
    return Morv::eOk;
}

// Counts only valid, non-erased entries, so the result can be smaller than entries().size().
std::size_t KtDbDictionary::numEntries() const {
    std::size_t n = 0;
    for (const Entry& e : entries())
        n += e.id.isValid() && !e.id.isErased() ? 1 : 0;
    return n;
}

// The checks run before any change: a database, write access, a non-null object other than this
// dictionary, and a valid key. A new object gets its owner and a persistent reactor on this
// dictionary before addKtDbObject, so it enters the database already owned. An existing object
// must belong to the same database, and its owner group is rewritten through its slot without
// opening it.
Morv::ErrorStatus KtDbDictionary::setAt(std::string_view key, KtDbObject* obj, KtDbObjectId& id) {
    id = KtDbObjectId();
    KtDbDatabase* db = database();
    if (!db)
        return Morv::eNoDatabase;
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    if (!obj || !ktdbIsValidName(key))
        return Morv::eInvalidInput;
    if (obj == this)
        return Morv::eInvalidInput;
    std::string self = handleText(objectId());
    if (obj->isNewObject()) {
        obj->setOwnerId(objectId());
        obj->addPersistentReactor(objectId());
        Morv::ErrorStatus es = db->addKtDbObject(id, obj);
        if (es != Morv::eOk)
            return es;
        ktdbRegisterXDataApps(db, obj->tags());
    } else {
        if (obj->database() != db)
            return Morv::eInvalidId;
        id = obj->objectId();
        writeOwner(ktdbGroupsForChange(id.slot()), self);
    }

    KtDbTagList& t = tagsForWrite();
    std::string handle = handleText(id);
    // For a key that already exists only the pointer value changes; the stored key keeps its own
    // casing, and the 350/360 code is kept.
    long i = entryIndex(key);
    if (i >= 0) {
        std::size_t at = static_cast<std::size_t>(i) + 1;
        KtDbObjectId old = idFromHandleText(t.value(at));
        t.set(at, handle);
        // The replaced object belonged to this entry; with the entry gone it goes too.
        if (!old.isNull() && old != id && old.isValid() && !old.isErased() &&
            old.slot()->object->ownerId() == objectId()) {
            ktdbGroupsForChange(old.slot());
            old.slot()->erased = true;
        }
        return Morv::eOk;
    }
    std::size_t at = entriesEnd();
    t.insert(at, 3, key);
    // The pointer code follows the dictionary's hard or soft setting.
    t.insert(at + 1, isTreatElementsAsHard() ? 360 : 350, handle);
    return Morv::eOk;
}

Morv::ErrorStatus KtDbDictionary::remove(std::string_view key) {
    KtDbObjectId id;
    return remove(key, id);
}

// Only the two entry groups go; the removed object keeps its owner group and is not erased. The
// key lookup also finds entries whose object is already erased.
Morv::ErrorStatus KtDbDictionary::remove(std::string_view key, KtDbObjectId& removed) {
    removed = KtDbObjectId();
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    long i = entryIndex(key);
    if (i < 0)
        return Morv::eKeyNotFound;
    removed = idFromHandleText(tags().value(static_cast<std::size_t>(i) + 1));
    tagsForWrite().erase(static_cast<std::size_t>(i), 2);
    return Morv::eOk;
}

Morv::ErrorStatus KtDbDictionary::remove(KtDbObjectId id) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    long i = entryIndex(id);
    if (i < 0)
        return Morv::eKeyNotFound;
    tagsForWrite().erase(static_cast<std::size_t>(i), 2);
    return Morv::eOk;
}

// The duplicate test allows other == i, so setName("abc", "ABC") changes just the casing of a key.
Morv::ErrorStatus KtDbDictionary::setName(std::string_view oldKey, std::string_view newKey) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    if (!ktdbIsValidName(newKey))
        return Morv::eInvalidInput;
    long i = entryIndex(oldKey);
    if (i < 0)
        return Morv::eKeyNotFound;
    long other = entryIndex(newKey);
    if (other >= 0 && other != i)
        return Morv::eDuplicateKey;
    tagsForWrite().set(static_cast<std::size_t>(i), newKey);
    return Morv::eOk;
}

// The iterator is allocated with new and holds a copy of the entries, so changes made to the
// dictionary afterwards are not seen through it.
KtDbDictionaryIterator* KtDbDictionary::newIterator() const {
    return new KtDbDictionaryIterator(entries());
}

// A missing 280 group reads as 0, which means soft pointers.
bool KtDbDictionary::isTreatElementsAsHard() const {
    return ktdbIntIn(tags(), kMarker, 280, 0) != 0;
}

// Besides the 280 flag, every entry's pointer code is rewritten to 360 or 350 so existing entries
// match the new setting.
Morv::ErrorStatus KtDbDictionary::setTreatElementsAsHard(bool hard) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    KtDbTagList& t = tagsForWrite();
    ktdbSetIn(t, kMarker, {280, 281}, 280, hard ? "1" : "0");
    KtDbGroupRange r = ktdbSubclassRange(t, kMarker);
    for (std::size_t i = r.begin; i + 1 < r.end; ++i)
        if (t.code(i) == 3 && isEntryPointer(t.code(i + 1)))
            t.setCode(i + 1, hard ? 360 : 350);
    return Morv::eOk;
}

// A missing 281 group reads as 0.
int KtDbDictionary::mergeStyle() const {
    return static_cast<int>(ktdbIntIn(tags(), kMarker, 281, 0));
}

Morv::ErrorStatus KtDbDictionary::setMergeStyle(int style) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    ktdbSetIn(tagsForWrite(), kMarker, {280, 281}, 281, ktdbFormatInt(style));
    return Morv::eOk;
}

// ---- Iterator ---------------------------------------------------------------------------

KtDbDictionaryIterator::KtDbDictionaryIterator(std::vector<KtDbDictionary::Entry> entries)
    : entries_(std::move(entries)) {
    // Skipping at once makes the first current position a live entry, or done when there is none.
    skipErased();
}

void KtDbDictionaryIterator::skipErased() {
    while (pos_ < entries_.size() && (!entries_[pos_].id.isValid() || entries_[pos_].id.isErased()))
        ++pos_;
}

bool KtDbDictionaryIterator::done() const {
    return pos_ >= entries_.size();
}

// Returns whether an entry is current after the move, so it can drive a loop directly.
bool KtDbDictionaryIterator::next() {
    if (done())
        return false;
    ++pos_;
    skipErased();
    return !done();
}

// Past the end the name is empty and the id is null, never an out-of-range read.
std::string KtDbDictionaryIterator::name() const {
    return done() ? "" : entries_[pos_].key;
}

KtDbObjectId KtDbDictionaryIterator::objectId() const {
    return done() ? KtDbObjectId() : entries_[pos_].id;
}

// Past the end there is nothing to open, so eInvalidInput is returned with obj null.
Morv::ErrorStatus KtDbDictionaryIterator::getObject(KtDbObject*& obj, KtDb::OpenMode mode) const {
    obj = nullptr;
    if (done())
        return Morv::eInvalidInput;
    return ktdbOpenObject(obj, objectId(), mode);
}

// ---- Dictionary with default ------------------------------------------------------------

KtDbDictionaryWithDefault::KtDbDictionaryWithDefault()
    : KtDbDictionary("ACDBDICTIONARYWDFLT", true) {}

// Built without the default subclass, then replaced by the loaded groups, so only what the file
// had remains.
KtDbDictionaryWithDefault::KtDbDictionaryWithDefault(KtDbTagList&& groups)
    : KtDbDictionary("ACDBDICTIONARYWDFLT", false) {
    tagsForWrite() = std::move(groups);
}

// Looks for the 340 group only within the default subclass; a null id when it is absent.
KtDbObjectId KtDbDictionaryWithDefault::defaultId() const {
    long i = ktdbFindIn(tags(), kDefaultMarker, 340);
    return i < 0 ? KtDbObjectId() : idFromHandleText(tags().value(static_cast<std::size_t>(i)));
}

// A dictionary loaded without the default subclass gets its marker inserted just before xdata,
// then the 340 group is set inside it.
Morv::ErrorStatus KtDbDictionaryWithDefault::setDefaultId(KtDbObjectId id) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    KtDbTagList& t = tagsForWrite();
    if (!ktdbHasSubclass(t, kDefaultMarker))
        t.insert(t.xdataStart(), 100, kDefaultMarker);
    ktdbSetIn(t, kDefaultMarker, {340}, 340, handleText(id));
    return Morv::eOk;
}

// ---- Extension dictionaries and the database's dictionaries --------------------------

Morv::ErrorStatus KtDbObject::createExtensionDictionary() {
    KtDbDatabase* db = database();
    if (!db)
        return Morv::eNoDatabase;
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    KtDbObjectId existing = extensionDictionary();
    if (existing.isValid() && !existing.isErased())
        return Morv::eOk;
    KtDbTagList& t = tagsForWrite();
    // A stale group (its dictionary erased or missing) makes way for the new one.
    for (std::size_t i = 0; i < t.size() && t.code(i) != 100 && t.code(i) != 1001; ++i) {
        if (t.code(i) == 102 && t.value(i) == "{ACAD_XDICTIONARY") {
            std::size_t e = i;
            while (e < t.size() && !(t.code(e) == 102 && t.value(e) == "}"))
                ++e;
            t.erase(i, std::min(e + 1, t.size()) - i);
            break;
        }
    }
    // The new dictionary is hard, owned by this object and has it as a persistent reactor. It is
    // deleted here only when addKtDbObject fails, and closed after it was added.
    auto* dict = new KtDbDictionary();
    dict->setTreatElementsAsHard(true);
    dict->setOwnerId(objectId());
    dict->addPersistentReactor(objectId());
    KtDbObjectId id;
    Morv::ErrorStatus es = db->addKtDbObject(id, dict);
    if (es != Morv::eOk) {
        delete dict;
        return es;
    }
    dict->close();
    // The extension dictionary's group follows the handle (a TABLE has its name first) and
    // any reactors group.
    std::size_t at = 0;
    // Example: 5 1A, 102 {ACAD_REACTORS, 330 C, 102 }, 330 C gives at = 4, so the new group lands
    // after the reactors group and before the owner.
    while (at < t.size() && (t.code(at) == 5 || t.code(at) == 105 || t.code(at) == 2))
        ++at;
    while (at < t.size() && t.code(at) == 102) {
        while (at < t.size() && !(t.code(at) == 102 && t.value(at) == "}"))
            ++at;
        ++at;
    }
    // A 102 group with no closing "}" can leave at past the end; this clamps it.
    at = std::min(at, t.size());
    t.insert(at, 102, "{ACAD_XDICTIONARY");
    t.insert(at + 1, 360, handleText(id));
    t.insert(at + 2, 102, "}");
    return Morv::eOk;
}

// A database without that dictionary id gives eKeyNotFound and a null dict.
Morv::ErrorStatus KtDbDatabase::getPlotStyleNameDictionary(KtDbDictionaryWithDefault*& dict,
                                                           KtDb::OpenMode mode) {
    dict = nullptr;
    KtDbObjectId id = plotStyleNameDictionaryId();
    if (id.isNull())
        return Morv::eKeyNotFound;
    return ktdbOpenObject(dict, id, mode);
}
