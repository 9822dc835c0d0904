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
#include <unordered_set>

namespace {

std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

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
    state->setStateName(std::string(trimmed(name)));
    state->setDescription(std::string(trimmed(description)));
    int tilemode = 1;
    const bool layout = ktedGetVarInt("TILEMODE", tilemode) == kRtNorm && tilemode != 1;
    state->setSpaceKind(layout ? QmSpaceKind::kLayout : QmSpaceKind::kModel);
    state->setMatchesDrawing(1);
    return state;
}

QmLayerStateInfos CQmLayerStateManDlg::captureLayers() const {
    QmLayerStateInfos infos;
    infos.reserve(layers_.size());
    const std::string current(trimmed(currentLayer_));
    const auto frozenHere = viewportFrozenLayers(modelSpace_, viewportId_);
    KtDbLayerTable* table = nullptr;
    if (db_ && ktdbOpenObject(table, db_->layerTableId(), KtDb::kForRead) != Morv::eOk)
        table = nullptr;
    const char* localNormal = ktdbGetReservedString(5, true);
    for (const QmLayerDataMap::Layer& layer : layers_) {
        const resbuf* list = layer.list.get();
        auto info = std::make_unique<CQmLayerStateInfo>(initialPlotStyleName());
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
        if (colorDependentPlotStyles())
            info->setPlotStyleName(colorPlotStyleName(info->colorIndex()));
        info->setFlags(flags);
        infos.push_back(std::move(info));
    }
    if (table)
        table->close();
    return infos;
}

void CQmLayerStateManDlg::computeMatches(Entry& entry) const {
    CQmLayerState& state = *entry.state;
    state.setMatchesDrawing(0);
    if (!ktdbEqualNoCase(trimmed(state.currentLayer()), trimmed(currentLayer_)))
        return;
    const auto frozenHere = viewportFrozenLayers(modelSpace_, viewportId_);
    KtDbLayerTable* table = nullptr;
    if (db_ && ktdbOpenObject(table, db_->layerTableId(), KtDb::kForRead) != Morv::eOk)
        table = nullptr;
    const bool named = !colorDependentPlotStyles();
    constexpr int kBits = QmLayerFlag::kFrozen | QmLayerFlag::kNewViewportFrozen |
                          QmLayerFlag::kLocked | QmLayerFlag::kPlottable | QmLayerFlag::kOff;
    bool matches = true;
    for (const auto& info : entry.infos) {
        const resbuf* list = layers_.find(info->name());
        if (!list) {
            matches = false;
            break;
        }
        int live = 0;
        const int color = integer(list, 62, 7);
        if (color < 1)
            live |= QmLayerFlag::kOff;
        const int bits = integer(list, 70, 0);
        if (bits & 1)
            live |= QmLayerFlag::kFrozen;
        if (bits & 2)
            live |= QmLayerFlag::kNewViewportFrozen;
        if (bits & 4)
            live |= QmLayerFlag::kLocked;
        if (integer(list, 290, 1) != 0)
            live |= QmLayerFlag::kPlottable;
        bool same = ktdbEqualNoCase(info->linetype(), text(list, 6)) &&
                    info->lineWeight() == integer(list, 370, -3) &&
                    info->colorIndex() == std::abs(color) && (info->flags() & kBits) == live;
        if (same) {
            if (const resbuf* tc = trueColorItem(list))
                same = info->trueColor() == qmSwapRedBlue(tc->resval.rlong) &&
                       info->colorBook() == bookNameAfter(tc);
        }
        KtDbLayerTableRecord* rec = nullptr;
        if (same && table && table->getAt(info->name(), rec, KtDb::kForRead) == Morv::eOk) {
            const bool frozenInViewport = frozenHere.count(rec->objectId()) != 0;
            same = frozenInViewport == ((info->flags() & QmLayerFlag::kViewportFrozen) != 0);
            if (same && named)
                same = plotStyleKey(info->plotStyle()) == plotStyleKey(rec->plotStyleName());
            rec->close();
        }
        if (!same) {
            matches = false;
            break;
        }
    }
    if (table)
        table->close();
    state.setMatchesDrawing(matches ? 1 : 0);
}

void CQmLayerStateManDlg::computeAllMatches() {
    for (auto& entry : listed_)
        computeMatches(*entry);
}
