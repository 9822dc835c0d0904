#pragma once

#include "KtGePoint3d.h"

// A 4x4 transformation of homogeneous world points: a point p maps to m * [x y z 1]; the
// translation sits in the last column (m[0][3], m[1][3], m[2][3]).
class KtGeMatrix3d {
public:
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static KtGeMatrix3d identity() { return {}; }
    static KtGeMatrix3d translation(double dx, double dy, double dz);
    static KtGeMatrix3d scaling(double sx, double sy, double sz);
    // A turn about the z axis by angle radians, counter-clockwise.
    static KtGeMatrix3d rotationZ(double angle);
    // The arbitrary axis rule: from an entity's own coordinate system with the given normal
    // (group 210) to world coordinates. The identity for the normal (0, 0, 1).
    static KtGeMatrix3d planeToWorld(const KtGePoint3d& normal);

    // This transformation applied after other: (*this * other)(p) == this(other(p)).
    KtGeMatrix3d operator*(const KtGeMatrix3d& other) const;
    KtGePoint3d transform(const KtGePoint3d& p) const;
    // The inverse; false (and this unchanged in inv) when the matrix is singular.
    bool inverse(KtGeMatrix3d& inv) const;
    bool isIdentity(double tol = 1e-12) const;
    void copyTo(double out[4][4]) const;
};
