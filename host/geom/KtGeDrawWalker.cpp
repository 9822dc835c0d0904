#include "KtGeDrawWalker.h"
#include "KtGeTopLevelBounds.h"

#include "KtDbBlockTableRecord.h"
#include "KtDbDatabaseImpl.h"
#include "KtDbEntity.h"
#include "KtDbGroups.h"
#include "KtDbLayerTableRecord.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <utility>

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

// Where a reference puts its block: each placement takes the block's coordinates to those of
// the block the reference sits in. A MINSERT array has one per row and column: columns along
// the reference's x, rows along its y. The counts are capped so that damaged data cannot make
// a walk run for ever.
struct ReferencePlacement {
    KtGeMatrix3d place;  // the reference's position, plane and turn
    KtGeMatrix3d scaled; // the block's base point to the origin, then the scale
    long cols = 1, rows = 1;
    double dc = 0, dr = 0;

    KtGeMatrix3d at(long row, long col) const {
        return place * KtGeMatrix3d::translation(double(col) * dc, double(row) * dr, 0) * scaled;
    }
};

ReferencePlacement placementOf(const KtDbTagList& t, const KtGePoint3d& base) {
    ReferencePlacement r;
    KtGePoint3d pos = pointOf(t, 10);
    double sx = realOf(t, 41, 1.0), sy = realOf(t, 42, 1.0), sz = realOf(t, 43, 1.0);
    double angle = realOf(t, 50, 0.0) * std::numbers::pi / 180;
    r.place = KtGeMatrix3d::planeToWorld(pointOf(t, 210, {0, 0, 1})) *
              KtGeMatrix3d::translation(pos.x, pos.y, pos.z) * KtGeMatrix3d::rotationZ(angle);
    r.scaled =
        KtGeMatrix3d::scaling(sx, sy, sz) * KtGeMatrix3d::translation(-base.x, -base.y, -base.z);
    r.cols = std::clamp<long>(static_cast<long>(t.intOr(70, 1)), 1, 10000);
    r.rows = std::clamp<long>(static_cast<long>(t.intOr(71, 1)), 1, 10000);
    r.dc = realOf(t, 44, 0.0);
    r.dr = realOf(t, 45, 0.0);
    return r;
}

// Calls f(id, seq, pos) (false stops) for each top-level entity of a block record from a
// position of the sequence that holds it on; gives the position after the last one looked at.
template <class F>
std::size_t forEachTopLevelIn(KtDbObjectId blockRecord, std::size_t from, F&& f) {
    const auto* rec = dynamic_cast<const KtDbBlockTableRecord*>(objectOf(blockRecord));
    const std::vector<KtDbSlot*>* seq = rec ? sequenceOf(*rec) : nullptr;
    if (!seq)
        return 0;
    bool spaces = isModelOrPaperSpace(rec->name());
    bool paper = spaces && !ktdbEqualNoCase(rec->name(), "*Model_Space");
    for (std::size_t i = from; i < seq->size(); ++i) {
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
        if (mine && !f(KtDbObjectId(s), seq, i))
            return i + 1;
    }
    return seq->size();
}

} // namespace

KtGeEntityProps ktgeEntityProps(const KtDbEntity& entity) {
    // The first group of each code in the entity's common subclass, as its accessors read it.
    KtGeEntityProps p;
    const KtDbTagList& t = entity.tags();
    const KtDbGroupRange r = ktdbSubclassRange(t, "AcDbEntity");
    bool layer = false, linetype = false, color = false, trueColor = false, weight = false,
         scale = false;
    for (std::size_t i = r.begin; i < r.end; ++i) {
        switch (t.code(i)) {
        case 8:
            if (!std::exchange(layer, true))
                p.layer = t.value(i);
            break;
        case 6:
            if (!std::exchange(linetype, true))
                p.linetype = t.value(i);
            break;
        case 62:
            if (!std::exchange(color, true))
                p.colorIndex = static_cast<int>(t.integer(i).value_or(256));
            break;
        case 420:
            if (!std::exchange(trueColor, true))
                if (std::optional<std::int64_t> v = t.integer(i))
                    p.trueColor = static_cast<std::uint32_t>(*v) & 0xFFFFFFu;
            break;
        case 370:
            if (!std::exchange(weight, true))
                p.lineWeight = static_cast<int>(t.integer(i).value_or(-1));
            break;
        case 48:
            if (!std::exchange(scale, true))
                p.linetypeScale = t.real(i).value_or(1.0);
            break;
        default:
            break;
        }
    }
    return p;
}

// What one walk reads again and again, read once: the database does not change while a walk
// runs. A drawing of a million entities names a few thousand layers and a few hundred
// blocks, and each reference shows the same block entities again under another matrix.
struct KtGeDrawWalker::Memo {
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>()(s);
        }
    };
    template <class V> using ByName = std::unordered_map<std::string, V, NameHash, std::equal_to<>>;

    struct Layer {
        const KtDbLayerTableRecord* rec = nullptr;
        bool frozen = false; // in the drawing or in the viewport
        bool off = false;
        int color = 7; // the layer's colour index, 1..255 (sign of off dropped)
    };
    struct Block {
        KtDbObjectId id;
        const KtDbBlockTableRecord* rec = nullptr;
        KtGePoint3d base;
        bool baseRead = false;
    };
    struct Shape {
        bool read = false;
        bool shows = false;
        KtGeShape shape; // in the block's coordinates
        KtGeEntityProps props;
    };

    // The layer names met last, by a hash of the name: entities on the same layers come
    // again and again, and a drawing of a hundred thousand layers would only grow a map of
    // every name for nothing. The names point into the entities' groups, which stay put
    // while the walk runs.
    struct NamedLayer {
        const KtDbDatabase* db = nullptr;
        std::string_view name;
        KtDbObjectId id;
    };
    static constexpr std::size_t kNamedLayers = 4096;

    std::vector<KtDbObjectId> vpFrozen; // sorted
    bool viewportRead = false;
    bool rules = true; // the walk applies the layer rules: off and frozen are read
    std::vector<NamedLayer> layerByName = std::vector<NamedLayer>(kNamedLayers);
    std::unordered_map<const KtDbSlot*, Layer> layers;
    std::unordered_map<const KtDbDatabase*, ByName<Block>> blocks;
    std::unordered_map<const KtDbSlot*, std::vector<Placed>> contents;
    std::unordered_map<const KtDbSlot*, Shape> shapes; // entities inside blocks
    KtGeDrawItem item;                                 // handed to the visitor, reused

    const Layer& layer(KtDbObjectId id) {
        auto [it, added] = layers.try_emplace(id.slot());
        if (added && !id.isNull()) {
            Layer& l = it->second;
            l.rec = layerOf(id);
            if (l.rec) {
                if (rules) {
                    l.frozen = l.rec->isFrozen() ||
                               std::binary_search(vpFrozen.begin(), vpFrozen.end(), id);
                    l.off = l.rec->isOff();
                }
                l.color = std::abs(l.rec->color().colorIndex());
            }
        }
        return it->second;
    }

    // The layer an entity names, in its own database.
    KtDbObjectId layerNamed(const KtDbEntity& ent, std::string_view name) {
        KtDbDatabase* db = ent.database();
        if (!db)
            return {};
        NamedLayer& seen = layerByName[NameHash()(name) % kNamedLayers];
        if (seen.db == db && seen.name == name)
            return seen.id;
        seen = {db, name, recordByName(db, "LAYER", name)};
        return seen.id;
    }

    Block& block(KtDbDatabase* db, std::string_view name) {
        ByName<Block>& names = blocks[db];
        if (auto it = names.find(name); it != names.end())
            return it->second;
        Block b;
        b.id = recordByName(db, "BLOCK_RECORD", name);
        b.rec = dynamic_cast<const KtDbBlockTableRecord*>(objectOf(b.id));
        return names.emplace(std::string(name), b).first->second;
    }

    const std::vector<Placed>& inside(KtDbObjectId blockRecord) {
        auto [it, added] = contents.try_emplace(blockRecord.slot());
        if (added)
            it->second = KtGeDrawWalker::topLevel(blockRecord);
        return it->second;
    }
};

struct KtGeDrawWalker::Context {
    KtGeMatrix3d xf;
    std::vector<KtDbObjectId> containers; // innermost first
    std::vector<KtDbObjectId> containerLayers;
    KtDbDatabase* host = nullptr;    // the drawing whose layers govern
    std::string xrefPrefix;          // "NAME|" inside an external reference
    KtDbObjectId inherit;            // the layer that "0" stands for inside a block
    int byBlock = 7;                 // the colour ByBlock stands for
    std::vector<KtDbObjectId> chain; // block records being walked
    Memo* memo = nullptr;
};

KtGeDrawWalker::KtGeDrawWalker(KtDbObjectId viewport, XrefResolver xrefs)
    : viewport_(viewport), xrefs_(std::move(xrefs)) {}

std::vector<KtGeDrawWalker::Placed> KtGeDrawWalker::topLevel(KtDbObjectId blockRecord) {
    std::vector<Placed> out;
    forEachTopLevel(blockRecord, 0, [&](const Placed& p) {
        out.push_back(p);
        return true;
    });
    return out;
}

template <class F>
std::size_t KtGeDrawWalker::forEachTopLevel(KtDbObjectId blockRecord, std::size_t from, F&& f) {
    return forEachTopLevelIn(
        blockRecord, from, [&](KtDbObjectId id, const std::vector<KtDbSlot*>* seq, std::size_t i) {
            return f(Placed{id, seq, i});
        });
}

std::size_t KtGeDrawWalker::walkFrom(KtDbObjectId blockRecord, std::size_t from,
                                     const Visitor& visit,
                                     const std::function<bool()>& enough) const {
    const KtDbObject* rec = objectOf(blockRecord);
    if (!rec)
        return 0;
    Memo memo;
    Context ctx;
    startContext(ctx, memo, rec->database());
    ctx.chain.push_back(blockRecord);
    // enough is asked every few entities: a clock costs more than a small entity.
    std::size_t n = 0;
    return forEachTopLevel(blockRecord, from, [&](const Placed& p) {
        return walkIn(ctx, p, visit) && (++n % 64 != 0 || !enough());
    });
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

void KtGeDrawWalker::startContext(Context& ctx, Memo& memo, KtDbDatabase* host) const {
    ctx.host = host;
    ctx.memo = &memo;
    memo.rules = layerRules_;
    if (std::exchange(memo.viewportRead, true))
        return;
    if (const auto* v = dynamic_cast<const KtDbViewport*>(objectOf(viewport_))) {
        v->getFrozenLayerList(memo.vpFrozen);
        std::sort(memo.vpFrozen.begin(), memo.vpFrozen.end());
    }
}

Morv::ErrorStatus KtGeDrawWalker::walk(KtDbObjectId blockRecord, const Visitor& visit) const {
    const KtDbObject* rec = objectOf(blockRecord);
    if (!rec)
        return Morv::eNullObjectId;
    Memo memo;
    Context ctx;
    startContext(ctx, memo, rec->database());
    ctx.chain.push_back(blockRecord);
    for (const Placed& p : topLevel(blockRecord))
        if (!walkIn(ctx, p, visit))
            break;
    return Morv::eOk;
}

Morv::ErrorStatus KtGeDrawWalker::walkEntity(KtDbObjectId entity, const Visitor& visit) const {
    return walkEntities({entity}, visit);
}

Morv::ErrorStatus KtGeDrawWalker::walkEntities(const std::vector<KtDbObjectId>& entities,
                                               const Visitor& visit) const {
    Memo memo;
    Morv::ErrorStatus es = Morv::eOk;
    for (KtDbObjectId entity : entities) {
        const KtDbEntity* ent = entityOf(entity);
        if (!ent) {
            es = Morv::eNullObjectId;
            continue;
        }
        Context ctx;
        startContext(ctx, memo, ent->database());
        // An attribute is owned by its reference: it shows unless the reference's layer hides
        // it.
        if (const auto* owner = entityOf(ent->ownerId()); owner && owner->dxfName() == "INSERT") {
            KtDbObjectId ownerLayer = owner->layerId();
            if (layerRules_ && memo.layer(ownerLayer).frozen)
                continue;
        } else {
            ctx.chain.push_back(ent->ownerId());
        }
        if (!walkIn(ctx, {entity, nullptr, 0}, visit))
            break;
    }
    return entities.size() == 1 ? es : Morv::eOk;
}

bool KtGeDrawWalker::walkIn(const Context& ctx, const Placed& placed, const Visitor& visit) const {
    KtDbObjectId entity = placed.id;
    const KtDbEntity* ent = entityOf(entity);
    if (!ent)
        return true;
    const std::string& type = ent->dxfName();
    if (type == "SEQEND" || type == "VERTEX")
        return true; // parts come with their owner
    Memo& memo = *ctx.memo;
    bool isInsert = type == "INSERT";
    bool isDimension = type == "DIMENSION";

    // Inside a block each reference shows the same entity again: its groups are read once.
    Memo::Shape* cached = nullptr;
    KtGeEntityProps own;
    if (!ctx.containers.empty() && !isInsert && !isDimension) {
        auto [found, added] = memo.shapes.try_emplace(entity.slot());
        cached = &found->second;
        if (added)
            cached->props = ktgeEntityProps(*ent);
    } else {
        own = ktgeEntityProps(*ent);
    }
    const KtGeEntityProps& props = cached ? cached->props : own;

    // The governing layer: "0" inside a block stands for the reference's layer; inside an
    // external reference the host drawing's dependent layer has the say.
    KtDbObjectId layer;
    std::string_view name = props.layer;
    if (!ctx.inherit.isNull() && name == "0") {
        layer = ctx.inherit;
    } else if (!ctx.xrefPrefix.empty()) {
        // Names that carry a prefix already belong to a reference nested further in.
        layer = recordByName(ctx.host, "LAYER",
                             name.find('|') != std::string_view::npos
                                 ? std::string(name)
                                 : ctx.xrefPrefix + std::string(name));
        if (layer.isNull())
            layer = memo.layerNamed(*ent, name);
    } else {
        layer = memo.layerNamed(*ent, name);
    }
    const Memo::Layer& g = memo.layer(layer);
    bool off = layerRules_ && g.off;
    if (g.frozen && layerRules_)
        return true;

    int ci = props.colorIndex;
    int layerColor = g.rec ? g.color : 7;
    if (ci == 256 || ci < 0)
        ci = layerColor;
    else if (ci == 0)
        ci = ctx.byBlock;
    if (ci < 1 || ci > 255)
        ci = 7;

    if (!isInsert && !isDimension) {
        if (off)
            return true;
        KtGeDrawItem& item = memo.item;
        if (!cached) {
            if (ktgeEntityShape(*ent, partsOf(*ent, placed.seq, placed.pos), item.shape) !=
                    Morv::eOk ||
                item.shape.empty())
                return true;
        } else {
            if (!std::exchange(cached->read, true))
                cached->shows = ktgeEntityShape(*ent, partsOf(*ent, placed.seq, placed.pos),
                                                cached->shape) == Morv::eOk &&
                                !cached->shape.empty();
            if (!cached->shows)
                return true;
            item.shape = cached->shape;
        }
        item.props = props;
        item.entity = entity;
        item.xform = ctx.xf;
        item.containers = ctx.containers;
        item.containerLayers = ctx.containerLayers;
        item.layer = layer;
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
    if (!db)
        return true;
    Memo::Block& blockInfo = memo.block(db, t.stringOr(2, ""));
    const KtDbObjectId blockId = blockInfo.id;
    const KtDbBlockTableRecord* block = blockInfo.rec;
    if (!block || std::find(ctx.chain.begin(), ctx.chain.end(), blockId) != ctx.chain.end())
        return true;

    Context inner;
    inner.host = ctx.host;
    inner.memo = ctx.memo;
    inner.chain.reserve(ctx.chain.size() + 1);
    inner.chain = ctx.chain;
    inner.chain.push_back(blockId);
    inner.containers.reserve(ctx.containers.size() + 1);
    inner.containers.push_back(entity);
    inner.containers.insert(inner.containers.end(), ctx.containers.begin(), ctx.containers.end());
    inner.containerLayers.reserve(ctx.containerLayers.size() + 1);
    inner.containerLayers.push_back(layer);
    inner.containerLayers.insert(inner.containerLayers.end(), ctx.containerLayers.begin(),
                                 ctx.containerLayers.end());
    inner.inherit = layer;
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

    if (!blockInfo.baseRead) {
        if (const KtDbEntity* begin = entityOf(block->blockBeginId()))
            blockInfo.base = pointOf(begin->tags(), 10);
        blockInfo.baseRead = true;
    }
    std::vector<KtGeMatrix3d> placements;
    if (isInsert) {
        const ReferencePlacement at = placementOf(t, blockInfo.base);
        for (long r = 0; r < at.rows; ++r)
            for (long c = 0; c < at.cols; ++c)
                placements.push_back(at.at(r, c));
    } else {
        // A dimension's block is drawn where it was made, in the dimension's space.
        placements.push_back(KtGeMatrix3d{});
    }

    // The memo's entries stay where they are while it grows (a node per block).
    const std::vector<Placed>& inside = memo.inside(contents);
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

KtGeTopLevelBounds::KtGeTopLevelBounds(KtDbObjectId blockRecord, KtGeDrawWalker walker)
    : block_(blockRecord), walker_(std::move(walker)) {
    walker_.setLayerRules(false);
    if (!objectOf(blockRecord)) {
        status_ = Morv::eNullObjectId;
        done_ = true;
    }
}

const KtGeTopLevelBounds::Block& KtGeTopLevelBounds::blockNamed(KtDbDatabase* db,
                                                                std::string_view name) {
    auto [it, added] = blocks_.try_emplace(std::string(name));
    Block& b = it->second;
    if (!added)
        return b;
    b.id = recordByName(db, "BLOCK_RECORD", name);
    const auto* rec = dynamic_cast<const KtDbBlockTableRecord*>(objectOf(b.id));
    if (!rec || rec->isFromExternalReference() || b.id == block_)
        return b;
    b.plain = true;
    if (const KtDbEntity* begin = entityOf(rec->blockBeginId()))
        b.base = pointOf(begin->tags(), 10);
    ktgeBlockExtents(b.id, b.ext, walker_);
    return b;
}

KtGeExtents3d KtGeTopLevelBounds::boxOf(KtDbObjectId id, const std::vector<KtDbSlot*>* seq,
                                        std::size_t pos) {
    KtGeExtents3d ext;
    const KtDbEntity* ent = entityOf(id);
    if (!ent)
        return ext;
    const std::string& type = ent->dxfName();
    const KtDbTagList& t = ent->tags();
    auto walked = [&] {
        walker_.walkEntity(id, [&](const KtGeDrawItem& item) {
            ext.addExtents(item.shape.extents());
            return true;
        });
        return ext;
    };
    if (type == "SEQEND" || type == "VERTEX")
        return ext; // parts come with their owner
    if ((type == "CIRCLE" || type == "ARC") && t.findData(210) < 0) {
        // The circle's square holds the arc too; making the points costs more than the rest.
        const KtGePoint3d c = pointOf(t, 10);
        const double r = std::abs(realOf(t, 40, 0.0));
        ext.addPoint({c.x - r, c.y - r, c.z});
        ext.addPoint({c.x + r, c.y + r, c.z});
        return ext;
    }
    if (type == "DIMENSION")
        return walked();
    if (type != "INSERT") {
        if (ktgeEntityShape(*ent, partsOf(*ent, seq, pos), shape_) == Morv::eOk)
            ext = shape_.extents();
        return ext;
    }
    KtDbDatabase* db = ent->database();
    const Block* b = db ? &blockNamed(db, t.stringOr(2, "")) : nullptr;
    if (!b || !b->plain)
        return walked(); // external references, and what a walk would not go into
    if (!b->ext.isEmpty()) {
        // The array's corners hold all of it: each placement moves the block by a multiple
        // of the two steps.
        const ReferencePlacement at = placementOf(t, b->base);
        for (long r : {0L, at.rows - 1})
            for (long c : {0L, at.cols - 1}) {
                const KtGeMatrix3d m = at.at(r, c);
                for (double x : {b->ext.minPoint.x, b->ext.maxPoint.x})
                    for (double y : {b->ext.minPoint.y, b->ext.maxPoint.y})
                        for (double z : {b->ext.minPoint.z, b->ext.maxPoint.z})
                            ext.addPoint(m.transform({x, y, z}));
            }
    }
    // Attributes belong to the reference and are placed already.
    for (const KtDbEntity* part : partsOf(*ent, seq, pos))
        if (part->dxfName() == "ATTRIB" && ktgeEntityShape(*part, {}, shape_) == Morv::eOk)
            ext.addExtents(shape_.extents());
    return ext;
}

bool KtGeTopLevelBounds::findSome(const std::function<bool()>& enough) {
    if (done_)
        return true;
    std::size_t n = 0;
    const std::size_t from = next_;
    next_ = forEachTopLevelIn(
        block_, next_, [&](KtDbObjectId id, const std::vector<KtDbSlot*>* seq, std::size_t pos) {
            // A box with a coordinate that is not a number holds nothing a pick could find,
            // and would throw the grid's cells off.
            KtGeExtents3d ext = boxOf(id, seq, pos);
            const bool finite = std::isfinite(ext.minPoint.x) && std::isfinite(ext.minPoint.y) &&
                                std::isfinite(ext.maxPoint.x) && std::isfinite(ext.maxPoint.y);
            if (!ext.isEmpty() && finite)
                entries_.push_back({id, ext});
            // A clock costs more than a small entity.
            return ++n % 256 != 0 || !enough || !enough();
        });
    const auto* rec = dynamic_cast<const KtDbBlockTableRecord*>(objectOf(block_));
    const std::vector<KtDbSlot*>* seq = rec ? sequenceOf(*rec) : nullptr;
    done_ = !seq || next_ >= seq->size() || next_ <= from;
    return done_;
}

std::vector<KtGeSpatialIndex::Entry> KtGeTopLevelBounds::take() {
    return std::move(entries_);
}
