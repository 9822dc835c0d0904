#include "KtEdPick.h"

#include "BriskoSettings.h"
#include "KtApDocManager.h"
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

// The index of the last drawing picked in, kept while nothing in that drawing changes: a
// drawing of a million entities is indexed once, not on every pick.
class PickCache : public KtDbDatabaseReactor {
public:
    ~PickCache() override { detach(); }

    KtGePicker& pickerFor(KtDbDatabase* db, KtDbObjectId block, KtDbObjectId viewport) {
        if (db != db_) {
            detach();
            db_ = db;
            db_->addReactor(this);
        }
        if (!picker_ || block != block_ || viewport != viewport_) {
            block_ = block;
            viewport_ = viewport;
            picker_ = std::make_unique<KtGePicker>(block, KtGeDrawWalker(viewport));
        }
        return *picker_;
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
    // current viewport while picking in model space through it).
    void changed(const KtDbObject* o) {
        if (!picker_ || !o)
            return;
        const std::string& type = o->dxfName();
        bool entity = dynamic_cast<const KtDbEntity*>(o) != nullptr;
        if (!entity && type != "BLOCK_RECORD")
            return;
        if (type == "VIEWPORT" && o->ownerId() != block_)
            return;
        picker_->invalidate();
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
