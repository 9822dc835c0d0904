/*
 * Checks that ktgeEntityShape turns an entity's type and group codes into a KtGeShape whose
 * extents and distances match what the entity draws. A parameter table covers one case per drawn
 * type. Each case builds a KtDbTagList from code and value pairs, wraps it in a KtDbEntity, asks
 * for the shape with no child entities, and compares only the x and y bounds of its extents.
 * Separate tests cover polylines fed their VERTEX entities, types that yield no shape, and the
 * difference between filled and outlined shapes in distanceXY.
 */
#include "KtDbEntity.h"
#include "KtGeShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// Appends the pairs in the order given, so repeated codes such as one 10/20 pair per vertex keep
// their sequence.
KtDbTagList tagsOf(std::initializer_list<std::pair<int, std::string>> gs) {
    KtDbTagList t;
    for (const auto& [code, value] : gs)
        t.append(code, value);
    return t;
}

// Holds a label for test names, the entity's type name, its group codes in order, and the expected
// bounds in x and y only.
struct ShapeCase {
    const char* what;
    const char* type;
    std::vector<std::pair<int, std::string>> groups;
    double minX, minY, maxX, maxY;
};

// Test names and failure messages show the case by what it is.
void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.what;
}

class EntityShape : public ::testing::TestWithParam<ShapeCase> {};

// Builds the tag list inline, as tagsOf does, because the case stores its groups as a vector
// rather than an initializer list.
TEST_P(EntityShape, CoversTheAreaTheEntityDraws) {
    const ShapeCase& c = GetParam();
    KtDbTagList t;
    for (const auto& [code, value] : c.groups)
        t.append(code, value);
    KtDbEntity ent(c.type, std::move(t));
    KtGeShape shape;
    // Passes an empty list of child entities, since none of the table's types takes any; a result
    // other than eOk stops the case before its extents are read.
    ASSERT_EQ(ktgeEntityShape(ent, {}, shape), Morv::eOk);
    KtGeExtents3d e = shape.extents();
    ASSERT_FALSE(e.isEmpty());
    // The tolerance lets cases written with rounded inputs still match, such as the ellipse's end
    // parameter 3.14159265358979 standing for a half turn.
    const double tol = 0.01;
    EXPECT_NEAR(e.minPoint.x, c.minX, tol);
    EXPECT_NEAR(e.minPoint.y, c.minY, tol);
    EXPECT_NEAR(e.maxPoint.x, c.maxX, tol);
    EXPECT_NEAR(e.maxPoint.y, c.maxY, tol);
}

// Worked bounds: the circle about (5, 5) with radius 2 spans 3 to 7 on both axes. Text of six
// characters at height 2 is 6 × 0.6 × 2 = 7.2 wide, so it runs from x 1 to 8.2 and from y 1 to 3.
// The centred text, 4 × 0.6 = 2.4 wide about x 10, spans 8.8 to 11.2. The viewport, 4 by 2 about
// (5, 5), spans 3 to 7 by 4 to 6. The downward-facing circle's centre 5 becomes -5, giving -6 to
// -4.
INSTANTIATE_TEST_SUITE_P(
    Types, EntityShape,
    ::testing::Values(
        ShapeCase{"line", "LINE", {{10, "1"}, {20, "2"}, {11, "4"}, {21, "-1"}}, 1, -1, 4, 2},
        ShapeCase{"circle", "CIRCLE", {{10, "5"}, {20, "5"}, {40, "2"}}, 3, 3, 7, 7},
        // A quarter from 0 to 90 degrees.
        ShapeCase{
            "arc", "ARC", {{10, "0"}, {20, "0"}, {40, "1"}, {50, "0"}, {51, "90"}}, 0, 0, 1, 1},
        // Crossing 0 degrees: from 270 to 90 through the right-hand side.
        ShapeCase{"arc over zero",
                  "ARC",
                  {{10, "0"}, {20, "0"}, {40, "1"}, {50, "270"}, {51, "90"}},
                  0,
                  -1,
                  1,
                  1},
        // A bulge of 1 is a half circle to the right of the direction of travel.
        ShapeCase{"bulge",
                  "LWPOLYLINE",
                  {{90, "2"}, {70, "0"}, {10, "0"}, {20, "0"}, {42, "1"}, {10, "2"}, {20, "0"}},
                  0,
                  -1,
                  2,
                  0},
        ShapeCase{"negative bulge",
                  "LWPOLYLINE",
                  {{90, "2"}, {70, "0"}, {10, "0"}, {20, "0"}, {42, "-1"}, {10, "2"}, {20, "0"}},
                  0,
                  0,
                  2,
                  1},
        ShapeCase{"ellipse half",
                  "ELLIPSE",
                  {{10, "0"},
                   {20, "0"},
                   {11, "2"},
                   {21, "0"},
                   {40, "0.5"},
                   {41, "0"},
                   {42, "3.14159265358979"}},
                  -2,
                  0,
                  2,
                  1},
        ShapeCase{"spline by fit points",
                  "SPLINE",
                  {{70, "8"}, {10, "-9"}, {20, "-9"}, {11, "0"}, {21, "0"}, {11, "3"}, {21, "1"}},
                  0,
                  0,
                  3,
                  1},
        ShapeCase{"spline by control points",
                  "SPLINE",
                  {{70, "8"}, {10, "0"}, {20, "0"}, {10, "2"}, {20, "4"}, {10, "4"}, {20, "0"}},
                  0,
                  0,
                  4,
                  4},
        ShapeCase{"point", "POINT", {{10, "3"}, {20, "4"}}, 3, 4, 3, 4},
        // Six characters at 0.6 of the height each.
        ShapeCase{"text", "TEXT", {{10, "1"}, {20, "1"}, {40, "2"}, {1, "ABCDEF"}}, 1, 1, 8.2, 3},
        ShapeCase{"centred text",
                  "TEXT",
                  {{10, "0"}, {20, "0"}, {40, "1"}, {1, "ABCD"}, {72, "1"}, {11, "10"}, {21, "0"}},
                  8.8,
                  0,
                  11.2,
                  1},
        ShapeCase{"text turned",
                  "TEXT",
                  {{10, "0"}, {20, "0"}, {40, "1"}, {1, "AB"}, {50, "90"}},
                  -1,
                  0,
                  0,
                  1.2},
        // Attached at its top left, two paragraphs, a set width.
        ShapeCase{"mtext",
                  "MTEXT",
                  {{10, "0"}, {20, "10"}, {40, "1"}, {41, "5"}, {71, "1"}, {1, "one\\Ptwo"}},
                  0,
                  10 - 1 - 5.0 / 3.0,
                  5,
                  10},
        ShapeCase{"solid",
                  "SOLID",
                  {{10, "0"},
                   {20, "0"},
                   {11, "2"},
                   {21, "0"},
                   {12, "0"},
                   {22, "3"},
                   {13, "2"},
                   {23, "3"}},
                  0,
                  0,
                  2,
                  3},
        ShapeCase{"3d face",
                  "3DFACE",
                  {{10, "0"},
                   {20, "0"},
                   {11, "1"},
                   {21, "0"},
                   {12, "1"},
                   {22, "1"},
                   {13, "1"},
                   {23, "1"}},
                  0,
                  0,
                  1,
                  1},
        ShapeCase{"viewport frame",
                  "VIEWPORT",
                  {{10, "5"}, {20, "5"}, {40, "4"}, {41, "2"}, {69, "2"}},
                  3,
                  4,
                  7,
                  6},
        ShapeCase{"hatch polyline path",
                  "HATCH",
                  {{100, "AcDbHatch"},
                   {10, "0"},
                   {20, "0"},
                   {30, "0"},
                   {2, "SOLID"},
                   {70, "1"},
                   {71, "0"},
                   {91, "1"},
                   {92, "2"},
                   {72, "0"},
                   {73, "1"},
                   {93, "3"},
                   {10, "0"},
                   {20, "0"},
                   {10, "4"},
                   {20, "0"},
                   {10, "4"},
                   {20, "2"},
                   {97, "0"}},
                  0,
                  0,
                  4,
                  2},
        ShapeCase{"hatch edge path",
                  "HATCH",
                  {{100, "AcDbHatch"}, {10, "0"}, {20, "0"},   {30, "0"}, {2, "SOLID"}, {70, "1"},
                   {71, "0"},          {91, "1"}, {92, "1"},   {93, "2"}, {72, "1"},    {10, "-1"},
                   {20, "0"},          {11, "1"}, {21, "0"},   {72, "2"}, {10, "0"},    {20, "0"},
                   {40, "1"},          {50, "0"}, {51, "180"}, {73, "1"}, {97, "0"}},
                  -1,
                  0,
                  1,
                  1},
        // A circle in a plane facing down: its centre's x is mirrored into world coordinates.
        ShapeCase{"circle in its own plane",
                  "CIRCLE",
                  {{10, "5"}, {20, "0"}, {40, "1"}, {210, "0"}, {220, "0"}, {230, "-1"}},
                  -6,
                  -1,
                  -4,
                  1}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_': "arc over zero" becomes arc_over_zero.
        std::string n = info.param.what;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

// Group 66 set on the POLYLINE means vertices follow it, and 70 = 1 closes it. The VERTEX flagged
// 70 = 16 lies far away at (100, 100), so if it were not skipped the extents would reach 100.
TEST(EntityShapeParts, PolylineTakesItsVerticesAndSkipsFrameControlPoints) {
    KtDbEntity pl("POLYLINE", tagsOf({{66, "1"}, {70, "1"}}));
    KtDbEntity v1("VERTEX", tagsOf({{10, "0"}, {20, "0"}}));
    // The bulge of 1 here makes a half circle of radius 2 about (4, 2). Travelling up from (4, 0),
    // its right-hand side is +x, so the arc reaches x 6.
    KtDbEntity v2("VERTEX", tagsOf({{10, "4"}, {20, "0"}, {42, "1"}}));
    KtDbEntity frame("VERTEX", tagsOf({{10, "100"}, {20, "100"}, {70, "16"}}));
    KtDbEntity v3("VERTEX", tagsOf({{10, "4"}, {20, "4"}}));
    KtGeShape shape;
    // Vertices are handed over in drawing order as the second argument; the polyline's own tags
    // carry no points.
    ASSERT_EQ(ktgeEntityShape(pl, {&v1, &v2, &frame, &v3}, shape), Morv::eOk);
    KtGeExtents3d e = shape.extents();
    // The bulge from (4,0) to (4,4) swings out to x = 6.
    EXPECT_NEAR(e.maxPoint.x, 6, 0.01);
    EXPECT_NEAR(e.maxPoint.y, 4, 0.01);
    ASSERT_EQ(shape.paths.size(), 1u);
    EXPECT_TRUE(shape.paths[0].closed);
    // Closed: the last side runs back from (4,4) to the start, through (2,2).
    EXPECT_NEAR(shape.distanceXY({2, 2, 0}), 0, 1e-9);
    // (1, 2) lies off the closing side along y = x by |1 − 2| / √2 = √0.5.
    EXPECT_NEAR(shape.distanceXY({1, 2, 0}), std::sqrt(0.5), 1e-9);
}

// One shape object is reused for every call, so these checks look only at the returned code and
// not at what the shape holds.
TEST(EntityShapeParts, ReferencesAndUnknownTypesHaveNoShapeOfTheirOwn) {
    KtGeShape shape;
    for (const char* type : {"INSERT", "DIMENSION", "SEQEND", "XLINE_UNKNOWN"}) {
        KtDbEntity ent(type, tagsOf({{10, "0"}, {20, "0"}}));
        EXPECT_EQ(ktgeEntityShape(ent, {}, shape), Morv::eNotThatKindOfClass) << type;
    }
    // The paper sheet's own viewport draws no frame; an invisible attribute shows nothing.
    KtDbEntity sheet("VIEWPORT", tagsOf({{10, "0"}, {40, "10"}, {41, "10"}, {69, "1"}}));
    EXPECT_EQ(ktgeEntityShape(sheet, {}, shape), Morv::eNotThatKindOfClass);
    KtDbEntity hidden("ATTRIB", tagsOf({{10, "0"}, {40, "1"}, {1, "X"}, {70, "1"}}));
    ASSERT_EQ(ktgeEntityShape(hidden, {}, shape), Morv::eOk);
    EXPECT_TRUE(shape.empty());
}

TEST(EntityShapeParts, DistanceIsZeroInsideFilledShapesOnly) {
    // Both entities cover the square from (0, 0) to (2, 2). The SOLID lists its third and fourth
    // corners crosswise, (0, 2) then (2, 2), while the 3DFACE lists its corners around the edge.
    KtDbEntity solid("SOLID", tagsOf({{10, "0"},
                                      {20, "0"},
                                      {11, "2"},
                                      {21, "0"},
                                      {12, "0"},
                                      {22, "2"},
                                      {13, "2"},
                                      {23, "2"}}));
    KtDbEntity face("3DFACE", tagsOf({{10, "0"},
                                      {20, "0"},
                                      {11, "2"},
                                      {21, "0"},
                                      {12, "2"},
                                      {22, "2"},
                                      {13, "0"},
                                      {23, "2"}}));
    KtGeShape s, f;
    ASSERT_EQ(ktgeEntityShape(solid, {}, s), Morv::eOk);
    ASSERT_EQ(ktgeEntityShape(face, {}, f), Morv::eOk);
    // The exact comparison expects a filled SOLID to give 0 anywhere inside. The outlined 3DFACE
    // instead measures from its centre to the nearest edge, 1 away.
    EXPECT_EQ(s.distanceXY({1, 1, 0}), 0);
    EXPECT_NEAR(f.distanceXY({1, 1, 0}), 1, 1e-9);
    // Outside the SOLID, distance is still measured to its edge: (3, 1) is 1 from the side at x 2.
    EXPECT_NEAR(s.distanceXY({3, 1, 0}), 1, 1e-9);
}

} // namespace
