#include "CMorvLayerP.h"

#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "KtDbEntity.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbNames.h"
#include "KtDbSymbolTable.h"
#include "KtEdSysVar.h"

#include <memory>

namespace {

const resbuf* item(const resbuf* list, int code) {
    return qmFindGroup(list, code);
}

// Whether the list says anything about the layer that the drawing does not: the groups a
// restore changes. Names compare without regard to case; a colour group present on one
// side only is a difference; a missing plot flag means plottable.
bool differs(const CMorvLayerP::Drawn& a, const CMorvLayerP::Drawn& b, bool namedPlotStyles) {
    auto sameText = [](const std::string& x, const std::string& y) {
        return x == y || ktdbEqualNoCase(x, y);
    };
    return a.flags != b.flags || a.color != b.color || a.plot != b.plot ||
           a.hasLineWeight != b.hasLineWeight || a.lineWeight != b.lineWeight ||
           a.hasTrueColor != b.hasTrueColor || a.trueColor != b.trueColor ||
           a.hasBook != b.hasBook || !sameText(a.book, b.book) || !sameText(a.name, b.name) ||
           !sameText(a.linetype, b.linetype) ||
           (namedPlotStyles && (a.hasPlotStyle != b.hasPlotStyle || a.plotStyle != b.plotStyle));
}

} // namespace

// The list's groups that differ from the drawing's, behind its entity name: only they go to
// ktdbEntMod, which then has little to merge. A colour goes as a whole (62 with the 420 and
// 430 the list has), since a colour written without its true colour or book loses them.
resbuf* CMorvLayerP::changesOf(const resbuf* list, const Drawn& wanted, const Drawn& was,
                               bool namedPlotStyles) {
    auto sameText = [](const std::string& x, const std::string& y) {
        return x == y || ktdbEqualNoCase(x, y);
    };
    const bool colour = wanted.color != was.color || wanted.hasTrueColor != was.hasTrueColor ||
                        wanted.trueColor != was.trueColor || wanted.hasBook != was.hasBook ||
                        !sameText(wanted.book, was.book);
    resbuf* head = ktutBuildList(-1, item(list, -1)->resval.rlname, 0);
    resbuf* tail = head;
    for (const resbuf* rb = list; rb && tail; rb = rb->rbnext) {
        bool take = false;
        switch (rb->restype) {
        case 2:
            take = !sameText(wanted.name, was.name);
            break;
        case 6:
            take = !sameText(wanted.linetype, was.linetype);
            break;
        case 62:
        case 420:
        case 430:
            take = colour;
            break;
        case 70:
            take = wanted.flags != was.flags;
            break;
        case 290:
            take = wanted.plot != was.plot;
            break;
        case 370:
            take = wanted.lineWeight != was.lineWeight;
            break;
        case 390:
            take = namedPlotStyles && wanted.plotStyle != was.plotStyle;
            break;
        default:
            break;
        }
        if (!take)
            continue;
        resbuf* copy = nullptr;
        switch (rb->restype) {
        case 2:
        case 6:
        case 430:
            copy = ktutBuildList(rb->restype, rb->resval.rstring ? rb->resval.rstring : "", 0);
            break;
        case 390:
            copy = ktutBuildList(390, rb->resval.rlname, 0);
            break;
        case 420:
            copy = ktutBuildList(420, rb->resval.rlong, 0);
            break;
        default:
            copy = ktutBuildList(rb->restype, static_cast<int>(rb->resval.rint), 0);
            break;
        }
        if (!copy) {
            ktutRelRb(head);
            return nullptr;
        }
        tail->rbnext = copy;
        tail = copy;
    }
    return head;
}

CMorvLayerP::Drawn CMorvLayerP::drawnOf(const resbuf* list) {
    Drawn d;
    d.list = list;
    for (const resbuf* rb = list; rb; rb = rb->rbnext) {
        const char* text = rb->resval.rstring ? rb->resval.rstring : "";
        switch (rb->restype) {
        case 2:
            d.name = text;
            break;
        case 6:
            d.linetype = text;
            break;
        case 62:
            d.color = rb->resval.rint;
            break;
        case 70:
            d.flags = rb->resval.rint;
            break;
        case 290:
            d.plot = rb->resval.rint;
            break;
        case 370:
            d.hasLineWeight = true;
            d.lineWeight = rb->resval.rint;
            break;
        case 390:
            d.hasPlotStyle = true;
            d.plotStyle = rb->resval.rlname[0];
            break;
        case 420:
            d.hasTrueColor = true;
            d.trueColor = rb->resval.rlong;
            break;
        case 430:
            d.hasBook = true;
            d.book = text;
            break;
        default:
            break;
        }
    }
    return d;
}

void CMorvLayerP::setModelSpace(bool modelSpace) {
    modelSpace_ = modelSpace;
    manager_.setModelSpace(modelSpace);
}

void CMorvLayerP::clearViews() {
    lists_.clear();
    names_.clear();
}

void CMorvLayerP::prepare(KtDbDatabase* db) {
    int tilemode = 1;
    setDatabase(db);
    setModelSpace(ktedGetVarInt("TILEMODE", tilemode) != kRtNorm || tilemode == 1);
    loadLayers();
    std::string clayer;
    if (ktedGetVarString("CLAYER", clayer) != kRtNorm)
        clayer = "0";
    setCurrentLayerName(clayer);
    manager_.setCurrentLayerName(clayer);
}

int CMorvLayerP::loadLayers() {
    manager_.setDatabase(db_);
    manager_.layerMap().clear();
    clearViews();
    viewportFrozen_.clear();
    drawn_.clear();
    KtApDocument* doc = ktDocManagerPtr()->curDocument();
    if (!doc || !doc->database() || !db_)
        return 0;

    // In a layout the layers frozen in the current viewport are noted. A layout whose sheet
    // is current has no viewport to look at; one that is named but cannot be opened stops
    // the load.
    KtDbViewport* vp = nullptr;
    if (!modelSpace_) {
        const KtDbObjectId vpId = ktedGetCurViewportObjectId();
        if (!vpId.isNull() && ktdbOpenObject(vp, vpId, KtDb::kForRead) != Morv::eOk)
            return 0;
    }
    auto closeViewport = [&vp] {
        if (vp)
            vp->close();
        vp = nullptr;
    };

    KtDbLayerTable* table = nullptr;
    if (ktdbOpenObject(table, db_->layerTableId(), KtDb::kForRead) != Morv::eOk) {
        closeViewport();
        return 1;
    }
    KtDbSymbolTableIterator* rawIt = nullptr;
    const Morv::ErrorStatus es = table->newIterator(rawIt, true, true);
    table->close();
    std::unique_ptr<KtDbSymbolTableIterator> it(rawIt);
    if (es != Morv::eOk || !it) {
        closeViewport();
        return 1;
    }
    QmLayerDataMap& map = manager_.layerMap();
    for (; !it->done(); it->step()) {
        KtDbSymbolTableRecord* rec = nullptr;
        if (it->getRecord(rec, KtDb::kForRead) != Morv::eOk)
            continue;
        std::string name = rec->name();
        const KtDbObjectId id = rec->objectId();
        rec->close();
        ktds_name ename = {0, 0};
        resbuf* list = ktdbGetJdsName(ename, id) == Morv::eOk ? ktdbEntGet(ename) : nullptr;
        if (!list)
            continue;
        if (vp && vp->isLayerFrozenInViewport(id))
            viewportFrozen_.push_back(name);
        names_.push_back(std::move(name));
        lists_.push_back(list);
        drawn_.push_back(drawnOf(list));
    }
    closeViewport();
    // The map takes the lists once their number is known, so that it grows nothing.
    map.reserve(names_.size());
    for (std::size_t i = 0; i < names_.size(); ++i)
        map.add(names_[i], QmRbList(lists_[i]));
    return 1;
}

void CMorvLayerP::reloadFromStateManager() {
    clearViews();
    const QmLayerDataMap& map = manager_.layerMap();
    lists_.reserve(map.size());
    names_.reserve(map.size());
    for (const QmLayerDataMap::Layer& layer : map) {
        lists_.push_back(layer.list.get());
        names_.push_back(layer.name);
    }
}

int CMorvLayerP::writeChangedLayers() {
    currentLayer_ = manager_.currentLayerName();
    reloadFromStateManager();
    const bool named = db_ && !db_->plotStyleMode();
    std::vector<const resbuf*> failed;
    for (std::size_t i = 0; i < lists_.size(); ++i) {
        const resbuf* list = lists_[i];
        const resbuf* self = item(list, -1);
        if (!self) {
            if (ktdbEntMake(list) != kRtNorm)
                failed.push_back(nullptr);
            continue;
        }
        // A list loaded here is compared with what was loaded; any other (a layer made
        // since) with what the drawing has now.
        const Drawn wanted = drawnOf(list);
        const bool loadedHere = i < drawn_.size() && drawn_[i].list == list;
        Drawn was;
        if (loadedHere) {
            was = drawn_[i];
        } else if (resbuf* now = ktdbEntGet(self->resval.rlname)) {
            was = drawnOf(now);
            ktutRelRb(now);
        } else {
            failed.push_back(list);
            continue;
        }
        if (!differs(wanted, was, named))
            continue;
        resbuf* changes = changesOf(list, wanted, was, named);
        const int written = changes ? ktdbEntMod(changes) : kRtError;
        ktutRelRb(changes);
        if (written != kRtNorm)
            failed.push_back(list);
        else if (loadedHere)
            drawn_[i] = wanted;
    }
    // A layer that was current a moment ago cannot be frozen, nor can a frozen layer be
    // made current: the current layer changes between the two passes.
    std::string clayer;
    int failures = 0;
    if ((ktedGetVarString("CLAYER", clayer) != kRtNorm ||
         !ktdbEqualNoCase(clayer, currentLayer_)) &&
        ktedSetVarString("CLAYER", currentLayer_) != kRtNorm)
        ++failures;
    for (const resbuf* list : failed)
        if (!list || ktdbEntMod(list) != kRtNorm)
            ++failures;
    return failures;
}
