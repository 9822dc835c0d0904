#include "KtGeDrawWalker.h"

#include "KtDbBlockTableRecord.h"
#include "KtDbDatabaseImpl.h"
#include "KtDbEntity.h"
#include "KtDbLayerTableRecord.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// References nest no deeper than this; a deeper chain is taken as damage and not followed.
constexpr std::size_t kMaxDepth = 64;

const KtDbObject* objectOf(KtDbObjectId id) {
    if (id.isNull() || id.isErased())
        return nullptr;
    return id.slot()->object.get();
}

const KtDbEntity* entityOf(KtDbObjectId id) {
    return dynamic_cast<const KtDbEntity*>(objectOf(id));
}

bool isModelOrPaperSpace(std::string_view name) {
    return ktdbEqualNoCase(name, "*Model_Space") ||
           ktdbEqualNoCase(name.substr(0, 12), "*Paper_Space");
}

// The sequence of entity slots that holds the block's entities (and their sub-entities).
const std::vector<KtDbSlot*>* sequenceOf(const KtDbBlockTableRecord& rec) {
    KtDbDatabase* db = rec.database();
    if (!db)
        return nullptr;
    if (isModelOrPaperSpace(rec.name()))
        return &db->impl().entities;
    KtDbBlockInfo* b = db->impl().blockOf(rec.objectId().slot());
    return b ? &b->entities : nullptr;
}

// The sub-entities (VERTEX, ATTRIB, SEQEND) that follow an entity in its sequence. Only a
// POLYLINE and a reference flagged with attributes (66) have them. pos is where the entity
// sits in seq when the caller knows it; otherwise it is looked for.
std::vector<const KtDbEntity*> partsOf(const KtDbEntity& ent, const std::vector<KtDbSlot*>* seq,
                                       std::size_t pos) {
    std::vector<const KtDbEntity*> parts;
    const std::string& type = ent.dxfName();
    if (type != "POLYLINE" && !(type == "INSERT" && ent.tags().intOr(66, 0) == 1))
        return parts;
    KtDbSlot* self = ent.objectId().slot();
    if (!seq || pos >= seq->size() || (*seq)[pos] != self) {
        const auto* rec = dynamic_cast<const KtDbBlockTableRecord*>(objectOf(ent.ownerId()));
        seq = rec ? sequenceOf(*rec) : nullptr;
        if (!seq)
            return parts;
        auto it = std::find(seq->begin(), seq->end(), self);
        if (it == seq->end())
            return parts;
        pos = static_cast<std::size_t>(it - seq->begin());
    }
    KtDbObjectId selfId = ent.objectId();
    for (std::size_t i = pos + 1; i < seq->size(); ++i) {
        const KtDbObject* o = (*seq)[i]->object.get();
        if (!o || o->ownerId() != selfId)
            break;
        if (!(*seq)[i]->erased)
            parts.push_back(static_cast<const KtDbEntity*>(o));
    }
    return parts;
}

const KtDbLayerTableRecord* layerOf(KtDbObjectId id) {
    return dynamic_cast<const KtDbLayerTableRecord*>(objectOf(id));
}

KtDbObjectId recordByName(KtDbDatabase* db, std::string_view table, std::string_view name) {
    return db ? KtDbObjectId(db->impl().recordByName(table, name)) : KtDbObjectId();
}

double realOf(const KtDbTagList& t, int code, double fallback) {
    long i = t.findData(code);
    return i < 0 ? fallback : t.real(static_cast<std::size_t>(i)).value_or(fallback);
}

KtGePoint3d pointOf(const KtDbTagList& t, int code, KtGePoint3d fallback = {}) {
    long i = t.findData(code);
    if (i < 0)
        return fallback;
    std::size_t k = static_cast<std::size_t>(i);
    KtGePoint3d p{t.real(k).value_or(0), 0, 0};
    if (k + 1 < t.size() && t.code(k + 1) == code + 10)
        p.y = t.real(k + 1).value_or(0);
    if (k + 2 < t.size() && t.code(k + 2) == code + 20)
        p.z = t.real(k + 2).value_or(0);
    return p;
}

} // namespace

struct KtGeDrawWalker::Context {
    KtGeMatrix3d xf;
    std::vector<KtDbObjectId> containers; // innermost first
    std::vector<KtDbObjectId> containerLayers;
    KtDbDatabase* host = nullptr;       // the drawing whose layers govern
    std::string xrefPrefix;             // "NAME|" inside an external reference
    KtDbObjectId inherit;               // the layer that "0" stands for inside a block
    int byBlock = 7;                    // the colour ByBlock stands for
    std::vector<KtDbObjectId> chain;    // block records being walked
    std::vector<KtDbObjectId> vpFrozen; // sorted
};

KtGeDrawWalker::KtGeDrawWalker(KtDbObjectId viewport, XrefResolver xrefs)
    : viewport_(viewport), xrefs_(std::move(xrefs)) {}

std::vector<KtGeDrawWalker::Placed> KtGeDrawWalker::topLevel(KtDbObjectId blockRecord) {
    std::vector<Placed> out;
    const auto* rec = dynamic_cast<const KtDbBlockTableRecord*>(objectOf(blockRecord));
    const std::vector<KtDbSlot*>* seq = rec ? sequenceOf(*rec) : nullptr;
    if (!seq)
        return out;
    bool spaces = isModelOrPaperSpace(rec->name());
    bool paper = spaces && !ktdbEqualNoCase(rec->name(), "*Model_Space");
    for (std::size_t i = 0; i < seq->size(); ++i) {
        KtDbSlot* s = (*seq)[i];
        if (!s->object || s->erased)
            continue;
        KtDbObjectId owner = s->object->ownerId();
        bool mine = owner == blockRecord;
        if (owner.isNull() && spaces) {
            const auto* e = static_cast<const KtDbEntity*>(s->object.get());
            mine = e->isInPaperSpace() == paper;
        } else if (owner.isNull()) {
            mine = true;
        }
        if (mine)
            out.push_back({KtDbObjectId(s), seq, i});
    }
    return out;
}

std::size_t KtGeDrawWalker::topLevelBound(KtDbObjectId blockRecord) {
    const auto* rec = dynamic_cast<const KtDbBlockTableRecord*>(objectOf(blockRecord));
    const std::vector<KtDbSlot*>* seq = rec ? sequenceOf(*rec) : nullptr;
    return seq ? seq->size() : 0;
}

std::vector<KtDbObjectId> KtGeDrawWalker::topLevelEntities(KtDbObjectId blockRecord) {
    std::vector<KtDbObjectId> ids;
    for (const Placed& p : topLevel(blockRecord))
        ids.push_back(p.id);
    return ids;
}

namespace {

struct Governing {
    KtDbObjectId layer;
    const KtDbLayerTableRecord* rec = nullptr;
};

} // namespace

void KtGeDrawWalker::startContext(Context& ctx, KtDbDatabase* host) const {
    ctx.host = host;
    if (const auto* v = dynamic_cast<const KtDbViewport*>(objectOf(viewport_))) {
        v->getFrozenLayerList(ctx.vpFrozen);
        std::sort(ctx.vpFrozen.begin(), ctx.vpFrozen.end());
    }
}

Morv::ErrorStatus KtGeDrawWalker::walk(KtDbObjectId blockRecord, const Visitor& visit) const {
    const KtDbObject* rec = objectOf(blockRecord);
    if (!rec)
        return Morv::eNullObjectId;
    Context ctx;
    startContext(ctx, rec->database());
    ctx.chain.push_back(blockRecord);
    for (const Placed& p : topLevel(blockRecord))
        if (!walkIn(ctx, p, visit))
            break;
    return Morv::eOk;
}

Morv::ErrorStatus KtGeDrawWalker::walkEntity(KtDbObjectId entity, const Visitor& visit) const {
    const KtDbEntity* ent = entityOf(entity);
    if (!ent)
        return Morv::eNullObjectId;
    Context ctx;
    startContext(ctx, ent->database());
    // An attribute is owned by its reference: it shows unless the reference's layer hides it.
    if (const auto* owner = entityOf(ent->ownerId()); owner && owner->dxfName() == "INSERT") {
        const KtDbLayerTableRecord* l = layerOf(owner->layerId());
        if (layerRules_ && l &&
            (l->isFrozen() ||
             std::binary_search(ctx.vpFrozen.begin(), ctx.vpFrozen.end(), owner->layerId())))
            return Morv::eOk;
    } else {
        ctx.chain.push_back(ent->ownerId());
    }
    walkIn(ctx, {entity, nullptr, 0}, visit);
    return Morv::eOk;
}

bool KtGeDrawWalker::walkIn(const Context& ctx, const Placed& placed, const Visitor& visit) const {
    KtDbObjectId entity = placed.id;
    const KtDbEntity* ent = entityOf(entity);
    if (!ent)
        return true;
    const std::string& type = ent->dxfName();
    if (type == "SEQEND" || type == "VERTEX")
        return true; // parts come with their owner

    // The governing layer: "0" inside a block stands for the reference's layer; inside an
    // external reference the host drawing's dependent layer has the say.
    Governing g;
    std::string name = ent->layer();
    if (!ctx.inherit.isNull() && name == "0") {
        g.layer = ctx.inherit;
    } else if (!ctx.xrefPrefix.empty()) {
        // Names that carry a prefix already belong to a reference nested further in.
        g.layer = recordByName(ctx.host, "LAYER",
                               name.find('|') != std::string::npos ? name : ctx.xrefPrefix + name);
        if (g.layer.isNull())
            g.layer = ent->layerId();
    } else {
        g.layer = ent->layerId();
    }
    g.rec = layerOf(g.layer);
    bool frozen = g.rec && (g.rec->isFrozen() ||
                            std::binary_search(ctx.vpFrozen.begin(), ctx.vpFrozen.end(), g.layer));
    bool off = layerRules_ && g.rec && g.rec->isOff();
    if (frozen && layerRules_)
        return true;

    int ci = ent->colorIndex();
    int layerColor = g.rec ? std::abs(g.rec->color().colorIndex()) : 7;
    if (ci == 256 || ci < 0)
        ci = layerColor;
    else if (ci == 0)
        ci = ctx.byBlock;
    if (ci < 1 || ci > 255)
        ci = 7;

    bool isInsert = type == "INSERT";
    bool isDimension = type == "DIMENSION";
    if (!isInsert && !isDimension) {
        if (off)
            return true;
        KtGeDrawItem item;
        if (ktgeEntityShape(*ent, partsOf(*ent, placed.seq, placed.pos), item.shape) != Morv::eOk ||
            item.shape.empty())
            return true;
        item.entity = entity;
        item.xform = ctx.xf;
        item.containers = ctx.containers;
        item.containerLayers = ctx.containerLayers;
        item.layer = g.layer;
        item.colorIndex = ci;
        item.shape.transform(ctx.xf);
        return visit(item);
    }

    // A reference: its block under its transformation. An off layer hides only what lies on
    // it, so the block is still walked.
    if (ctx.containers.size() >= kMaxDepth)
        return true;
    const KtDbTagList& t = ent->tags();
    KtDbDatabase* db = ent->database();
    KtDbObjectId blockId = recordByName(db, "BLOCK_RECORD", t.stringOr(2, ""));
    const auto* block = dynamic_cast<const KtDbBlockTableRecord*>(objectOf(blockId));
    if (!block || std::find(ctx.chain.begin(), ctx.chain.end(), blockId) != ctx.chain.end())
        return true;

    Context inner;
    inner.host = ctx.host;
    inner.vpFrozen = ctx.vpFrozen;
    inner.chain = ctx.chain;
    inner.chain.push_back(blockId);
    inner.containers.reserve(ctx.containers.size() + 1);
    inner.containers.push_back(entity);
    inner.containers.insert(inner.containers.end(), ctx.containers.begin(), ctx.containers.end());
    inner.containerLayers.reserve(ctx.containerLayers.size() + 1);
    inner.containerLayers.push_back(g.layer);
    inner.containerLayers.insert(inner.containerLayers.end(), ctx.containerLayers.begin(),
                                 ctx.containerLayers.end());
    inner.inherit = g.layer;
    inner.byBlock = ci;
    inner.xrefPrefix = ctx.xrefPrefix;

    KtDbObjectId contents = blockId;
    if (block->isFromExternalReference()) {
        KtDbDatabase* xdb = xrefs_ ? xrefs_(blockId) : db->xrefDatabase(blockId);
        if (!xdb)
            return true; // an unresolved reference shows nothing
        contents = xdb->modelSpaceId();
        inner.xrefPrefix = block->name() + "|";
    }

    KtGeMatrix3d toBlock = KtGeMatrix3d::translation(0, 0, 0);
    if (const KtDbEntity* begin = entityOf(block->blockBeginId())) {
        KtGePoint3d base = pointOf(begin->tags(), 10);
        toBlock = KtGeMatrix3d::translation(-base.x, -base.y, -base.z);
    }
    std::vector<KtGeMatrix3d> placements;
    if (isInsert) {
        KtGePoint3d pos = pointOf(t, 10);
        double sx = realOf(t, 41, 1.0), sy = realOf(t, 42, 1.0), sz = realOf(t, 43, 1.0);
        double angle = realOf(t, 50, 0.0) * std::numbers::pi / 180;
        KtGeMatrix3d place = KtGeMatrix3d::planeToWorld(pointOf(t, 210, {0, 0, 1})) *
                             KtGeMatrix3d::translation(pos.x, pos.y, pos.z) *
                             KtGeMatrix3d::rotationZ(angle);
        KtGeMatrix3d scaled = KtGeMatrix3d::scaling(sx, sy, sz) * toBlock;
        // A MINSERT array: columns along the reference's x, rows along its y. The counts are
        // capped so that damaged data cannot make the walk run for ever.
        long cols = std::clamp<long>(static_cast<long>(t.intOr(70, 1)), 1, 10000);
        long rows = std::clamp<long>(static_cast<long>(t.intOr(71, 1)), 1, 10000);
        double dc = realOf(t, 44, 0.0), dr = realOf(t, 45, 0.0);
        for (long r = 0; r < rows; ++r)
            for (long c = 0; c < cols; ++c)
                placements.push_back(place * KtGeMatrix3d::translation(c * dc, r * dr, 0) * scaled);
    } else {
        // A dimension's block is drawn where it was made, in the dimension's space.
        placements.push_back(KtGeMatrix3d{});
    }

    std::vector<Placed> inside = topLevel(contents);
    for (const KtGeMatrix3d& placement : placements) {
        inner.xf = ctx.xf * placement;
        for (const Placed& p : inside)
            if (!walkIn(inner, p, visit))
                return false;
    }
    // Attributes belong to the reference, not to its block: they are placed already.
    if (isInsert)
        for (const KtDbEntity* part : partsOf(*ent, placed.seq, placed.pos))
            if (part->dxfName() == "ATTRIB" && !walkIn(ctx, {part->objectId(), nullptr, 0}, visit))
                return false;
    return true;
}

Morv::ErrorStatus ktgeBlockExtents(KtDbObjectId blockRecord, KtGeExtents3d& ext,
                                   const KtGeDrawWalker& walker) {
    ext = {};
    return walker.walk(blockRecord, [&](const KtGeDrawItem& item) {
        ext.addExtents(item.shape.extents());
        return true;
    });
}

Morv::ErrorStatus ktgeLayerExtents(KtDbObjectId blockRecord, KtDbObjectId layer, KtGeExtents3d& ext,
                                   const KtGeDrawWalker& walker) {
    ext = {};
    return walker.walk(blockRecord, [&](const KtGeDrawItem& item) {
        if (item.layer == layer)
            ext.addExtents(item.shape.extents());
        return true;
    });
}
