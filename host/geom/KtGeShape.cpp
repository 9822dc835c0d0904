/*
 * Turns one drawing entity's tagged data into a KtGeShape: a list of polyline paths that
 * approximate what the entity shows, used for its extents and for XY pick distances.
 * ktgeEntityShape clears the shape, picks a case by the entity's DXF name and fills it through
 * helpers that read reals, integers and points by group code, split arcs and bulged segments into
 * chords, and outline text as boxes. Shapes built in the entity's own plane are then mapped to
 * world coordinates by a matrix made from the 210 normal. extents, transform and distanceXY then
 * work only on the points those paths hold.
 */
#include "KtGeShape.h"

#include "KtDbEntity.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
// Segments for a full turn: fine enough that a pick near a curve lands on its chords.
constexpr int kSegmentsPerTurn = 72;

// The real held by tag i, or 0 when that tag gives no real.
double realAt(const KtDbTagList& t, std::size_t i) {
    return t.real(i).value_or(0.0);
}

// The real of the tag findData finds for code; fallback both when there is none and when that tag
// gives no real.
double realOf(const KtDbTagList& t, int code, double fallback) {
    long i = t.findData(code);
    return i < 0 ? fallback : t.real(static_cast<std::size_t>(i)).value_or(fallback);
}

std::int64_t intOf(const KtDbTagList& t, int code, std::int64_t fallback) {
    long i = t.findData(code);
    return i < 0 ? fallback : t.integer(static_cast<std::size_t>(i)).value_or(fallback);
}

// The point whose x is group code, y code+10 and z code+20 (searched from the x group on).
KtGePoint3d pointOf(const KtDbTagList& t, int code, KtGePoint3d fallback = {}) {
    // Only the two tags right after the x group are looked at, so y and z count only when they
    // follow it directly; a missing one stays 0. With 10, 30 the point is (x, 0, z).
    long i = t.findData(code);
    if (i < 0)
        return fallback;
    KtGePoint3d p{realAt(t, static_cast<std::size_t>(i)), 0, 0};
    for (std::size_t j = static_cast<std::size_t>(i) + 1; j < t.size() && j <= std::size_t(i) + 2;
         ++j) {
        if (t.code(j) == code + 10)
            p.y = realAt(t, j);
        else if (t.code(j) == code + 20)
            p.z = realAt(t, j);
    }
    return p;
}

// Without a 210 normal this gives a default-constructed matrix; with one, the plane-to-world
// matrix of that normal.
KtGeMatrix3d ocsOf(const KtDbTagList& t) {
    if (t.findData(210) < 0)
        return {};
    return KtGeMatrix3d::planeToWorld(pointOf(t, 210, {0, 0, 1}));
}

// Points of an arc about c from angle a0 sweeping by sweep (radians, negative clockwise),
// both ends included.
void appendArc(std::vector<KtGePoint3d>& pts, const KtGePoint3d& c, double r, double a0,
               double sweep) {
    // Chords grow with the sweep, at least 2. A quarter turn gives ceil(0.25 * 72) = 18 chords and
    // 19 points; a full turn gives 72 chords and 73 points, the last equal to the first.
    int n =
        std::max(2, static_cast<int>(std::ceil(std::abs(sweep) / (2 * kPi) * kSegmentsPerTurn)));
    // Each point is the one before turned by one step, which spares a sine and a cosine per
    // point; the error after a turn stays near the rounding of a double. The last point is
    // computed directly so that arcs end exactly where they should.
    pts.reserve(pts.size() + static_cast<std::size_t>(n) + 1);
    // The cosine and sine of one step; each loop pass rotates (x, y) by this angle.
    const double stepC = std::cos(sweep / n), stepS = std::sin(sweep / n);
    double x = std::cos(a0), y = std::sin(a0);
    for (int i = 0; i < n; ++i) {
        pts.push_back({c.x + r * x, c.y + r * y, c.z});
        // nx holds the new x so that the y update still uses the old x.
        double nx = x * stepC - y * stepS;
        y = x * stepS + y * stepC;
        x = nx;
    }
    pts.push_back({c.x + r * std::cos(a0 + sweep), c.y + r * std::sin(a0 + sweep), c.z});
}

// Appends the segment from p1 to p2 with a bulge (the tangent of a quarter of the arc's
// angle, positive counter-clockwise); p1 itself is expected to be in pts already.
void appendBulge(std::vector<KtGePoint3d>& pts, const KtGePoint3d& p1, const KtGePoint3d& p2,
                 double bulge) {
    // A straight segment is used when the bulge or the chord is near zero, which also keeps the
    // radius formula from dividing by zero.
    double dx = p2.x - p1.x, dy = p2.y - p1.y;
    double c = std::hypot(dx, dy);
    if (std::abs(bulge) < 1e-12 || c < 1e-12) {
        pts.push_back(p2);
        return;
    }
    // The sagitta's sign follows the bulge, and r takes the same sign. Chord 2 with bulge 0.5
    // gives s = 0.5, r = (1 + 0.25) / 1 = 1.25, and a centre 0.75 to the left of p1→p2; bulge 1
    // gives r = 1, a centre on the midpoint and a half turn.
    double s = bulge * c / 2; // signed sagitta
    double r = ((c / 2) * (c / 2) + s * s) / (2 * s);
    KtGePoint3d mid{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2, p1.z};
    KtGePoint3d n{-dy / c, dx / c, 0};
    KtGePoint3d centre{mid.x + n.x * (r - s), mid.y + n.y * (r - s), p1.z};
    double a0 = std::atan2(p1.y - centre.y, p1.x - centre.x);
    std::vector<KtGePoint3d> arc;
    // The radius goes in positive; the direction of travel comes from the sign of the sweep,
    // 4·atan(bulge).
    appendArc(arc, centre, std::abs(r), a0, 4 * std::atan(bulge));
    // The arc's last point is set to p2 itself, so that the next segment starts exactly where this
    // one ends.
    arc.back() = p2;
    // The first arc point is p1, already in pts, so it is skipped.
    pts.insert(pts.end(), arc.begin() + 1, arc.end());
}

struct Vertex {
    KtGePoint3d p;
    double bulge = 0;
};

// Each vertex's bulge shapes the segment to the next vertex. A closed path gets an arc back to the
// start only when the last bulge is non-zero; a straight closing edge is left to the closed flag.
KtGePath bulgePath(const std::vector<Vertex>& vs, bool closed) {
    KtGePath path;
    path.closed = closed;
    if (vs.empty())
        return path;
    path.points.push_back(vs[0].p);
    for (std::size_t i = 0; i + 1 < vs.size(); ++i)
        appendBulge(path.points, vs[i].p, vs[i + 1].p, vs[i].bulge);
    if (closed && vs.size() > 1 && std::abs(vs.back().bulge) > 1e-12) {
        appendBulge(path.points, vs.back().p, vs[0].p, vs.back().bulge);
        // The arc's last point is the first vertex, which is already the path's first point.
        path.points.pop_back(); // the closing point is the first one again
    }
    return path;
}

// Counts code points by counting every byte that is not a UTF-8 continuation byte (10xxxxxx); "é"
// in two bytes counts as 1.
std::size_t utf8Length(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

// A box of w by h whose lower left corner is at (dx, dy) from the origin, turned by angle
// about the origin and moved to it.
KtGePath textBox(const KtGePoint3d& origin, double dx, double dy, double w, double h,
                 double angle) {
    // Each corner is rotated about the origin by angle and then moved by it, so dx and dy are
    // measured along the text's own direction.
    KtGePath path;
    path.closed = true;
    path.filled = true;
    double c = std::cos(angle), s = std::sin(angle);
    const double corners[4][2] = {{dx, dy}, {dx + w, dy}, {dx + w, dy + h}, {dx, dy + h}};
    for (const auto& k : corners)
        path.points.push_back(
            {origin.x + k[0] * c - k[1] * s, origin.y + k[0] * s + k[1] * c, origin.z});
    return path;
}

// Without font metrics a character is taken as 0.6 of the text height wide.
constexpr double kCharWidth = 0.6;

Morv::ErrorStatus singleLineText(const KtDbTagList& t, bool attribute, KtGeShape& shape) {
    // Bit 1 of group 70 marks an invisible attribute.
    if (attribute && (intOf(t, 70, 0) & 1))
        return Morv::eOk; // an invisible attribute shows nothing
    double h = realOf(t, 40, 1.0);
    double wf = realOf(t, 41, 1.0);
    std::string_view text = t.stringOr(1, "");
    // Estimated width: 5 characters at height 2 with width factor 1 give 5 × 2 × 0.6 = 6. A width
    // factor of zero or below counts as 1.
    double w = static_cast<double>(utf8Length(text)) * h * kCharWidth * (wf > 0 ? wf : 1.0);
    // Group 50 holds degrees here.
    double angle = realOf(t, 50, 0.0) * kPi / 180;
    int horiz = static_cast<int>(intOf(t, 72, 0));
    // TEXT keeps its vertical alignment in 73, an attribute in 74 (its 73 is a field length).
    int vert = static_cast<int>(intOf(t, attribute ? 74 : 73, 0));
    KtGePoint3d first = pointOf(t, 10);
    // Left-aligned baseline text is placed at the first point; 11 is not used then.
    if (horiz == 0 && vert == 0) {
        shape.paths.push_back(textBox(first, 0, 0, w, h, angle));
        return Morv::eOk;
    }
    KtGePoint3d align = pointOf(t, 11, first);
    // The box runs between the two points, so its length and angle come from them, not from the
    // estimated width or group 50.
    if (horiz == 3 || horiz == 5) { // aligned and fit: the text spans the two points
        double len = std::hypot(align.x - first.x, align.y - first.y);
        shape.paths.push_back(
            textBox(first, 0, 0, len, h, std::atan2(align.y - first.y, align.x - first.x)));
        return Morv::eOk;
    }
    // horiz 1 and 4 centre the box and 2 ends it at the point; vert 2 (or horiz 4) centres it
    // vertically, vert 3 hangs it below, and other values keep the baseline. With horiz 2 and w =
    // 6, dx = −6.
    double dx = horiz == 1 || horiz == 4 ? -w / 2 : horiz == 2 ? -w : 0;
    double dy = horiz == 4 || vert == 2 ? -h / 2 : vert == 3 ? -h : 0;
    shape.paths.push_back(textBox(align, dx, dy, w, h, angle));
    return Morv::eOk;
}

Morv::ErrorStatus multiLineText(const KtDbTagList& t, KtGeShape& shape) {
    double h = realOf(t, 40, 1.0);
    std::string text;
    // The text comes in chunks: code 3 pieces and the code 1 piece, joined in tag order before any
    // xdata.
    for (std::size_t i = 0; i < t.xdataStart(); ++i)
        if (t.code(i) == 3 || t.code(i) == 1)
            text += t.value(i);
    // Paragraph breaks are "\P"; the longest paragraph sets the width when no width is set.
    std::size_t lines = 1, longest = 0, current = 0;
    // Every byte that is not a continuation byte counts as a character, formatting codes included;
    // only "\P" starts a new line and is not counted.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'P') {
            ++lines;
            longest = std::max(longest, current);
            current = 0;
            ++i;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++current;
        }
    }
    longest = std::max(longest, current);
    double w = realOf(t, 41, 0.0);
    if (w <= 0)
        w = static_cast<double>(longest) * h * kCharWidth;
    // The first line is h high and each further line adds 5/3·h: three lines at h = 1 give 1 + 2 ×
    // 5/3 ≈ 4.33.
    double boxH = h + static_cast<double>(lines - 1) * h * 5.0 / 3.0;
    double angle = realOf(t, 50, 0.0); // radians in this type
    // When present, the direction vector 11 sets the angle instead of 50.
    if (t.findData(11) >= 0) {
        KtGePoint3d d = pointOf(t, 11);
        angle = std::atan2(d.y, d.x);
    }
    // Attachment 1–9 runs row by row from top left; anything else is taken as 1.
    int attach = static_cast<int>(intOf(t, 71, 1));
    if (attach < 1 || attach > 9)
        attach = 1;
    // col 0/1/2 is left, centre and right, and row 0/1/2 is top, middle and bottom. Attachment 5
    // gives dx = −w/2 and dy = −boxH/2; attachment 1 hangs the box below the point.
    int col = (attach - 1) % 3, row = (attach - 1) / 3;
    double dx = -w * col / 2.0;
    double dy = row == 0 ? -boxH : row == 1 ? -boxH / 2 : 0;
    shape.paths.push_back(textBox(pointOf(t, 10), dx, dy, w, boxH, angle));
    return Morv::eOk;
}

// The boundary paths of a hatch, read in order from the number of paths (91) on.
void hatchBoundary(const KtDbTagList& t, KtGeShape& shape, bool filled) {
    std::size_t end = t.xdataStart();
    long start = t.findData(91);
    if (start < 0)
        return;
    std::size_t i = static_cast<std::size_t>(start) + 1;
    // next moves the shared cursor i forward to the next tag with that code, returns its real and
    // steps past it. It gives 0 and leaves i at the end when none remains before the xdata, which
    // ends every loop below.
    auto next = [&](int code) -> double {
        while (i < end && t.code(i) != code)
            ++i;
        return i < end ? realAt(t, i++) : 0.0;
    };
    auto nextInt = [&](int code) { return static_cast<long>(next(code)); };
    // Counts are clamped so that a damaged count cannot drive a huge loop.
    long paths = std::clamp<long>(static_cast<long>(intOf(t, 91, 0)), 0, 100000);
    for (long pi = 0; pi < paths && i < end; ++pi) {
        long type = nextInt(92);
        KtGePath path;
        path.closed = true;
        path.filled = filled;
        // Bit 2 of the path type marks a polyline path: 72 says whether bulges follow, 73 is read
        // only to move past it, and 93 is the vertex count.
        if (type & 2) {
            bool hasBulge = nextInt(72) != 0;
            nextInt(73);
            long n = std::clamp<long>(nextInt(93), 0, 1000000);
            std::vector<Vertex> vs;
            for (long k = 0; k < n && i < end; ++k) {
                Vertex v;
                v.p.x = next(10);
                v.p.y = next(20);
                // A bulge is taken only from the tag that comes right after the vertex's y.
                if (hasBulge && i < end && t.code(i) == 42)
                    v.bulge = realAt(t, i++);
                vs.push_back(v);
            }
            path = bulgePath(vs, true);
            path.filled = filled;
        } else {
            long edges = std::clamp<long>(nextInt(93), 0, 1000000);
            for (long e = 0; e < edges && i < end; ++e) {
                long et = nextInt(72);
                // Edge types: 1 line, 2 circular arc, 3 elliptic arc, 4 spline. Lines add both of
                // their ends, so the end of one edge and the start of the next both land in the
                // path.
                if (et == 1) {
                    KtGePoint3d a{next(10), next(20), 0};
                    KtGePoint3d b{next(11), next(21), 0};
                    path.points.push_back(a);
                    path.points.push_back(b);
                } else if (et == 2 || et == 3) {
                    KtGePoint3d c{next(10), next(20), 0};
                    KtGePoint3d major{1, 0, 0};
                    if (et == 3)
                        major = {next(11), next(21), 0};
                    double r = next(40); // radius, or the minor to major ratio
                    double a0 = next(50) * kPi / 180, a1 = next(51) * kPi / 180;
                    bool ccw = nextInt(73) != 0;
                    // Clockwise edges are turned back into counter-clockwise angles by negating
                    // them, and the sweep is then made negative.
                    if (!ccw) // clockwise edges store their angles mirrored
                        a0 = -a0, a1 = -a1;
                    // The sweep is brought to the sign of the direction: counter-clockwise from
                    // 350° to 10° gives −340°, which becomes +20°.
                    double sweep = a1 - a0;
                    if (ccw && sweep <= 0)
                        sweep += 2 * kPi;
                    if (!ccw && sweep >= 0)
                        sweep -= 2 * kPi;
                    std::vector<KtGePoint3d> arc;
                    // A unit arc is drawn and then mapped. A circle (type 2) uses major (r, 0)
                    // with ratio 1, so each point is c + r·u. An ellipse (type 3) uses the major
                    // vector and, for the minor axis, that vector turned a quarter turn and scaled
                    // by the ratio.
                    appendArc(arc, {0, 0, 0}, 1, a0, sweep);
                    double mx = et == 2 ? r : major.x, my = et == 2 ? 0 : major.y;
                    double ratio = et == 2 ? 1 : r;
                    for (const KtGePoint3d& u : arc)
                        path.points.push_back({c.x + mx * u.x - ratio * my * u.y,
                                               c.y + my * u.x + ratio * mx * u.y, 0});
                } else if (et == 4) {
                    // Degree, rational and periodic flags are passed over and the knots are read
                    // and dropped; the control points stand in for the curve.
                    nextInt(94);
                    nextInt(73);
                    nextInt(74);
                    long knots = std::clamp<long>(nextInt(95), 0, 1000000);
                    long ctrl = std::clamp<long>(nextInt(96), 0, 1000000);
                    for (long k = 0; k < knots; ++k)
                        next(40);
                    for (long k = 0; k < ctrl && i < end; ++k) {
                        KtGePoint3d p{next(10), next(20), 0};
                        path.points.push_back(p);
                    }
                } else {
                    break; // an edge type we cannot follow: the rest is not read
                }
            }
        }
        if (!path.points.empty())
            shape.paths.push_back(std::move(path));
        // The source-boundary count is read only so that the cursor moves past it; the next search
        // for 92 skips the tags that follow it.
        long sources = nextInt(97);
        (void)sources;
    }
}

double segmentDistance(const KtGePoint3d& p, const KtGePoint3d& a, const KtGePoint3d& b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double len2 = dx * dx + dy * dy;
    // u is where p projects onto the segment, clamped to [0, 1]. With a = (0,0), b = (2,0) and p =
    // (3,1), u = 1.5 is clamped to 1 and the distance is √2. A zero-length segment measures to a.
    double u = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
    return std::hypot(p.x - (a.x + u * dx), p.y - (a.y + u * dy));
}

bool insideXY(const KtGePoint3d& p, const std::vector<KtGePoint3d>& poly) {
    bool in = false;
    // Even-odd ray casting toward +x. Only edges that straddle p.y are divided by, so b.y − a.y is
    // never zero there. poly must hold at least one point.
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const KtGePoint3d &a = poly[i], &b = poly[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

} // namespace

// Every point of every path widens the box; with no points e stays as constructed.
KtGeExtents3d KtGeShape::extents() const {
    KtGeExtents3d e;
    for (const KtGePath& path : paths)
        for (const KtGePoint3d& p : path.points)
            e.addPoint(p);
    return e;
}

void KtGeShape::transform(const KtGeMatrix3d& xf) {
    // The identity matrix is skipped, which avoids touching every point for nothing.
    if (xf.isIdentity())
        return;
    for (KtGePath& path : paths)
        for (KtGePoint3d& p : path.points)
            p = xf.transform(p);
}

// Works only in XY, ignoring z. Gives 0 inside a filled path of three or more points, and the
// largest double when no path has any points.
double KtGeShape::distanceXY(const KtGePoint3d& p) const {
    double best = std::numeric_limits<double>::max();
    for (const KtGePath& path : paths) {
        const auto& pts = path.points;
        if (pts.empty())
            continue;
        if (path.filled && pts.size() > 2 && insideXY(p, pts))
            return 0;
        // A single-point path, such as a POINT, measures to that point.
        if (pts.size() == 1)
            best = std::min(best, std::hypot(p.x - pts[0].x, p.y - pts[0].y));
        for (std::size_t i = 0; i + 1 < pts.size(); ++i)
            best = std::min(best, segmentDistance(p, pts[i], pts[i + 1]));
        // A closed path also measures to its closing edge.
        if (path.closed && pts.size() > 2)
            best = std::min(best, segmentDistance(p, pts.back(), pts.front()));
    }
    return best;
}

Morv::ErrorStatus ktgeEntityShape(const KtDbEntity& ent,
                                  const std::vector<const KtDbEntity*>& parts, KtGeShape& shape) {
    // Cleared first, so an unsupported type or a hidden attribute leaves the shape empty.
    shape.paths.clear();
    const KtDbTagList& t = ent.tags();
    const std::string& type = ent.dxfName();
    Morv::ErrorStatus es = Morv::eOk;
    bool inPlane = false; // the shape is in the entity's own plane (OCS)
    if (type == "LINE") {
        shape.paths.push_back({{pointOf(t, 10), pointOf(t, 11)}, false, false});
    } else if (type == "POINT") {
        shape.paths.push_back({{pointOf(t, 10)}, false, false});
    } else if (type == "CIRCLE" || type == "ARC") {
        KtGePath path;
        KtGePoint3d c = pointOf(t, 10);
        double r = realOf(t, 40, 0.0);
        if (type == "CIRCLE") {
            // The full turn's repeated first point is removed and the path is marked closed
            // instead.
            appendArc(path.points, c, r, 0, 2 * kPi);
            path.points.pop_back();
            path.closed = true;
        } else {
            // The end angle defaults to 360°. Equal start and end angles give fmod 0, which
            // becomes a full turn.
            double a0 = realOf(t, 50, 0.0) * kPi / 180, a1 = realOf(t, 51, 360.0) * kPi / 180;
            double sweep = std::fmod(a1 - a0, 2 * kPi);
            if (sweep <= 0)
                sweep += 2 * kPi;
            appendArc(path.points, c, r, a0, sweep);
        }
        shape.paths.push_back(std::move(path));
        inPlane = true;
    } else if (type == "ELLIPSE") {
        KtGePoint3d c = pointOf(t, 10), major = pointOf(t, 11, {1, 0, 0});
        // The ellipse's centre and axes are already in world coordinates, so inPlane stays false;
        // the normal is used only to build the minor axis.
        KtGePoint3d n = pointOf(t, 210, {0, 0, 1});
        double ratio = realOf(t, 40, 1.0);
        // The minor axis: the normal crossed with the major axis, scaled by the ratio.
        KtGePoint3d minor{ratio * (n.y * major.z - n.z * major.y),
                          ratio * (n.z * major.x - n.x * major.z),
                          ratio * (n.x * major.y - n.y * major.x)};
        // Start and end parameters are in radians.
        double p0 = realOf(t, 41, 0.0), p1 = realOf(t, 42, 2 * kPi);
        double sweep = p1 - p0;
        if (sweep <= 0)
            sweep += 2 * kPi;
        bool full = std::abs(sweep - 2 * kPi) < 1e-9;
        std::vector<KtGePoint3d> unit;
        appendArc(unit, {0, 0, 0}, 1, p0, sweep);
        KtGePath path;
        for (const KtGePoint3d& u : unit)
            path.points.push_back({c.x + major.x * u.x + minor.x * u.y,
                                   c.y + major.y * u.x + minor.y * u.y,
                                   c.z + major.z * u.x + minor.z * u.y});
        if (full) {
            path.points.pop_back();
            path.closed = true;
        }
        shape.paths.push_back(std::move(path));
    } else if (type == "LWPOLYLINE") {
        std::vector<Vertex> vs;
        // Elevation 38 becomes the z of every vertex. Each 20 and 42 belongs to the most recent
        // 10; any that come before the first 10 are ignored.
        double elevation = realOf(t, 38, 0.0);
        for (std::size_t i = 0; i < t.xdataStart(); ++i) {
            if (t.code(i) == 10) {
                vs.push_back({{realAt(t, i), 0, elevation}, 0});
            } else if (!vs.empty() && t.code(i) == 20) {
                vs.back().p.y = realAt(t, i);
            } else if (!vs.empty() && t.code(i) == 42) {
                vs.back().bulge = realAt(t, i);
            }
        }
        shape.paths.push_back(bulgePath(vs, intOf(t, 70, 0) & 1));
        inPlane = true;
    } else if (type == "POLYLINE") {
        long flags = intOf(t, 70, 0);
        std::vector<Vertex> vs;
        for (const KtDbEntity* part : parts) {
            if (!part || part->dxfName() != "VERTEX")
                continue;
            const KtDbTagList& v = part->tags();
            // Bit 16 of a vertex's flags marks a spline frame control point.
            if (intOf(v, 70, 0) & 16)
                continue; // a spline frame control point: not on the curve
            vs.push_back({pointOf(v, 10), realOf(v, 42, 0.0)});
        }
        shape.paths.push_back(bulgePath(vs, flags & 1));
        // 2D polylines lie in their own plane; 3D ones and meshes are in world coordinates.
        inPlane = (flags & (8 | 16 | 64)) == 0;
    } else if (type == "SPLINE") {
        KtGePath path;
        // The points are joined by straight chords and the spline itself is not evaluated. y and z
        // count only when they directly follow their x.
        int code = t.findData(11) >= 0 ? 11 : 10; // fit points when it has them
        for (std::size_t i = 0; i < t.xdataStart(); ++i)
            if (t.code(i) == code) {
                KtGePoint3d p{realAt(t, i), 0, 0};
                if (i + 1 < t.size() && t.code(i + 1) == code + 10)
                    p.y = realAt(t, i + 1);
                if (i + 2 < t.size() && t.code(i + 2) == code + 20)
                    p.z = realAt(t, i + 2);
                path.points.push_back(p);
            }
        path.closed = intOf(t, 70, 0) & 1;
        shape.paths.push_back(std::move(path));
    } else if (type == "TEXT" || type == "ATTRIB") {
        es = singleLineText(t, type == "ATTRIB", shape);
        inPlane = true;
    } else if (type == "MTEXT") {
        es = multiLineText(t, shape);
    } else if (type == "SOLID" || type == "TRACE") {
        // The third and fourth corners are stored crosswise.
        KtGePoint3d c = pointOf(t, 12);
        // Taking the corners in the order 10, 11, 13, 12 walks round the outline.
        shape.paths.push_back({{pointOf(t, 10), pointOf(t, 11), pointOf(t, 13, c), c}, true, true});
        inPlane = true;
    } else if (type == "3DFACE") {
        KtGePoint3d c = pointOf(t, 12);
        shape.paths.push_back(
            {{pointOf(t, 10), pointOf(t, 11), c, pointOf(t, 13, c)}, true, false});
    } else if (type == "HATCH") {
        // Group 70 equal to 1 marks a solid fill, whose inside picks at distance 0.
        hatchBoundary(t, shape, intOf(t, 70, 0) == 1);
        // Boundary points are read with z = 0 and then lifted to the elevation held in the z of
        // group 10.
        double elevation = pointOf(t, 10).z;
        for (KtGePath& path : shape.paths)
            for (KtGePoint3d& p : path.points)
                p.z = elevation;
        inPlane = true;
    } else if (type == "VIEWPORT") {
        // Group 69 equal to 1 marks the paper sheet's own viewport.
        if (intOf(t, 69, 0) == 1)
            return Morv::eNotThatKindOfClass; // the paper sheet's own viewport has no frame
        KtGePoint3d c = pointOf(t, 10);
        double w = realOf(t, 40, 0.0) / 2, h = realOf(t, 41, 0.0) / 2;
        shape.paths.push_back({{{c.x - w, c.y - h, c.z},
                                {c.x + w, c.y - h, c.z},
                                {c.x + w, c.y + h, c.z},
                                {c.x - w, c.y + h, c.z}},
                               true,
                               false});
    } else {
        return Morv::eNotThatKindOfClass;
    }
    // The plane-to-world mapping is applied only on success and only to shapes built in the
    // entity's own plane.
    if (es == Morv::eOk && inPlane)
        shape.transform(ocsOf(t));
    return es;
}
