#pragma once

#include "KtGePoint3d.h"

// An axis-aligned box; empty until the first point is added.
class KtGeExtents3d {
public:
    KtGePoint3d minPoint{1, 1, 1};
    KtGePoint3d maxPoint{0, 0, 0};

    bool isEmpty() const { return minPoint.x > maxPoint.x; }
    void addPoint(const KtGePoint3d& p);
    void addExtents(const KtGeExtents3d& e);
    // Grows the box by d on every side (x and y only: picks look straight down).
    void expandBy(double d);
    // True when the point lies in the box, seen in plan (x and y).
    bool containsXY(const KtGePoint3d& p) const;
    bool intersectsXY(const KtGeExtents3d& e) const;
};
