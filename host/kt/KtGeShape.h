#pragma once

// The geometry of one entity as it is drawn and picked: straight-segment paths in the
// coordinates of the block that holds the entity. Curves (arcs, bulges, ellipses, splines)
// are broken into segments fine enough for picking. References (INSERT, DIMENSION) have no
// shape of their own; KtGeDrawWalker draws them through their block.

#include "KtGeExtents3d.h"
#include "KtGeMatrix3d.h"
#include "MorvErrorStatus.h"

#include <vector>

class KtDbEntity;

struct KtGePath {
    std::vector<KtGePoint3d> points;
    bool closed = false;
    bool filled = false; // the inside is drawn too (SOLID, TRACE, text boxes) and picks
};

struct KtGeShape {
    std::vector<KtGePath> paths;

    bool empty() const { return paths.empty(); }
    KtGeExtents3d extents() const;
    void transform(const KtGeMatrix3d& xf);
    // The distance in plan (x and y) from p to the nearest segment or point; 0 inside a
    // filled path. A large number for an empty shape.
    double distanceXY(const KtGePoint3d& p) const;
};

// The shape of an entity in the coordinates of its block. Sub-entities that follow it (the
// VERTEX entities of a POLYLINE) are given in parts. eNotThatKindOfClass for references and for
// types without geometry (ATTDEF, SEQEND, ...); eOk with the shape otherwise.
Morv::ErrorStatus ktgeEntityShape(const KtDbEntity& ent,
                                  const std::vector<const KtDbEntity*>& parts, KtGeShape& shape);
