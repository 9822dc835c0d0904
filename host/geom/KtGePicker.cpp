/*
 * Answers point picks over a block's top-level entities. KtGeSpatialIndex keeps one extent per
 * entity in entries_ and buckets them in a uniform XY grid stored as flat cell lists (cellStart_
 * offsets into cellItems_). Entries covering too many cells go to huge_, and entries changed since
 * the grid was made go to loose_. KtGePicker builds the index on the first pick and queues ids
 * passed to changed. It applies them as one update before the next query, then tests the
 * candidates with the full shape test from last to first.
 */
#include "KtGePicker.h"

#include "KtGeTopLevelBounds.h"

#include <algorithm>
#include <cmath>

namespace {

// An entity that covers more cells than this is kept out of the grid and looked at on every
// query: a few very large entities then cost less than filling thousands of cells.
constexpr long kMaxCellsPerEntry = 256;
constexpr long kMaxCellsPerSide = 4096;

} // namespace

Morv::ErrorStatus KtGeSpatialIndex::build(KtDbObjectId blockRecord, const KtGeDrawWalker& walker) {
    // A reference counts with the box of its block under its placement: walking all that the
    // references of a large drawing hold took seconds, and the first pick waited for it.
    KtGeTopLevelBounds bounds(blockRecord, walker);
    bounds.findSome();
    // The index is assigned even when the walk fails. pick then returns false and leaves built_
    // unset, so the next pick builds again.
    assign(bounds.take());
    return bounds.status();
}

void KtGeSpatialIndex::assign(std::vector<Entry> entries) {
    entries_ = std::move(entries);
    // byId_ is rebuilt only by the first update, so an index that is never updated pays nothing
    // for the map.
    byId_.clear();
    makeGrid();
}

void KtGeSpatialIndex::update(const std::vector<KtDbObjectId>& ids, const KtGeDrawWalker& walker) {
    if (ids.empty())
        return;
    if (byId_.empty()) {
        byId_.reserve(entries_.size());
        for (std::size_t i = 0; i < entries_.size(); ++i)
            byId_.emplace(entries_[i].id, static_cast<std::uint32_t>(i));
    }
    for (KtDbObjectId id : ids) {
        KtGeExtents3d ext;
        // An erased entity shows nothing: the walk does not go into it.
        walker.walkEntity(id, [&](const KtGeDrawItem& item) {
            ext.addExtents(item.shape.extents());
            return true;
        });
        // A new id takes the next index, entries_.size(); if it has nothing to show it is erased
        // again and never stored. An existing id keeps its slot and takes the new box, which is
        // empty for an erased entity, so hits skips it.
        auto [found, added] = byId_.try_emplace(id, static_cast<std::uint32_t>(entries_.size()));
        if (added) {
            if (ext.isEmpty()) {
                byId_.erase(found);
                continue;
            }
            entries_.push_back({id, ext});
        } else {
            entries_[found->second].ext = ext;
        }
        // The grid is not redone, so the entry stays in its old cells and is also listed in
        // loose_. query tests it with its current box either way and removes the duplicate.
        loose_.push_back(found->second);
        // bounds_ only grows, so an entity moved outside the old area still passes query's first
        // bounds test.
        if (!ext.isEmpty())
            bounds_.addExtents(ext);
    }
    // E.g. with 100000 entries the grid is rebuilt once more than 6250 distinct entries are loose.
    std::sort(loose_.begin(), loose_.end());
    loose_.erase(std::unique(loose_.begin(), loose_.end()), loose_.end());
    // Loose entries cost every query a look: past a point, a new grid pays.
    if (loose_.size() > 4096 && loose_.size() > entries_.size() / 16)
        makeGrid();
}

// Clears loose_ and huge_ and recomputes bounds_ from non-empty boxes only. If none remain, nx_
// and ny_ stay 0, which query treats as no grid.
void KtGeSpatialIndex::makeGrid() {
    cellStart_.clear();
    cellItems_.clear();
    huge_.clear();
    loose_.clear();
    bounds_ = {};
    nx_ = ny_ = 0;
    std::size_t shown = 0;
    for (const Entry& e : entries_)
        if (!e.ext.isEmpty()) {
            bounds_.addExtents(e.ext);
            ++shown;
        }
    if (shown == 0)
        return;

    double w = std::max(bounds_.maxPoint.x - bounds_.minPoint.x, 1e-9);
    double h = std::max(bounds_.maxPoint.y - bounds_.minPoint.y, 1e-9);
    // About one entity per cell on average.
    double cell = std::sqrt(w * h / static_cast<double>(shown));
    // E.g. a 100 by 50 area with 200 entities gives cell = sqrt(5000/200) = 5, so nx_ = 20 and ny_
    // = 10.
    nx_ = std::clamp<long>(static_cast<long>(std::ceil(w / cell)), 1, kMaxCellsPerSide);
    ny_ = std::clamp<long>(static_cast<long>(std::ceil(h / cell)), 1, kMaxCellsPerSide);
    cellW_ = w / static_cast<double>(nx_);
    cellH_ = h / static_cast<double>(ny_);
    gridX0_ = bounds_.minPoint.x;
    gridY0_ = bounds_.minPoint.y;

    auto range = [&](const KtGeExtents3d& e, long& x0, long& y0, long& x1, long& y1) {
        // Every box lies inside bounds_, so offsets are not negative and truncation matches floor.
        // The clamp puts a box on the far edge, whose offset equals nx_, in the last cell.
        x0 = std::clamp<long>(static_cast<long>((e.minPoint.x - gridX0_) / cellW_), 0, nx_ - 1);
        x1 = std::clamp<long>(static_cast<long>((e.maxPoint.x - gridX0_) / cellW_), 0, nx_ - 1);
        y0 = std::clamp<long>(static_cast<long>((e.minPoint.y - gridY0_) / cellH_), 0, ny_ - 1);
        y1 = std::clamp<long>(static_cast<long>((e.maxPoint.y - gridY0_) / cellH_), 0, ny_ - 1);
    };
    // Two passes: count the entries of each cell, then place them, so each cell's list is
    // in drawing order.
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(nx_ * ny_) + 1, 0);
    // counts has one uncounted slot past the last cell, so cellStart_[c + 1] ends the last cell's
    // list too. isHuge also marks empty boxes so the placing pass skips them.
    std::vector<bool> isHuge(entries_.size(), false);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].ext.isEmpty()) {
            isHuge[i] = true; // in no cell
            continue;
        }
        long x0, y0, x1, y1;
        range(entries_[i].ext, x0, y0, x1, y1);
        // E.g. a box over 20 by 20 cells covers 400 > 256, so it is tested on every query instead
        // of being placed 400 times.
        if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCellsPerEntry) {
            isHuge[i] = true;
            huge_.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        for (long y = y0; y <= y1; ++y)
            for (long x = x0; x <= x1; ++x)
                ++counts[static_cast<std::size_t>(y * nx_ + x)];
    }
    cellStart_.assign(counts.size(), 0);
    std::uint32_t sum = 0;
    for (std::size_t c = 0; c < counts.size(); ++c) {
        cellStart_[c] = sum;
        sum += counts[c];
    }
    cellItems_.assign(sum, 0);
    std::vector<std::uint32_t> fill(cellStart_.begin(), cellStart_.end());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (isHuge[i])
            continue;
        long x0, y0, x1, y1;
        range(entries_[i].ext, x0, y0, x1, y1);
        for (long y = y0; y <= y1; ++y)
            for (long x = x0; x <= x1; ++x)
                cellItems_[fill[static_cast<std::size_t>(y * nx_ + x)]++] =
                    static_cast<std::uint32_t>(i);
    }
}

void KtGeSpatialIndex::query(const KtGePoint3d& p, double radius,
                             std::vector<KtDbObjectId>& out) const {
    // Returns each matching id once, in ascending entry index.
    out.clear();
    if (entries_.empty() || bounds_.isEmpty())
        return;
    KtGeExtents3d box;
    box.addPoint(p);
    box.expandBy(radius);
    if (!bounds_.intersectsXY(box))
        return;
    // Growing the entry's box by radius and testing p equals testing the entry against a square of
    // half-side radius around p.
    auto hits = [&](std::uint32_t i) {
        KtGeExtents3d e = entries_[i].ext;
        if (e.isEmpty())
            return false;
        e.expandBy(radius);
        return e.containsXY(p);
    };
    std::vector<std::uint32_t> found;
    // floor, not truncation, because the search box may start left of or below the grid origin;
    // the clamp then gives cell 0.
    auto cellOf = [&](double v, double origin, double size, long n) {
        return std::clamp<long>(static_cast<long>(std::floor((v - origin) / size)), 0, n - 1);
    };
    for (std::uint32_t i : loose_)
        if (hits(i))
            found.push_back(i);
    // With no grid, only entities added through loose_ can match, and loose_ is already unique.
    if (nx_ == 0 || ny_ == 0) {
        std::sort(found.begin(), found.end());
        for (std::uint32_t i : found)
            out.push_back(entries_[i].id);
        return;
    }
    long x0 = cellOf(box.minPoint.x, gridX0_, cellW_, nx_);
    long x1 = cellOf(box.maxPoint.x, gridX0_, cellW_, nx_);
    long y0 = cellOf(box.minPoint.y, gridY0_, cellH_, ny_);
    long y1 = cellOf(box.maxPoint.y, gridY0_, cellH_, ny_);
    for (long y = y0; y <= y1; ++y)
        for (long x = x0; x <= x1; ++x) {
            std::size_t c = static_cast<std::size_t>(y * nx_ + x);
            for (std::uint32_t k = cellStart_[c]; k < cellStart_[c + 1]; ++k)
                if (hits(cellItems_[k]))
                    found.push_back(cellItems_[k]);
        }
    for (std::uint32_t i : huge_)
        if (hits(i))
            found.push_back(i);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    out.reserve(found.size());
    for (std::uint32_t i : found)
        out.push_back(entries_[i].id);
}

KtGePicker::KtGePicker(KtDbObjectId blockRecord, KtGeDrawWalker walker)
    : block_(blockRecord), walker_(std::move(walker)) {}

void KtGePicker::invalidate() {
    built_ = false;
    changed_.clear();
}

void KtGePicker::changed(KtDbObjectId topLevelEntity) {
    // After very many changes one walk of the whole block is quicker than one per entity.
    constexpr std::size_t kMostUpdates = 50000;
    // Before the first build there is nothing to update: the build will see the entity as it is
    // then.
    if (!built_)
        return;
    if (changed_.size() >= kMostUpdates)
        invalidate();
    else
        changed_.push_back(topLevelEntity);
}

void KtGePicker::adopt(KtGeSpatialIndex index) {
    index_ = std::move(index);
    built_ = true;
    changed_.clear();
}

bool KtGePicker::pick(const KtGePoint3d& p, double aperture, KtGePickResult& result) {
    // The index is built and updated through a copy with setLayerRules(false), while the hit test
    // below walks with walker_ as configured.
    KtGeDrawWalker all = walker_;
    all.setLayerRules(false);
    if (!built_) {
        if (index_.build(block_, all) != Morv::eOk)
            return false;
        built_ = true;
        changed_.clear();
    } else if (!changed_.empty()) {
        std::sort(changed_.begin(), changed_.end());
        changed_.erase(std::unique(changed_.begin(), changed_.end()), changed_.end());
        index_.update(changed_, all);
        changed_.clear();
    }
    aperture = std::max(aperture, 0.0);
    std::vector<KtDbObjectId> candidates;
    index_.query(p, aperture, candidates);
    // The topmost is drawn last: look from the end. Inside a reference, too, the last piece
    // hit is the one on top.
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        bool hit = false;
        walker_.walkEntity(*it, [&](const KtGeDrawItem& item) {
            if (item.shape.distanceXY(p) <= aperture) {
                hit = true;
                result.entity = item.entity;
                result.xform = item.xform;
                result.containers = item.containers;
            }
            return true;
        });
        if (hit) {
            // result is written only on a hit; on false the caller's values are left as they were.
            result.point = p;
            return true;
        }
    }
    return false;
}
