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

const char* text(const resbuf* list, int code) {
    const resbuf* rb = qmFindGroup(list, code);
    return rb && rb->resval.rstring ? rb->resval.rstring : "";
}

int integer(const resbuf* list, int code, int fallback) {
    const resbuf* rb = qmFindGroup(list, code);
    if (!rb)
        return fallback;
    return code >= 90 && code <= 99 ? rb->resval.rlong : rb->resval.rint;
}

// The layer's 420 and the 430 that directly follows it.
const resbuf* trueColorItem(const resbuf* list) {
    return qmFindGroup(list, 420);
}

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
    for (const QmLayerDataMap::Layer& layer : layers_) {
        const resbuf* list = layer.list.get();
        auto info = std::make_unique<CQmLayerStateInfo>(initialStyle);
        info->setLayerName(text(list, 2));
        info->setWasCurrent(ktdbEqualNoCase(info->name(), current) ? 1 : 0);
        info->setLinetypeName(text(list, 6));
        info->setLineWeight(integer(list, 370, -3));
        const int color = integer(list, 62, 7);
        info->setColorIndex(std::abs(color));
        int flags = 0;
        if (color < 1)
            flags |= QmLayerFlag::kOff;
        if (const resbuf* tc = trueColorItem(list)) {
            info->setTrueColor(qmSwapRedBlue(tc->resval.rlong));
            info->setColorBookName(bookNameAfter(tc));
        }
        const int bits = integer(list, 70, 0);
        if (bits & 1)
            flags |= QmLayerFlag::kFrozen;
        if (bits & 4)
            flags |= QmLayerFlag::kLocked;
        if (bits & 2)
            flags |= QmLayerFlag::kNewViewportFrozen;
        if (integer(list, 290, 1) != 0)
            flags |= QmLayerFlag::kPlottable;
        KtDbLayerTableRecord* rec = nullptr;
        if (table && table->getAt(layer.name, rec, KtDb::kForRead) == Morv::eOk) {
            if (frozenHere.count(rec->objectId()))
                flags |= QmLayerFlag::kViewportFrozen;
            std::string style = rec->plotStyleName();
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

// A layer as the comparison sees it, read once for all the states compared with it.
struct LiveLayer {
    std::string folded;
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
        byName_.reserve(layers.size());
        for (const QmLayerDataMap::Layer& layer : layers) {
            const resbuf* list = layer.list.get();
            LiveLayer live;
            live.folded = ktdbFoldCase(layer.name);
            const int color = integer(list, 62, 7);
            if (color < 1)
                live.bits |= QmLayerFlag::kOff;
            const int bits = integer(list, 70, 0);
            if (bits & 1)
                live.bits |= QmLayerFlag::kFrozen;
            if (bits & 2)
                live.bits |= QmLayerFlag::kNewViewportFrozen;
            if (bits & 4)
                live.bits |= QmLayerFlag::kLocked;
            if (integer(list, 290, 1) != 0)
                live.bits |= QmLayerFlag::kPlottable;
            live.colorIndex = std::abs(color);
            if (const resbuf* tc = trueColorItem(list)) {
                live.hasTrueColor = true;
                live.trueColor = qmSwapRedBlue(tc->resval.rlong);
                live.book = bookNameAfter(tc);
            }
            live.linetype = text(list, 6);
            live.lineWeight = integer(list, 370, -3);
            KtDbLayerTableRecord* rec = nullptr;
            if (table && table->getAt(layer.name, rec, KtDb::kForRead) == Morv::eOk) {
                live.opened = true;
                live.frozenInViewport = frozenHere.count(rec->objectId()) != 0;
                if (named)
                    live.plotStyleKey = plotStyleKey(rec->plotStyleName());
                rec->close();
            }
            byName_.emplace(live.folded, layers_.size());
            layers_.push_back(std::move(live));
        }
        if (table)
            table->close();
    }

    // The layer of that name; hint is where it is expected (states list the layers in
    // the drawing's order), so that most look-ups need no hashing.
    const LiveLayer* find(const std::string& name, std::size_t& hint) const {
        if (hint < layers_.size() && ktdbEqualNoCase(name, layers_[hint].folded)) {
            // ktdbEqualNoCase folds both sides, so comparing with the folded name is exact.
            return &layers_[hint++];
        }
        auto it = byName_.find(ktdbFoldCase(name));
        if (it == byName_.end())
            return nullptr;
        hint = it->second + 1;
        return &layers_[it->second];
    }

private:
    std::vector<LiveLayer> layers_;
    std::unordered_map<std::string, std::size_t> byName_;
};

bool matchesLayers(const CQmLayerStateManDlg::Entry& entry, const LiveLayers& live, bool named) {
    constexpr int kBits = QmLayerFlag::kFrozen | QmLayerFlag::kNewViewportFrozen |
                          QmLayerFlag::kLocked | QmLayerFlag::kPlottable | QmLayerFlag::kOff;
    std::size_t hint = 0;
    for (const auto& info : entry.infos) {
        const LiveLayer* layer = live.find(info->name(), hint);
        if (!layer)
            return false;
        bool same = ktdbEqualNoCase(info->linetype(), layer->linetype) &&
                    info->lineWeight() == layer->lineWeight &&
                    info->colorIndex() == layer->colorIndex &&
                    (info->flags() & kBits) == layer->bits;
        if (same && layer->hasTrueColor)
            same = info->trueColor() == layer->trueColor && info->colorBook() == layer->book;
        if (same && layer->opened) {
            same = layer->frozenInViewport == ((info->flags() & QmLayerFlag::kViewportFrozen) != 0);
            if (same && named)
                same = plotStyleKey(info->plotStyle()) == layer->plotStyleKey;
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
    state.setMatchesDrawing(matchesLayers(entry, live, named) ? 1 : 0);
}

void CQmLayerStateManDlg::computeAllMatches() {
    // The layers are read once for all the states.
    const bool named = !colorDependentPlotStyles();
    std::unique_ptr<LiveLayers> live;
    for (auto& entry : listed_) {
        CQmLayerState& state = *entry->state;
        state.setMatchesDrawing(0);
        if (!ktdbEqualNoCase(qmTrimmed(state.currentLayer()), qmTrimmed(currentLayer_)))
            continue;
        if (!live)
            live = std::make_unique<LiveLayers>(layers_, db_, modelSpace_, viewportId_, named);
        state.setMatchesDrawing(matchesLayers(*entry, *live, named) ? 1 : 0);
    }
}
