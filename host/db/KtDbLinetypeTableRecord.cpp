/*
 * Linetype table records keep their state as groups under the AcDbLinetypeTableRecord subclass
 * marker. Getters read those groups and fall back to defaults. Setters first check that the record
 * is open for write, then rewrite a group through ktdbSetIn with LTYPE_ORDER. Dashes are 49 groups
 * found by counting within the subclass stretch, and setNumDashes adds or trims them and keeps the
 * 73 count in step. When a linetype is renamed, the 6 groups of layers and entities and the
 * $CELTYPE header variable follow the new name.
 */
#include "KtDbLinetypeTableRecord.h"

#include "KtDbDatabaseImpl.h"
#include "KtDbGroups.h"

KTRX_DEFINE_MEMBERS(KtDbLinetypeTableRecord, KtDbSymbolTableRecord)
KTRX_DEFINE_MEMBERS(KtDbLinetypeTable, KtDbSymbolTable)

namespace {
constexpr std::string_view kMarker = "AcDbLinetypeTableRecord";
// The group order handed to ktdbSetIn on each write of a record's own groups.
#define LTYPE_ORDER                                                                                \
    { 2, 70, 3, 72, 73, 40 }
} // namespace

// Appends the groups the getters and setters work with, so that a new record starts with comments,
// a dash count and a pattern length.
KtDbLinetypeTableRecord::KtDbLinetypeTableRecord() : KtDbSymbolTableRecord("LTYPE", kMarker) {
    KtDbTagList& t = tagsForWrite();
    t.append(3, "");
    t.append(72, "65");
    t.append(73, "0");
    t.append(40, "0.0");
}

KtDbLinetypeTableRecord::KtDbLinetypeTableRecord(KtDbTagList&& groups)
    : KtDbSymbolTableRecord("LTYPE", std::move(groups)) {}

std::string KtDbLinetypeTableRecord::comments() const {
    return std::string(ktdbStringIn(tags(), kMarker, 3, ""));
}

Morv::ErrorStatus KtDbLinetypeTableRecord::setComments(std::string_view text) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    // Comments must stay on one line: any CR or LF rejects the text before anything is written.
    if (text.find_first_of("\r\n") != std::string_view::npos)
        return Morv::eInvalidInput;
    ktdbSetIn(tagsForWrite(), kMarker, LTYPE_ORDER, 3, text);
    return Morv::eOk;
}

double KtDbLinetypeTableRecord::patternLength() const {
    return ktdbRealIn(tags(), kMarker, 40, 0.0);
}

Morv::ErrorStatus KtDbLinetypeTableRecord::setPatternLength(double length) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    ktdbSetIn(tagsForWrite(), kMarker, LTYPE_ORDER, 40, ktdbFormatReal(length));
    return Morv::eOk;
}

int KtDbLinetypeTableRecord::numDashes() const {
    return static_cast<int>(ktdbIntIn(tags(), kMarker, 73, 0));
}

// The 49 group of a dash; the dash runs to the next 49 or the end of the record's groups.
long KtDbLinetypeTableRecord::dashGroup(int index) const {
    // Counts 49 groups within the subclass only, so index is zero-based: index 1 returns the
    // position of the second 49. When there are fewer dashes than that, it returns -1.
    KtDbGroupRange r = ktdbSubclassRange(tags(), kMarker);
    int n = 0;
    for (std::size_t i = r.begin; i < r.end; ++i)
        if (tags().code(i) == 49 && n++ == index)
            return static_cast<long>(i);
    return -1;
}

double KtDbLinetypeTableRecord::dashLengthAt(int index) const {
    // A negative index skips the walk. A missing dash, or a 49 value that does not parse as a
    // real, reads as 0.0.
    long i = index < 0 ? -1 : dashGroup(index);
    return i < 0 ? 0.0 : tags().real(static_cast<std::size_t>(i)).value_or(0.0);
}

Morv::ErrorStatus KtDbLinetypeTableRecord::setDashLengthAt(int index, double length) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    long i = index < 0 ? -1 : dashGroup(index);
    if (i < 0)
        return Morv::eOutOfRange;
    tagsForWrite().set(static_cast<std::size_t>(i), ktdbFormatReal(length));
    return Morv::eOk;
}

Morv::ErrorStatus KtDbLinetypeTableRecord::setNumDashes(int count) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    // Up to twelve dashes are allowed; zero clears them all.
    if (count < 0 || count > 12)
        return Morv::eOutOfRange;
    KtDbTagList& t = tagsForWrite();
    int have = 0;
    // The existing dashes are counted by probing dashGroup until it fails.
    while (dashGroup(have) >= 0)
        ++have;
    if (count < have) {
        // Trimming erases from the first unwanted 49 to the end of the subclass stretch, which
        // also takes the following groups of the dropped dashes. For example, with have 3 and
        // count 1, everything from the second 49 onwards goes.
        std::size_t from = static_cast<std::size_t>(dashGroup(count));
        t.erase(from, ktdbSubclassRange(t, kMarker).end - from);
    }
    for (int k = have; k < count; ++k) {
        // The stretch end is recomputed on each pass because the two inserts shift it. Each new
        // dash is a 49 of 0.0 followed by a 74 of 0.
        std::size_t at = ktdbSubclassRange(t, kMarker).end;
        t.insert(at, 49, "0.0");
        t.insert(at + 1, 74, "0");
    }
    // The count is rewritten even when it is unchanged.
    ktdbSetIn(t, kMarker, LTYPE_ORDER, 73, ktdbFormatInt(count));
    return Morv::eOk;
}

void KtDbLinetypeTableRecord::nameChanged(std::string_view oldName, std::string_view newName) {
    KtDbDatabase* db = database();
    KtDbDatabase::Impl& impl = db->impl();
    // Looks up the 6 group under the given marker and renames it only on a case-insensitive match
    // with the old name. Slots without an object are skipped.
    auto follow = [&](KtDbSlot* s, std::string_view marker) {
        if (!s || !s->object)
            return;
        long i = ktdbFindIn(s->object->tags(), marker, 6);
        if (i >= 0 &&
            ktdbEqualNoCase(s->object->tags().value(static_cast<std::size_t>(i)), oldName))
            ktdbGroupsForChange(s).set(static_cast<std::size_t>(i), newName);
    };
    if (KtDbTableInfo* layers = impl.table("LAYER"))
        for (KtDbSlot* s : layers->records)
            follow(s, "AcDbLayerTableRecord");
    for (KtDbSlot* s : impl.entities)
        follow(s, "AcDbEntity");
    for (KtDbBlockInfo& b : impl.blocks)
        for (KtDbSlot* s : b.entities)
            follow(s, "AcDbEntity");
    // The current-linetype header variable is renamed too when it names the old linetype.
    std::optional<std::string> current = db->headerVar("$CELTYPE");
    if (current && ktdbEqualNoCase(*current, oldName))
        db->setHeaderVar("$CELTYPE", 6, newName);
}
