// Capturing the present layers as a state, and comparing a state with them.

#include "CQmLayerStateManDlg.h"

#include "KtDbDatabase.h"
#include "KtDbEntity.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbNames.h"
#include "KtDbReservedString.h"
#include "KtDbSymbolTable.h"
#include "KtEdSysVar.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

namespace {

// The groups of a layer's list that a capture and a comparison read, found in one walk
// (the first item of each code, as qmFindGroup finds it).
struct LayerGroups {
    const resbuf* r2 = nullptr;
    const resbuf* r6 = nullptr;
    const resbuf* r62 = nullptr;
    const resbuf* r70 = nullptr;
    const resbuf* r290 = nullptr;
    const resbuf* r370 = nullptr;
    const resbuf* r420 = nullptr;

    explicit LayerGroups(const resbuf* list) {
        for (const resbuf* rb = list; rb; rb = rb->rbnext) {
            const resbuf** slot = nullptr;
            switch (rb->restype) {
            case 2:
                slot = &r2;
                break;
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
            case 420:
                slot = &r420;
                break;
            default:
                break;
            }
            if (slot && !*slot)
                *slot = rb;
        }
    }
    static const char* text(const resbuf* rb) {
        return rb && rb->resval.rstring ? rb->resval.rstring : "";
    }
    static int integer(const resbuf* rb, int fallback) { return rb ? rb->resval.rint : fallback; }
};

// The plot style names of the layer records, by the plot style object they point to: a
// drawing of many layers uses a few.
class PlotStyleNames {
public:
    const std::string& of(const KtDbLayerTableRecord& rec) {
        auto [it, added] = names_.try_emplace(rec.plotStyleNameId());
        if (added)
            it->second = rec.plotStyleName();
        return it->second;
    }

private:
    std::unordered_map<KtDbObjectId, std::string> names_;
};

// The book name of a layer's colour: the 430 that directly follows its 420.
std::string bookNameAfter(const resbuf* trueColor) {
    const resbuf* next = trueColor ? trueColor->rbnext : nullptr;
    return next && next->restype == 430 && next->resval.rstring ? next->resval.rstring : "";
}

// "Normal" and the host's local name for it are one plot style.
std::string plotStyleKey(std::string_view name) {
    const char* local = ktdbGetReservedString(5, true);
    if (ktdbEqualNoCase(name, "Normal") || (local && ktdbEqualNoCase(name, local)))
        return "normal";
    return ktdbFoldCase(name);
}

// The layers frozen in the current viewport: only when a layout is active and the current
// viewport is a viewport entity.
std::unordered_set<KtDbObjectId> viewportFrozenLayers(bool modelSpace, KtDbObjectId viewportId) {
    std::unordered_set<KtDbObjectId> frozen;
    if (modelSpace)
        return frozen;
    if (viewportId.isNull())
        viewportId = ktedGetCurViewportObjectId();
    KtDbViewport* vp = nullptr;
    if (viewportId.isNull() || ktdbOpenObject(vp, viewportId, KtDb::kForRead) != Morv::eOk)
        return frozen;
    std::vector<KtDbObjectId> ids;
    if (vp->getFrozenLayerList(ids) == Morv::eOk)
        for (KtDbObjectId id : ids)
            frozen.insert(id);
    vp->close();
    return frozen;
}

} // namespace

std::unique_ptr<CQmLayerState> CQmLayerStateManDlg::newState(std::string_view name,
                                                             std::string_view description) const {
    auto state = std::make_unique<CQmLayerState>();
    state->setRestoreMask(QmRestoreMask::kAll);
    std::string clayer;
    if (ktedGetVarString("CLAYER", clayer) == kRtNorm)
        state->setCurrentLayer(clayer);
    state->setStateName(std::string(qmTrimmed(name)));
    state->setDescription(std::string(qmTrimmed(description)));
    int tilemode = 1;
    const bool layout = ktedGetVarInt("TILEMODE", tilemode) == kRtNorm && tilemode != 1;
    state->setSpaceKind(layout ? QmSpaceKind::kLayout : QmSpaceKind::kModel);
    state->setMatchesDrawing(1);
    return state;
}

QmLayerStateInfos CQmLayerStateManDlg::captureLayers() const {
    QmLayerStateInfos infos;
    infos.reserve(layers_.size());
    const std::string current(qmTrimmed(currentLayer_));
    const auto frozenHere = viewportFrozenLayers(modelSpace_, viewportId_);
    KtDbLayerTable* table = nullptr;
    if (db_ && ktdbOpenObject(table, db_->layerTableId(), KtDb::kForRead) != Morv::eOk)
        table = nullptr;
    const char* localNormal = ktdbGetReservedString(5, true);
    // Asked once: each is a look-up in the drawing's header or the resource library.
    const bool colorDependent = colorDependentPlotStyles();
    const std::string initialStyle = initialPlotStyleName();
    std::vector<std::string> colorStyles(colorDependent ? 257 : 0);
    for (std::size_t c = 0; c < colorStyles.size(); ++c)
        colorStyles[c] = colorPlotStyleName(static_cast<int>(c));
    PlotStyleNames styleNames;
    for (const QmLayerDataMap::Layer& layer : layers_) {
        const LayerGroups g(layer.list.get());
        auto info = std::make_unique<CQmLayerStateInfo>(initialStyle);
        info->setLayerName(LayerGroups::text(g.r2));
        info->setWasCurrent(ktdbEqualNoCase(info->name(), current) ? 1 : 0);
        info->setLinetypeName(LayerGroups::text(g.r6));
        info->setLineWeight(LayerGroups::integer(g.r370, -3));
        const int color = LayerGroups::integer(g.r62, 7);
        info->setColorIndex(std::abs(color));
        int flags = 0;
        if (color < 1)
            flags |= QmLayerFlag::kOff;
        if (const resbuf* tc = g.r420) {
            info->setTrueColor(qmSwapRedBlue(tc->resval.rlong));
            info->setColorBookName(bookNameAfter(tc));
        }
        const int bits = LayerGroups::integer(g.r70, 0);
        if (bits & 1)
            flags |= QmLayerFlag::kFrozen;
        if (bits & 4)
            flags |= QmLayerFlag::kLocked;
        if (bits & 2)
            flags |= QmLayerFlag::kNewViewportFrozen;
        if (LayerGroups::integer(g.r290, 1) != 0)
            flags |= QmLayerFlag::kPlottable;
        KtDbLayerTableRecord* rec = nullptr;
        if (table && table->getAt(layer.name, rec, KtDb::kForRead) == Morv::eOk) {
            if (frozenHere.count(rec->objectId()))
                flags |= QmLayerFlag::kViewportFrozen;
            std::string style = styleNames.of(*rec);
            if (ktdbEqualNoCase(style, "Normal") && localNormal)
                style = localNormal;
            if (!style.empty())
                info->setPlotStyleName(style);
            rec->close();
        }
        if (colorDependent)
            info->setPlotStyleName(info->colorIndex() <= 256
                                       ? colorStyles[static_cast<std::size_t>(info->colorIndex())]
                                       : colorPlotStyleName(info->colorIndex()));
        info->setFlags(flags);
        infos.push_back(std::move(info));
    }
    if (table)
        table->close();
    return infos;
}

namespace {

// Names as a state records them and as the drawing has them are nearly always the same
// text; only when they are not are they folded.
bool sameNoCase(const std::string& a, const std::string& b) {
    return a == b || ktdbEqualNoCase(a, b);
}

// A layer as the comparison sees it, read once for all the states compared with it.
struct LiveLayer {
    std::string name;
    int bits = 0; // off, frozen, frozen in new viewports, locked, plottable
    int colorIndex = 0;
    bool hasTrueColor = false;
    int trueColor = -1;
    std::string book;
    std::string linetype;
    int lineWeight = -3;
    bool opened = false; // the record was found in the layer table
    bool frozenInViewport = false;
    std::string plotStyleKey;
};

class LiveLayers {
public:
    LiveLayers(const QmLayerDataMap& layers, KtDbDatabase* db, bool modelSpace,
               KtDbObjectId viewportId, bool named) {
        const auto frozenHere = viewportFrozenLayers(modelSpace, viewportId);
        KtDbLayerTable* table = nullptr;
        if (db && ktdbOpenObject(table, db->layerTableId(), KtDb::kForRead) != Morv::eOk)
            table = nullptr;
        layers_.reserve(layers.size());
        PlotStyleNames styleNames;
        std::unordered_map<std::string, std::string> styleKeys;
        for (const QmLayerDataMap::Layer& layer : layers) {
            const LayerGroups g(layer.list.get());
            LiveLayer live;
            live.name = layer.name;
            const int color = LayerGroups::integer(g.r62, 7);
            if (color < 1)
                live.bits |= QmLayerFlag::kOff;
            const int bits = LayerGroups::integer(g.r70, 0);
            if (bits & 1)
                live.bits |= QmLayerFlag::kFrozen;
            if (bits & 2)
                live.bits |= QmLayerFlag::kNewViewportFrozen;
            if (bits & 4)
                live.bits |= QmLayerFlag::kLocked;
            if (LayerGroups::integer(g.r290, 1) != 0)
                live.bits |= QmLayerFlag::kPlottable;
            live.colorIndex = std::abs(color);
            if (const resbuf* tc = g.r420) {
                live.hasTrueColor = true;
                live.trueColor = qmSwapRedBlue(tc->resval.rlong);
                live.book = bookNameAfter(tc);
            }
            live.linetype = LayerGroups::text(g.r6);
            live.lineWeight = LayerGroups::integer(g.r370, -3);
            KtDbLayerTableRecord* rec = nullptr;
            if (table && table->getAt(layer.name, rec, KtDb::kForRead) == Morv::eOk) {
                live.opened = true;
                live.frozenInViewport = frozenHere.count(rec->objectId()) != 0;
                if (named) {
                    const std::string& style = styleNames.of(*rec);
                    auto [key, added] = styleKeys.try_emplace(style);
                    if (added)
                        key->second = plotStyleKey(style);
                    live.plotStyleKey = key->second;
                }
                rec->close();
            }
            layers_.push_back(std::move(live));
        }
        if (table)
            table->close();
    }

    // The layer of that name; hint is where it is expected (states list the layers in
    // the drawing's order), so that most look-ups need no hashing.
    const LiveLayer* find(const std::string& name, std::size_t& hint) const {
        if (hint < layers_.size() && sameNoCase(name, layers_[hint].name))
            return &layers_[hint++];
        if (byName_.empty()) {
            // Made when a state first lists a layer out of the drawing's order.
            byName_.reserve(layers_.size());
            for (std::size_t i = 0; i < layers_.size(); ++i)
                byName_.emplace(ktdbFoldCase(layers_[i].name), i);
        }
        auto it = byName_.find(ktdbFoldCase(name));
        if (it == byName_.end())
            return nullptr;
        hint = it->second + 1;
        return &layers_[it->second];
    }

private:
    std::vector<LiveLayer> layers_;
    mutable std::unordered_map<std::string, std::size_t> byName_; // folded name
};

// The plot style keys of the names a state records: a state of many layers uses a few.
class PlotStyleKeys {
public:
    const std::string& of(const std::string& name) {
        auto [it, added] = keys_.try_emplace(name);
        if (added)
            it->second = plotStyleKey(name);
        return it->second;
    }

private:
    std::unordered_map<std::string, std::string> keys_;
};

bool matchesLayers(const CQmLayerStateManDlg::Entry& entry, const LiveLayers& live, bool named,
                   PlotStyleKeys& styleKeys) {
    constexpr int kBits = QmLayerFlag::kFrozen | QmLayerFlag::kNewViewportFrozen |
                          QmLayerFlag::kLocked | QmLayerFlag::kPlottable | QmLayerFlag::kOff;
    std::size_t hint = 0;
    for (const auto& info : entry.infos) {
        const LiveLayer* layer = live.find(info->name(), hint);
        if (!layer)
            return false;
        bool same = sameNoCase(info->linetype(), layer->linetype) &&
                    info->lineWeight() == layer->lineWeight &&
                    info->colorIndex() == layer->colorIndex &&
                    (info->flags() & kBits) == layer->bits;
        if (same && layer->hasTrueColor)
            same = info->trueColor() == layer->trueColor && info->colorBook() == layer->book;
        if (same && layer->opened) {
            same = layer->frozenInViewport == ((info->flags() & QmLayerFlag::kViewportFrozen) != 0);
            if (same && named)
                same = styleKeys.of(info->plotStyle()) == layer->plotStyleKey;
        }
        if (!same)
            return false;
    }
    return true;
}

} // namespace

void CQmLayerStateManDlg::computeMatches(Entry& entry) const {
    CQmLayerState& state = *entry.state;
    state.setMatchesDrawing(0);
    if (!ktdbEqualNoCase(qmTrimmed(state.currentLayer()), qmTrimmed(currentLayer_)))
        return;
    const bool named = !colorDependentPlotStyles();
    const LiveLayers live(layers_, db_, modelSpace_, viewportId_, named);
    PlotStyleKeys styleKeys;
    state.setMatchesDrawing(matchesLayers(entry, live, named, styleKeys) ? 1 : 0);
}

void CQmLayerStateManDlg::computeAllMatches() {
    // The layers are read once for all the states.
    const bool named = !colorDependentPlotStyles();
    std::unique_ptr<LiveLayers> live;
    PlotStyleKeys styleKeys;
    for (auto& entry : listed_) {
        CQmLayerState& state = *entry->state;
        state.setMatchesDrawing(0);
        if (!ktdbEqualNoCase(qmTrimmed(state.currentLayer()), qmTrimmed(currentLayer_)))
            continue;
        if (!live)
            live = std::make_unique<LiveLayers>(layers_, db_, modelSpace_, viewportId_, named);
        state.setMatchesDrawing(matchesLayers(*entry, *live, named, styleKeys) ? 1 : 0);
    }
}
