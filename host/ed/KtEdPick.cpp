#include "KtEdPick.h"

#include "BriskoSettings.h"
#include "KtApDocManager.h"
#include "KtDbBlockTableRecord.h"
#include "KtDbDatabase.h"
#include "KtDbDatabaseReactor.h"
#include "KtDbEntity.h"
#include "KtDbLayoutManager.h"
#include "KtEdSysVar.h"
#include "ktds.h"

#include <cmath>
#include <memory>

namespace {

constexpr const char* kSection = "General";
constexpr const char* kApertureValue = "PickAperture";
constexpr double kDefaultAperture = 0.5;

// The index of the last drawing picked in, kept while the drawing changes: a drawing of a
// million entities is indexed once (or handed over by the drawing view, which walked it
// already), and the entities changed since are brought up to date by the next pick.
class PickCache : public KtDbDatabaseReactor {
public:
    ~PickCache() override { detach(); }

    KtGePicker& pickerFor(KtDbDatabase* db, KtDbObjectId block, KtDbObjectId viewport) {
        attach(db);
        if (!picker_ || block != block_) {
            block_ = block;
            viewport_ = viewport;
            picker_ = std::make_unique<KtGePicker>(block, KtGeDrawWalker(viewport));
        } else if (viewport != viewport_) {
            // The index holds every entity of the block: another viewport only sees others.
            viewport_ = viewport;
            picker_->setWalker(KtGeDrawWalker(viewport));
        }
        return *picker_;
    }

    void offer(KtDbDatabase* db, KtDbObjectId block, KtGeSpatialIndex index) {
        if (db_ == db && picker_ && block == block_ && picker_->isBuilt())
            return;
        attach(db);
        if (!picker_ || block != block_) {
            block_ = block;
            viewport_ = {};
            picker_ = std::make_unique<KtGePicker>(block, KtGeDrawWalker());
        }
        picker_->adopt(std::move(index));
    }

    bool holdsIndex(const KtDbDatabase* db, KtDbObjectId block) const {
        return db_ == db && picker_ && block == block_ && picker_->isBuilt();
    }

    void objectAppended(const KtDbDatabase*, const KtDbObject* o) override { changed(o); }
    void objectUnAppended(const KtDbDatabase*, const KtDbObject* o) override { changed(o); }
    void objectReAppended(const KtDbDatabase*, const KtDbObject* o) override { changed(o); }
    void objectModified(const KtDbDatabase*, const KtDbObject* o) override { changed(o); }
    void objectErased(const KtDbDatabase*, const KtDbObject* o, bool) override { changed(o); }
    void goodbye(const KtDbDatabase*) override {
        db_ = nullptr;
        picker_.reset();
    }

private:
    // The index holds where entities are, whatever their layers: only a change of an entity
    // or of a block definition moves something. Layer records, dictionaries and the like
    // leave it valid, and so does a viewport of another block (freezing a layer in the
    // current viewport while picking in model space through it). An entity of the block
    // picked in is looked at again by itself; one inside a block definition may show in
    // any reference, which needs a new index.
    void changed(const KtDbObject* o) {
        if (!picker_ || !o)
            return;
        const std::string& type = o->dxfName();
        const auto* entity = dynamic_cast<const KtDbEntity*>(o);
        if (!entity) {
            if (type == "BLOCK_RECORD" && !isLayoutBlock(o->objectId()))
                picker_->invalidate();
            return;
        }
        if (type == "VIEWPORT" && o->ownerId() != block_)
            return;
        // A vertex or an attribute changes what its owner shows.
        KtDbObjectId top = entity->objectId();
        KtDbObjectId owner = entity->ownerId();
        if (const auto* holder = dynamic_cast<const KtDbEntity*>(ktdbStubObject(owner))) {
            top = owner;
            owner = holder->ownerId();
        }
        if (owner == block_)
            picker_->changed(top);
        else if (!isLayoutBlock(owner))
            picker_->invalidate();
    }
    static bool isLayoutBlock(KtDbObjectId id) {
        const auto* rec = dynamic_cast<const KtDbBlockTableRecord*>(ktdbStubObject(id));
        return rec && rec->isLayout();
    }
    void attach(KtDbDatabase* db) {
        if (db == db_)
            return;
        detach();
        db_ = db;
        db_->addReactor(this);
    }
    void detach() {
        if (db_)
            db_->removeReactor(this);
        db_ = nullptr;
        picker_.reset();
    }
    KtDbDatabase* db_ = nullptr;
    KtDbObjectId block_, viewport_;
    std::unique_ptr<KtGePicker> picker_;
};

PickCache& cache() {
    static PickCache c;
    return c;
}

} // namespace

double ktedPickAperture() {
    resbuf value{};
    if (morvConfig()->getValue(BriskoConfig::kCurrentProfile, kSection, kApertureValue, &value) !=
        kRtNorm)
        return kDefaultAperture;
    double v = kDefaultAperture;
    if (value.restype == kRtReal)
        v = value.resval.rreal;
    else if (value.restype == kRtShort)
        v = value.resval.rint;
    else if (value.restype == kRtStr)
        delete[] value.resval.rstring;
    return std::isfinite(v) && v >= 0 ? v : kDefaultAperture;
}

Morv::ErrorStatus ktedSetPickAperture(double drawingUnits) {
    if (!std::isfinite(drawingUnits) || drawingUnits < 0)
        return Morv::eInvalidInput;
    resbuf value{};
    value.restype = kRtReal;
    value.resval.rreal = drawingUnits;
    return morvConfig()->setValue(BriskoConfig::kCurrentProfile, kSection, kApertureValue,
                                  &value) == kRtNorm
               ? Morv::eOk
               : Morv::eFileError;
}

bool ktedPickAt(const KtGePoint3d& p, KtGePickResult& result) {
    return ktedPickAt(p, ktedPickAperture(), result);
}

bool ktedPickAt(const KtGePoint3d& p, double aperture, KtGePickResult& result) {
    KtApDocument* doc = ktDocManagerPtr()->curDocument();
    KtDbDatabase* db = doc ? doc->database() : nullptr;
    if (!db)
        return false;
    // Inside a floating viewport points are model space points, as typed input there is.
    KtDbObjectId viewport = ktedGetCurViewportObjectId();
    KtDbObjectId block =
        viewport.isNull() ? KtDbLayoutManager(db).getActiveLayoutBTRId() : db->modelSpaceId();
    if (block.isNull())
        block = db->modelSpaceId();
    return cache().pickerFor(db, block, viewport).pick(p, aperture, result);
}

namespace {

// Picks happen in the current document: an index of another would only push its index out.
bool isCurrent(const KtDbDatabase* db) {
    KtApDocument* doc = ktDocManagerPtr()->curDocument();
    return db && doc && doc->database() == db;
}

} // namespace

bool ktedPickIndexWanted(const KtDbDatabase* db, KtDbObjectId block) {
    return isCurrent(db) && !block.isNull() && !cache().holdsIndex(db, block);
}

void ktedOfferPickIndex(KtDbDatabase* db, KtDbObjectId block, KtGeSpatialIndex index) {
    if (ktedPickIndexWanted(db, block))
        cache().offer(db, block, std::move(index));
}
