/*
 * Keeps a layer's properties as tagged groups beneath the layer subclass marker, reading each with
 * a fallback default and writing it into the position LAYER_ORDER gives, after the setter has
 * checked write access and the value's range. The sign of group 62 carries the off state, and its
 * magnitude carries the colour index; groups 420 and 430 add a true colour and a colour book.
 * Transparency and description live in extended data under their registered applications instead.
 * The layer table keeps a cached set of used layers that generateUsageData builds from every
 * entity and resolved external reference; until it runs, every layer counts as in use.
 * ktdbReadLayerValues gathers all list values in one pass where the layout allows it.
 */
#include "KtDbLayerTableRecord.h"
#include "KtDbLayerValues.h"

#include "KtDbDatabaseImpl.h"
#include "KtDbDictionary.h"
#include "KtDbGroups.h"
#include "KtDbLineWeight.h"
#include "KtDbXData.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <unordered_set>

KTRX_DEFINE_MEMBERS(KtDbLayerTableRecord, KtDbSymbolTableRecord)
KTRX_DEFINE_MEMBERS(KtDbLayerTable, KtDbSymbolTable)

namespace {
// Subclass marker that the layer's groups are read and written beneath; ktdbReadLayerValues also
// compares against it to choose its one-pass scan.
constexpr std::string_view kMarker = "AcDbLayerTableRecord";
// The order of the layer's groups in the standard layout.
#define LAYER_ORDER                                                                                \
    { 2, 70, 62, 420, 430, 6, 290, 370, 390, 347, 348 }

// The description as description() finds it, without a copy.
std::string_view descriptionIn(const KtDbTagList& t) {
    // The application's block spans [first, end); the group at first is skipped, and at most two
    // 1000 strings are taken from the rest.
    std::size_t first = 0, end = 0;
    if (!ktdbFindXData(t, kKtDbLayerDescriptionApp, first, end))
        return {};
    long found[2] = {-1, -1};
    int n = 0;
    for (std::size_t i = first + 1; i < end && n < 2; ++i)
        if (t.code(i) == 1000)
            found[n++] = static_cast<long>(i);
    // The second string wins because setDescription writes an empty string and then the text. For
    // 1000 "", 1000 "Walls" this returns "Walls"; with a single string, that string is returned.
    const long i = found[1] >= 0 ? found[1] : found[0];
    return i < 0 ? std::string_view() : t.value(static_cast<std::size_t>(i));
}

constexpr std::string_view kSymbolRecordMarker = "AcDbSymbolTableRecord";

const KtDbDictionary* plotStyleDictionary(KtDbDatabase* db) {
    // Yields null without a database, or when the dictionary slot is missing, empty, erased or not
    // a dictionary.
    if (!db)
        return nullptr;
    KtDbSlot* s = db->plotStyleNameDictionaryId().slot();
    return s && s->object && !s->erased ? KtDbDictionary::cast(s->object.get()) : nullptr;
}
} // namespace

// Starts with colour 7, linetype Continuous and weight -3, the same values the accessors fall back
// to when a group is absent.
KtDbLayerTableRecord::KtDbLayerTableRecord() : KtDbSymbolTableRecord("LAYER", kMarker) {
    KtDbTagList& t = tagsForWrite();
    t.append(62, "7");
    t.append(6, "Continuous");
    t.append(370, "-3");
}

// Read groups are taken as they are, with no defaults added; missing groups read as the accessors'
// fallbacks.
KtDbLayerTableRecord::KtDbLayerTableRecord(KtDbTagList&& groups)
    : KtDbSymbolTableRecord("LAYER", std::move(groups)) {}

// ---- Flags and colour -------------------------------------------------------------------

std::int64_t KtDbLayerTableRecord::flags() const {
    // Group 70 holds the bit flags; a missing group reads as 0, so no bit is set.
    return ktdbIntIn(tags(), kMarker, 70, 0);
}

// Bit 1 of group 70; VPDFLT uses bit 2 and isLocked bit 4.
bool KtDbLayerTableRecord::isFrozen() const {
    return flags() & 1;
}
Morv::ErrorStatus KtDbLayerTableRecord::setIsFrozen(bool on) {
    return setFlagBits(1, on);
}
bool KtDbLayerTableRecord::VPDFLT() const {
    return flags() & 2;
}
Morv::ErrorStatus KtDbLayerTableRecord::setVPDFLT(bool on) {
    return setFlagBits(2, on);
}
bool KtDbLayerTableRecord::isLocked() const {
    return flags() & 4;
}
Morv::ErrorStatus KtDbLayerTableRecord::setIsLocked(bool on) {
    return setFlagBits(4, on);
}

bool KtDbLayerTableRecord::isPlottable() const {
    // A missing group 290 reads as 1, so a layer is plottable unless it says otherwise.
    return ktdbIntIn(tags(), kMarker, 290, 1) != 0;
}

Morv::ErrorStatus KtDbLayerTableRecord::setIsPlottable(bool plottable) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    ktdbSetIn(tagsForWrite(), kMarker, LAYER_ORDER, 290, plottable ? "1" : "0");
    return Morv::eOk;
}

// Group 62 is signed: a negative value means the layer is off, and its magnitude is the index, so
// -12 reads as index 12, off.
static int signedColor(const KtDbTagList& t) {
    std::int64_t c = ktdbIntIn(t, kMarker, 62, 7);
    // A layer has an index colour 1..255; anything else reads as the default white.
    return c == 0 || c < -255 || c > 255 ? 7 : static_cast<int>(c);
}

bool KtDbLayerTableRecord::isOff() const {
    return signedColor(tags()) < 0;
}

int KtDbLayerTableRecord::colorIndex() const {
    return std::abs(signedColor(tags()));
}

// Does not check write access itself; each caller in this file does so before calling it.
Morv::ErrorStatus KtDbLayerTableRecord::setColorGroup(int value) {
    ktdbSetIn(tagsForWrite(), kMarker, LAYER_ORDER, 62, ktdbFormatInt(value));
    return Morv::eOk;
}

Morv::ErrorStatus KtDbLayerTableRecord::setIsOff(bool off) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    // Keeps the index and flips only the sign: with index 5, turning off writes -5. An invalid
    // stored value reads as 7, so it is rewritten as 7 or -7.
    return setColorGroup(off ? -colorIndex() : colorIndex());
}

std::optional<std::uint32_t> KtDbLayerTableRecord::trueColor() const {
    return ktdbTrueColorIn(tags(), kMarker);
}

std::string KtDbLayerTableRecord::colorBookName() const {
    return std::string(ktdbStringIn(tags(), kMarker, 430, ""));
}

Morv::ErrorStatus KtDbLayerTableRecord::setColorIndex(int index) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    if (index < 1 || index > 255)
        return Morv::eOutOfRange;
    // Removing 420 and 430 makes color() read back a plain index, not a stale true colour.
    ktdbRemoveIn(tagsForWrite(), kMarker, 420);
    ktdbRemoveIn(tagsForWrite(), kMarker, 430);
    // isOff still reads the old group 62 here, so the off state carries over to the new index.
    return setColorGroup(isOff() ? -index : index);
}

Morv::ErrorStatus KtDbLayerTableRecord::setTrueColor(std::uint32_t rgb, int nearestIndex,
                                                     std::string_view bookName) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    // The RGB value is limited to 24 bits, and the nearest index must be a valid index because it
    // is stored in group 62 next to 420.
    if (rgb > 0xFFFFFFu || nearestIndex < 1 || nearestIndex > 255)
        return Morv::eOutOfRange;
    if (!bookName.empty() && !ktdbIsValidName(bookName))
        return Morv::eInvalidInput;
    setColorGroup(isOff() ? -nearestIndex : nearestIndex);
    KtDbTagList& t = tagsForWrite();
    ktdbSetIn(t, kMarker, LAYER_ORDER, 420, ktdbFormatInt(rgb));
    // An empty book name removes group 430, so a book left from an earlier colour doesn't stay
    // paired with the new RGB.
    if (bookName.empty())
        ktdbRemoveIn(t, kMarker, 430);
    else
        ktdbSetIn(t, kMarker, LAYER_ORDER, 430, bookName);
    return Morv::eOk;
}

// The absolute index is passed, so the off state never shows in the returned colour.
KtCmColor KtDbLayerTableRecord::color() const {
    std::optional<std::uint32_t> rgb = trueColor();
    return ktcmFromGroups(colorIndex(),
                          rgb ? std::optional<std::int32_t>(static_cast<std::int32_t>(*rgb))
                              : std::nullopt,
                          colorBookName());
}

Morv::ErrorStatus KtDbLayerTableRecord::setColor(const KtCmColor& c) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    // Only index colours and RGB colours are accepted; any other colour method is refused.
    if (!c.isByACI() && !c.isByColor())
        return Morv::eInvalidInput;
    int aci = 0;
    std::optional<std::int32_t> rgb;
    std::string book;
    ktcmToGroups(c, aci, rgb, book);
    // Without an RGB part this takes the index path, which also clears groups 420 and 430.
    if (!rgb)
        return setColorIndex(aci);
    return setTrueColor(static_cast<std::uint32_t>(*rgb), aci, book);
}

// ---- Linetype, lineweight, plot style -----------------------------------------------------

std::string KtDbLayerTableRecord::linetypeName() const {
    return std::string(ktdbStringIn(tags(), kMarker, 6, "Continuous"));
}

KtDbObjectId KtDbLayerTableRecord::linetypeObjectId() const {
    KtDbDatabase* db = database();
    // The layer stores the linetype by name, so the id is looked up by name in the LTYPE table on
    // each call; without a database it is null.
    return db ? KtDbObjectId(db->impl().recordByName("LTYPE", linetypeName())) : KtDbObjectId();
}

Morv::ErrorStatus KtDbLayerTableRecord::setLinetypeObjectId(KtDbObjectId id) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    std::string name;
    // ktdbCheckRecord checks the id against the LTYPE table and yields its name; only that name is
    // stored, and on an error the groups stay unchanged.
    Morv::ErrorStatus es = ktdbCheckRecord(this, id, "LTYPE", name);
    if (es == Morv::eOk)
        ktdbSetIn(tagsForWrite(), kMarker, LAYER_ORDER, 6, name);
    return es;
}

int KtDbLayerTableRecord::lineWeight() const {
    return static_cast<int>(ktdbIntIn(tags(), kMarker, 370, -3));
}

Morv::ErrorStatus KtDbLayerTableRecord::setLineWeight(int weight) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    // A layer has a weight of its own: by layer and by block mean nothing here.
    if (weight != -3 && !ktdbIsStandardLineWeight(weight))
        return Morv::eOutOfRange;
    ktdbSetIn(tagsForWrite(), kMarker, LAYER_ORDER, 370, ktdbFormatInt(weight));
    return Morv::eOk;
}

KtDbObjectId KtDbLayerTableRecord::plotStyleNameId() const {
    // Group 390 holds the plot style as handle text, turned back into an id here.
    long i = ktdbFindIn(tags(), kMarker, 390);
    return i < 0 ? KtDbObjectId() : idFromHandleText(tags().value(static_cast<std::size_t>(i)));
}

// Returns an empty string when there is no id, no dictionary, or no dictionary entry for the id.
std::string KtDbLayerTableRecord::plotStyleName() const {
    KtDbObjectId id = plotStyleNameId();
    const KtDbDictionary* dict = plotStyleDictionary(database());
    std::string name;
    if (id.isNull() || !dict || dict->nameAt(id, name) != Morv::eOk)
        return std::string();
    return name;
}

Morv::ErrorStatus KtDbLayerTableRecord::setPlotStyleName(KtDbObjectId id) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    Morv::ErrorStatus es;
    // The target must be a live object and a KtDbPlaceHolder; it is stored as handle text in group
    // 390.
    KtDbObject* target = ktdbLiveTarget(this, id, es);
    if (es != Morv::eOk)
        return es;
    if (!KtDbPlaceHolder::cast(target))
        return Morv::eNotThatKindOfClass;
    ktdbSetIn(tagsForWrite(), kMarker, LAYER_ORDER, 390, handleText(id));
    return Morv::eOk;
}

Morv::ErrorStatus KtDbLayerTableRecord::setPlotStyleName(std::string_view name) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    const KtDbDictionary* dict = plotStyleDictionary(database());
    KtDbObjectId id;
    // Any failure, including a missing dictionary, is reported as eKeyNotFound.
    if (!dict || dict->getAt(name, id) != Morv::eOk)
        return Morv::eKeyNotFound;
    return setPlotStyleName(id);
}

// ---- Extended data values ---------------------------------------------------------------

int KtDbLayerTableRecord::transparency() const {
    // Returns 255 when the application's block is absent, holds no 1071 group, or the first 1071
    // value is not of kind 2; only the first 1071 group counts. For 0x0200007F the result is 0x7F,
    // which is 127.
    const KtDbTagList& t = tags();
    std::size_t first = 0, end = 0;
    if (!ktdbFindXData(t, kKtDbTransparencyApp, first, end))
        return 255;
    for (std::size_t i = first + 1; i < end; ++i) {
        if (t.code(i) != 1071)
            continue;
        std::optional<std::int64_t> v = t.integer(i);
        // The high byte says how the value is meant; 2 is "by alpha", the only kind a layer
        // has.
        if (!v || ((*v >> 24) & 0xFF) != 2)
            return 255;
        return static_cast<int>(*v & 0xFF);
    }
    return 255;
}

Morv::ErrorStatus KtDbLayerTableRecord::setTransparency(int alpha) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    if (alpha < 0 || alpha > 255)
        return Morv::eOutOfRange;
    // The application is registered only when the record belongs to a database; a detached record
    // writes its extended data directly.
    if (database()) {
        Morv::ErrorStatus es = ktdbRegisterApp(database(), kKtDbTransparencyApp);
        if (es != Morv::eOk)
            return es;
    }
    KtDbTagList x;
    // The kind goes in the high byte: alpha 127 is stored as 0x0200007F, which is 33554559.
    x.append(1071, ktdbFormatInt(0x02000000 | alpha));
    return ktdbSetXData(this, kKtDbTransparencyApp, x);
}

std::string KtDbLayerTableRecord::description() const {
    return std::string(descriptionIn(tags()));
}

Morv::ErrorStatus KtDbLayerTableRecord::setDescription(std::string_view text) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    // Line breaks are refused. Empty text removes the application's block, which description()
    // then reads as an empty string.
    if (text.find_first_of("\r\n") != std::string_view::npos)
        return Morv::eInvalidInput;
    if (text.empty())
        return ktdbRemoveXData(this, kKtDbLayerDescriptionApp);
    if (database()) {
        Morv::ErrorStatus es = ktdbRegisterApp(database(), kKtDbLayerDescriptionApp);
        if (es != Morv::eOk)
            return es;
    }
    KtDbTagList x;
    // The empty string comes first, so descriptionIn finds the text as the second 1000 group.
    x.append(1000, "");
    x.append(1000, text);
    return ktdbSetXData(this, kKtDbLayerDescriptionApp, x);
}

// ---- Usage and erasing ------------------------------------------------------------------

bool KtDbLayerTableRecord::isInUse() const {
    // When the owner is not a resolvable layer table, the layer is reported as in use; otherwise
    // the table's cached usage decides.
    KtDbSlot* s = ownerId().slot();
    const KtDbLayerTable* table = s && s->object ? KtDbLayerTable::cast(s->object.get()) : nullptr;
    return !table || table->isLayerInUse(objectId());
}

Morv::ErrorStatus KtDbLayerTableRecord::erase(bool erasing) {
    // Erasing layer "0" (any case) or the current layer is refused, but only for an erase, inside
    // a database, while open for write; unerasing always passes through.
    if (erasing && database() && isWriteEnabled()) {
        if (ktdbEqualNoCase(name(), "0") || database()->clayer() == objectId())
            return Morv::eRefused;
    }
    return KtDbSymbolTableRecord::erase(erasing);
}

// Renames the layer in group 8 under AcDbEntity of each entity in the drawing's entity list and of
// each block's begin, entities and end, matching the old name without regard to case. Unlike
// collectEntityLayers, this does not skip erased slots.
void KtDbLayerTableRecord::nameChanged(std::string_view oldName, std::string_view newName) {
    KtDbDatabase* db = database();
    KtDbDatabase::Impl& impl = db->impl();
    std::string folded = ktdbFoldCase(oldName);
    auto follow = [&](KtDbSlot* s) {
        if (!s || !s->object)
            return;
        const KtDbTagList& t = s->object->tags();
        long i = ktdbFindIn(t, "AcDbEntity", 8);
        if (i >= 0 && ktdbEqualNoCase(t.value(static_cast<std::size_t>(i)), oldName))
            ktdbGroupsForChange(s).set(static_cast<std::size_t>(i), newName);
    };
    for (KtDbSlot* s : impl.entities)
        follow(s);
    for (KtDbBlockInfo& b : impl.blocks) {
        follow(b.begin);
        for (KtDbSlot* s : b.entities)
            follow(s);
        follow(b.end);
    }
    // $CLAYER is compared after case folding and rewritten as a group 8 value.
    std::optional<std::string> current = db->headerVar("$CLAYER");
    if (current && ktdbFoldCase(*current) == folded)
        db->setHeaderVar("$CLAYER", 8, newName);
}

// ---- Layer table ------------------------------------------------------------------------

KtDbLayerTable::KtDbLayerTable() : KtDbSymbolTable("LAYER") {}

KtDbLayerTable::KtDbLayerTable(KtDbTagList&& groups) : KtDbSymbolTable(std::move(groups)) {}

void KtDbLayerTable::recordAdded(KtDbSymbolTableRecord* rec) {
    // A new layer plots with the drawing's default plot style, as the other layers do.
    auto* layer = KtDbLayerTableRecord::cast(rec);
    const KtDbDictionary* dict = plotStyleDictionary(database());
    auto* wd = KtDbDictionaryWithDefault::cast(dict);
    if (layer && wd && layer->plotStyleNameId().isNull() && !wd->defaultId().isNull())
        layer->setPlotStyleName(wd->defaultId());
}

bool KtDbLayerTable::isLayerInUse(KtDbObjectId layer) const {
    // Until generateUsageData sets usageValid_, every layer reads as in use.
    return !usageValid_ || inUse_.count(layer) > 0;
}

namespace {

// The distinct layer names that the entities of a drawing name (model space, paper space
// and every block definition that is not erased).
void collectEntityLayers(const KtDbDatabase::Impl& impl, std::unordered_set<std::string>& names) {
    // seen holds views into the entities' groups; they are copied into strings at the end so that
    // names outlives them.
    std::unordered_set<std::string_view> seen;
    auto scan = [&seen](const KtDbSlot* s) {
        if (!s || !s->object || s->erased)
            return;
        const KtDbTagList& t = s->object->tags();
        long i = ktdbFindIn(t, "AcDbEntity", 8);
        if (i >= 0)
            seen.insert(t.value(static_cast<std::size_t>(i)));
    };
    for (const KtDbSlot* s : impl.entities)
        scan(s);
    for (const KtDbBlockInfo& b : impl.blocks) {
        // Blocks whose record slot is erased are skipped; a block without a record is still
        // scanned. Block begin and end slots are not scanned.
        if (b.record && b.record->erased)
            continue;
        for (const KtDbSlot* s : b.entities)
            scan(s);
    }
    for (std::string_view n : seen)
        names.emplace(n);
}

// The layers that the entities of a drawing's resolved external references use, named as
// the drawing names them: "XREF|LAYER", a nested reference's layers with the prefix they
// already carry. Layer 0 of a reference is the reference's own layer and is left out.
void collectXrefLayers(const KtDbDatabase::Impl& impl, std::unordered_set<std::string>& names,
                       int depth) {
    // Bounds the recursion, so references that contain each other stop after 16 levels.
    if (depth > 16)
        return;
    for (const auto& [handle, entry] : impl.xrefs) {
        // A nested reference's drawing is looked at through the reference that owns it.
        if (!entry.db || entry.nested)
            continue;
        // Each reference's handle leads to its block record; a missing, non-record or erased block
        // is skipped.
        const KtDbSlot* slot = impl.slotOf(handle);
        const auto* block =
            slot && slot->object ? KtDbSymbolTableRecord::cast(slot->object.get()) : nullptr;
        if (!block || slot->erased)
            continue;
        const std::string blockName = block->name();
        std::unordered_set<std::string> own;
        collectEntityLayers(entry.db->impl(), own);
        // Nested layers are collected into own first and then prefixed with this block's name, so
        // block SITE's layer WALLS enters names as the dependent name built from SITE and WALLS.
        collectXrefLayers(entry.db->impl(), own, depth + 1);
        for (const std::string& n : own)
            if (n != "0")
                names.insert(ktdbDependentName(blockName, n));
    }
}

} // namespace

// Returns eNoDatabase without a database. Matching is by folded name, so an entity on "Walls"
// marks record "WALLS". Erased records are never marked, while layers "0" and "defpoints" and the
// current layer always are.
Morv::ErrorStatus KtDbLayerTable::generateUsageData() {
    KtDbDatabase* db = database();
    if (!db)
        return Morv::eNoDatabase;
    KtDbDatabase::Impl& impl = db->impl();
    // Entities name their layer; the distinct names are collected first so that each is
    // folded once, however many entities share it. A dependent layer is in use when the
    // entities of its referenced drawing use it there.
    std::unordered_set<std::string> names;
    collectEntityLayers(impl, names);
    collectXrefLayers(impl, names, 0);
    std::unordered_set<std::string> folded;
    for (const std::string& n : names)
        folded.insert(ktdbFoldCase(n));
    folded.insert("0");
    folded.insert("defpoints");

    // Earlier results are dropped, so the set reflects only this scan.
    inUse_.clear();
    if (const KtDbTableInfo* info = impl.table(recordType())) {
        for (KtDbSlot* s : info->records) {
            auto* rec = s->object ? KtDbSymbolTableRecord::cast(s->object.get()) : nullptr;
            if (rec && !s->erased && folded.count(ktdbFoldCase(rec->name())))
                inUse_.insert(KtDbObjectId(s));
        }
    }
    // The current layer counts as used even when no entity is on it.
    KtDbObjectId current = db->clayer();
    if (!current.isNull())
        inUse_.insert(current);
    usageValid_ = true;
    return Morv::eOk;
}

// ---- All list values at once ------------------------------------------------------------

bool ktdbReadLayerValues(const KtDbLayerTableRecord* layer, KtDbLayerValues& v) {
    // Fails only for a null layer; missing groups take the same defaults as the single accessors.
    if (!layer)
        return false;
    const KtDbTagList& t = layer->tags();
    const std::size_t n = t.size();
    // The record's own subclass: the first marker other than the symbol table record's,
    // before any extended data. The name is looked for there, the layer's values under the
    // layer's marker; in the standard layout both are the same groups.
    long own = -1;
    // Finds the record's own subclass: the first 100 group other than the symbol table record's,
    // stopping where extended data (1001) begins.
    for (std::size_t i = 0; i < n; ++i) {
        const int c = t.code(i);
        if (c == 1001)
            break;
        if (c == 100 && t.value(i) != kSymbolRecordMarker) {
            own = static_cast<long>(i);
            break;
        }
    }
    // Slot indices into at[]; the codes array in the other branch lists its group codes in the
    // same order.
    enum { kName, kFlags, kColor, kTrue, kBook, kLinetype, kPlot, kWeight, kStyle, kCount };
    long at[kCount];
    // Standard layout: one scan to the next 100 or 1001 group, keeping the first occurrence of
    // each code, as the checks below do.
    if (own >= 0 && t.value(static_cast<std::size_t>(own)) == kMarker) {
        std::fill(std::begin(at), std::end(at), -1L);
        for (std::size_t k = static_cast<std::size_t>(own) + 1; k < n; ++k) {
            const int code = t.code(k);
            if (code == 100 || code == 1001)
                break;
            int slot = -1;
            switch (code) {
            case 2:
                slot = kName;
                break;
            case 70:
                slot = kFlags;
                break;
            case 62:
                slot = kColor;
                break;
            case 420:
                slot = kTrue;
                break;
            case 430:
                slot = kBook;
                break;
            case 6:
                slot = kLinetype;
                break;
            case 290:
                slot = kPlot;
                break;
            case 370:
                slot = kWeight;
                break;
            case 390:
                slot = kStyle;
                break;
            default:
                continue;
            }
            if (at[slot] < 0)
                at[slot] = static_cast<long>(k);
        }
    } else {
        // Laid out otherwise: each value is found the way its accessor finds it.
        const int codes[kCount] = {2, 70, 62, 420, 430, 6, 290, 370, 390};
        // Starts at kFlags because the name is looked up separately, within the record's own
        // subclass.
        for (int k = kFlags; k < kCount; ++k)
            at[k] = ktdbFindIn(t, kMarker, codes[k]);
        at[kName] = -1;
        if (own < 0) {
            // With no subclass marker, the first group 2 anywhere names the layer.
            at[kName] = t.findData(2);
        } else {
            for (std::size_t k = static_cast<std::size_t>(own) + 1;
                 k < n && t.code(k) != 100 && t.code(k) != 1001; ++k)
                if (t.code(k) == 2) {
                    at[kName] = static_cast<long>(k);
                    break;
                }
        }
    }
    auto text = [&](int slot, std::string_view fallback) {
        return at[slot] < 0 ? fallback : t.value(static_cast<std::size_t>(at[slot]));
    };
    auto integer = [&](int slot, std::int64_t fallback) {
        return at[slot] < 0 ? fallback
                            : t.integer(static_cast<std::size_t>(at[slot])).value_or(fallback);
    };
    v.name = text(kName, {});
    v.flags = integer(kFlags, 0);
    // Normalised as in signedColor: 0 or 300 become 7, and -12 means index 12, off.
    std::int64_t c = integer(kColor, 7);
    if (c == 0 || c < -255 || c > 255)
        c = 7;
    v.off = c < 0;
    std::optional<std::int32_t> rgb;
    if (at[kTrue] >= 0)
        if (const std::optional<std::int64_t> value =
                t.integer(static_cast<std::size_t>(at[kTrue])))
            rgb = static_cast<std::int32_t>(static_cast<std::uint32_t>(*value) & 0xFFFFFFu);
    v.color = ktcmFromGroups(static_cast<int>(std::abs(c)), rgb, text(kBook, ""));
    v.linetypeName = text(kLinetype, "Continuous");
    v.plottable = integer(kPlot, 1) != 0;
    v.lineWeight = static_cast<int>(integer(kWeight, -3));
    // The plot style handle is converted the same way plotStyleNameId converts it.
    v.plotStyleNameId = at[kStyle] < 0 ? KtDbObjectId() : layer->idFromHandleText(text(kStyle, {}));
    // The description comes from extended data, not from the subclass section scanned above.
    v.description = descriptionIn(t);
    return true;
}
