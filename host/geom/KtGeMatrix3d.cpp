/*
 * Builds and applies 4×4 matrices stored row by row in m, treating a point as a column vector:
 * translation sits in column 3, and transform divides by the fourth coordinate. planeToWorld makes
 * a rotation whose columns are an x axis, a y axis and the unit plane normal. inverse uses
 * Gauss-Jordan elimination. KtGeExtents3d is an axis-aligned box that grows point by point; its
 * expandBy, containsXY and intersectsXY use only x and y.
 */
#include "KtGeMatrix3d.h"

#include "KtGeExtents3d.h"

#include <algorithm>
#include <cmath>

KtGeMatrix3d KtGeMatrix3d::translation(double dx, double dy, double dz) {
    KtGeMatrix3d r;
    r.m[0][3] = dx;
    r.m[1][3] = dy;
    r.m[2][3] = dz;
    return r;
}

KtGeMatrix3d KtGeMatrix3d::scaling(double sx, double sy, double sz) {
    KtGeMatrix3d r;
    r.m[0][0] = sx;
    r.m[1][1] = sy;
    r.m[2][2] = sz;
    return r;
}

KtGeMatrix3d KtGeMatrix3d::rotationZ(double angle) {
    KtGeMatrix3d r;
    double c = std::cos(angle), s = std::sin(angle);
    r.m[0][0] = c;
    r.m[0][1] = -s;
    r.m[1][0] = s;
    r.m[1][1] = c;
    return r;
}

KtGeMatrix3d KtGeMatrix3d::planeToWorld(const KtGePoint3d& normal) {
    double len = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    // A zero-length normal, or one along +z, returns a default-constructed matrix.
    if (len < 1e-12)
        return {};
    KtGePoint3d n{normal.x / len, normal.y / len, normal.z / len};
    if (std::abs(n.x) < 1e-12 && std::abs(n.y) < 1e-12 && n.z > 0)
        return {};
    auto cross = [](const KtGePoint3d& a, const KtGePoint3d& b) {
        return KtGePoint3d{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    auto unit = [](KtGePoint3d v) {
        double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return KtGePoint3d{v.x / l, v.y / l, v.z / l};
    };
    // The x axis comes from world y when the normal is close to world z, else from world z.
    const double limit = 1.0 / 64.0;
    // E.g. for normal (0,0,-1) the near-z branch gives x axis cross((0,1,0),n) = (-1,0,0) and y
    // axis cross(n,x) = (0,1,0), so the plane is seen flipped about world y.
    KtGePoint3d ax = (std::abs(n.x) < limit && std::abs(n.y) < limit) ? unit(cross({0, 1, 0}, n))
                                                                      : unit(cross({0, 0, 1}, n));
    // Crossing n with ax gives an axis at right angles to both, completing a right-handed frame.
    KtGePoint3d ay = unit(cross(n, ax));
    KtGeMatrix3d r;
    r.m[0][0] = ax.x, r.m[1][0] = ax.y, r.m[2][0] = ax.z;
    r.m[0][1] = ay.x, r.m[1][1] = ay.y, r.m[2][1] = ay.z;
    r.m[0][2] = n.x, r.m[1][2] = n.y, r.m[2][2] = n.z;
    return r;
}

KtGeMatrix3d KtGeMatrix3d::operator*(const KtGeMatrix3d& o) const {
    KtGeMatrix3d r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += m[i][k] * o.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

KtGePoint3d KtGeMatrix3d::transform(const KtGePoint3d& p) const {
    double v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = m[i][0] * p.x + m[i][1] * p.y + m[i][2] * p.z + m[i][3];
    // A w of 1 is skipped so affine matrices need no division. A w of 0 leaves the point undivided
    // rather than producing infinities.
    if (v[3] != 0 && v[3] != 1)
        return {v[0] / v[3], v[1] / v[3], v[2] / v[3]};
    return {v[0], v[1], v[2]};
}

// Row-reduces [M | I] to [I | M^-1], taking the largest entry in each column as the pivot. If that
// pivot is below 1e-300 it returns false and leaves inv untouched.
bool KtGeMatrix3d::inverse(KtGeMatrix3d& inv) const {
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j)
            a[i][j] = j < 4 ? m[i][j] : (j - 4 == i ? 1 : 0);
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::abs(a[r][c]) > std::abs(a[p][c]))
                p = r;
        if (std::abs(a[p][c]) < 1e-300)
            return false;
        if (p != c)
            for (int j = 0; j < 8; ++j)
                std::swap(a[p][j], a[c][j]);
        double d = a[c][c];
        for (int j = 0; j < 8; ++j)
            a[c][j] /= d;
        for (int r = 0; r < 4; ++r)
            if (r != c && a[r][c] != 0) {
                double f = a[r][c];
                for (int j = 0; j < 8; ++j)
                    a[r][j] -= f * a[c][j];
            }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            inv.m[i][j] = a[i][j + 4];
    return true;
}

bool KtGeMatrix3d::isIdentity(double tol) const {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (std::abs(m[i][j] - (i == j ? 1 : 0)) > tol)
                return false;
    return true;
}

void KtGeMatrix3d::copyTo(double out[4][4]) const {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i][j] = m[i][j];
}

void KtGeExtents3d::addPoint(const KtGePoint3d& p) {
    // An empty box takes the point as both corners; after that each axis keeps its own min and
    // max.
    if (isEmpty()) {
        minPoint = maxPoint = p;
        return;
    }
    minPoint = {std::min(minPoint.x, p.x), std::min(minPoint.y, p.y), std::min(minPoint.z, p.z)};
    maxPoint = {std::max(maxPoint.x, p.x), std::max(maxPoint.y, p.y), std::max(maxPoint.z, p.z)};
}

void KtGeExtents3d::addExtents(const KtGeExtents3d& e) {
    if (e.isEmpty())
        return;
    addPoint(e.minPoint);
    addPoint(e.maxPoint);
}

// Only x and y grow, and z stays as is; an empty box stays empty.
void KtGeExtents3d::expandBy(double d) {
    if (isEmpty())
        return;
    minPoint.x -= d, minPoint.y -= d;
    maxPoint.x += d, maxPoint.y += d;
}

bool KtGeExtents3d::containsXY(const KtGePoint3d& p) const {
    return !isEmpty() && p.x >= minPoint.x && p.x <= maxPoint.x && p.y >= minPoint.y &&
           p.y <= maxPoint.y;
}

// Boxes that only touch at an edge count as intersecting, since every comparison includes
// equality.
bool KtGeExtents3d::intersectsXY(const KtGeExtents3d& e) const {
    return !isEmpty() && !e.isEmpty() && e.minPoint.x <= maxPoint.x && e.maxPoint.x >= minPoint.x &&
           e.minPoint.y <= maxPoint.y && e.maxPoint.y >= minPoint.y;
}
