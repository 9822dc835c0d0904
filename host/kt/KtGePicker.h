#pragma once

// Finding the entity under a point: a grid index over the top-level entities of one block
// and a pick that descends into references.

#include "KtGeDrawWalker.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

struct KtGePickResult {
    KtDbObjectId entity;                  // the innermost entity hit
    KtGePoint3d point;                    // the pick point
    KtGeMatrix3d xform;                   // the entity's block coordinates to world
    std::vector<KtDbObjectId> containers; // the references that hold it, innermost first
};

// A uniform grid over the world extents of a block's top-level entities. Building walks the
// block once; a query looks at the few cells around a point. Entities changed since are
// brought up to date one by one (update), without walking the rest of the block.
class KtGeSpatialIndex {
public:
    struct Entry {
        KtDbObjectId id;
        KtGeExtents3d ext; // empty: the entity shows nothing now (erased, say)
    };

    Morv::ErrorStatus build(KtDbObjectId blockRecord, const KtGeDrawWalker& walker);
    // Takes the top-level entities of a block with their extents, in drawing order, as a
    // caller that walked the block already found them (the drawing view's cache).
    void assign(std::vector<Entry> entries);
    // Finds the extents of these top-level entities again (changed, added, erased or back
    // from an erase). An entity keeps its place in the drawing order; a new one comes last.
    void update(const std::vector<KtDbObjectId>& topLevelEntities, const KtGeDrawWalker& walker);
    // The top-level entities whose extents come within radius of p, in drawing order.
    void query(const KtGePoint3d& p, double radius, std::vector<KtDbObjectId>& out) const;
    std::size_t size() const { return entries_.size(); }
    // The extents of all indexed entities.
    const KtGeExtents3d& bounds() const { return bounds_; }

private:
    void makeGrid();
    std::vector<Entry> entries_; // in drawing order
    KtGeExtents3d bounds_;
    double gridX0_ = 0, gridY0_ = 0; // the grid's corner (bounds_ grows with updates)
    double cellW_ = 1, cellH_ = 1;
    long nx_ = 0, ny_ = 0;
    std::vector<std::uint32_t> cellStart_; // nx*ny+1 offsets into cellItems_
    std::vector<std::uint32_t> cellItems_; // entry indexes, ascending in each cell
    std::vector<std::uint32_t> huge_;      // entries too large for the grid
    // Entries updated since the grid was made: looked at on every query, wherever they are.
    std::vector<std::uint32_t> loose_;
    std::unordered_map<KtDbObjectId, std::uint32_t> byId_; // made by the first update
};

// Picks in one block (model space or a layout's block). The index is built on the first
// pick unless one was given (adopt), and again after invalidate(); entities changed since
// (changed()) are brought up to date by the next pick. It holds every entity, shown or not,
// so that turning layers off, freezing or thawing them needs no new index: what shows is
// decided per pick.
class KtGePicker {
public:
    KtGePicker(KtDbObjectId blockRecord, KtGeDrawWalker walker);

    // The topmost shown entity within aperture (drawing units) of p, seen in plan. False
    // when nothing is there.
    bool pick(const KtGePoint3d& p, double aperture, KtGePickResult& result);
    void invalidate();
    // A top-level entity of the block was changed, added or erased (or came back).
    void changed(KtDbObjectId topLevelEntity);
    // Takes an index of the block made from the drawing as it is now.
    void adopt(KtGeSpatialIndex index);
    bool isBuilt() const { return built_; }
    // Picks through another viewport from now on; the index stays.
    void setWalker(KtGeDrawWalker walker) { walker_ = std::move(walker); }
    const KtGeSpatialIndex& index() const { return index_; }

private:
    KtDbObjectId block_;
    KtGeDrawWalker walker_;
    KtGeSpatialIndex index_;
    bool built_ = false;
    std::vector<KtDbObjectId> changed_;
};
