// Restoring a layer state: the recorded settings go onto the cached layer lists (the caller
// writes those back into the drawing), missing layers and linetypes are made at once, and
// the layers to freeze in the current viewport are collected and applied to it.

#include "CQmLayerStateManDlg.h"

#include "BriskoSettings.h"
#include "BriskoUiService.h"
#include "KtCmColor.h"
#include "KtDbDatabase.h"
#include "KtDbDictionary.h"
#include "KtDbEntity.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbLinetypeTableRecord.h"
#include "KtDbNames.h"
#include "KtDbSymbolTable.h"
#include "KtEdRedraw.h"
#include "KtEdSysVar.h"
#include "QmResourceIds.h"
#include "frame/QmMessageBox.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr const char* kOptionsValue = "LAYSTATEOPTIONS";
constexpr const char* kOptionsPath = "LayerStates";
// The longest linetype or book name written into a list.
constexpr std::size_t kMaxNameChars = 256;
// A recorded layer that shows nothing in a viewport of a layout.
constexpr int kHiddenInLayout =
    QmLayerFlag::kOff | QmLayerFlag::kFrozen | QmLayerFlag::kViewportFrozen;

// At most n characters of UTF-8 text, never cutting one in two.
std::string_view firstChars(std::string_view s, std::size_t n) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            continue;
        if (chars++ == n)
            return s.substr(0, i);
    }
    return s;
}

char* newText(std::string_view s) {
    char* p = new char[s.size() + 1];
    std::memcpy(p, s.data(), s.size());
    p[s.size()] = '\0';
    return p;
}

// ---- Editing a data list in place -------------------------------------------------------

resbuf* insertAfter(resbuf* at, int code) {
    resbuf* rb = ktutNewRb(code);
    rb->rbnext = at->rbnext;
    at->rbnext = rb;
    return rb;
}

resbuf* lastItem(resbuf* list) {
    while (list->rbnext)
        list = list->rbnext;
    return list;
}

void removeItem(resbuf* list, resbuf* item) {
    for (resbuf* rb = list; rb; rb = rb->rbnext)
        if (rb->rbnext == item) {
            rb->rbnext = item->rbnext;
            item->rbnext = nullptr;
            ktutRelRb(item);
            return;
        }
}

void setText(resbuf* rb, std::string_view value) {
    if (rb->resval.rstring && value == rb->resval.rstring)
        return;
    delete[] rb->resval.rstring;
    rb->resval.rstring = newText(value);
}

// The first item of each group a restore changes, found in one walk of the list.
struct LayerItems {
    resbuf* r6 = nullptr;
    resbuf* r62 = nullptr;
    resbuf* r70 = nullptr;
    resbuf* r290 = nullptr;
    resbuf* r370 = nullptr;
    resbuf* r390 = nullptr;
    resbuf* r420 = nullptr;
    resbuf* r430 = nullptr;

    explicit LayerItems(resbuf* list) {
        for (resbuf* rb = list; rb; rb = rb->rbnext) {
            resbuf** slot = nullptr;
            switch (rb->restype) {
            case 6:
                slot = &r6;
                break;
            case 62:
                slot = &r62;
                break;
            case 70:
                slot = &r70;
                break;
            case 290:
                slot = &r290;
                break;
            case 370:
                slot = &r370;
                break;
            case 390:
                slot = &r390;
                break;
            case 420:
                slot = &r420;
                break;
            case 430:
                slot = &r430;
                break;
            default:
                break;
            }
            if (slot && !*slot)
                *slot = rb;
        }
    }
};

// Sets a 16-bit group (rb, the list's first item of that code, or null), adding it at the
// end when the list lacks it, unless the value is what a missing group means anyway.
void setShort(resbuf* list, resbuf* rb, int code, int value, std::optional<int> missingMeans = {}) {
    if (!rb) {
        if (missingMeans == value)
            return;
        rb = insertAfter(lastItem(list), code);
    }
    rb->resval.rint = static_cast<short>(value);
}

// Appends a chain to another and gives the new end.
resbuf* append(resbuf* tail, resbuf* more) {
    tail->rbnext = more;
    return lastItem(tail);
}

bool tableHas(const char* table, const std::string& name) {
    resbuf* rb = ktdbTblSearch(table, name.c_str(), 0);
    ktutRelRb(rb);
    return rb != nullptr;
}

// The list calls without a database of their own work on the working database: for the
// time of a restore it is the manager's drawing.
class WorkingDatabaseScope {
public:
    explicit WorkingDatabaseScope(KtDbDatabase* db) : previous_(ktdbWorkingDatabase()) {
        if (db)
            ktdbSetWorkingDatabase(db);
    }
    ~WorkingDatabaseScope() { ktdbSetWorkingDatabase(previous_); }
    WorkingDatabaseScope(const WorkingDatabaseScope&) = delete;
    WorkingDatabaseScope& operator=(const WorkingDatabaseScope&) = delete;

private:
    KtDbDatabase* previous_;
};

// The viewport a restore works on: the caller's, else the current one of the layout.
KtDbObjectId restoreViewport(bool modelSpace, KtDbObjectId given) {
    if (modelSpace)
        return {};
    return given.isNull() ? ktedGetCurViewportObjectId() : given;
}

// The colour a viewport override gets: the book colour when the host knows it, else the
// true colour, else the index.
KtCmColor overrideColor(const CQmLayerStateInfo& info) {
    KtCmColor color;
    if (info.trueColor() != -1 && !info.colorBook().empty() &&
        briskoHostServices()->findBookColor(info.colorBook(), color))
        return color;
    if (info.trueColor() != -1) {
        const auto rgb = static_cast<std::uint32_t>(qmSwapRedBlue(info.trueColor())) & 0xFFFFFFu;
        if (color.setColor(static_cast<std::uint32_t>(KtCm::kByColor) << 24 | rgb) == Morv::eOk)
            return color;
    }
    color.setColorIndex(info.colorIndex());
    return color;
}

// The layer's colour as recorded: the index (the sign, on or off, stays), the true colour
// and the book colour.
void restoreColor(resbuf* list, resbuf* r62, resbuf* r420, resbuf* r430,
                  const CQmLayerStateInfo& info) {
    const int index = std::abs(info.colorIndex());
    if (index >= 1 && index <= 255)
        r62->resval.rint = static_cast<short>(r62->resval.rint < 0 ? -index : index);
    if (info.trueColor() != -1) {
        if (!r420)
            r420 = insertAfter(r62, 420);
        r420->resval.rlong = qmSwapRedBlue(info.trueColor());
    } else if (r420 && info.colorIndex() != 0) {
        removeItem(list, r420);
        r420 = nullptr;
    }
    if (!info.colorBook().empty() && r420) {
        if (!r430)
            r430 = insertAfter(r420, 430);
        setText(r430, firstChars(info.colorBook(), kMaxNameChars));
    } else if (info.colorBook().empty() && r430) {
        removeItem(list, r430);
    }
}

} // namespace

struct CQmLayerStateManDlg::RestoreContext {
    WorkingDatabaseScope working;
    KtDbObjectId viewport;
    // Folded names of the layers frozen in the viewport when the restore began.
    std::unordered_set<std::string> frozenInViewport;
    // Folded names already in the viewport freeze list.
    std::unordered_set<std::string> listedForFreeze;
    // Folded names of linetypes seen to exist.
    std::unordered_set<std::string> linetypes;
    // Folded plot style name -> its object in the plot style name dictionary (null: none).
    std::unordered_map<std::string, KtDbObjectId> plotStyles;
    // Asked once: the drawing's plot style mode is a look-up in its header.
    bool namedPlotStyles;
    // Where the next layer is expected in the layer map (states list the layers in order).
    std::size_t nextLayer = 0;

    RestoreContext(KtDbDatabase* db, bool modelSpace, KtDbObjectId given, bool named)
        : working(db), viewport(restoreViewport(modelSpace, given)), namedPlotStyles(named) {
        KtDbViewport* vp = nullptr;
        if (viewport.isNull() || ktdbOpenObject(vp, viewport, KtDb::kForRead) != Morv::eOk)
            return;
        std::vector<KtDbObjectId> ids;
        if (vp->getFrozenLayerList(ids) == Morv::eOk)
            for (KtDbObjectId id : ids) {
                KtDbLayerTableRecord* layer = nullptr;
                if (ktdbOpenObject(layer, id, KtDb::kForRead) != Morv::eOk)
                    continue;
                frozenInViewport.insert(ktdbFoldCase(layer->name()));
                layer->close();
            }
        vp->close();
    }
};

// ---- The turn-off-missing option in the configuration ------------------------------------

bool qmReadTurnOffMissingOption() {
    resbuf value{};
    if (morvConfig()->getValue(BriskoConfig::kCurrentProfile, kOptionsPath, kOptionsValue,
                               &value) != kRtNorm)
        return false;
    if (value.restype == kRtStr) {
        delete[] value.resval.rstring;
        return false;
    }
    return value.restype == kRtShort && value.resval.rint != 0;
}

bool qmStoreTurnOffMissingOption(bool turnOffMissing) {
    resbuf value{};
    value.restype = kRtShort;
    value.resval.rint = turnOffMissing ? 1 : 0;
    return morvConfig()->setValue(BriskoConfig::kCurrentProfile, kOptionsPath, kOptionsValue,
                                  &value) == kRtNorm;
}

// ---- Restore ------------------------------------------------------------------------------

int CQmLayerStateManDlg::restoreSelected() {
    Entry* entry = selectedEntry();
    if (!entry)
        return 0;
    QmLayerStateSession& session = qmLayerStateSession();
    session.lastRestoredRow = selectedRow_;
    session.lastRestoredName = entry->state->name();

    CQmLayerState& state = *entry->state;
    if (!ktdbEqualNoCase(qmTrimmed(state.currentLayer()), qmTrimmed(currentLayer_)))
        currentLayer_ = state.currentLayer();
    const int mask =
        (state.restoreMask() & QmRestoreMask::kCarried) | (restoreOptions_ & QmRestoreMask::kAll);
    state.setRestoreMask(mask);

    restoreState(*entry, mask, true);
    ktedRedraw(nullptr, kKtedRedrawShow);
    if (session.turnOffMissing)
        turnOffLayersNotIn(entry->infos);
    // The window closes now and the states are matched again when they are next loaded, so
    // no state's match with the drawing is worked out here.

    session.restored = true;
    qmStoreTurnOffMissingOption(session.turnOffMissing);
    return kQmLayerStateRestored;
}

int CQmLayerStateManDlg::restoreState(Entry& entry, int mask, bool gated) {
    RestoreContext ctx(db_, modelSpace_, viewportId_, !colorDependentPlotStyles());
    restoreCtx_ = &ctx;
    viewportFreeze_.clear();
    int result = 1;
    for (const auto& info : entry.infos)
        if (info && !restoreLayerRecord(*info, mask, gated))
            result = 0;
    if (!modelSpace_ && !(mask & QmRestoreMask::kViewportFrozen)) {
        // The viewport freezes were not asked for: every layer frozen there stays frozen,
        // also those the state does not name (the step below thaws what it is not told).
        for (const auto& layer : layers_)
            if (ctx.frozenInViewport.count(ktdbFoldCase(layer.name)) &&
                ctx.listedForFreeze.insert(ktdbFoldCase(layer.name)).second)
                viewportFreeze_.push_back(layer.name);
    }
    applyViewportFreezeList();
    restoreCtx_ = nullptr;
    return result;
}

int CQmLayerStateManDlg::restoreLayerRecord(const CQmLayerStateInfo& info, int mask, bool gated) {
    // Called on its own (not from restoreState), the record gets a context of its own.
    std::optional<RestoreContext> own;
    if (!restoreCtx_) {
        own.emplace(db_, modelSpace_, viewportId_, !colorDependentPlotStyles());
        restoreCtx_ = &*own;
    }
    struct Reset {
        RestoreContext*& ctx;
        bool owned;
        ~Reset() {
            if (owned)
                ctx = nullptr;
        }
    } reset{restoreCtx_, own.has_value()};
    RestoreContext& ctx = *restoreCtx_;

    using namespace QmRestoreMask;
    const int flags = info.flags();
    const bool model = modelSpace_;
    // Gated, a property needs its option ticked; ungated, the mask decides the on, frozen,
    // locked, plot and viewport settings, and the other properties are always applied.
    auto decided = [&](int bit) {
        return gated ? (restoreOptions_ & bit) != 0 : (mask & bit) != 0;
    };
    auto applied = [&](int bit) { return !gated || (restoreOptions_ & bit) != 0; };
    const std::string& name = info.name();
    // The folded name is needed only for the viewport's lists.
    const bool viewportLists = !modelSpace_ || !ctx.frozenInViewport.empty();
    const std::string key = viewportLists ? ktdbFoldCase(name) : std::string();
    auto freezeInViewport = [&] {
        if (ctx.listedForFreeze.insert(key).second)
            viewportFreeze_.push_back(name);
    };

    if (info.wasCurrent() == 1)
        currentLayer_ = name;
    const bool willBeCurrent = ktdbEqualNoCase(name, qmTrimmed(currentLayer_));

    int onValue = 1;
    if (model && (mask & kOnOff))
        onValue = (flags & QmLayerFlag::kOff) ? 0 : 1;
    int setBits = 0;
    if (model && (mask & kFrozen) && (flags & QmLayerFlag::kFrozen))
        setBits |= 1;
    if ((mask & kNewViewportFrozen) && (flags & QmLayerFlag::kNewViewportFrozen))
        setBits |= 2;
    if ((mask & kLocked) && (flags & QmLayerFlag::kLocked))
        setBits |= 4;
    const int plotValue = (mask & kPlot) ? ((flags & QmLayerFlag::kPlottable) ? 1 : 0) : 1;
    const bool frozenNow = viewportLists && ctx.frozenInViewport.count(key) != 0;
    if (!model) {
        if ((mask & kViewportFrozen) && (flags & QmLayerFlag::kViewportFrozen))
            freezeInViewport();
        if (!(mask & kViewportFrozen) && frozenNow)
            freezeInViewport();
    }
    // The layer that is to be current is never frozen; the user is told.
    auto mayFreeze = [&] {
        if (!willBeCurrent)
            return true;
        qmMessageBoxId(QmRes::kStateFreezeCurrentRefused, MB_OK | MB_ICONEXCLAMATION);
        return false;
    };

    // The plot style's object in the plot style name dictionary, looked up once per name.
    auto plotStyleId = [&](const std::string& styleName) {
        std::string styleKey = ktdbFoldCase(styleName);
        if (auto it = ctx.plotStyles.find(styleKey); it != ctx.plotStyles.end())
            return it->second;
        KtDbObjectId id;
        KtDbDictionaryWithDefault* dict = nullptr;
        if (db_ && db_->getPlotStyleNameDictionary(dict, KtDb::kForRead) == Morv::eOk) {
            if (dict->getAt(styleName, id) != Morv::eOk)
                id = KtDbObjectId();
            dict->close();
        }
        ctx.plotStyles.emplace(std::move(styleKey), id);
        return id;
    };

    resbuf* list = layers_.find(name, ctx.nextLayer);
    if (!list) {
        std::string linetype = info.linetypeName();
        if (!ensureLinetype(linetype))
            return 0;
        int bits = setBits & ~1;
        if ((setBits & 1) && mayFreeze())
            bits |= 1;
        resbuf* made = ktutBuildList(kRtDxf0, "LAYER", 100, "AcDbSymbolTableRecord", 100,
                                     "AcDbLayerTableRecord", 2, name.c_str(), 70, bits, 62,
                                     std::abs(info.colorIndex()), 0);
        if (!made)
            return 0;
        resbuf* tail = lastItem(made);
        if (info.trueColor() != -1) {
            tail = append(
                tail,
                ktutBuildList(420, static_cast<std::int32_t>(qmSwapRedBlue(info.trueColor())), 0));
            if (!info.colorBook().empty())
                tail = append(
                    tail,
                    ktutBuildList(
                        430, std::string(firstChars(info.colorBook(), kMaxNameChars)).c_str(), 0));
        }
        append(tail, ktutBuildList(6, linetype.c_str(), 370, info.lineWeight(), 290, plotValue, 0));
        const int made_ = ktdbEntMake(made);
        ktutRelRb(made);
        if (made_ != kRtNorm)
            return 0;
        // The map holds the layer as the drawing has it now, entity name and all, so that
        // writing the lists back finds nothing to change in it.
        if (resbuf* fresh = ktdbTblSearch("LAYER", name.c_str(), 0))
            layers_.add(name, QmRbList(fresh));
        if (!model && (flags & (QmLayerFlag::kOff | QmLayerFlag::kFrozen)) &&
            (mask & kViewportFrozen))
            freezeInViewport();
        return 1;
    }

    LayerItems items(list);
    // Group 70: frozen, frozen in new viewports, locked.
    resbuf* r70 = items.r70;
    if (!r70) {
        r70 = insertAfter(lastItem(list), 70);
        r70->resval.rint = 0;
    }
    int bits = r70->resval.rint;
    if (model && decided(kFrozen))
        bits &= ~1;
    if (decided(kLocked))
        bits &= ~4;
    if (decided(kNewViewportFrozen))
        bits &= ~2;
    if (model) {
        const bool freeze =
            (setBits & 1) || ((mask & kFrozen) && (flags & QmLayerFlag::kViewportFrozen));
        if (freeze && mayFreeze())
            bits |= 1;
        bits |= setBits & ~1;
    } else {
        bits |= setBits;
        if (flags & kHiddenInLayout) {
            if (mask & kViewportFrozen)
                freezeInViewport();
        } else {
            bits &= ~1; // on and thawed in the state: thawed, whatever the options
        }
    }
    r70->resval.rint = static_cast<short>(bits);

    // In a layout the colour, linetype, lineweight and plot style may go onto the viewport
    // as overrides instead of onto the layer.
    const bool overrides =
        !model && qmLayerStateSession().viewportOverride && !ctx.viewport.isNull();
    std::optional<std::string> overrideLinetype;
    std::optional<int> overrideWeight;
    std::optional<KtDbObjectId> overridePlotStyle;
    bool overrideColour = false;

    if (applied(kLinetype)) {
        std::string linetype = info.linetypeName();
        if (!ensureLinetype(linetype))
            return 0;
        if (overrides)
            overrideLinetype = linetype;
        else if (resbuf* r6 = items.r6)
            setText(r6, firstChars(linetype, kMaxNameChars));
        else
            setText(insertAfter(lastItem(list), 6), firstChars(linetype, kMaxNameChars));
    }
    if (applied(kLineweight)) {
        if (overrides)
            overrideWeight = info.lineWeight();
        else
            setShort(list, items.r370, 370, info.lineWeight());
    }
    if (decided(kPlot))
        setShort(list, items.r290, 290, plotValue, 1);
    if (applied(kPlotStyle) && ctx.namedPlotStyles) {
        KtDbObjectId style = plotStyleId(info.plotStyle());
        if (!style.isNull()) {
            if (overrides) {
                overridePlotStyle = style;
            } else {
                resbuf* r390 = items.r390;
                if (!r390)
                    r390 = insertAfter(lastItem(list), 390);
                ktdbGetJdsName(r390->resval.rlname, style);
            }
        }
    }

    resbuf* r62 = items.r62;
    if (!r62) {
        r62 = insertAfter(lastItem(list), 62);
        r62->resval.rint = 7;
    }
    if (model) {
        if (decided(kOnOff)) {
            const int magnitude = std::abs(static_cast<int>(r62->resval.rint));
            r62->resval.rint = static_cast<short>(onValue ? magnitude : -magnitude);
        }
    } else if (!(flags & kHiddenInLayout) && r62->resval.rint < 0) {
        r62->resval.rint = static_cast<short>(-r62->resval.rint);
    }

    if (applied(kColor)) {
        if (overrides)
            overrideColour = true;
        else
            restoreColor(list, r62, items.r420, items.r430, info);
    }

    if (overrides && (overrideColour || overrideLinetype || overrideWeight || overridePlotStyle)) {
        KtDbLayerTable* table = nullptr;
        KtDbLayerTableRecord* rec = nullptr;
        if (db_ && ktdbOpenObject(table, db_->layerTableId(), KtDb::kForRead) == Morv::eOk) {
            KtDbObjectId linetypeId;
            if (overrideLinetype) {
                KtDbLinetypeTable* linetypes = nullptr;
                if (ktdbOpenObject(linetypes, db_->linetypeTableId(), KtDb::kForRead) ==
                    Morv::eOk) {
                    linetypes->getAt(*overrideLinetype, linetypeId);
                    linetypes->close();
                }
            }
            if (table->getAt(name, rec, KtDb::kForWrite) == Morv::eOk) {
                if (overrideColour)
                    rec->setColor(overrideColor(info), ctx.viewport);
                if (!linetypeId.isNull())
                    rec->setLinetypeObjectId(linetypeId, ctx.viewport);
                if (overrideWeight)
                    rec->setLineWeight(*overrideWeight, ctx.viewport);
                if (overridePlotStyle)
                    rec->setPlotStyleName(*overridePlotStyle, ctx.viewport);
                rec->close();
            }
            table->close();
        }
    }
    return 1;
}

bool CQmLayerStateManDlg::ensureLinetype(std::string& name) {
    std::optional<WorkingDatabaseScope> working;
    if (!restoreCtx_)
        working.emplace(db_);
    auto known = [this](const std::string& n) {
        if (restoreCtx_ && restoreCtx_->linetypes.count(ktdbFoldCase(n)))
            return true;
        if (!tableHas("LTYPE", n))
            return false;
        if (restoreCtx_)
            restoreCtx_->linetypes.insert(ktdbFoldCase(n));
        return true;
    };
    if (known(name))
        return true;
    if (!importedFromDrawing_)
        name = "Continuous";
    if (known(name))
        return true;
    resbuf* list =
        ktutBuildList(kRtDxf0, "LTYPE", 100, "AcDbSymbolTableRecord", 100,
                      "AcDbLinetypeTableRecord", 2, name.c_str(), 70, 0, 3, "Solid line", 0);
    if (!list)
        return false;
    const int made = ktdbEntMake(list);
    ktutRelRb(list);
    if (made != kRtNorm)
        return false;
    if (restoreCtx_)
        restoreCtx_->linetypes.insert(ktdbFoldCase(name));
    return true;
}

void CQmLayerStateManDlg::applyViewportFreezeList() {
    if (!db_ || modelSpace_)
        return;
    const KtDbObjectId vpId = restoreViewport(modelSpace_, viewportId_);
    if (vpId.isNull())
        return;
    std::vector<KtDbObjectId> ids;
    ids.reserve(viewportFreeze_.size());
    KtDbLayerTable* table = nullptr;
    if (ktdbOpenObject(table, db_->layerTableId(), KtDb::kForRead) != Morv::eOk)
        return;
    for (const std::string& name : viewportFreeze_) {
        KtDbObjectId id;
        if (table->getAt(name, id) == Morv::eOk)
            ids.push_back(id);
    }
    table->close();

    // A viewport on a locked layer opens for write only while its layer is unlocked.
    KtDbViewport* vp = nullptr;
    KtDbLayerTableRecord* unlocked = nullptr;
    Morv::ErrorStatus es = ktdbOpenObject(vp, vpId, KtDb::kForWrite);
    if (es == Morv::eOnLockedLayer) {
        if (ktdbOpenObject(vp, vpId, KtDb::kForRead) != Morv::eOk)
            return;
        if (ktdbOpenObject(unlocked, vp->layerId(), KtDb::kForWrite) != Morv::eOk) {
            vp->close();
            return;
        }
        unlocked->setIsLocked(false);
        es = vp->upgradeOpen();
        if (es != Morv::eOk) {
            vp->close();
            unlocked->setIsLocked(true);
            unlocked->close();
            return;
        }
    } else if (es != Morv::eOk) {
        return;
    }
    std::vector<KtDbObjectId> frozen;
    if (vp->getFrozenLayerList(frozen) == Morv::eOk)
        vp->thawLayersInViewport(frozen);
    vp->freezeLayersInViewport(ids);
    vp->close();
    if (unlocked) {
        unlocked->setIsLocked(true);
        unlocked->close();
    }
}

void CQmLayerStateManDlg::turnOffLayersNotIn(const QmLayerStateInfos& infos) {
    std::unordered_set<std::string> named;
    named.reserve(infos.size());
    for (const auto& info : infos)
        if (info)
            named.insert(ktdbFoldCase(info->name()));
    for (QmLayerDataMap::Layer& layer : layers_) {
        if (named.count(ktdbFoldCase(layer.name)))
            continue;
        if (resbuf* r62 = qmFindGroup(layer.list.get(), 62); r62 && r62->resval.rint > 0)
            r62->resval.rint = static_cast<short>(-r62->resval.rint);
    }
}
