/*
 * Loads and saves the layer filter tree kept under the layer table's extension dictionary. Loading
 * builds a root holding an in-use filter, one filter per top-level external-reference block, and
 * the filters read recursively from "ACLYDICTIONARY" dictionaries. It records, per filter pointer,
 * its record, dictionary and read values in a KtLyStoredMap. Saving runs in one nested
 * transaction: syncChildren rewrites changed records, makes new ones and removes records of
 * filters gone from the tree; syncMirror keeps a flat "ACAD_LAYERFILTERS" copy of property
 * filters; writeSettings stores the current filter name and flags. The map passed to save should
 * come from the last load or save, since only records it lists are ever removed, and it is
 * replaced only after a successful commit.
 */
#include "KtLyFilterStore.h"

#include "KtDbBlockTableRecord.h"
#include "KtDbDatabase.h"
#include "KtDbDictionary.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbNames.h"
#include "KtDbNestedTransaction.h"
#include "KtLyHostFilters.h"

#include <unordered_set>

namespace {

// Key of the dictionary of filters at each level: under the layer table's extension dictionary and
// under each filter record's extension dictionary.
constexpr std::string_view kTreeKey = "ACLYDICTIONARY";
constexpr std::string_view kMirrorKey = "ACAD_LAYERFILTERS";
constexpr std::string_view kSettingsKey = "BRISKO_LAYERFILTER_SETTINGS";
constexpr std::string_view kPropertyClass = "KtLyLayerFilter";
constexpr std::string_view kGroupClass = "KtLyLayerGroup";
// Largest text written into one 301 or 300 group; longer text is split by appendPieces and joined
// again when read.
constexpr std::size_t kPieceBytes = 250;

using Scope = KtDbNestedTransaction;

bool live(KtDbObjectId id) {
    return id.isValid() && !id.isErased();
}

// Null for a null, erased or dead id, or for an object of another class.
template <class T> const T* peek(KtDbObjectId id) {
    return live(id) ? T::cast(ktdbStubObject(id)) : nullptr;
}

// The live entry of a dictionary, null when there is none.
KtDbObjectId entryOf(KtDbObjectId dictId, std::string_view key) {
    const auto* dict = peek<KtDbDictionary>(dictId);
    KtDbObjectId id;
    if (!dict || dict->getAt(key, id) != Morv::eOk || !live(id))
        return KtDbObjectId();
    return id;
}

// The dictionary under a key of the holder: eOk with the null id when there is none, and
// eNotThatKindOfClass when another kind of object has the key (it is not ours to replace).
Morv::ErrorStatus dictionaryEntry(KtDbObjectId holder, std::string_view key, KtDbObjectId& id) {
    // A live entry of another class gives eNotThatKindOfClass, so callers stop instead of adding a
    // second dictionary under the same key.
    id = entryOf(holder, key);
    if (!id.isNull() && !peek<KtDbDictionary>(id)) {
        id = KtDbObjectId();
        return Morv::eNotThatKindOfClass;
    }
    return Morv::eOk;
}

KtDbObjectId extensionDictionaryOf(KtDbObjectId owner) {
    // Null when the owner is dead, has no extension dictionary, or that object is not a
    // dictionary.
    const KtDbObject* o = live(owner) ? ktdbStubObject(owner) : nullptr;
    KtDbObjectId xd = o ? o->extensionDictionary() : KtDbObjectId();
    return peek<KtDbDictionary>(xd) ? xd : KtDbObjectId();
}

// Text in pieces of at most kPieceBytes, never cutting a UTF-8 sequence.
void appendPieces(KtDbTagList& data, int code, std::string_view text) {
    while (text.size() > kPieceBytes) {
        std::size_t cut = kPieceBytes;
        // Moves the cut back over UTF-8 continuation bytes (10xxxxxx), e.g. if byte 250 continues
        // a sequence starting at 249, the piece is 249 bytes and the next one starts with the lead
        // byte.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        data.append(code, text.substr(0, cut));
        text.remove_prefix(cut);
    }
    if (!text.empty())
        data.append(code, text);
}

// ---- Reading ------------------------------------------------------------------------------

KtDbObjectId layerById(KtDbDatabase* db, std::string_view hex) {
    KtDbObjectId id;
    // The text is a handle; a dead object, or one that is not a LAYER, gives the null id so that
    // stale handles drop out of a group.
    if (db->getKtDbObjectId(id, false, KtDbHandle(hex)) != Morv::eOk || !live(id))
        return KtDbObjectId();
    const KtDbObject* o = ktdbStubObject(id);
    return o && o->dxfName() == "LAYER" ? id : KtDbObjectId();
}

std::unique_ptr<KtLyLayerFilter> readFilter(KtDbDatabase* db, const std::string& key,
                                            const KtDbXrecord* rec, KtLyStoredFilter& info,
                                            std::vector<std::string>& warnings) {
    // The whole record is kept in info.data so a save can tell whether it changed and carry other
    // programs' groups over.
    info.data = rec->data();
    std::string cls;
    bool hasClass = false, hasName = false;
    for (std::size_t i = 0; i < info.data.size(); ++i) {
        const std::string_view v = info.data.value(i);
        switch (info.data.code(i)) {
        case 1:
            // Only the first group 1 and the first 300 count; later ones are left in info.data and
            // copied back by serialize.
            if (!hasClass)
                cls = v;
            hasClass = true;
            break;
        case 300:
            if (!hasName)
                info.name = v;
            hasName = true;
            break;
        case 301:
            // 301 pieces are concatenated in order, undoing appendPieces.
            info.expression += v;
            break;
        case 330:
            if (KtDbObjectId layer = layerById(db, v); !layer.isNull())
                info.layerIds.push_back(layer);
            break;
        default:
            break; // another program's groups stay in the record
        }
    }
    if (info.name.empty())
        info.name = key;
    if (cls == kPropertyClass) {
        auto f = std::make_unique<KtLyLayerFilter>();
        f->setName(info.name);
        // An unreadable expression still yields a filter, which accepts no layer, and a warning.
        if (f->setFilterExpression(info.expression) != Morv::eOk)
            warnings.push_back("Layer filter \"" + info.name +
                               "\" has an expression that cannot be read; it accepts no layer.");
        return f;
    }
    if (cls == kGroupClass) {
        auto g = std::make_unique<KtLyLayerGroup>();
        g->setName(info.name);
        for (KtDbObjectId id : info.layerIds)
            g->addLayerId(id);
        info.group = true;
        info.layerIds = g->layerIds(); // without repeats, as the group keeps them
        return g;
    }
    // The foreign flag makes syncFilter keep this record exactly as read.
    info.foreign = true;
    warnings.push_back("Layer filter \"" + info.name +
                       "\" is of a kind this program does not know (\"" + cls +
                       "\"); it is listed and kept as stored.");
    return std::make_unique<KtLyForeignFilter>(info.name, info.expression);
}

void readDictionary(KtDbDatabase* db, KtDbObjectId dictId, KtLyLayerFilter* parent,
                    KtLyStoredMap& stored, std::vector<std::string>& warnings,
                    std::unordered_set<KtDbObjectId>& visited) {
    // visited guards against cycles across the whole load, so a dictionary reached twice is read
    // only once.
    const auto* dict = peek<KtDbDictionary>(dictId);
    // A damaged file may point a nested dictionary back at one of its ancestors.
    if (!dict || !visited.insert(dictId).second)
        return;
    for (const KtDbDictionary::Entry& e : dict->entries()) {
        if (!live(e.id))
            continue;
        const auto* rec = peek<KtDbXrecord>(e.id);
        if (!rec) {
            // The entry is skipped but not removed, since a save deletes only records listed in
            // the stored map.
            warnings.push_back("The layer filter entry \"" + e.key +
                               "\" is not a filter record; it is kept as stored.");
            continue;
        }
        KtLyStoredFilter info;
        info.record = e.id;
        info.dictionary = dictId;
        std::unique_ptr<KtLyLayerFilter> made = readFilter(db, e.key, rec, info, warnings);
        // adopt returns the pointer held in the parent's unique_ptr, which stays valid as siblings
        // are added, so it can key the map.
        KtLyLayerFilter* filter = KtLyFilterTree::adopt(parent, std::move(made));
        stored.emplace(filter, std::move(info));
        // A filter's children live in the "ACLYDICTIONARY" of its own record's extension
        // dictionary.
        KtDbObjectId nested = entryOf(extensionDictionaryOf(e.id), kTreeKey);
        if (!nested.isNull())
            readDictionary(db, nested, filter, stored, warnings, visited);
    }
}

void addXrefFilters(KtDbDatabase* db, KtLyLayerFilter* root) {
    const auto* blocks = peek<KtDbSymbolTable>(db->blockTableId());
    if (!blocks)
        return;
    KtDbSymbolTableIterator* it = nullptr;
    if (blocks->newIterator(it) != Morv::eOk)
        return;
    // The iterator is owned here so that every return path deletes it.
    std::unique_ptr<KtDbSymbolTableIterator> owner(it);
    for (; !it->done(); it->step()) {
        const auto* block = peek<KtDbBlockTableRecord>(it->getRecordId());
        // References nested in a referenced drawing show under the reference that holds them.
        if (block && block->isFromExternalReference() && !block->isDependent())
            KtLyFilterTree::adopt(root, std::make_unique<KtLyXrefFilter>(block->name()));
    }
}

// ---- Writing ------------------------------------------------------------------------------

struct SaveContext {
    KtDbDatabase* db;
    // old is the map from the last load or save, fresh is rebuilt as records are synced, and
    // listed holds every record old names.
    Scope& scope;
    const KtLyStoredMap& old;
    KtLyStoredMap fresh;
    std::unordered_set<KtDbObjectId> listed; // records that stand for a filter of the tree
};

std::vector<const KtLyLayerFilter*> storedChildren(const KtLyLayerFilter* parent) {
    std::vector<const KtLyLayerFilter*> children;
    // Dynamically generated filters, such as the in-use and xref ones, are never written.
    for (const KtLyLayerFilter* f : parent->getNestedFilters())
        if (!f->dynamicallyGenerated())
            children.push_back(f);
    return children;
}

void describe(const KtLyLayerFilter* f, KtLyStoredFilter& info) {
    info.name = f->name();
    info.group = f->isIdFilter();
    // Groups carry no expression and property filters no layer ids, so sameValues compares like
    // with like.
    info.expression = info.group ? std::string() : f->filterExpression();
    info.layerIds.clear();
    if (const auto* g = dynamic_cast<const KtLyLayerGroup*>(f))
        info.layerIds = g->layerIds();
}

bool sameValues(const KtLyStoredFilter& a, const KtLyStoredFilter& b) {
    return a.name == b.name && a.group == b.group && a.expression == b.expression &&
           a.layerIds == b.layerIds;
}

// The record's data for the filter; groups of another program that the old data had follow.
KtDbTagList serialize(const KtLyStoredFilter& info, const KtDbTagList* previous) {
    KtDbTagList data;
    data.append(1, info.group ? kGroupClass : kPropertyClass);
    data.append(300, info.name);
    if (info.group) {
        for (KtDbObjectId id : info.layerIds)
            if (live(id))
                data.append(330, KtDbObject::handleText(id));
    } else {
        appendPieces(data, 301, info.expression);
    }
    if (previous) {
        bool seenClass = false, seenName = false;
        for (std::size_t i = 0; i < previous->size(); ++i) {
            const int code = previous->code(i);
            if ((code == 1 && !seenClass) || (code == 300 && !seenName) || code == 301 ||
                code == 330) {
                seenClass = seenClass || code == 1;
                seenName = seenName || code == 300;
                continue;
            }
            data.append(code, previous->value(i));
        }
    }
    return data;
}

std::string freeKey(const KtDbDictionary* dict, const std::string& name) {
    // On a clash the key gets a counter, e.g. with "A" taken it tries "A (2)", then "A (3)".
    std::string key = name.empty() ? std::string("Filter") : name;
    for (int n = 2; dict->has(key); ++n)
        key = name + " (" + std::to_string(n) + ")";
    return key;
}

Morv::ErrorStatus newDictionaryIn(SaveContext& ctx, KtDbObjectId holder, std::string_view key,
                                  KtDbObjectId& made) {
    KtDbDictionary* dict = nullptr;
    Morv::ErrorStatus es = ctx.scope.open(dict, holder, KtDb::kForWrite);
    if (es != Morv::eOk)
        return es;
    // The new dictionary is handed to the scope only after setAt succeeds; on an error the
    // unique_ptr deletes it.
    auto created = std::make_unique<KtDbDictionary>();
    if ((es = dict->setAt(key, created.get(), made)) != Morv::eOk)
        return es;
    ctx.scope.adopt(created.release());
    return Morv::eOk;
}

Morv::ErrorStatus newRecordIn(SaveContext& ctx, KtDbObjectId dictId, const std::string& name,
                              const KtDbTagList& data, KtDbObjectId& made, bool keyIsName = false) {
    KtDbDictionary* dict = nullptr;
    Morv::ErrorStatus es = ctx.scope.open(dict, dictId, KtDb::kForWrite);
    if (es != Morv::eOk)
        return es;
    auto rec = std::make_unique<KtDbXrecord>();
    if ((es = rec->setData(data)) != Morv::eOk)
        return es;
    if ((es = dict->setAt(keyIsName ? name : freeKey(dict, name), rec.get(), made)) != Morv::eOk)
        return es;
    ctx.scope.adopt(rec.release());
    return Morv::eOk;
}

Morv::ErrorStatus ensureExtensionDictionary(SaveContext& ctx, KtDbObjectId owner,
                                            KtDbObjectId& xd) {
    xd = extensionDictionaryOf(owner);
    if (!xd.isNull())
        return Morv::eOk;
    KtDbObject* o = nullptr;
    Morv::ErrorStatus es = ctx.scope.open(o, owner, KtDb::kForWrite);
    if (es == Morv::eOk)
        es = o->createExtensionDictionary();
    xd = es == Morv::eOk ? o->extensionDictionary() : KtDbObjectId();
    return es;
}

// Erases an object and what it owns (its extension dictionary, a dictionary's own entries).
void eraseOwned(SaveContext& ctx, KtDbObjectId id, int depth = 0) {
    KtDbObject* o = nullptr;
    // Stops at depth 64, and for dead objects or ones that cannot be opened for write.
    if (depth > 64 || !live(id) || ctx.scope.open(o, id, KtDb::kForWrite) != Morv::eOk)
        return;
    if (const auto* dict = KtDbDictionary::cast(o))
        for (const KtDbDictionary::Entry& e : dict->entries())
            if (live(e.id) && ktdbStubObject(e.id)->ownerId() == id)
                eraseOwned(ctx, e.id, depth + 1);
    KtDbObjectId xd = o->extensionDictionary();
    if (live(xd) && ktdbStubObject(xd)->ownerId() == id)
        eraseOwned(ctx, xd, depth + 1);
    o->erase(true);
}

Morv::ErrorStatus syncChildren(SaveContext& ctx, KtDbObjectId holder,
                               const KtLyLayerFilter* parent);

Morv::ErrorStatus syncNested(SaveContext& ctx, KtDbObjectId recId, const KtLyLayerFilter* f) {
    KtDbObjectId xd = extensionDictionaryOf(recId);
    // No extension dictionary is made for a filter that has no stored children; an existing one is
    // still synced so stale child records go.
    if (xd.isNull() && storedChildren(f).empty())
        return Morv::eOk;
    Morv::ErrorStatus es = ensureExtensionDictionary(ctx, recId, xd);
    return es == Morv::eOk ? syncChildren(ctx, xd, f) : es;
}

// Brings the record of one filter up to date, or makes it; recId is the record after.
Morv::ErrorStatus syncFilter(SaveContext& ctx, KtDbObjectId dictId, const KtLyLayerFilter* f,
                             KtDbObjectId& recId) {
    auto old = ctx.old.find(f);
    const KtLyStoredFilter* was = old == ctx.old.end() ? nullptr : &old->second;
    const auto* dict = peek<KtDbDictionary>(dictId);
    KtLyStoredFilter now;
    // A foreign filter takes its values from the old entry, not from the tree, so nothing of it is
    // rewritten.
    if (was && was->foreign)
        now = *was;
    else
        describe(f, now);
    now.dictionary = dictId;
    Morv::ErrorStatus es = Morv::eOk;
    // The old record is reused only if it is still live in this same dictionary; a filter moved
    // under another parent gets a new record. The old record is removed when its former dictionary
    // is synced.
    if (was && was->dictionary == dictId && live(was->record) && dict->has(was->record)) {
        recId = was->record;
        const auto* rec = peek<KtDbXrecord>(recId);
        const KtDbTagList current = rec ? rec->data() : KtDbTagList();
        now.data = current;
        // A record is rewritten only when the filter's values changed or the record no longer
        // holds what was read, and even then only if the new data differs.
        if (!was->foreign && !(sameValues(*was, now) && current == was->data)) {
            now.data = serialize(now, &current);
            KtDbXrecord* writable = nullptr;
            if (now.data != current &&
                ((es = ctx.scope.open(writable, recId, KtDb::kForWrite)) != Morv::eOk ||
                 (es = writable->setData(now.data)) != Morv::eOk))
                return es;
        }
    } else {
        // A new foreign record copies the old data verbatim; others are serialized with the old
        // data's other-program groups carried over.
        now.data = was && was->foreign ? was->data : serialize(now, was ? &was->data : nullptr);
        if ((es = newRecordIn(ctx, dictId, now.name, now.data, recId)) != Morv::eOk)
            return es;
    }
    now.record = recId;
    // fresh is keyed by filter pointer, as load keyed stored, and syncMirror reads it afterwards.
    ctx.fresh[f] = std::move(now);
    return syncNested(ctx, recId, f);
}

// The filters nested in parent against the "ACLYDICTIONARY" of the dictionary holder: new
// filters get records, changed ones are rewritten, records of filters that left the tree
// go, and whatever else the dictionary holds stays.
Morv::ErrorStatus syncChildren(SaveContext& ctx, KtDbObjectId holder,
                               const KtLyLayerFilter* parent) {
    const std::vector<const KtLyLayerFilter*> children = storedChildren(parent);
    KtDbObjectId dictId;
    Morv::ErrorStatus es = dictionaryEntry(holder, kTreeKey, dictId);
    if (es != Morv::eOk)
        return es;
    if (dictId.isNull()) {
        if (children.empty())
            return Morv::eOk;
        if ((es = newDictionaryIn(ctx, holder, kTreeKey, dictId)) != Morv::eOk)
            return es;
    }
    std::unordered_set<KtDbObjectId> kept;
    // Every child is written before anything is removed, so a failure leaves no filter without a
    // record.
    for (const KtLyLayerFilter* f : children) {
        KtDbObjectId recId;
        if ((es = syncFilter(ctx, dictId, f, recId)) != Morv::eOk)
            return es;
        kept.insert(recId);
    }
    // The records of filters that were deleted or moved elsewhere go last, once everything
    // that replaces them is written.
    const auto* dict = peek<KtDbDictionary>(dictId);
    for (const KtDbDictionary::Entry& e : dict->entries()) {
        // Only records listed in the old map and not kept are removed; unlisted entries, including
        // other programs' and non-xrecord ones, stay.
        if (!live(e.id) || kept.count(e.id) || !ctx.listed.count(e.id))
            continue;
        KtDbDictionary* writable = nullptr;
        if ((es = ctx.scope.open(writable, dictId, KtDb::kForWrite)) != Morv::eOk ||
            (es = writable->remove(e.id)) != Morv::eOk)
            return es;
        eraseOwned(ctx, e.id);
    }
    return Morv::eOk;
}

void collectPropertyFilters(const KtLyLayerFilter* f, const KtLyStoredMap& stored,
                            std::vector<const KtLyLayerFilter*>& out,
                            std::unordered_set<std::string>& names) {
    // Pre-order walk that also descends into groups and foreign filters, but lists only property
    // filters. Names are compared case-folded, so the first filter with a given name wins.
    for (const KtLyLayerFilter* c : f->getNestedFilters()) {
        auto it = stored.find(c);
        const bool foreign = it != stored.end() && it->second.foreign;
        if (!c->dynamicallyGenerated() && !c->isIdFilter() && !foreign &&
            names.insert(ktdbFoldCase(c->name())).second)
            out.push_back(c);
        collectPropertyFilters(c, stored, out, names);
    }
}

// A mirror record as this program writes it: 1 the name, then 300 pieces.
bool isOwnMirrorRecord(const KtDbXrecord* rec) {
    // Group 1 first and only 300 groups after it; other programs' records under this dictionary
    // fail the test and are never rewritten or removed.
    if (!rec)
        return false;
    const KtDbTagList data = rec->data();
    if (data.empty() || data.code(0) != 1)
        return false;
    for (std::size_t i = 1; i < data.size(); ++i)
        if (data.code(i) != 300)
            return false;
    return true;
}

Morv::ErrorStatus syncMirror(SaveContext& ctx, KtDbObjectId holder, const KtLyLayerFilter* root) {
    std::vector<const KtLyLayerFilter*> filters;
    std::unordered_set<std::string> names;
    // Reads ctx.fresh, so it has to run after syncChildren has rebuilt the map for this save.
    collectPropertyFilters(root, ctx.fresh, filters, names);
    KtDbObjectId dictId;
    Morv::ErrorStatus es = dictionaryEntry(holder, kMirrorKey, dictId);
    if (es != Morv::eOk)
        return es;
    if (dictId.isNull()) {
        if (filters.empty())
            return Morv::eOk;
        if ((es = newDictionaryIn(ctx, holder, kMirrorKey, dictId)) != Morv::eOk)
            return es;
    }
    std::unordered_set<KtDbObjectId> kept;
    for (const KtLyLayerFilter* f : filters) {
        KtDbTagList data;
        data.append(1, f->name());
        appendPieces(data, 300, f->filterExpression());
        // Looked up by the exact name, while duplicates were dropped by the folded name.
        KtDbObjectId existing = entryOf(dictId, f->name());
        if (existing.isNull()) {
            if ((es = newRecordIn(ctx, dictId, f->name(), data, existing, true)) != Morv::eOk)
                return es;
        } else if (const auto* rec = peek<KtDbXrecord>(existing);
                   isOwnMirrorRecord(rec) && rec->data() != data) {
            KtDbXrecord* writable = nullptr;
            if ((es = ctx.scope.open(writable, existing, KtDb::kForWrite)) != Morv::eOk ||
                (es = writable->setData(data)) != Morv::eOk)
                return es;
        }
        kept.insert(existing); // another program's entry under that name stays as it is
    }
    const auto* dict = peek<KtDbDictionary>(dictId);
    for (const KtDbDictionary::Entry& e : dict->entries()) {
        // Removes only this program's records that this dictionary owns and that no current
        // property filter kept.
        if (!live(e.id) || kept.count(e.id) || !isOwnMirrorRecord(peek<KtDbXrecord>(e.id)) ||
            ktdbStubObject(e.id)->ownerId() != dictId)
            continue;
        KtDbDictionary* writable = nullptr;
        if ((es = ctx.scope.open(writable, dictId, KtDb::kForWrite)) != Morv::eOk ||
            (es = writable->remove(e.id)) != Morv::eOk)
            return es;
        eraseOwned(ctx, e.id);
    }
    return Morv::eOk;
}

KtDbTagList settingsData(const KtLyFilterSettings& s) {
    KtDbTagList data;
    data.append(1, s.current);
    data.append(290, s.invert ? "1" : "0");
    data.append(291, s.useCurrent ? "1" : "0");
    return data;
}

Morv::ErrorStatus writeSettings(SaveContext& ctx, const KtLyFilterSettings& settings) {
    // Equal to what is stored, or to the defaults when nothing is stored, means nothing is written
    // and no extension dictionary is made.
    if (ktlyReadFilterSettings(ctx.db) == settings)
        return Morv::eOk;
    KtDbObjectId xd;
    Morv::ErrorStatus es = ensureExtensionDictionary(ctx, ctx.db->layerTableId(), xd);
    if (es != Morv::eOk)
        return es;
    const KtDbTagList data = settingsData(settings);
    KtDbObjectId existing = entryOf(xd, kSettingsKey);
    KtDbXrecord* rec = nullptr;
    if (existing.isNull())
        return newRecordIn(ctx, xd, std::string(kSettingsKey), data, existing, true);
    // A non-xrecord under the settings key is left alone and reported rather than replaced.
    if (!peek<KtDbXrecord>(existing))
        return Morv::eNotThatKindOfClass;
    if ((es = ctx.scope.open(rec, existing, KtDb::kForWrite)) != Morv::eOk)
        return es;
    return rec->setData(data);
}

} // namespace

KtLyLayerFilter* KtLyFilterTree::adopt(KtLyLayerFilter* parent,
                                       std::unique_ptr<KtLyLayerFilter> child) {
    // The parent takes ownership; the returned raw pointer stays valid while the parent lives.
    child->parent_ = parent;
    parent->nested_.push_back(std::move(child));
    return parent->nested_.back().get();
}

std::unique_ptr<KtLyLayerFilter> ktlyLoadFilterTree(KtDbDatabase* db, KtLyStoredMap& stored,
                                                    std::vector<std::string>& warnings) {
    // Both outputs are cleared first, so a null database returns a root with only the in-use
    // filter and an empty map.
    stored.clear();
    warnings.clear();
    auto root = std::make_unique<KtLyRootFilter>();
    KtLyFilterTree::adopt(root.get(), std::make_unique<KtLyInUseFilter>());
    if (!db)
        return root;
    addXrefFilters(db, root.get());
    // Stored filters are added after the in-use and xref filters, so they follow them among the
    // root's children.
    KtDbObjectId tree = entryOf(extensionDictionaryOf(db->layerTableId()), kTreeKey);
    std::unordered_set<KtDbObjectId> visited;
    if (!tree.isNull())
        readDictionary(db, tree, root.get(), stored, warnings, visited);
    return root;
}

Morv::ErrorStatus ktlySaveFilterTree(KtDbDatabase* db, const KtLyLayerFilter* root,
                                     const std::string& currentName, KtLyStoredMap& stored) {
    if (!db)
        return Morv::eNoDatabase;
    Scope scope(db);
    SaveContext ctx{db, scope, stored, {}, {}};
    for (const auto& [filter, info] : stored)
        ctx.listed.insert(info.record);
    KtDbObjectId xd = extensionDictionaryOf(db->layerTableId());
    Morv::ErrorStatus es = Morv::eOk;
    // The layer table's extension dictionary is created only when the root has stored children to
    // write.
    if (xd.isNull() && !storedChildren(root).empty())
        es = ensureExtensionDictionary(ctx, db->layerTableId(), xd);
    if (es == Morv::eOk && !xd.isNull())
        es = syncChildren(ctx, xd, root);
    if (es == Morv::eOk && !xd.isNull())
        es = syncMirror(ctx, xd, root);
    if (es == Morv::eOk) {
        KtLyFilterSettings settings = ktlyReadFilterSettings(db);
        settings.current = currentName;
        // Only the current name comes from the caller; the invert and use-current flags keep their
        // stored values.
        es = writeSettings(ctx, settings);
    }
    // Every step has to succeed before commit; on any failure stored is left as it was.
    if (es != Morv::eOk || (es = scope.commit()) != Morv::eOk)
        return es;
    stored = std::move(ctx.fresh);
    return Morv::eOk;
}

KtLyFilterSettings ktlyReadFilterSettings(KtDbDatabase* db) {
    KtLyFilterSettings s;
    if (!db)
        return s;
    const auto* rec =
        peek<KtDbXrecord>(entryOf(extensionDictionaryOf(db->layerTableId()), kSettingsKey));
    if (!rec)
        return s;
    const KtDbTagList data = rec->data();
    // A missing record or missing groups give the defaults of KtLyFilterSettings, e.g. 290 absent
    // reads as not inverted.
    s.current = data.stringOr(1, "");
    s.invert = data.intOr(290, 0) != 0;
    s.useCurrent = data.intOr(291, 0) != 0;
    return s;
}

Morv::ErrorStatus ktlyWriteFilterSettings(KtDbDatabase* db, const KtLyFilterSettings& settings) {
    if (!db)
        return Morv::eNoDatabase;
    Scope scope(db);
    KtLyStoredMap none;
    // An empty old map leaves nothing listed, which is harmless since only writeSettings runs
    // here.
    SaveContext ctx{db, scope, none, {}, {}};
    Morv::ErrorStatus es = writeSettings(ctx, settings);
    return es == Morv::eOk ? scope.commit() : es;
}
