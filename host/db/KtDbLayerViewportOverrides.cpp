// The per-viewport overrides of a layer's properties, kept in the layer's extension
// dictionary the way other DXF programs keep them, so that they read each other's.

#include "KtDbDatabaseImpl.h"
#include "KtDbDictionary.h"
#include "KtDbEntity.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbLineWeight.h"

#include <array>
#include <functional>

namespace {

using Override = KtDbLayerTableRecord::Override;

// Says where one property's overrides are kept; kKinds holds one of these for each Override.
struct OverrideKind {
    std::string_view recordKey; // the xrecord in the extension dictionary
    std::string_view group;     // the opening 102 of one viewport's entry
    int valueCode;
};

// kindOf indexes this array with the Override's numeric value, so the rows must stay in the order
// of the enumerators.
constexpr std::array<OverrideKind, 5> kKinds = {{
    {"ADSK_XREC_LAYER_COLOR_OVR", "{ADSK_LYR_COLOR_OVERRIDE", 420},
    {"ADSK_XREC_LAYER_LINETYPE_OVR", "{ADSK_LYR_LINETYPE_OVERRIDE", 343},
    {"ADSK_XREC_LAYER_LINEWT_OVR", "{ADSK_LYR_LINEWT_OVERRIDE", 91},
    {"ADSK_XREC_LAYER_PLOTSTYLE_OVR", "{ADSK_LYR_PLOTSTYLE_OVERRIDE", 390},
    {"ADSK_XREC_LAYER_ALPHA_OVR", "{ADSK_LYR_ALPHA_OVERRIDE", 440},
}};
// The loops in hasOverrides, hasAnyOverrides and the removal methods visit only the kinds listed
// here, in this order.
constexpr std::array<Override, 5> kAll = {Override::kColor, Override::kLinetype,
                                          Override::kLineWeight, Override::kPlotStyle,
                                          Override::kTransparency};

const OverrideKind& kindOf(Override o) {
    return kKinds[static_cast<std::size_t>(o)];
}

// One viewport's entry in an override record: [begin, end) including both 102 groups.
struct Entry {
    // Index of the opening 102 group; end is one past the closing "}" group, so data[end - 1] is
    // the closer.
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string_view viewport; // the 335 handle text
};

// The entries of the kind in the record's data. A group that is not an entry of this kind,
// or an entry left open, is not an entry: it stays as it is.
std::vector<Entry> entriesOf(const KtDbTagList& data, const OverrideKind& kind) {
    std::vector<Entry> found;
    for (std::size_t i = 0; i < data.size(); ++i) {
        // An entry opens only at a 102 whose value equals this kind's group; 102 groups of other
        // kinds are passed over.
        if (data.code(i) != 102 || data.value(i) != kind.group)
            continue;
        // The entry runs to the next 102, which must be the closing "}". A 102 with any other
        // value, or the end of data, leaves the opener unmatched, and the scan goes on just after
        // it, so a second opener found inside can still start an entry.
        std::size_t e = i + 1;
        while (e < data.size() && data.code(e) != 102)
            ++e;
        if (e >= data.size() || data.value(e) != "}")
            continue;
        Entry entry{i, e + 1, {}};
        // When an entry holds several 335 groups, the last one names its viewport; when it holds
        // none, viewport stays empty.
        for (std::size_t k = i + 1; k < e; ++k)
            if (data.code(k) == 335)
                entry.viewport = data.value(k);
        found.push_back(entry);
        // Resume after the closing group; the loop's ++i steps past it.
        i = e;
    }
    return found;
}

// Resolves id to a live object of type T. The result is null when the id has no slot, the slot has
// no object or an erased one, or T::cast does not accept it. The slot's database is not compared.
template <class T> T* objectOf(KtDbObjectId id) {
    KtDbSlot* s = id.slot();
    return s && s->object && !s->erased ? T::cast(s->object.get()) : nullptr;
}

// Reads through the slots without opening the dictionary or the record. The result is null when
// the layer has no live extension dictionary or no live xrecord under the kind's key.
const KtDbXrecord* overrideRecord(const KtDbObject* layer, const OverrideKind& kind) {
    const auto* dict = objectOf<KtDbDictionary>(layer->extensionDictionary());
    KtDbObjectId id;
    if (!dict || dict->getAt(kind.recordKey, id) != Morv::eOk)
        return nullptr;
    return objectOf<KtDbXrecord>(id);
}

// True only when the handle text resolves to a live viewport. setOverride and
// removeDanglingViewportOverrides use this to drop the entries of viewports that are gone.
bool viewportExists(const KtDbObject* layer, std::string_view handleText) {
    KtDbObjectId id = layer->idFromHandleText(handleText);
    return objectOf<KtDbViewport>(id) != nullptr;
}

std::optional<std::int64_t> integerOf(const KtDbTagList& groups, int code) {
    long i = groups.find(code);
    return i < 0 ? std::nullopt : groups.integer(static_cast<std::size_t>(i));
}

} // namespace

// Returns vp's groups in the property's record without the two 102 delimiters and the 335 handle.
// For example, the entry [102 group, 335 "1A", 420 "255", 102 "}"] of the viewport with handle 1A
// gives [420 "255"]. A null vp, a missing record or no entry for vp gives an empty list, which the
// getters read as no override.
KtDbTagList KtDbLayerTableRecord::overrideGroups(Override property, KtDbObjectId vp) const {
    KtDbTagList values;
    const KtDbXrecord* rec = vp.isNull() ? nullptr : overrideRecord(this, kindOf(property));
    if (!rec)
        return values;
    KtDbTagList data = rec->data();
    std::string handle = handleText(vp);
    for (const Entry& e : entriesOf(data, kindOf(property))) {
        if (e.viewport != handle)
            continue;
        // Starting at begin + 1 skips the opener, and k + 1 < end stops before the closing 102.
        for (std::size_t k = e.begin + 1; k + 1 < e.end; ++k)
            if (data.code(k) != 335)
                values.append(data.code(k), data.value(k));
        // Only the first entry for vp is read.
        break;
    }
    return values;
}

// Writes a one-value override for vp, replacing any entry vp already has for this property. The
// caller checks code and value. This method only checks that the layer is open for write and in a
// database, and that vp is a live viewport of that same database.
Morv::ErrorStatus KtDbLayerTableRecord::setOverride(Override property, KtDbObjectId vp, int code,
                                                    std::string_view value) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    KtDbDatabase* db = database();
    if (!db)
        return Morv::eNoDatabase;
    if (vp.isNull())
        return Morv::eInvalidInput;
    KtDbSlot* vs = vp.slot();
    if (!vs || vs->db != db || !objectOf<KtDbViewport>(vp))
        return Morv::eInvalidInput;
    // The extension dictionary has to exist before it can be opened for write below.
    if (Morv::ErrorStatus es = createExtensionDictionary(); es != Morv::eOk)
        return es;
    const OverrideKind& kind = kindOf(property);
    KtDbDictionary* dict = nullptr;
    if (Morv::ErrorStatus es = ktdbOpenObject(dict, extensionDictionary(), KtDb::kForWrite);
        es != Morv::eOk)
        return es;
    KtDbObjectId recId;
    KtDbXrecord* rec = nullptr;
    Morv::ErrorStatus es = Morv::eOk;
    // If the key names something missing, erased or not an xrecord, the else branch hands setAt a
    // new xrecord under the same key.
    if (dict->getAt(kind.recordKey, recId) == Morv::eOk && objectOf<KtDbXrecord>(recId)) {
        es = ktdbOpenObject(rec, recId, KtDb::kForWrite);
    } else {
        rec = new KtDbXrecord();
        es = dict->setAt(kind.recordKey, rec, recId);
        // The new xrecord is deleted only when setAt did not take it.
        if (es != Morv::eOk)
            delete rec;
    }
    // The dictionary is closed before the record is edited; the record stays open for write until
    // the close after setData.
    dict->close();
    if (es != Morv::eOk)
        return es;
    KtDbTagList data = rec->data();
    std::string handle = handleText(vp);
    // The record is rebuilt into next instead of edited in place. Groups outside entries are
    // copied in order, and vp's entry is replaced where it stood. Entries of other viewports are
    // kept only while their viewport exists, so each write also drops dangling entries. If vp had
    // no entry, a new one is appended at the end.
    std::vector<Entry> entries = entriesOf(data, kind);
    KtDbTagList next;
    std::size_t at = 0;
    bool written = false;
    // Each written entry has exactly these four groups, so extra groups in a replaced entry, such
    // as a 430 colour name, are not carried over.
    auto writeEntry = [&] {
        next.append(102, kind.group);
        next.append(335, handle);
        next.append(code, value);
        next.append(102, "}");
        written = true;
    };
    for (const Entry& e : entries) {
        for (; at < e.begin; ++at)
            next.append(data.code(at), data.value(at));
        // Skips the old entry; its replacement, if any, is appended just below.
        at = e.end;
        if (e.viewport == handle)
            writeEntry();
        else if (viewportExists(this, e.viewport))
            for (std::size_t k = e.begin; k < e.end; ++k)
                next.append(data.code(k), data.value(k));
    }
    for (; at < data.size(); ++at)
        next.append(data.code(at), data.value(at));
    if (!written)
        writeEntry();
    es = rec->setData(next);
    rec->close();
    return es;
}

// The override is used only when a 420 group is present and setColor accepts its value. Otherwise
// the layer's own colour is returned and no override is reported. The 430 name is applied only to
// an accepted override.
KtCmColor KtDbLayerTableRecord::color(KtDbObjectId vp, bool* isOverride) const {
    KtDbTagList g = overrideGroups(Override::kColor, vp);
    KtCmColor c;
    std::optional<std::int64_t> packed = integerOf(g, 420);
    // The text is a signed 32-bit decimal, and casting it to uint32 restores the bits that
    // setColor wrote; for example, -2147483647 becomes 0x80000001.
    bool ok = packed && c.setColor(static_cast<std::uint32_t>(*packed)) == Morv::eOk;
    if (ok) {
        if (long i = g.find(430); i >= 0)
            c.setNamesFromDictionaryKey(g.value(static_cast<std::size_t>(i)));
    }
    if (isOverride)
        *isOverride = ok;
    return ok ? c : color();
}

Morv::ErrorStatus KtDbLayerTableRecord::setColor(const KtCmColor& c, KtDbObjectId vp) {
    // A layer's colour is an index or a true colour, here as everywhere else.
    if (!c.isByACI() && !c.isByColor())
        return Morv::eInvalidInput;
    // The value is stored signed, so a colour with the top bit set is written as a negative
    // number; color() casts it back to the same bits.
    auto packed = static_cast<std::int32_t>(c.color());
    Morv::ErrorStatus es = setOverride(Override::kColor, vp, 420, ktdbFormatInt(packed));
    if (es != Morv::eOk || !c.hasColorName())
        return es;
    // The book name goes with the entry, after its colour.
    KtDbXrecord* rec = nullptr;
    KtDbObjectId recId;
    // The dictionary is read through its slot, and only the record is opened for write. If it
    // cannot be found or opened, the call returns eNullObjectId, and the colour written above
    // stays.
    auto* dict = objectOf<KtDbDictionary>(extensionDictionary());
    if (!dict || dict->getAt(kindOf(Override::kColor).recordKey, recId) != Morv::eOk ||
        ktdbOpenObject(rec, recId, KtDb::kForWrite) != Morv::eOk)
        return Morv::eNullObjectId;
    KtDbTagList data = rec->data();
    std::string handle = handleText(vp);
    // Inserting at e.end - 1 puts the 430 just before the entry's closing 102. setOverride has
    // just rewritten this entry without any 430, so this adds its only name.
    for (const Entry& e : entriesOf(data, kindOf(Override::kColor)))
        if (e.viewport == handle)
            data.insert(e.end - 1, 430, c.getDictionaryKey());
    es = rec->setData(data);
    rec->close();
    return es;
}

// The override counts only when its 343 handle resolves to a live symbol table record whose DXF
// name is LTYPE; anything else falls back to the layer's own linetype.
KtDbObjectId KtDbLayerTableRecord::linetypeObjectId(KtDbObjectId vp, bool* isOverride) const {
    KtDbTagList g = overrideGroups(Override::kLinetype, vp);
    long i = g.find(343);
    KtDbObjectId id = i < 0 ? KtDbObjectId() : idFromHandleText(g.value(static_cast<size_t>(i)));
    auto* lt = objectOf<KtDbSymbolTableRecord>(id);
    bool ok = lt && lt->dxfName() == "LTYPE";
    if (isOverride)
        *isOverride = ok;
    return ok ? id : linetypeObjectId();
}

Morv::ErrorStatus KtDbLayerTableRecord::setLinetypeObjectId(KtDbObjectId linetype,
                                                            KtDbObjectId vp) {
    auto* lt = objectOf<KtDbSymbolTableRecord>(linetype);
    // The linetype must be a live LTYPE record in this layer's database; setOverride checks vp.
    if (!lt || lt->dxfName() != "LTYPE" || linetype.slot()->db != database())
        return Morv::eInvalidInput;
    return setOverride(Override::kLinetype, vp, 343, handleText(linetype));
}

int KtDbLayerTableRecord::lineWeight(KtDbObjectId vp, bool* isOverride) const {
    std::optional<std::int64_t> w = integerOf(overrideGroups(Override::kLineWeight, vp), 91);
    // A stored value is accepted only if setLineWeight would accept it: -3 or a standard weight.
    // Any other value falls back to the layer's own weight and reports no override.
    bool ok = w && (*w == -3 || ktdbIsStandardLineWeight(static_cast<int>(*w)));
    if (isOverride)
        *isOverride = ok;
    return ok ? static_cast<int>(*w) : lineWeight();
}

Morv::ErrorStatus KtDbLayerTableRecord::setLineWeight(int weight, KtDbObjectId vp) {
    if (weight != -3 && !ktdbIsStandardLineWeight(weight))
        return Morv::eOutOfRange;
    return setOverride(Override::kLineWeight, vp, 91, ktdbFormatInt(weight));
}

KtDbObjectId KtDbLayerTableRecord::plotStyleNameId(KtDbObjectId vp, bool* isOverride) const {
    KtDbTagList g = overrideGroups(Override::kPlotStyle, vp);
    long i = g.find(390);
    KtDbObjectId id = i < 0 ? KtDbObjectId() : idFromHandleText(g.value(static_cast<size_t>(i)));
    // Any live placeholder counts as an override; its database is not checked on read.
    bool ok = objectOf<KtDbPlaceHolder>(id) != nullptr;
    if (isOverride)
        *isOverride = ok;
    return ok ? id : plotStyleNameId();
}

Morv::ErrorStatus KtDbLayerTableRecord::setPlotStyleName(KtDbObjectId placeholder,
                                                         KtDbObjectId vp) {
    // The placeholder must be live and in this layer's database.
    if (!objectOf<KtDbPlaceHolder>(placeholder) || placeholder.slot()->db != database())
        return Morv::eInvalidInput;
    return setOverride(Override::kPlotStyle, vp, 390, handleText(placeholder));
}

int KtDbLayerTableRecord::transparency(KtDbObjectId vp, bool* isOverride) const {
    std::optional<std::int64_t> v = integerOf(overrideGroups(Override::kTransparency, vp), 440);
    // Stored as the entities store theirs: 2 in the high byte means "by alpha".
    bool ok = v && ((*v >> 24) & 0xFF) == 2;
    if (isOverride)
        *isOverride = ok;
    return ok ? static_cast<int>(*v & 0xFF) : transparency();
}

Morv::ErrorStatus KtDbLayerTableRecord::setTransparency(int alpha, KtDbObjectId vp) {
    if (alpha < 0 || alpha > 255)
        return Morv::eOutOfRange;
    // For example, alpha 51 is written as 0x02000033, which is 33554483 in decimal.
    return setOverride(Override::kTransparency, vp, 440, ktdbFormatInt(0x02000000 | alpha));
}

// True when some kind has an entry for vp with at least one group besides its 335 handle; this
// holds even if vp has since been erased.
bool KtDbLayerTableRecord::hasOverrides(KtDbObjectId vp) const {
    for (Override o : kAll)
        if (!overrideGroups(o, vp).empty())
            return true;
    return false;
}

// Unlike hasOverrides, this counts every well-formed entry in any record, whatever viewport it
// names, erased ones included.
bool KtDbLayerTableRecord::hasAnyOverrides() const {
    for (Override o : kAll)
        if (const KtDbXrecord* rec = overrideRecord(this, kindOf(o)))
            if (!entriesOf(rec->data(), kindOf(o)).empty())
                return true;
    return false;
}

namespace {
// Rewrites one override record without the entries that drop says go; a record left with
// no data at all leaves the dictionary and is erased.
Morv::ErrorStatus pruneRecord(KtDbLayerTableRecord* layer, const OverrideKind& kind,
                              const std::function<bool(std::string_view)>& drop) {
    // The record is read through its slot and is opened for write only once an entry is dropped,
    // so a call that drops nothing opens nothing.
    auto* dictRead = objectOf<KtDbDictionary>(layer->extensionDictionary());
    KtDbObjectId recId;
    if (!dictRead || dictRead->getAt(kind.recordKey, recId) != Morv::eOk ||
        !objectOf<KtDbXrecord>(recId))
        return Morv::eOk;
    KtDbTagList data = objectOf<KtDbXrecord>(recId)->data();
    std::vector<Entry> entries = entriesOf(data, kind);
    KtDbTagList next;
    std::size_t at = 0;
    bool changed = false;
    // Kept entries are not copied in this loop: at stays behind them, so they go out with the next
    // gap or with the tail copy.
    for (const Entry& e : entries) {
        if (!drop(e.viewport))
            continue;
        for (; at < e.begin; ++at)
            next.append(data.code(at), data.value(at));
        at = e.end;
        changed = true;
    }
    if (!changed)
        return Morv::eOk;
    for (; at < data.size(); ++at)
        next.append(data.code(at), data.value(at));
    KtDbXrecord* rec = nullptr;
    if (Morv::ErrorStatus es = ktdbOpenObject(rec, recId, KtDb::kForWrite); es != Morv::eOk)
        return es;
    Morv::ErrorStatus es = Morv::eOk;
    // An empty record is first removed from the dictionary and then erased. If the removal fails,
    // the record stays in place and the error is returned.
    if (next.empty()) {
        KtDbDictionary* dict = nullptr;
        es = ktdbOpenObject(dict, layer->extensionDictionary(), KtDb::kForWrite);
        if (es == Morv::eOk) {
            es = dict->remove(recId);
            dict->close();
        }
        if (es == Morv::eOk)
            es = rec->erase();
    } else {
        es = rec->setData(next);
    }
    rec->close();
    return es;
}
} // namespace

// Drops vp's entry for one property. If the record has no entry for vp, nothing is opened and eOk
// is returned. vp need not still be a live viewport.
Morv::ErrorStatus KtDbLayerTableRecord::removeViewportOverride(Override property, KtDbObjectId vp) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    if (vp.isNull())
        return Morv::eInvalidInput;
    std::string handle = handleText(vp);
    return pruneRecord(this, kindOf(property), [&](std::string_view v) { return v == handle; });
}

// Stops at the first failure; kinds already handled stay removed.
Morv::ErrorStatus KtDbLayerTableRecord::removeViewportOverrides(KtDbObjectId vp) {
    for (Override o : kAll)
        if (Morv::ErrorStatus es = removeViewportOverride(o, vp); es != Morv::eOk)
            return es;
    return Morv::eOk;
}

// For every kind, drops the entries whose 335 handle no longer resolves to a live viewport;
// entries of live viewports are left as they are.
Morv::ErrorStatus KtDbLayerTableRecord::removeDanglingViewportOverrides() {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    for (Override o : kAll) {
        Morv::ErrorStatus es = pruneRecord(
            this, kindOf(o), [&](std::string_view v) { return !viewportExists(this, v); });
        if (es != Morv::eOk)
            return es;
    }
    return Morv::eOk;
}
