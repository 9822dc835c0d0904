/*
 * Provides the list interface's table and dictionary calls: search by name, step through entries,
 * add, remove and register an application. Records and dictionary entries come back as lists made
 * by ktdbEntGet. Stepping keeps one cursor per table key in impl.tableCursors and one per
 * dictionary slot in impl.dictCursors. A search with setNext places that cursor just after the
 * found item, so the next Next call goes on from there. Table calls use the working database, and
 * erased objects are skipped or treated as absent.
 */
#include "KtDbDatabaseImpl.h"
#include "KtDbDictionary.h"
#include "KtDbListValues.h"
#include "KtDbSymbolTable.h"

#include <algorithm>

namespace {

resbuf* listOfSlot(const KtDbSlot* s) {
    ktds_name name;
    // The name is made from the slot itself; ktdbEntGet turns it back into the object's list.
    ktdbGetJdsName(name, KtDbObjectId(const_cast<KtDbSlot*>(s)));
    return ktdbEntGet(name);
}

bool isLive(const KtDbSlot* s) {
    return s && s->object && !s->erased;
}

// The table a caller names: the DXF table name without regard to case; "BLOCK" is the
// block table.
std::string tableKey(const char* table) {
    // Only ASCII letters are raised to upper case; other bytes pass through. Example: "block"
    // becomes "BLOCK" and then "BLOCK_RECORD".
    std::string key(table ? table : "");
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    return key == "BLOCK" ? "BLOCK_RECORD" : key;
}

// A block is seen through its BLOCK entity, which holds its flags and external path.
resbuf* recordList(KtDbDatabase::Impl& impl, const std::string& key, KtDbSlot* record) {
    // When the block has no live begin entity, the record's own list is returned.
    if (key == "BLOCK_RECORD")
        if (KtDbBlockInfo* b = impl.blockOf(record); b && isLive(b->begin))
            return listOfSlot(b->begin);
    return listOfSlot(record);
}

// Moves a cursor on over a sequence of slots, skipping erased ones; null at the end.
template <class SlotAt>
const KtDbSlot* advance(KtDbListCursor& cur, std::size_t count, SlotAt slotAt, bool rewind) {
    // A cursor holds the last item returned and the index after it; rewinding clears both, so the
    // walk starts at index 0.
    if (rewind) {
        cur = {};
    } else if (cur.last &&
               (cur.next == 0 || cur.next > count || slotAt(cur.next - 1) != cur.last)) {
        // The container changed since: go on after the item given last, wherever it is now.
        std::size_t i = 0;
        // When the last item is gone, next becomes count and the walk ends. Example: last was at
        // index 3 and an item before it was removed; slotAt(2) now matches, so next becomes 3.
        while (i < count && slotAt(i) != cur.last)
            ++i;
        cur.next = i < count ? i + 1 : count;
    }
    // Empty or erased slots are stepped over, so the cursor never returns them.
    while (cur.next < count && !isLive(slotAt(cur.next)))
        ++cur.next;
    if (cur.next >= count)
        return nullptr;
    // Both fields change together, so the check above can tell on a later call whether the
    // container moved.
    cur.last = slotAt(cur.next++);
    return cur.last;
}

KtDbDictionary* liveDictionary(const ktds_name dict) {
    return KtDbDictionary::cast(ktdbLiveObjectOfName(dict));
}

// The entry of a key whose object is not erased (an erased one is as good as gone).
std::vector<KtDbDictionary::Entry>::const_iterator
liveEntry(const std::vector<KtDbDictionary::Entry>& entries, std::string_view key) {
    return std::find_if(entries.begin(), entries.end(), [&](const KtDbDictionary::Entry& e) {
        return isLive(e.id.slot()) && ktdbEqualNoCase(e.key, key);
    });
}

} // namespace

resbuf* ktdbTblSearch(const char* table, const char* name, int setNext) {
    KtDbDatabase* db = ktdbWorkingDatabase();
    if (!db || !name)
        return nullptr;
    KtDbDatabase::Impl& impl = db->impl();
    std::string key = tableKey(table);
    KtDbTableInfo* info = impl.table(key);
    // recordByName is asked only when the table exists; no table or no such name gives null.
    KtDbSlot* record = info ? impl.recordByName(key, name) : nullptr;
    if (!record)
        return nullptr;
    if (setNext) {
        // The found record's index is located by pointer, and the cursor is set to go on after it,
        // as advance expects.
        auto at = std::find(info->records.begin(), info->records.end(), record);
        impl.tableCursors[key] = {record, static_cast<std::size_t>(at - info->records.begin()) + 1};
    }
    return recordList(impl, key, record);
}

resbuf* ktdbTblNext(const char* table, int rewind) {
    KtDbDatabase* db = ktdbWorkingDatabase();
    if (!db)
        return nullptr;
    KtDbDatabase::Impl& impl = db->impl();
    std::string key = tableKey(table);
    KtDbTableInfo* info = impl.table(key);
    if (!info)
        return nullptr;
    const auto& records = info->records;
    // operator[] makes a zeroed cursor the first time a table is stepped, so the first call starts
    // at the beginning.
    const KtDbSlot* s = advance(
        impl.tableCursors[key], records.size(), [&](std::size_t i) { return records[i]; },
        rewind != 0);
    return s ? recordList(impl, key, const_cast<KtDbSlot*>(s)) : nullptr;
}

int ktdbNamedObjDict(ktds_name result) {
    KtDbDatabase* db = ktdbWorkingDatabase();
    if (!result || !db)
        return kRtError;
    // The name is still written when the id is null, but the result is then kRtError.
    return ktdbGetJdsName(result, db->namedObjectsDictionaryId()) == Morv::eOk ? kRtNorm : kRtError;
}

resbuf* ktdbDictSearch(const ktds_name dict, const char* key, int setNext) {
    KtDbDictionary* d = liveDictionary(dict);
    if (!d || !key)
        return nullptr;
    // The entries are copied into a local vector; the iterator and the index stored below refer to
    // positions in this copy.
    std::vector<KtDbDictionary::Entry> entries = d->entries();
    auto at = liveEntry(entries, key);
    if (at == entries.end())
        return nullptr;
    if (setNext)
        d->database()->impl().dictCursors[d->objectId().slot()] = {
            at->id.slot(), static_cast<std::size_t>(at - entries.begin()) + 1};
    return listOfSlot(at->id.slot());
}

resbuf* ktdbDictNext(const ktds_name dict, int rewind) {
    KtDbDictionary* d = liveDictionary(dict);
    if (!d)
        return nullptr;
    std::vector<KtDbDictionary::Entry> entries = d->entries();
    // Each dictionary has its own cursor keyed by its slot, so stepping two dictionaries at once
    // does not mix them.
    KtDbListCursor& cur = d->database()->impl().dictCursors[d->objectId().slot()];
    const KtDbSlot* s = advance(
        cur, entries.size(), [&](std::size_t i) { return entries[i].id.slot(); }, rewind != 0);
    return s ? listOfSlot(s) : nullptr;
}

int ktdbDictAdd(const ktds_name dict, const char* key, const ktds_name obj) {
    KtDbDictionary* d = liveDictionary(dict);
    KtDbObject* o = ktdbLiveObjectOfName(obj);
    // The key must be non-empty, the object must not be the dictionary itself, and both must
    // belong to the same database.
    if (!d || !o || !key || !*key || o == d || o->database() != d->database())
        return kRtError;
    std::vector<KtDbDictionary::Entry> entries = d->entries();
    // A key whose entry is erased does not block the add.
    if (liveEntry(entries, key) != entries.end())
        return kRtError; // the key is taken
    KtDbDictionary* dw = nullptr;
    if (ktdbOpenObject(dw, d->objectId(), KtDb::kForWrite) != Morv::eOk)
        return kRtError;
    KtDbObjectId id;
    Morv::ErrorStatus es = dw->setAt(key, o, id);
    dw->close();
    return es == Morv::eOk ? kRtNorm : kRtError;
}

int ktdbDictRemove(const ktds_name dict, const char* key) {
    KtDbDictionary* d = liveDictionary(dict);
    if (!d || !key || !d->has(key))
        return kRtError;
    KtDbDictionary* dw = nullptr;
    // The dictionary is opened for write through its id; the pointer found above is used only for
    // the checks.
    if (ktdbOpenObject(dw, d->objectId(), KtDb::kForWrite) != Morv::eOk)
        return kRtError;
    Morv::ErrorStatus es = dw->remove(key);
    dw->close();
    return es == Morv::eOk ? kRtNorm : kRtError;
}

int ktdbRegApp(const char* appName) {
    KtDbDatabase* db = ktdbWorkingDatabase();
    // An application already in the APPID table is an error, not a success.
    if (!db || !appName || !*appName || db->impl().recordByName("APPID", appName))
        return kRtError;
    return ktdbRegisterApp(db, appName) == Morv::eOk ? kRtNorm : kRtError;
}
