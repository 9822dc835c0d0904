/*
 * Keeps named layer states as xrecords in an ACAD_LAYERSTATES dictionary hung off the layer
 * table's extension dictionary. Saving writes a few state-wide groups and then one entry per
 * layer. Each entry starts with a 330 group naming the layer, followed by its flag word, colour,
 * linetype, plot style and true colour; parseState reads these back into a KtDbLayerState.
 * Restoring applies the masked properties to each named layer record and gathers viewport freezes
 * and thaws along the way. It then applies those to one viewport and sets the current layer. Each
 * public call works in a KtDbNestedTransaction scope, and the writing calls return before commit
 * when a step fails.
 */
#include "KtDbLayerStateManager.h"

#include "KtDbDatabaseImpl.h"
#include "KtDbDictionary.h"
#include "KtDbEntity.h"
#include "KtDbGroups.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbLayoutManager.h"
#include "KtDbNames.h"
#include "KtDbNestedTransaction.h"

#include <cstdlib>
#include <memory>
#include <unordered_set>

namespace {
constexpr std::string_view kLayerStates = "ACAD_LAYERSTATES";

// The layer flag word of a state.
constexpr int kFlagOff = 0x1;
constexpr int kFlagFrozen = 0x2;
constexpr int kFlagLocked = 0x4;
constexpr int kFlagPlottable = 0x8;
constexpr int kFlagNewViewportFrozen = 0x10;
constexpr int kFlagViewportFrozen = 0x20;

using Mgr = KtDbLayerStateManager;

using Scope = KtDbNestedTransaction;

// Strips spaces and tabs from both ends: "  A \t" gives "A". Text made only of blanks gives an
// empty view, which ktdbIsValidName then rejects.
std::string_view trimmed(std::string_view s) {
    const char* blanks = " \t";
    std::size_t b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos)
        return {};
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

bool hasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// 0x00BBGGRR and 0x00RRGGBB into each other.
std::uint32_t swapRedBlue(std::uint32_t c) {
    // Swaps the low and high bytes and keeps the middle one, so 0x00112233 becomes 0x00332211 and
    // a second call gives the input back.
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// A live object of the drawing named by a pointer value, of the given DXF type.
KtDbObjectId liveOfType(KtDbDatabase* db, std::string_view hex, std::string_view type) {
    KtDbObjectId id;
    // A handle that fails to resolve, resolves to an invalid or erased id, or names an object of
    // another type gives a null id. A state that outlives its layers or linetypes therefore reads
    // with null ids rather than failing.
    if (db->getKtDbObjectId(id, false, KtDbHandle(hex)) != Morv::eOk || !id.isValid() ||
        id.isErased())
        return KtDbObjectId();
    KtDbObject* o = ktdbStubObject(id);
    return o && o->dxfName() == type ? id : KtDbObjectId();
}

std::string recordName(KtDbObjectId id) {
    auto* rec = KtDbSymbolTableRecord::cast(ktdbStubObject(id));
    // Gives an empty name when the id is null or is not a symbol table record.
    return rec ? rec->name() : std::string();
}

// Reads one value group of a layer entry into the layer.
void readLayerGroup(KtDbDatabase* db, int code, std::string_view v, std::optional<std::int64_t> n,
                    KtDbLayerStateLayer& layer) {
    // n is set only for the codes parseState treats as numeric, and only when the text parses.
    // Otherwise the layer keeps its previous value.
    switch (code) {
    case 90:
        layer.flags = static_cast<int>(n.value_or(layer.flags));
        break;
    case 62:
        // The sign is dropped, so -5 is read as 5.
        layer.colorIndex = static_cast<int>(std::llabs(n.value_or(layer.colorIndex)));
        break;
    case 370:
        layer.lineWeight = static_cast<int>(n.value_or(layer.lineWeight));
        break;
    // 331 names the linetype by handle, and the name is then taken from the record found; it is
    // empty when the handle is no longer live.
    case 331:
        layer.linetypeId = liveOfType(db, v, "LTYPE");
        layer.linetypeName = recordName(layer.linetypeId);
        break;
    case 6:
        // The name is kept even when no LTYPE record matches, in which case the id is null.
        layer.linetypeId = KtDbObjectId(db->impl().recordByName("LTYPE", v));
        layer.linetypeName = v;
        break;
    case 1:
        layer.plotStyleName = v;
        break;
    case 390: {
        // The name is the plot style name dictionary's key for the placeholder. With no such
        // dictionary or a dead placeholder, any name already read from a 1 group stays.
        layer.plotStyleId = liveOfType(db, v, "ACDBPLACEHOLDER");
        const auto* dict = KtDbDictionary::cast(ktdbStubObject(db->plotStyleNameDictionaryId()));
        if (dict && !layer.plotStyleId.isNull())
            dict->nameAt(layer.plotStyleId, layer.plotStyleName);
        break;
    }
    case 92:  // 0x00BBGGRR
    case 420: // 0x00RRGGBB
        // Values outside 0 to 0xFFFFFF, or values that do not parse, are ignored. A 92 value is
        // stored swapped: 0x0000FF, whose low byte is red, becomes 0xFF0000.
        if (n && *n >= 0 && *n <= 0xFFFFFF) {
            auto c = static_cast<std::uint32_t>(*n);
            layer.trueColor = code == 92 ? swapRedBlue(c) : c;
        }
        break;
    case 300:
    case 430:
        layer.colorBookName = v;
        break;
    case 440: // the high byte 2 says "by alpha"
        // For 0x020000FF the high byte is 2, so transparency becomes 0xFF, that is 255. Any other
        // high byte leaves transparency unset.
        if (n && ((*n >> 24) & 0xFF) == 2)
            layer.transparency = static_cast<int>(*n & 0xFF);
        break;
    default:
        break; // groups of other programs stay in the record, unread
    }
}

// A record's data groups as a state. Each 330 starts a layer entry.
void parseState(KtDbDatabase* db, const KtDbTagList& t, KtDbLayerState& state) {
    // Groups before the first 330 are state-wide. After it, every group goes to the latest layer
    // entry, so a 91, 301, 290 or 302 that appears after a 330 is ignored.
    KtDbLayerStateLayer* layer = nullptr;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const int code = t.code(i);
        const std::string_view v = t.value(i);
        if (code == 330) {
            state.layers.emplace_back();
            layer = &state.layers.back();
            // A 330 whose handle no longer names a live layer still opens an entry with a null id,
            // so its groups are used up there rather than read as state-wide.
            layer->layerId = liveOfType(db, v, "LAYER");
            layer->layerName = recordName(layer->layerId);
            continue;
        }
        // Only these codes are parsed as integers; every other code reaches readLayerGroup with no
        // number.
        const bool numeric = code == 90 || code == 62 || code == 370 || code == 92 || code == 420 ||
                             code == 440 || code == 91 || code == 290;
        std::optional<std::int64_t> n = numeric ? t.integer(i) : std::nullopt;
        if (layer) {
            readLayerGroup(db, code, v, n, *layer);
            continue;
        }
        if (code == 91 && n)
            state.mask = static_cast<int>(*n);
        else if (code == 301)
            state.description = v;
        else if (code == 290 && n)
            state.space = static_cast<int>(*n);
        else if (code == 302)
            state.currentLayer = v;
    }
}

KtDbObjectId stateRecordId(KtDbDictionary* dict, std::string_view name) {
    KtDbObjectId id;
    if (dict->getAt(name, id) != Morv::eOk)
        return KtDbObjectId();
    KtDbObject* o = ktdbStubObject(id);
    // An entry of any other kind under the name counts as absent.
    return o && KtDbXrecord::cast(o) ? id : KtDbObjectId();
}

// Opens the states dictionary in the scope and finds the record of the state of that name;
// eKeyNotFound when there is none.
Morv::ErrorStatus findStateRecord(Scope& scope, KtDbObjectId dictId, std::string_view name,
                                  KtDb::OpenMode mode, KtDbDictionary*& dict, KtDbObjectId& recId) {
    Morv::ErrorStatus es = scope.open(dict, dictId, mode);
    if (es != Morv::eOk)
        return es;
    recId = stateRecordId(dict, name);
    // The dictionary stays open in the scope for the caller, whether or not the record is found.
    return recId.isNull() ? Morv::eKeyNotFound : Morv::eOk;
}

// The key as the dictionary spells it.
std::string storedKey(KtDbDictionary* dict, KtDbObjectId id) {
    std::string key;
    dict->nameAt(id, key);
    return key;
}

Morv::ErrorStatus readState(KtDbDatabase* db, Scope& scope, KtDbObjectId dictId,
                            std::string_view name, KtDbLayerState& state) {
    KtDbDictionary* dict = nullptr;
    // With no states dictionary there is no state of any name.
    if (dictId.isNull())
        return Morv::eKeyNotFound;
    KtDbObjectId recId;
    Morv::ErrorStatus es = findStateRecord(scope, dictId, name, KtDb::kForRead, dict, recId);
    if (es != Morv::eOk)
        return es;
    KtDbXrecord* rec = nullptr;
    es = scope.open(rec, recId, KtDb::kForRead);
    if (es != Morv::eOk)
        return es;
    // The state is reset so nothing from the caller's value leaks into the result. Its name is the
    // dictionary's key, not the trimmed text asked for.
    state = KtDbLayerState();
    state.name = storedKey(dict, recId);
    parseState(db, rec->data(), state);
    return Morv::eOk;
}

// ---- Saving ---------------------------------------------------------------------------------

std::unordered_set<KtDbObjectId> frozenInCurrentViewport(KtDbDatabase* db, Scope& scope) {
    std::unordered_set<KtDbObjectId> frozen;
    KtDbObjectId vpId = KtDbLayoutManager(db).currentViewportId();
    KtDbViewport* vp = nullptr;
    // No current viewport, or one that will not open, gives an empty set, so no layer is saved as
    // viewport-frozen.
    if (vpId.isNull() || scope.open(vp, vpId, KtDb::kForRead) != Morv::eOk)
        return frozen;
    std::vector<KtDbObjectId> ids;
    vp->getFrozenLayerList(ids);
    frozen.insert(ids.begin(), ids.end());
    return frozen;
}

int layerFlags(const KtDbLayerTableRecord* rec, bool viewportFrozen) {
    // Each property sets its own bit: a layer that is off and locked gives 0x1 | 0x4 = 5.
    return (rec->isOff() ? kFlagOff : 0) | (rec->isFrozen() ? kFlagFrozen : 0) |
           (rec->isLocked() ? kFlagLocked : 0) | (rec->isPlottable() ? kFlagPlottable : 0) |
           (rec->VPDFLT() ? kFlagNewViewportFrozen : 0) |
           (viewportFrozen ? kFlagViewportFrozen : 0);
}

// Where a layer whose placeholder is missing points: the drawing's default plot style.
KtDbObjectId defaultPlotStyle(KtDbDatabase* db) {
    const auto* dict =
        KtDbDictionaryWithDefault::cast(ktdbStubObject(db->plotStyleNameDictionaryId()));
    // Gives a null id when the dictionary is missing or is not of the kind that holds a default.
    return dict ? dict->defaultId() : KtDbObjectId();
}

void appendLayerEntry(KtDbDatabase* db, const KtDbLayerTableRecord* rec, bool viewportFrozen,
                      KtDbTagList& out) {
    // 330 comes first because parseState starts a new layer entry at each 330 and gives it the
    // groups that follow.
    out.append(330, KtDbObject::handleText(rec->objectId()));
    out.append(90, ktdbFormatInt(layerFlags(rec, viewportFrozen)));
    out.append(62, ktdbFormatInt(rec->colorIndex()));
    out.append(370, ktdbFormatInt(rec->lineWeight()));
    KtDbObjectId linetype = rec->linetypeObjectId();
    // A layer with no linetype id falls back to the drawing's continuous linetype. Only when that
    // is null too is the name written as a 6 group.
    if (linetype.isNull())
        linetype = db->continuousLinetype();
    if (linetype.isNull())
        out.append(6, rec->linetypeName());
    else
        out.append(331, KtDbObject::handleText(linetype));
    // In a colour-dependent drawing, a layer of colour 7 is written as Color_7. Otherwise the
    // layer's own placeholder is written, or the drawing's default when it is null or erased.
    if (db->plotStyleMode()) {
        // In colour-dependent drawings the plot style follows the colour.
        out.append(1, "Color_" + std::to_string(rec->colorIndex()));
    } else {
        KtDbObjectId style = rec->plotStyleNameId();
        if (style.isNull() || style.isErased())
            style = defaultPlotStyle(db);
        out.append(390, KtDbObject::handleText(style));
    }
    if (std::optional<std::uint32_t> rgb = rec->trueColor()) {
        // The colour is written as 0x00BBGGRR under 92, which readLayerGroup swaps back, so
        // 0xFF8000 is written as 0x0080FF. A book name is written only together with a true
        // colour.
        out.append(92, ktdbFormatInt(swapRedBlue(*rgb)));
        std::string book = rec->colorBookName();
        if (!book.empty())
            out.append(300, book);
    }
}

Morv::ErrorStatus captureState(KtDbDatabase* db, Scope& scope, std::string_view description,
                               int mask, KtDbTagList& out) {
    // The state-wide groups must come before every layer entry, since parseState reads them only
    // before the first 330. Group 290 is 1 when tilemode is off.
    out.append(91, ktdbFormatInt(mask));
    out.append(301, description);
    out.append(290, db->tilemode() ? "0" : "1");
    out.append(302, recordName(db->clayer()));
    const std::unordered_set<KtDbObjectId> vpFrozen = frozenInCurrentViewport(db, scope);
    KtDbLayerTable* table = nullptr;
    Morv::ErrorStatus es = scope.open(table, db->layerTableId(), KtDb::kForRead);
    if (es != Morv::eOk)
        return es;
    KtDbSymbolTableIterator* it = nullptr;
    es = table->newIterator(it);
    if (es != Morv::eOk)
        return es;
    // Owns the iterator from here on, so each early return below frees it.
    std::unique_ptr<KtDbSymbolTableIterator> owner(it);
    for (; !it->done(); it->step()) {
        KtDbLayerTableRecord* rec = nullptr;
        es = scope.open(rec, it->getRecordId(), KtDb::kForRead);
        if (es != Morv::eOk)
            return es;
        // A layer record that fails to open ends the capture with its error rather than being left
        // out.
        appendLayerEntry(db, rec, vpFrozen.count(rec->objectId()) > 0, out);
    }
    return Morv::eOk;
}

// ---- Restoring ------------------------------------------------------------------------------

struct RestoreContext {
    KtDbDatabase* db;
    int mask;
    bool inViewport;            // a viewport was given: off and frozen become its freezes
    KtDbObjectId willBeCurrent; // never frozen
    // These lists are filled while the layers are restored and are applied to one viewport by
    // applyViewport once every layer is done.
    std::vector<KtDbObjectId> freezeInViewport;
    std::vector<KtDbObjectId> thawInViewport;
};

void restoreColor(const KtDbLayerStateLayer& s, KtDbLayerTableRecord* rec) {
    // With a true colour, the stored index serves as the nearest index when it lies between 1 and
    // 255; otherwise one is computed from the colour's red, green and blue bytes. With neither a
    // true colour nor a valid index, the colour is left alone.
    const bool indexOk = s.colorIndex >= 1 && s.colorIndex <= 255;
    if (s.trueColor) {
        const std::uint32_t c = *s.trueColor;
        int nearest = indexOk ? s.colorIndex
                              : ktcmNearestIndex(static_cast<std::uint8_t>(c >> 16),
                                                 static_cast<std::uint8_t>(c >> 8),
                                                 static_cast<std::uint8_t>(c));
        // A book entry this drawing cannot hold still leaves the colour itself right.
        if (rec->setTrueColor(c, nearest, s.colorBookName) != Morv::eOk)
            rec->setTrueColor(c, nearest);
    } else if (indexOk) {
        rec->setColorIndex(s.colorIndex);
    }
}

void restoreLinetype(KtDbDatabase* db, const KtDbLayerStateLayer& s, KtDbLayerTableRecord* rec) {
    // Tries, in turn, the stored id, an LTYPE record of the stored name and the continuous
    // linetype. With none of them, the layer keeps its linetype.
    KtDbObjectId linetype = s.linetypeId;
    if (linetype.isNull() && !s.linetypeName.empty())
        linetype = KtDbObjectId(db->impl().recordByName("LTYPE", s.linetypeName));
    if (linetype.isNull())
        linetype = db->continuousLinetype();
    if (!linetype.isNull())
        rec->setLinetypeObjectId(linetype);
}

void restorePlotStyle(KtDbDatabase* db, const KtDbLayerStateLayer& s, KtDbLayerTableRecord* rec) {
    // Colour-dependent drawings give layers no plot style of their own.
    if (db->plotStyleMode())
        return;
    // A name the drawing does not know leaves the layer's plot style as it is.
    if (s.plotStyleId.isNull() || rec->setPlotStyleName(s.plotStyleId) != Morv::eOk)
        if (!s.plotStyleName.empty())
            rec->setPlotStyleName(s.plotStyleName);
}

void restoreVisibility(RestoreContext& ctx, const KtDbLayerStateLayer& s,
                       KtDbLayerTableRecord* rec) {
    // Without a viewport, on and frozen go to the layer record, and the viewport-frozen flag is
    // queued for the current viewport. The layer that is to become current is never frozen.
    const int m = ctx.mask, f = s.flags;
    const KtDbObjectId id = rec->objectId();
    if (!ctx.inViewport) {
        if (m & Mgr::kOn)
            rec->setIsOff((f & kFlagOff) != 0);
        if (m & Mgr::kFrozen)
            rec->setIsFrozen((f & kFlagFrozen) != 0 && id != ctx.willBeCurrent);
        if (m & Mgr::kCurrentViewportFrozen)
            ((f & kFlagViewportFrozen) ? ctx.freezeInViewport : ctx.thawInViewport).push_back(id);
        return;
    }
    if (!(m & (Mgr::kOn | Mgr::kFrozen | Mgr::kCurrentViewportFrozen)))
        return;
    // With a viewport, any masked hiding flag freezes the layer there and leaves the record alone.
    // For example, mask kOn together with the off flag freezes the layer in the viewport, while
    // the layer's own on/off setting stays as it was.
    const bool hidden = ((m & Mgr::kOn) && (f & kFlagOff)) ||
                        ((m & Mgr::kFrozen) && (f & kFlagFrozen)) ||
                        ((m & Mgr::kCurrentViewportFrozen) && (f & kFlagViewportFrozen));
    if (hidden) {
        ctx.freezeInViewport.push_back(id);
        return;
    }
    ctx.thawInViewport.push_back(id);
    // Shown in the viewport means shown at all.
    if ((m & Mgr::kOn) && rec->isOff())
        rec->setIsOff(false);
    if ((m & Mgr::kFrozen) && rec->isFrozen())
        rec->setIsFrozen(false);
}

void restoreLayer(RestoreContext& ctx, const KtDbLayerStateLayer& s, KtDbLayerTableRecord* rec) {
    const int m = ctx.mask, f = s.flags;
    restoreVisibility(ctx, s, rec);
    if (m & Mgr::kLocked)
        rec->setIsLocked((f & kFlagLocked) != 0);
    if (m & Mgr::kPlot)
        rec->setIsPlottable((f & kFlagPlottable) != 0);
    if (m & Mgr::kNewViewportFrozen)
        rec->setVPDFLT((f & kFlagNewViewportFrozen) != 0);
    if (m & Mgr::kColor)
        restoreColor(s, rec);
    if (m & Mgr::kLinetype)
        restoreLinetype(ctx.db, s, rec);
    if (m & Mgr::kLineWeight)
        rec->setLineWeight(s.lineWeight);
    if (m & Mgr::kPlotStyle)
        restorePlotStyle(ctx.db, s, rec);
    // Transparency is written only when the state read one, so a state without a 440 group leaves
    // the layer's transparency as it is.
    if ((m & Mgr::kTransparency) && s.transparency)
        rec->setTransparency(*s.transparency);
}

// The layers of the drawing that the state does not name.
Morv::ErrorStatus unnamedLayersOff(RestoreContext& ctx, Scope& scope,
                                   const std::unordered_set<KtDbObjectId>& named) {
    KtDbLayerTable* table = nullptr;
    Morv::ErrorStatus es = scope.open(table, ctx.db->layerTableId(), KtDb::kForRead);
    if (es != Morv::eOk)
        return es;
    KtDbSymbolTableIterator* it = nullptr;
    es = table->newIterator(it);
    if (es != Morv::eOk)
        return es;
    std::unique_ptr<KtDbSymbolTableIterator> owner(it);
    for (; !it->done(); it->step()) {
        KtDbObjectId id = it->getRecordId();
        // The layers the state names were already restored. The rest are frozen in the viewport
        // when one was given, or else turned off; a layer that will not open for write is passed
        // over.
        if (named.count(id))
            continue;
        if (ctx.inViewport) {
            ctx.freezeInViewport.push_back(id);
            continue;
        }
        KtDbLayerTableRecord* rec = nullptr;
        if (scope.open(rec, id, KtDb::kForWrite) == Morv::eOk)
            rec->setIsOff(true);
    }
    return Morv::eOk;
}

// Opens a viewport for write; one on a locked layer is reached by unlocking that layer for
// the moment (relocked before the scope ends).
Morv::ErrorStatus openViewport(Scope& scope, KtDbObjectId vpId, KtDbViewport*& vp,
                               KtDbLayerTableRecord*& unlocked) {
    unlocked = nullptr;
    Morv::ErrorStatus es = scope.open(vp, vpId, KtDb::kForWrite);
    // Any result other than a locked-layer refusal, success included, is returned as it stands.
    if (es != Morv::eOnLockedLayer)
        return es;
    KtDbViewport* reading = nullptr;
    es = scope.open(reading, vpId, KtDb::kForRead);
    if (es != Morv::eOk)
        return es;
    KtDbObjectId layerId = reading->layerId();
    es = scope.open(unlocked, layerId, KtDb::kForWrite);
    if (es != Morv::eOk)
        return es;
    // The relock runs right after the second open, whatever that open returns, so the layer's lock
    // ends as it began.
    unlocked->setIsLocked(false);
    es = scope.open(vp, vpId, KtDb::kForWrite);
    unlocked->setIsLocked(true);
    return es;
}

Morv::ErrorStatus applyViewport(RestoreContext& ctx, Scope& scope, KtDbObjectId vpId) {
    // There is nothing to do without a viewport or with nothing queued. Thawing goes first, and
    // freezing runs only if the thaw succeeded.
    if (vpId.isNull() || (ctx.freezeInViewport.empty() && ctx.thawInViewport.empty()))
        return Morv::eOk;
    KtDbViewport* vp = nullptr;
    KtDbLayerTableRecord* unlocked = nullptr;
    Morv::ErrorStatus es = openViewport(scope, vpId, vp, unlocked);
    if (es != Morv::eOk)
        return es;
    es = vp->thawLayersInViewport(ctx.thawInViewport);
    if (es == Morv::eOk)
        es = vp->freezeLayersInViewport(ctx.freezeInViewport);
    return es;
}

} // namespace

// Walks from the layer table to its extension dictionary and then to the ACAD_LAYERSTATES entry,
// creating each missing dictionary when asked. Any failure gives a null id. These objects are
// opened and closed directly, outside any scope.
KtDbObjectId KtDbLayerStateManager::layerStatesDictionaryId(bool createIfNotPresent) {
    if (!db_)
        return KtDbObjectId();
    KtDbObjectId tableId = db_->layerTableId();
    KtDbSlot* ts = tableId.slot();
    if (!ts || !ts->object)
        return KtDbObjectId();
    KtDbObjectId xdict = ts->object->extensionDictionary();
    if (!xdict.isValid() || xdict.isErased()) {
        if (!createIfNotPresent)
            return KtDbObjectId();
        KtDbObject* table = nullptr;
        if (ktdbOpenObject(table, tableId, KtDb::kForWrite) != Morv::eOk)
            return KtDbObjectId();
        Morv::ErrorStatus es = table->createExtensionDictionary();
        xdict = table->extensionDictionary();
        table->close();
        if (es != Morv::eOk)
            return KtDbObjectId();
    }
    const auto* dict = KtDbDictionary::cast(xdict.slot()->object.get());
    if (!dict)
        return KtDbObjectId();
    KtDbObjectId states;
    if (dict->getAt(kLayerStates, states) == Morv::eOk || !createIfNotPresent)
        return states;
    KtDbDictionary* writable = nullptr;
    if (ktdbOpenObject(writable, xdict, KtDb::kForWrite) != Morv::eOk)
        return KtDbObjectId();
    // The new dictionary is closed once setAt has added it and deleted when setAt fails.
    auto* created = new KtDbDictionary();
    Morv::ErrorStatus es = writable->setAt(kLayerStates, created, states);
    if (es == Morv::eOk)
        created->close();
    else
        delete created;
    writable->close();
    return states;
}

bool KtDbLayerStateManager::hasLayerState(std::string_view name) {
    KtDbObjectId dictId = layerStatesDictionaryId(false);
    if (dictId.isNull())
        return false;
    Scope scope(db_);
    KtDbDictionary* dict = nullptr;
    KtDbObjectId recId;
    // Only an xrecord entry under the trimmed name counts.
    bool found =
        findStateRecord(scope, dictId, trimmed(name), KtDb::kForRead, dict, recId) == Morv::eOk;
    scope.commit();
    return found;
}

std::vector<std::string> KtDbLayerStateManager::layerStateNames() {
    std::vector<std::string> names;
    KtDbObjectId dictId = layerStatesDictionaryId(false);
    if (dictId.isNull())
        return names;
    Scope scope(db_);
    KtDbDictionary* dict = nullptr;
    // Names come in dictionary order; erased entries and entries that are not xrecords are
    // skipped.
    if (scope.open(dict, dictId, KtDb::kForRead) == Morv::eOk)
        for (const KtDbDictionary::Entry& e : dict->entries())
            if (e.id.isValid() && !e.id.isErased() && KtDbXrecord::cast(ktdbStubObject(e.id)))
                names.push_back(e.key);
    scope.commit();
    return names;
}

Morv::ErrorStatus KtDbLayerStateManager::getLayerState(std::string_view name,
                                                       KtDbLayerState& state) {
    if (!db_)
        return Morv::eNoDatabase;
    Scope scope(db_);
    Morv::ErrorStatus es =
        readState(db_, scope, layerStatesDictionaryId(false), trimmed(name), state);
    // Returns the read status, not the commit's.
    scope.commit();
    return es;
}

Morv::ErrorStatus KtDbLayerStateManager::getLayerStates(std::vector<KtDbLayerState>& states) {
    // The list is cleared first, so with no database or no dictionary it comes back empty. States
    // carry the dictionary's keys as their names.
    states.clear();
    if (!db_)
        return Morv::eNoDatabase;
    KtDbObjectId dictId = layerStatesDictionaryId(false);
    if (dictId.isNull())
        return Morv::eOk;
    Scope scope(db_);
    KtDbDictionary* dict = nullptr;
    Morv::ErrorStatus es = scope.open(dict, dictId, KtDb::kForRead);
    if (es != Morv::eOk)
        return es;
    for (const KtDbDictionary::Entry& e : dict->entries()) {
        KtDbXrecord* rec = nullptr;
        if (!e.id.isValid() || e.id.isErased() || !KtDbXrecord::cast(ktdbStubObject(e.id)) ||
            scope.open(rec, e.id, KtDb::kForRead) != Morv::eOk)
            continue;
        states.emplace_back();
        states.back().name = e.key;
        parseState(db_, rec->data(), states.back());
    }
    return scope.commit();
}

Morv::ErrorStatus KtDbLayerStateManager::getLayerStateLayers(std::string_view name,
                                                             std::vector<std::string>& layers) {
    layers.clear();
    KtDbLayerState state;
    Morv::ErrorStatus es = getLayerState(name, state);
    if (es != Morv::eOk)
        return es;
    // Only layers still in the drawing are listed, each by its present name.
    for (const KtDbLayerStateLayer& l : state.layers)
        if (!l.layerId.isNull())
            layers.push_back(l.layerName);
    return Morv::eOk;
}

Morv::ErrorStatus KtDbLayerStateManager::saveLayerState(std::string_view name,
                                                        std::string_view description, int mask) {
    if (!db_)
        return Morv::eNoDatabase;
    // Both texts are trimmed before the checks. A description may not contain a line break, and a
    // name made only of blanks is rejected as empty.
    name = trimmed(name);
    description = trimmed(description);
    if (!ktdbIsValidName(name) || hasLineBreak(description))
        return Morv::eInvalidInput;
    KtDbObjectId dictId = layerStatesDictionaryId(true);
    if (dictId.isNull())
        return Morv::eNullObjectId;
    Scope scope(db_);
    KtDbTagList data;
    // The drawing is captured before the dictionary is opened for write.
    Morv::ErrorStatus es = captureState(db_, scope, description, mask, data);
    if (es != Morv::eOk)
        return es;
    KtDbDictionary* dict = nullptr;
    es = scope.open(dict, dictId, KtDb::kForWrite);
    if (es != Morv::eOk)
        return es;
    // The unique_ptr deletes the record on every early return until setAt has taken it; after
    // that, the scope adopts it.
    auto record = std::make_unique<KtDbXrecord>();
    es = record->setData(data);
    if (es != Morv::eOk)
        return es;
    KtDbObjectId old = stateRecordId(dict, name);
    // An entry of another kind under that name is another program's, not a state to replace.
    if (old.isNull() && dict->has(name))
        return Morv::eDuplicateKey;
    // A state already saved under this name is replaced under the key it is stored as.
    const std::string oldKey = old.isNull() ? std::string() : storedKey(dict, old);
    KtDbObjectId id;
    // When the dictionary matched name to a key spelled another way, say "Plan" for "PLAN", the
    // record is set under "Plan" and then renamed below.
    es = dict->setAt(oldKey.empty() ? name : std::string_view(oldKey), record.get(), id);
    if (es != Morv::eOk)
        return es;
    KtDbXrecord* added = record.release();
    scope.adopt(added);
    // The replaced state takes the name as given now.
    if (!oldKey.empty() && oldKey != name && (es = dict->setName(oldKey, name)) != Morv::eOk)
        return es;
    return scope.commit();
}

Morv::ErrorStatus KtDbLayerStateManager::restoreLayerState(std::string_view name,
                                                           KtDbObjectId viewportId, int flags,
                                                           int mask) {
    if (!db_)
        return Morv::eNoDatabase;
    Scope scope(db_);
    KtDbLayerState state;
    Morv::ErrorStatus es =
        readState(db_, scope, layerStatesDictionaryId(false), trimmed(name), state);
    if (es != Morv::eOk)
        return es;
    if (!viewportId.isNull()) {
        // The viewport is opened for reading only to check it before any layer changes; its error
        // ends the call.
        KtDbViewport* vp = nullptr;
        if ((es = scope.open(vp, viewportId, KtDb::kForRead)) != Morv::eOk)
            return es;
    }
    // kUseStateMask takes the mask saved with the state. Either way, only the bits of kAll and
    // kTransparency are kept.
    RestoreContext ctx{db_,
                       (mask == kUseStateMask ? state.mask : mask) & (kAll | kTransparency),
                       !viewportId.isNull(),
                       db_->clayer(),
                       {},
                       {}};
    // willBeCurrent starts as the present current layer, so that layer is kept from freezing when
    // the state's current layer is missing or must stay frozen.
    if (KtDbSlot* s = db_->impl().recordByName("LAYER", state.currentLayer)) {
        // A layer that stays frozen (the mask leaves freezing alone) cannot become current.
        auto* layer = KtDbLayerTableRecord::cast(ktdbStubObject(KtDbObjectId(s)));
        if (layer && (!layer->isFrozen() || (ctx.mask & kFrozen)))
            ctx.willBeCurrent = KtDbObjectId(s);
    }

    std::unordered_set<KtDbObjectId> named;
    for (const KtDbLayerStateLayer& l : state.layers) {
        KtDbLayerTableRecord* rec = nullptr;
        if (l.layerId.isNull() || !named.insert(l.layerId).second ||
            scope.open(rec, l.layerId, KtDb::kForWrite) != Morv::eOk)
            continue; // gone from the drawing, or named twice: the first entry counts
        restoreLayer(ctx, l, rec);
    }
    // named holds every live layer id the state lists, including layers that would not open for
    // write, so unnamedLayersOff leaves all of them alone.
    if ((flags & kUndefTurnOff) && (es = unnamedLayersOff(ctx, scope, named)) != Morv::eOk)
        return es;
    // When no viewport was given, the queued viewport-frozen layers go to the current viewport, if
    // there is one.
    KtDbObjectId vpId = ctx.inViewport ? viewportId : KtDbLayoutManager(db_).currentViewportId();
    if ((es = applyViewport(ctx, scope, vpId)) != Morv::eOk)
        return es;
    // The current layer is set last, once its freezing has been settled.
    if (ctx.willBeCurrent != db_->clayer() && (es = db_->setClayer(ctx.willBeCurrent)) != Morv::eOk)
        return es;
    return scope.commit();
}

Morv::ErrorStatus KtDbLayerStateManager::deleteLayerState(std::string_view name) {
    if (!db_)
        return Morv::eNoDatabase;
    KtDbObjectId dictId = layerStatesDictionaryId(false);
    if (dictId.isNull())
        return Morv::eKeyNotFound;
    Scope scope(db_);
    KtDbDictionary* dict = nullptr;
    KtDbObjectId recId;
    Morv::ErrorStatus es =
        findStateRecord(scope, dictId, trimmed(name), KtDb::kForWrite, dict, recId);
    if (es != Morv::eOk)
        return es;
    KtDbObject* rec = nullptr;
    // The entry leaves the dictionary before the record is opened and erased.
    if ((es = dict->remove(recId)) != Morv::eOk ||
        (es = scope.open(rec, recId, KtDb::kForWrite)) != Morv::eOk ||
        (es = rec->erase(true)) != Morv::eOk)
        return es;
    return scope.commit();
}

Morv::ErrorStatus KtDbLayerStateManager::renameLayerState(std::string_view oldName,
                                                          std::string_view newName) {
    if (!db_)
        return Morv::eNoDatabase;
    newName = trimmed(newName);
    if (!ktdbIsValidName(newName))
        return Morv::eInvalidInput;
    KtDbObjectId dictId = layerStatesDictionaryId(false);
    if (dictId.isNull())
        return Morv::eKeyNotFound;
    Scope scope(db_);
    KtDbDictionary* dict = nullptr;
    KtDbObjectId recId;
    Morv::ErrorStatus es =
        findStateRecord(scope, dictId, trimmed(oldName), KtDb::kForWrite, dict, recId);
    if (es != Morv::eOk)
        return es;
    KtDbObjectId other;
    // Any entry under newName, xrecord or not, blocks the rename unless it is the same record,
    // which lets a state take a new spelling of its own name.
    if (dict->getAt(newName, other) == Morv::eOk && other != recId)
        return Morv::eDuplicateKey;
    if ((es = dict->setName(storedKey(dict, recId), newName)) != Morv::eOk)
        return es;
    return scope.commit();
}
