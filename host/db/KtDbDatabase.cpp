/*
 * Holds the core of the drawing database: hex handle text, object ids that point at per-handle
 * slots, case folding for names, and the private Impl that owns slots, tables, blocks, the header
 * and change tracking. Objects are opened through ktdbOpenObjectImpl, which counts readers, a
 * single writer or a notifier on each object and tells change recorders before a write begins.
 * Reading, saving and building a new drawing go through a filer registered at program start;
 * without one these calls fail or warn. The header is a flat group list in which each group 9
 * names a variable and the groups after it, up to the next 9, hold its value.
 */
#include "KtDbDatabase.h"

#include "KtDbDatabaseImpl.h"
#include "KtDbFiler.h"
#include "KtDbLayerStateManager.h"
#include "KtDbTransactionManager.h"
#include "ktds.h"

#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <charconv>

// ---- Handles and ids --------------------------------------------------------------------

const KtDbObjectId KtDbObjectId::kNull;

// Text that parse rejects leaves the handle as default-constructed.
KtDbHandle::KtDbHandle(std::string_view hex) {
    std::uint64_t v = 0;
    if (parse(hex, v))
        value_ = v;
}

bool KtDbHandle::parse(std::string_view hex, std::uint64_t& out) {
    // Leading spaces and trailing spaces or carriage returns are dropped, and more than 16 hex
    // digits cannot fit 64 bits. "  1A\r" gives 26, while "0x1A" and "-1" fail because from_chars
    // must consume every character.
    while (!hex.empty() && hex.front() == ' ')
        hex.remove_prefix(1);
    while (!hex.empty() && (hex.back() == ' ' || hex.back() == '\r'))
        hex.remove_suffix(1);
    if (hex.empty() || hex.size() > 16)
        return false;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
    if (ec != std::errc() || p != hex.data() + hex.size())
        return false;
    out = v;
    return true;
}

bool KtDbHandle::getIntoAsciiBuffer(char* buf, std::size_t n) const {
    // 16 hex digits and a terminator fit; to_chars writes lower case, which is raised here, so 255
    // becomes "FF". False when buf is null or shorter than the digits plus one.
    char tmp[17];
    auto [p, ec] = std::to_chars(tmp, tmp + sizeof tmp, value_, 16);
    std::size_t len = static_cast<std::size_t>(p - tmp);
    if (ec != std::errc() || !buf || n < len + 1)
        return false;
    for (std::size_t i = 0; i < len; ++i)
        buf[i] = static_cast<char>(tmp[i] >= 'a' ? tmp[i] - 'a' + 'A' : tmp[i]);
    buf[len] = '\0';
    return true;
}

std::string KtDbHandle::ascii() const {
    char buf[17];
    // The buffer always fits the longest handle, so the result needs no check.
    getIntoAsciiBuffer(buf, sizeof buf);
    return buf;
}

bool KtDbObjectId::isValid() const {
    return slot_ && slot_->object;
}

bool KtDbObjectId::isErased() const {
    return slot_ && slot_->erased;
}

KtDbHandle KtDbObjectId::handle() const {
    return slot_ ? KtDbHandle(slot_->handle) : KtDbHandle();
}

KtDbDatabase* KtDbObjectId::database() const {
    return slot_ ? slot_->db : nullptr;
}

// Orders by handle, taking null ids as handle 0, and breaks ties by slot address, so ids with
// equal handles in different databases stay distinct.
bool KtDbObjectId::operator<(const KtDbObjectId& o) const {
    std::uint64_t a = slot_ ? slot_->handle : 0, b = o.slot_ ? o.slot_->handle : 0;
    return a != b ? a < b : std::less<const void*>()(slot_, o.slot_);
}

// ---- Case folding -----------------------------------------------------------------------

std::string ktdbFoldCase(std::string_view s) {
    // Pure ASCII text has A to Z lowered by hand; text with any byte above 0x7F goes through ICU
    // full case folding on UTF-8.
    bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
    std::string out(s);
    if (ascii) {
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    UErrorCode err = U_ZERO_ERROR;
    UCaseMap* map = ucasemap_open(nullptr, U_FOLD_CASE_DEFAULT, &err);
    if (U_FAILURE(err))
        return out;
    // Folding can lengthen text, so the first try allows three times the input plus four bytes; on
    // overflow ICU reports the needed length and the fold runs again at that size. Any ICU failure
    // returns the input unchanged.
    out.resize(s.size() * 3 + 4);
    std::int32_t n = ucasemap_utf8FoldCase(map, out.data(), static_cast<std::int32_t>(out.size()),
                                           s.data(), static_cast<std::int32_t>(s.size()), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        err = U_ZERO_ERROR;
        out.resize(static_cast<std::size_t>(n));
        n = ucasemap_utf8FoldCase(map, out.data(), n, s.data(), static_cast<std::int32_t>(s.size()),
                                  &err);
    }
    ucasemap_close(map);
    if (U_FAILURE(err))
        return std::string(s);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

bool ktdbEqualNoCase(std::string_view a, std::string_view b) {
    auto isAscii = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
    };
    if (isAscii(a) && isAscii(b)) {
        // Plain ASCII text folds to ASCII lower case only, so no further folding can make
        // two such names equal (names that differ are the common case of a search).
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   // Adding 32 lowers an ASCII capital: 'A' (65) becomes 'a' (97).
                   return (x >= 'A' && x <= 'Z' ? x + 32 : x) ==
                          (y >= 'A' && y <= 'Z' ? y + 32 : y);
               });
    }
    return ktdbFoldCase(a) == ktdbFoldCase(b);
}

// ---- Impl -------------------------------------------------------------------------------

KtDbDatabase::Impl::Impl(KtDbDatabase* owner) : self(owner) {}
KtDbDatabase::Impl::~Impl() = default;

KtDbSlot* KtDbDatabase::Impl::slotOf(std::uint64_t handle) const {
    auto it = byHandle.find(handle);
    return it == byHandle.end() ? nullptr : it->second;
}

KtDbObjectId KtDbDatabase::Impl::idOf(std::uint64_t handle) const {
    return KtDbObjectId(slotOf(handle));
}

// Handle 0 asks for the next free one. nextHandle always ends above every handle given, so with
// nextHandle 0x20 a slot for 0x40 moves it to 0x41 and later slots never reuse 0x40. The slot's
// address is kept in byHandle and in every id made from it.
KtDbSlot* KtDbDatabase::Impl::newSlot(std::uint64_t handle) {
    if (handle == 0)
        handle = nextHandle;
    KtDbSlot& s = slots.emplace_back();
    s.db = self;
    s.handle = handle;
    byHandle.emplace(handle, &s);
    nextHandle = std::max(nextHandle, handle + 1);
    return &s;
}

KtDbTagList KtDbDatabase::Impl::keep(const KtDbTagList& groups) {
    KtDbTagList kept;
    // The copy lives in arena memory, which is given back only when the arena is released.
    kept.placeCopyOf(groups, arena.allocate(groups.placedBytes(), alignof(KtDbTag)));
    return kept;
}

KtDbSlot* KtDbDatabase::Impl::adopt(std::unique_ptr<KtDbObject> obj, KtDbSlot* slot) {
    if (!slot)
        slot = newSlot(0);
    KtDbObjectAccess::attach(obj.get(), slot);
    slot->object = std::move(obj);
    return slot;
}

KtDbTableInfo* KtDbDatabase::Impl::table(std::string_view name) {
    for (KtDbTableInfo& t : tables)
        if (t.name == name)
            return &t;
    return nullptr;
}

const KtDbTableInfo* KtDbDatabase::Impl::table(std::string_view name) const {
    return const_cast<Impl*>(this)->table(name);
}

// Keys are the folded group 2 names of live records; erased or empty slots and records without
// group 2 are not indexed.
void KtDbDatabase::Impl::rebuildIndex(KtDbTableInfo& t) {
    t.byName.clear();
    t.byName.reserve(t.records.size());
    for (KtDbSlot* s : t.records) {
        if (s->erased || !s->object)
            continue;
        long i = s->object->tags().findData(2);
        if (i >= 0)
            t.byName.emplace(ktdbFoldCase(s->object->tags().value(static_cast<std::size_t>(i))), s);
    }
    t.indexDirty = false;
}

void KtDbDatabase::Impl::markIndexesDirty() {
    for (KtDbTableInfo& t : tables)
        t.indexDirty = true;
}

KtDbSlot* KtDbDatabase::Impl::recordByName(std::string_view tableName, std::string_view name) {
    KtDbTableInfo* t = table(tableName);
    if (!t)
        return nullptr;
    if (t->indexDirty)
        rebuildIndex(*t);
    // The erased flag is checked again, so a record erased after the index was built is not
    // returned.
    KtDbSlot* s = t->byName.find(ktdbFoldCase(name));
    return s && !s->erased ? s : nullptr;
}

KtDbBlockInfo* KtDbDatabase::Impl::blockOf(KtDbSlot* blockRecord) {
    for (KtDbBlockInfo& b : blocks)
        if (b.record == blockRecord)
            return &b;
    return nullptr;
}

// A linear search over the whole header for a group 9 carrying this exact name.
long KtDbDatabase::Impl::headerVarIndex(std::string_view name) const {
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header.code(i) == 9 && header.value(i) == name)
            return static_cast<long>(i);
    return -1;
}

// Every write open and header change raises the counter that isModified compares, and each
// recorder is told before the change so it can keep the old state.
void KtDbDatabase::Impl::noteWillChange(KtDbSlot* slot) {
    ++changes;
    for (KtDbChangeRecorder* r : recorders)
        r->willChange(slot);
}

void KtDbDatabase::Impl::noteWillChangeHeader() {
    ++changes;
    for (KtDbChangeRecorder* r : recorders)
        r->willChangeHeader();
}

void KtDbDatabase::Impl::noteAdded(KtDbSlot* slot) {
    ++changes;
    for (KtDbChangeRecorder* r : recorders)
        r->wasAdded(slot);
    notifyAppended(slot);
}

KtDbObjectState KtDbDatabase::Impl::captureState(const KtDbSlot* slot) {
    KtDbObjectState s;
    if (slot->object)
        s.groups = slot->object->tags();
    s.erased = slot->erased;
    return s;
}

void KtDbDatabase::Impl::restoreState(KtDbSlot* slot, const KtDbObjectState& state) {
    if (!slot->object)
        return;
    const bool wasErased = slot->erased;
    // A state with existed false stands for an object that did not exist yet, so putting it back
    // erases the object instead of rewriting its groups.
    if (!state.existed) {
        slot->erased = true;
    } else {
        KtDbObjectAccess::groups(slot->object.get()) = state.groups;
        slot->erased = state.erased;
    }
    // Subclasses react to their new groups, and indexes are rebuilt on the next lookup because
    // names may have changed.
    slot->object->groupsReplaced();
    markIndexesDirty();
    notifyPutBack(slot, wasErased, state);
}

// ---- Opening objects --------------------------------------------------------------------

KtDbObject* ktdbStubObject(KtDbObjectId id) {
    // Gives the object with no open bookkeeping and no erased check; null for a slot outside any
    // database or without an object.
    KtDbSlot* s = id.slot();
    return s && s->db ? s->object.get() : nullptr;
}

Morv::ErrorStatus ktdbOpenObjectImpl(KtDbObject*& obj, KtDbObjectId id, KtDb::OpenMode mode,
                                     bool openErased, const KtRxClass* expected) {
    // Failures are checked in order: null id, slot outside a database, empty slot, erased unless
    // allowed, then wrong class; obj stays null on every failure.
    obj = nullptr;
    KtDbSlot* s = id.slot();
    if (!s)
        return Morv::eNullObjectId;
    if (!s->db)
        return Morv::eInvalidId;
    if (!s->object)
        return Morv::eNullObjectId;
    if (s->erased && !openErased)
        return Morv::eWasErased;
    KtDbObject* o = s->object.get();
    if (expected && !o->isKindOf(expected))
        return Morv::eNotThatKindOfClass;
    // An object that the drawing's running transaction holds is written, or read while it
    // holds it for write, through that transaction, as its getObject would: the caller works
    // inside the transaction (an abort puts its changes back) and its close leaves the
    // transaction's open in place. Refusing would fail every caller that is not written
    // against the transaction, such as a command run from a modal window. A read beside a
    // read is counted as before, so that it outlives the transaction if it must.
    if (o->inTransaction_ && (mode == KtDb::kForWrite || o->writer_))
        return s->db->impl().transactionManager->getObject(obj, id, mode, openErased);
    // A notify open excludes every other open until it ends.
    if (o->notifier_)
        return Morv::eWasOpenForNotify;
    // Reads may stack while no one writes; a write needs no reader, no writer and the object's own
    // consent; a notify needs only no writer.
    switch (mode) {
    case KtDb::kForRead:
        if (o->writer_)
            return Morv::eWasOpenForWrite;
        ++o->readers_;
        break;
    case KtDb::kForWrite: {
        if (o->writer_)
            return Morv::eWasOpenForWrite;
        if (o->readers_ > 0)
            return Morv::eWasOpenForRead;
        Morv::ErrorStatus es = o->checkOpenForWrite();
        if (es != Morv::eOk)
            return es;
        // Recorders are told before writer_ is set and before the caller gets the object, so they
        // see the groups as they were.
        s->db->impl().noteWillChange(s);
        o->writer_ = true;
        s->db->impl().notifyOpenedForModify(s);
        break;
    }
    case KtDb::kForNotify:
        if (o->writer_)
            return Morv::eWasOpenForWrite;
        o->notifier_ = true;
        break;
    }
    obj = o;
    return Morv::eOk;
}

// ---- Database ---------------------------------------------------------------------------

namespace {

// Set while the program starts, before any database is made (see KtDbFiler.h).
KtDbFiler registeredFiler{};

Morv::ErrorStatus noFiler(const std::string& path, KtDbFileReport* report) {
    if (report)
        report->error = path + ": no drawing file format is available";
    return Morv::eFileError;
}

} // namespace

void ktdbRegisterFiler(const KtDbFiler& filer) {
    registeredFiler = filer;
}

// Building the default drawing raises the change counter, so marking it unmodified afterwards
// makes a new drawing start clean.
KtDbDatabase::KtDbDatabase(bool buildDefaultDrawing) : impl_(std::make_unique<Impl>(this)) {
    if (buildDefaultDrawing) {
        if (registeredFiler.buildDefaultDrawing)
            registeredFiler.buildDefaultDrawing(*this);
        else
            impl_->warnings.push_back("new drawing could not be built: no drawing file format");
    }
    setUnmodified();
}

Morv::ErrorStatus KtDbDatabase::readDxfFile(const std::string& path, KtDbFileReport* report) {
    return registeredFiler.readFile ? registeredFiler.readFile(*this, path, report)
                                    : noFiler(path, report);
}

Morv::ErrorStatus KtDbDatabase::saveAs(const std::string& path, KtDbFileReport* report) {
    return registeredFiler.saveFile ? registeredFiler.saveFile(*this, path, report)
                                    : noFiler(path, report);
}

// The counter counts write opens, not edits: with 5 changes at the last save, one write open makes
// 6 and the drawing reads as modified even if nothing was altered.
bool KtDbDatabase::isModified() const {
    return impl_->changes != impl_->changesAtSave;
}

void KtDbDatabase::setUnmodified() {
    impl_->changesAtSave = impl_->changes;
}

KtDbDatabase::~KtDbDatabase() {
    impl_->notifyGoodbye();
    // The list interface must not go on using a drawing that is gone.
    if (ktdbWorkingDatabase() == this)
        ktdbSetWorkingDatabase(nullptr);
}

const std::string& KtDbDatabase::originalFileName() const {
    return impl_->fileName;
}
const std::string& KtDbDatabase::dxfVersion() const {
    return impl_->version;
}
bool KtDbDatabase::isBinaryDxf() const {
    return impl_->binary;
}

void KtDbDatabase::setSaveFormat(std::string_view version, bool binary) {
    impl_->version = std::string(version);
    impl_->binary = binary;
}

// With createIfNotFound an unknown handle gets an empty slot, which reserves the handle and moves
// nextHandle past it; a null handle is refused either way.
Morv::ErrorStatus KtDbDatabase::getKtDbObjectId(KtDbObjectId& id, bool createIfNotFound,
                                                const KtDbHandle& handle) {
    id = KtDbObjectId();
    if (handle.isNull())
        return Morv::eInvalidInput;
    KtDbSlot* s = impl_->slotOf(handle.value());
    if (!s && createIfNotFound)
        s = impl_->newSlot(handle.value());
    if (!s)
        return Morv::eKeyNotFound;
    id = KtDbObjectId(s);
    return Morv::eOk;
}

KtDbHandle KtDbDatabase::handseed() const {
    return KtDbHandle(impl_->nextHandle);
}

// The object must not have a slot yet. A leading group 5 or 105 takes the new handle text,
// otherwise a group 5 is put in front; the object joins the objects list and is left open for
// write.
Morv::ErrorStatus KtDbDatabase::addKtDbObject(KtDbObjectId& id, KtDbObject* obj) {
    id = KtDbObjectId();
    if (!obj)
        return Morv::eInvalidInput;
    if (obj->objectId().slot())
        return Morv::eInvalidInput; // already in a database
    KtDbSlot* s = impl_->adopt(std::unique_ptr<KtDbObject>(obj));
    KtDbTagList& t = obj->tagsForWrite();
    std::string h = s->object->getHandle().ascii();
    if (!t.empty() && (t.code(0) == 5 || t.code(0) == 105))
        t.set(0, h);
    else
        t.insert(0, 5, h);
    impl_->objects.push_back(s);
    KtDbObjectAccess::openForWrite(obj);
    impl_->noteAdded(s);
    id = KtDbObjectId(s);
    return Morv::eOk;
}

static KtDbObjectId tableIdOf(const KtDbDatabase::Impl& impl, std::string_view name) {
    const KtDbTableInfo* t = impl.table(name);
    return t ? KtDbObjectId(t->table) : KtDbObjectId();
}

KtDbObjectId KtDbDatabase::tableId(std::string_view name) const {
    return tableIdOf(*impl_, name);
}
KtDbObjectId KtDbDatabase::layerTableId() const {
    return tableId("LAYER");
}
KtDbObjectId KtDbDatabase::linetypeTableId() const {
    return tableId("LTYPE");
}
KtDbObjectId KtDbDatabase::blockTableId() const {
    return tableId("BLOCK_RECORD");
}
KtDbObjectId KtDbDatabase::textStyleTableId() const {
    return tableId("STYLE");
}
KtDbObjectId KtDbDatabase::viewportTableId() const {
    return tableId("VPORT");
}
KtDbObjectId KtDbDatabase::viewTableId() const {
    return tableId("VIEW");
}
KtDbObjectId KtDbDatabase::UCSTableId() const {
    return tableId("UCS");
}
KtDbObjectId KtDbDatabase::regAppTableId() const {
    return tableId("APPID");
}
KtDbObjectId KtDbDatabase::dimStyleTableId() const {
    return tableId("DIMSTYLE");
}

KtDbObjectId KtDbDatabase::layerZero() const {
    return KtDbObjectId(impl_->recordByName("LAYER", "0"));
}

// An absent $CLAYER means layer 0, and a name with no live record also falls back to layer 0.
KtDbObjectId KtDbDatabase::clayer() const {
    std::optional<std::string> name = headerVar("$CLAYER");
    KtDbSlot* s = impl_->recordByName("LAYER", name.value_or("0"));
    return s ? KtDbObjectId(s) : layerZero();
}

Morv::ErrorStatus KtDbDatabase::setClayer(KtDbObjectId layerId) {
    KtDbSlot* s = layerId.slot();
    if (!s || s->db != this || !s->object)
        return Morv::eInvalidId;
    if (s->erased)
        return Morv::eWasErased;
    if (s->object->dxfName() != "LAYER")
        return Morv::eNotThatKindOfClass;
    const KtDbTagList& t = s->object->tags();
    long i = t.findData(2);
    if (i < 0)
        return Morv::eInvalidInput;
    // The header keeps the layer's name as a group 8 value, not its handle.
    setHeaderVar("$CLAYER", 8, t.value(static_cast<std::size_t>(i)));
    return Morv::eOk;
}

KtDbObjectId KtDbDatabase::continuousLinetype() const {
    return KtDbObjectId(impl_->recordByName("LTYPE", "Continuous"));
}
KtDbObjectId KtDbDatabase::byLayerLinetype() const {
    return KtDbObjectId(impl_->recordByName("LTYPE", "ByLayer"));
}
KtDbObjectId KtDbDatabase::byBlockLinetype() const {
    return KtDbObjectId(impl_->recordByName("LTYPE", "ByBlock"));
}
KtDbObjectId KtDbDatabase::modelSpaceId() const {
    return KtDbObjectId(impl_->recordByName("BLOCK_RECORD", "*Model_Space"));
}
KtDbObjectId KtDbDatabase::paperSpaceId() const {
    return KtDbObjectId(impl_->recordByName("BLOCK_RECORD", "*Paper_Space"));
}

// Taken as the first live DICTIONARY in objects order, which relies on the root dictionary coming
// before any other.
KtDbObjectId KtDbDatabase::namedObjectsDictionaryId() const {
    for (KtDbSlot* s : impl_->objects)
        if (s->object && !s->erased && s->object->dxfName() == "DICTIONARY")
            return KtDbObjectId(s);
    return KtDbObjectId();
}

bool KtDbDatabase::tilemode() const {
    return headerInt("$TILEMODE", 1) != 0;
}

bool KtDbDatabase::plotStyleMode() const {
    return headerInt("$PSTYLEMODE", 1) != 0;
}

KtDbObjectId KtDbDatabase::plotStyleNameDictionaryId() const {
    KtDbObjectId root = namedObjectsDictionaryId();
    if (root.isNull())
        return KtDbObjectId();
    const KtDbTagList& t = root.slot()->object->tags();
    // Looks in the root dictionary for an entry named by group 3 and followed directly by a 350 or
    // 360 handle group.
    for (std::size_t i = 0; i + 1 < t.size(); ++i)
        if (t.code(i) == 3 && t.value(i) == "ACAD_PLOTSTYLENAME" &&
            (t.code(i + 1) == 350 || t.code(i + 1) == 360))
            return root.slot()->object->idFromHandleText(t.value(i + 1));
    return KtDbObjectId();
}

KtDbLayerStateManager* KtDbDatabase::getLayerStateManager() {
    if (!impl_->layerStateManager)
        impl_->layerStateManager = std::make_unique<KtDbLayerStateManager>(this);
    return impl_->layerStateManager.get();
}

// Made on first use, as the layer state manager is.
KtDbTransactionManager* KtDbDatabase::transactionManager() {
    if (!impl_->transactionManager)
        impl_->transactionManager.reset(new KtDbTransactionManager(this));
    return impl_->transactionManager.get();
}

bool KtDbDatabase::hasHeaderVar(std::string_view name) const {
    return impl_->headerVarIndex(name) >= 0;
}

std::optional<std::string> KtDbDatabase::headerVar(std::string_view name) const {
    long i = impl_->headerVarIndex(name);
    // No value when the name is absent, is the last group, or is followed at once by another
    // variable.
    if (i < 0 || static_cast<std::size_t>(i + 1) >= impl_->header.size() ||
        impl_->header.code(static_cast<std::size_t>(i + 1)) == 9)
        return std::nullopt;
    return std::string(impl_->header.value(static_cast<std::size_t>(i + 1)));
}

std::int64_t KtDbDatabase::headerInt(std::string_view name, std::int64_t fallback) const {
    long i = impl_->headerVarIndex(name);
    if (i < 0 || static_cast<std::size_t>(i + 1) >= impl_->header.size())
        return fallback;
    // A value that does not read as an integer also gives the fallback.
    return impl_->header.integer(static_cast<std::size_t>(i + 1)).value_or(fallback);
}

double KtDbDatabase::headerReal(std::string_view name, double fallback) const {
    long i = impl_->headerVarIndex(name);
    if (i < 0 || static_cast<std::size_t>(i + 1) >= impl_->header.size())
        return fallback;
    return impl_->header.real(static_cast<std::size_t>(i + 1)).value_or(fallback);
}

std::optional<KtGePoint3d> KtDbDatabase::headerPoint(std::string_view name) const {
    long i = impl_->headerVarIndex(name);
    if (i < 0)
        return std::nullopt;
    const KtDbTagList& h = impl_->header;
    std::optional<double> xyz[3];
    // Only the variable's own groups are scanned; x and y must both be present while z defaults to
    // 0, so 10 = 1.5 and 20 = 2 give (1.5, 2, 0).
    for (std::size_t j = static_cast<std::size_t>(i) + 1; j < h.size() && h.code(j) != 9; ++j)
        if (int c = h.code(j); c == 10 || c == 20 || c == 30)
            xyz[c / 10 - 1] = h.real(j);
    if (!xyz[0] || !xyz[1])
        return std::nullopt;
    return KtGePoint3d{*xyz[0], *xyz[1], xyz[2].value_or(0.0)};
}

void KtDbDatabase::setHeaderPoint(std::string_view name, const KtGePoint3d& point) {
    // setHeaderVar leaves exactly one value group, coded 10; y and z are inserted right after it,
    // so the point always has three groups.
    setHeaderVar(name, 10, ktdbFormatReal(point.x));
    KtDbTagList& h = impl_->header;
    auto first = static_cast<std::size_t>(impl_->headerVarIndex(name)) + 1;
    h.insert(first + 1, 20, ktdbFormatReal(point.y));
    h.insert(first + 2, 30, ktdbFormatReal(point.z));
}

void KtDbDatabase::setHeaderVar(std::string_view name, int code, std::string_view value) {
    impl_->noteWillChangeHeader();
    KtDbTagList& h = impl_->header;
    long i = impl_->headerVarIndex(name);
    // A new variable goes at the end of the header with a single value group.
    if (i < 0) {
        h.append(9, name);
        h.append(code, value);
        return;
    }
    // An existing variable keeps one value group: extras are erased, then the first is recoded and
    // rewritten, or one is inserted if it had none. So $EXTMIN holding 10, 20, 30 and set with
    // code 8 keeps only an 8 group.
    std::size_t first = static_cast<std::size_t>(i) + 1, end = first;
    while (end < h.size() && h.code(end) != 9)
        ++end;
    if (end > first + 1)
        h.erase(first + 1, end - first - 1);
    if (end == first) {
        h.insert(first, code, value);
    } else {
        h.setCode(first, code);
        h.set(first, value);
    }
}

const std::vector<std::string>& KtDbDatabase::warnings() const {
    return impl_->warnings;
}
