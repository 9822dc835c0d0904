#pragma once

// Walks what a block shows: its visible entities in drawing order, descending into block
// references (and MINSERT arrays, dimensions, external references), each with its world
// transformation, the references that hold it and its resolved layer and colour.
//
// Visibility follows the layer rules: an entity on an off or frozen layer is not shown;
// inside a block an entity on layer "0" takes the layer of the reference that holds it; a
// reference on a frozen layer hides all it holds, one on an off layer only what is on that
// layer (or on "0"); in a floating viewport the layers frozen in it are hidden. Entities
// inside an external reference are judged by the host drawing's dependent layer
// "XREFNAME|LAYER" when it has one.

#include "KtDbObjectId.h"
#include "KtGeShape.h"
#include "MorvErrorStatus.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class KtDbDatabase;
class KtDbEntity;

// The groups every entity has that say how it is drawn, read in one pass over its groups
// (each accessor of the entity would look for its group from the start). The views point
// into the entity's groups.
struct KtGeEntityProps {
    std::string_view layer = "0";
    std::string_view linetype = "ByLayer";
    int colorIndex = 256;                   // 0 ByBlock, 256 ByLayer
    std::optional<std::uint32_t> trueColor; // 0xRRGGBB
    int lineWeight = -1;                    // -1 ByLayer, -2 ByBlock, -3 default
    double linetypeScale = 1.0;
};
KtGeEntityProps ktgeEntityProps(const KtDbEntity& entity);

struct KtGeDrawItem {
    KtDbObjectId entity;
    KtGeMatrix3d xform;                   // the entity's block coordinates to world
    std::vector<KtDbObjectId> containers; // the references that hold it, innermost first
    // The layer that governs each of the containers, in the same order: freezing any of
    // them hides the entity, and a container's layer is where its ByBlock properties go
    // when the container itself is ByLayer.
    std::vector<KtDbObjectId> containerLayers;
    KtDbObjectId layer;    // the layer that governs it (see above)
    int colorIndex = 7;    // ByLayer and ByBlock resolved: 1..255
    KtGeShape shape;       // in world coordinates
    KtGeEntityProps props; // the entity's own, as its groups give them
};

class KtGeDrawWalker {
public:
    // Gives the database read for an external reference's block record; null when the
    // reference is not resolved (it then shows nothing). Without one, the databases that
    // resolving the references kept are used (KtDbDatabase::xrefDatabase).
    using XrefResolver = std::function<KtDbDatabase*(KtDbObjectId blockRecord)>;
    // Called for each shown entity; false stops the walk.
    using Visitor = std::function<bool(const KtGeDrawItem&)>;

    // viewport: a floating VIEWPORT whose frozen layers are hidden (null: none).
    explicit KtGeDrawWalker(KtDbObjectId viewport = {}, XrefResolver xrefs = {});

    // Without the layer rules every entity counts as shown (a spatial index built this way
    // stays valid when layers are turned off, frozen or thawed).
    void setLayerRules(bool on) { layerRules_ = on; }
    bool layerRules() const { return layerRules_; }

    // All shown entities of a block record (model space, a layout's block, any block).
    Morv::ErrorStatus walk(KtDbObjectId blockRecord, const Visitor& visit) const;
    // One entity of a block as it shows at the top level of its block (for references: all
    // that it holds).
    Morv::ErrorStatus walkEntity(KtDbObjectId entity, const Visitor& visit) const;
    // The same for several entities, one after the other (what blocks and layers hold is
    // read once for all of them). Entities that are gone are skipped.
    Morv::ErrorStatus walkEntities(const std::vector<KtDbObjectId>& entities,
                                   const Visitor& visit) const;
    // A walk in parts: the top-level entities of a block record from position from of the
    // sequence that holds them on, until enough() says so (it is asked every few entities),
    // visit stops the walk or the sequence ends. Gives the position to go on from: the
    // sequence's length when the walk is done. Entities added meanwhile come at its end.
    std::size_t walkFrom(KtDbObjectId blockRecord, std::size_t from, const Visitor& visit,
                         const std::function<bool()>& enough) const;
    // The entities of a block record that a walk starts from, in drawing order (sub-entities
    // such as vertices and attributes are not listed: they come with their owner).
    static std::vector<KtDbObjectId> topLevelEntities(KtDbObjectId blockRecord);
    // At least as many as topLevelEntities gives, found without looking at each entity (to
    // size what a walk fills).
    static std::size_t topLevelBound(KtDbObjectId blockRecord);

private:
    struct Context;
    struct Memo;
    // An entity and where it sits in the sequence that holds it (its parts follow it there).
    struct Placed {
        KtDbObjectId id;
        const std::vector<KtDbSlot*>* seq;
        std::size_t pos;
    };
    static std::vector<Placed> topLevel(KtDbObjectId blockRecord);
    // Calls f (false stops) for each top-level entity from a position of the sequence on;
    // gives the position after the last one looked at.
    template <class F>
    static std::size_t forEachTopLevel(KtDbObjectId blockRecord, std::size_t from, F&& f);
    KtDbObjectId viewport_;
    XrefResolver xrefs_;
    bool layerRules_ = true;
    void startContext(Context& ctx, Memo& memo, KtDbDatabase* host) const;
    bool walkIn(const Context& ctx, const Placed& placed, const Visitor& visit) const;
};

// The extents of what a block shows (model space: the drawing's extents); empty when it
// shows nothing.
Morv::ErrorStatus ktgeBlockExtents(KtDbObjectId blockRecord, KtGeExtents3d& ext,
                                   const KtGeDrawWalker& walker = KtGeDrawWalker());
// The extents of what a block shows on one layer (the governing layer, as resolved above).
Morv::ErrorStatus ktgeLayerExtents(KtDbObjectId blockRecord, KtDbObjectId layer, KtGeExtents3d& ext,
                                   const KtGeDrawWalker& walker = KtGeDrawWalker());
