/*
 * Locates, reads and writes the groups of one subclass inside an object's tag list; the typed
 * accessors sit on these calls. ktdbDataRange skips the leading handle, 102 and owner groups. The
 * subclass calls narrow that to the groups after a 100 marker, or use the whole data range when
 * the list has no such marker. Every lookup stops where the extended data begins. The rest checks
 * the ids a setter will point at, notes a slot's coming change before handing out its groups, and
 * writes a new object's handle.
 */
#include "KtDbGroups.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Subclass markers share their first bytes ("AcDb...") and accessors test one for every value
// they read, so they are compared a word at a time, inline, from the end where they differ.
bool isMarker(std::string_view v, std::string_view marker) {
    const std::size_t n = v.size();
    if (n != marker.size())
        return false;
    if (n < 8)
        return v == marker;
    auto word = [](const char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    // The last word is checked first and overlaps the words the loop reads whenever n is not a
    // multiple of eight. For n = 12 it covers bytes 4 to 11; the loop then reads bytes 0 to 7 and
    // stops, so every byte is compared.
    if (word(v.data() + n - 8) != word(marker.data() + n - 8))
        return false;
    for (std::size_t i = 0; i + 8 < n; i += 8)
        if (word(v.data() + i) != word(marker.data() + i))
            return false;
    return true;
}

} // namespace

KtDbGroupRange ktdbDataRange(const KtDbTagList& t) {
    std::size_t i = 0, n = t.xdataStart();
    while (i < n && (t.code(i) == 5 || t.code(i) == 105))
        ++i;
    // A 102 group opens a brace block, which is skipped up to and including its closing "}" group,
    // for as many blocks as follow. A block that never closes runs to n and leaves an empty range.
    while (i < n && t.code(i) == 102) {
        while (i < n && !(t.code(i) == 102 && t.value(i) == "}"))
            ++i;
        if (i < n)
            ++i;
    }
    if (i < n && t.code(i) == 330)
        ++i;
    return {i, n};
}

static long markerIndex(const KtDbTagList& t, std::string_view marker) {
    std::size_t n = t.xdataStart();
    for (std::size_t i = 0; i < n; ++i)
        if (t.code(i) == 100 && isMarker(t.value(i), marker))
            return static_cast<long>(i);
    return -1;
}

bool ktdbHasSubclass(const KtDbTagList& t, std::string_view marker) {
    return markerIndex(t, marker) >= 0;
}

KtDbGroupRange ktdbSubclassRange(const KtDbTagList& t, std::string_view marker) {
    long m = markerIndex(t, marker);
    if (m < 0)
        return ktdbDataRange(t);
    // For the groups 100 AcDbX, 10, 20, 100 AcDbY, the range of AcDbX holds just the 10 and 20
    // groups.
    std::size_t n = t.xdataStart(), b = static_cast<std::size_t>(m) + 1, e = b;
    while (e < n && t.code(e) != 100)
        ++e;
    return {b, e};
}

long ktdbFindIn(const KtDbTagList& t, std::string_view marker, int code) {
    // One pass: accessors call this for every value they read.
    std::size_t n = t.size();
    for (std::size_t i = 0; i < n; ++i) {
        int c = t.code(i);
        if (c == 1001)
            break;
        if (c != 100 || !isMarker(t.value(i), marker))
            continue;
        // Once the marker is found, the search stays in that subclass. A missing code gives -1
        // here and never falls back to the data range, which serves only lists without the marker.
        for (std::size_t k = i + 1; k < n; ++k) {
            int d = t.code(k);
            if (d == 100 || d == 1001)
                return -1;
            if (d == code)
                return static_cast<long>(k);
        }
        return -1;
    }
    KtDbGroupRange r = ktdbDataRange(t);
    for (std::size_t i = r.begin; i < r.end; ++i)
        if (t.code(i) == code)
            return static_cast<long>(i);
    return -1;
}

std::size_t ktdbSetIn(KtDbTagList& t, std::string_view marker, std::initializer_list<int> order,
                      int code, std::string_view value) {
    long at = ktdbFindIn(t, marker, code);
    if (at >= 0) {
        t.set(static_cast<std::size_t>(at), value);
        return static_cast<std::size_t>(at);
    }
    // When code is not in order, self is order.end() and every listed code counts as earlier. With
    // order {10, 20, 30}, code 20 and a subclass holding 10 and 30, the new group goes just after
    // the 10. With no earlier code present, it goes at r.begin.
    auto self = std::find(order.begin(), order.end(), code);
    KtDbGroupRange r = ktdbSubclassRange(t, marker);
    std::size_t insertAt = r.begin;
    for (std::size_t i = r.begin; i < r.end; ++i)
        if (std::find(order.begin(), self, t.code(i)) != self)
            insertAt = i + 1;
    t.insert(insertAt, code, value);
    return insertAt;
}

void ktdbRemoveIn(KtDbTagList& t, std::string_view marker, int code) {
    KtDbGroupRange r = ktdbSubclassRange(t, marker);
    // Walks backward, so each erase shifts only groups that were already visited.
    for (std::size_t i = r.end; i-- > r.begin;)
        if (t.code(i) == code)
            t.erase(i);
}

std::int64_t ktdbIntIn(const KtDbTagList& t, std::string_view marker, int code,
                       std::int64_t fallback) {
    long i = ktdbFindIn(t, marker, code);
    return i < 0 ? fallback : t.integer(static_cast<std::size_t>(i)).value_or(fallback);
}

std::optional<std::uint32_t> ktdbTrueColorIn(const KtDbTagList& t, std::string_view marker) {
    long i = ktdbFindIn(t, marker, 420);
    if (i < 0)
        return std::nullopt;
    std::optional<std::int64_t> v = t.integer(static_cast<std::size_t>(i));
    if (!v)
        return std::nullopt;
    // Only the low 24 bits are kept, so a stored -1 reads as 0xFFFFFF.
    return static_cast<std::uint32_t>(*v) & 0xFFFFFFu;
}

double ktdbRealIn(const KtDbTagList& t, std::string_view marker, int code, double fallback) {
    long i = ktdbFindIn(t, marker, code);
    return i < 0 ? fallback : t.real(static_cast<std::size_t>(i)).value_or(fallback);
}

std::string_view ktdbStringIn(const KtDbTagList& t, std::string_view marker, int code,
                              std::string_view fallback) {
    long i = ktdbFindIn(t, marker, code);
    return i < 0 ? fallback : t.value(static_cast<std::size_t>(i));
}

bool ktdbIsValidName(std::string_view name) {
    // Bytes 0x80 and above pass the unsigned comparison, so UTF-8 names are accepted.
    return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20;
    });
}

#include "KtDbDatabaseImpl.h"
#include "KtDbSymbolTable.h"

KtDbTagList& ktdbGroupsForChange(KtDbSlot* slot) {
    // The change is noted before the groups are handed out, so what gets recorded is the state
    // before the caller edits them.
    slot->db->impl().noteWillChange(slot);
    return KtDbObjectAccess::groups(slot->object.get());
}

KtDbObject* ktdbLiveTarget(const KtDbObject* self, KtDbObjectId id, Morv::ErrorStatus& es) {
    KtDbSlot* s = id.slot();
    es = Morv::eOk;
    // The checks run in this order, so an erased object of another database reports eInvalidId.
    // The database check is skipped while self has no database.
    if (!s || !s->object)
        es = Morv::eNullObjectId;
    else if (self->database() && s->db != self->database())
        es = Morv::eInvalidId;
    else if (s->erased)
        es = Morv::eWasErased;
    return es == Morv::eOk ? s->object.get() : nullptr;
}

Morv::ErrorStatus ktdbCheckRecord(const KtDbObject* self, KtDbObjectId id, std::string_view type,
                                  std::string& name) {
    Morv::ErrorStatus es;
    auto* rec = KtDbSymbolTableRecord::cast(ktdbLiveTarget(self, id, es));
    if (es != Morv::eOk)
        return es;
    // A live object that is not a symbol table record casts to null and gets the same error as a
    // record of the wrong type.
    if (!rec || rec->dxfName() != type)
        return Morv::eNotThatKindOfClass;
    name = rec->name();
    return Morv::eOk;
}

void ktdbWriteHandle(KtDbObject* obj) {
    KtDbTagList& t = KtDbObjectAccess::groups(obj);
    std::string h = obj->getHandle().ascii();
    // A handle group already at the front is overwritten in place, so a second call still leaves a
    // single handle group.
    if (!t.empty() && (t.code(0) == 5 || t.code(0) == 105))
        t.set(0, h);
    else
        t.insert(0, obj->dxfName() == "DIMSTYLE" ? 105 : 5, h);
}
