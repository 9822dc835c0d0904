#include "GeomDrawing.h"
#include "KtDbDatabaseImpl.h"
#include "KtDbLayerTableRecord.h"
#include "KtGePicker.h"
#include "KtGeTopLevelBounds.h"

#include <gtest/gtest.h>

namespace {

using namespace geomtest;

const KtDbEntity* entityOf(KtDbObjectId id) {
    return id.isNull() ? nullptr : static_cast<const KtDbEntity*>(id.slot()->object.get());
}

// INNER holds a circle of radius 1 about its base point (5, 5); OUTER holds INNER at (10, 0)
// and a line. Model space holds OUTER at (100, 100) twice the size, turned a quarter; two
// lines on top of each other along y = 0 from x 200 to 210 (the second one drawn last), and
// a line on a frozen layer.
std::string nestedDrawing() {
    return drawing(
        layer("A", 1) + layer("F", 2, 1),
        block("INNER", 5, 5, circle("0", 5, 5, 1)) +
            block("OUTER", 0, 0, insert("A", "INNER", 10, 0) + line("A", 0, -50, 0, -40)),
        insert("A", "OUTER", 100, 100, 2, 90) + line("A", 200, 0, 210, 0) +
            line("0", 200, 0, 210, 0) + line("F", 300, 0, 310, 0));
}

TEST(Picker, FindsTheInnermostEntityWithItsMatrixAndReferences) {
    auto db = load(nestedDrawing());
    ASSERT_TRUE(db);
    KtGePicker picker(db->modelSpaceId(), KtGeDrawWalker());
    KtGePickResult r;
    // The circle's centre lands at (100, 100) + turn(2 * (10, 0)) = (100, 120), radius 2.
    ASSERT_TRUE(picker.pick({102, 120, 0}, 0.01, r));
    const KtDbEntity* hit = entityOf(r.entity);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->dxfName(), "CIRCLE");
    ASSERT_EQ(r.containers.size(), 2u);
    EXPECT_EQ(entityOf(r.containers[0])->tags().stringOr(2, ""), "INNER");
    EXPECT_EQ(entityOf(r.containers[1])->tags().stringOr(2, ""), "OUTER");
    EXPECT_EQ(r.point, (KtGePoint3d{102, 120, 0}));
    // The matrix takes the circle's own centre to where it shows.
    KtGePoint3d c = r.xform.transform({5, 5, 0});
    EXPECT_NEAR(c.x, 100, 1e-9);
    EXPECT_NEAR(c.y, 120, 1e-9);
    KtGePoint3d edge = r.xform.transform({6, 5, 0});
    EXPECT_NEAR(edge.x, 100, 1e-9);
    EXPECT_NEAR(edge.y, 122, 1e-9);
}

TEST(Picker, TakesTheTopmostAndHonoursTheAperture) {
    auto db = load(nestedDrawing());
    ASSERT_TRUE(db);
    KtGePicker picker(db->modelSpaceId(), KtGeDrawWalker());
    KtGePickResult r;
    struct Case {
        KtGePoint3d p;
        double aperture;
        const char* layer; // of the entity hit; null for a miss
    };
    const Case cases[] = {
        {{205, 0.05, 0}, 0.1, "0"},      // the second of two lines on top of each other
        {{205, 0.05, 0}, 0.01, nullptr}, // just outside the aperture
        {{305, 0, 0}, 1, nullptr},       // only a frozen line there
        {{150, 150, 0}, 1, nullptr},     // empty space
        // OUTER's line runs from (100 + 80, 100) to (100 + 100, 100) once placed.
        {{190, 100, 0}, 0.01, "A"},
    };
    for (const Case& c : cases) {
        bool hit = picker.pick(c.p, c.aperture, r);
        EXPECT_EQ(hit, c.layer != nullptr) << c.p.x << "," << c.p.y;
        if (hit && c.layer) {

            EXPECT_EQ(entityOf(r.entity)->layer(), c.layer) << c.p.x << "," << c.p.y;
        }
    }
}

TEST(Picker, FollowsLayerChangesWithoutANewIndex) {
    auto db = load(nestedDrawing());
    ASSERT_TRUE(db);
    KtGePicker picker(db->modelSpaceId(), KtGeDrawWalker());
    KtGePickResult r;
    ASSERT_FALSE(picker.pick({305, 0, 0}, 0.1, r));
    auto setFrozen = [&](const char* name, bool frozen) {
        KtDbLayerTableRecord* rec = nullptr;
        ASSERT_EQ(ktdbOpenObject(rec, KtDbObjectId(db->impl().recordByName("LAYER", name)),
                                 KtDb::kForWrite),
                  Morv::eOk);
        rec->setIsFrozen(frozen);
        rec->close();
    };
    setFrozen("F", false);
    ASSERT_TRUE(picker.pick({305, 0, 0}, 0.1, r));
    EXPECT_EQ(entityOf(r.entity)->layer(), "F");
    EXPECT_TRUE(r.containers.empty());
    EXPECT_TRUE(r.xform.isIdentity());
    // Freezing the layer of the outer reference hides the circle nested inside it.
    ASSERT_TRUE(picker.pick({102, 120, 0}, 0.01, r));
    setFrozen("A", true);
    EXPECT_FALSE(picker.pick({102, 120, 0}, 0.01, r));
}

TEST(SpatialIndex, GivesCandidatesInDrawingOrderAndKeepsLargeEntities) {
    std::string ents;
    for (int i = 0; i < 200; ++i)
        ents += line("0", i, 0, i + 0.5, 0.5);
    ents += line("0", -1000, -1000, 1000, 1000); // covers far more cells than the rest
    auto db = load(drawing("", "", ents));
    ASSERT_TRUE(db);
    KtGeSpatialIndex index;
    ASSERT_EQ(index.build(db->modelSpaceId(), KtGeDrawWalker()), Morv::eOk);
    EXPECT_EQ(index.size(), 201u);
    std::vector<KtDbObjectId> out;
    index.query({50.25, 0.25, 0}, 0.01, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(entityOf(out[0])->tags().stringOr(10, ""), "50");
    EXPECT_EQ(entityOf(out[1])->tags().stringOr(10, ""), "-1000");
    index.query({5000, 0, 0}, 1, out);
    EXPECT_TRUE(out.empty());
}

} // namespace

namespace {

using namespace geomtest;

TEST(PickerParts, FindsAttributesOfAReferenceAndVerticesOfAPolyline) {
    std::string ents =
        groups(
            {{0, "INSERT"}, {8, "0"}, {66, "1"}, {2, "EMPTY"}, {10, "0"}, {20, "0"}, {30, "0"}}) +
        groups({{0, "ATTRIB"},
                {8, "NOTES"},
                {10, "50"},
                {20, "0"},
                {30, "0"},
                {40, "1"},
                {1, "AB"},
                {2, "TAG"},
                {70, "0"}}) +
        groups({{0, "SEQEND"}, {8, "0"}}) +
        groups({{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "0"}}) +
        groups({{0, "VERTEX"}, {8, "0"}, {10, "0"}, {20, "10"}, {30, "0"}}) +
        groups({{0, "VERTEX"}, {8, "0"}, {10, "20"}, {20, "10"}, {30, "0"}}) +
        groups({{0, "SEQEND"}, {8, "0"}});
    auto db = load(drawing(layer("NOTES"), block("EMPTY", 0, 0, ""), ents));
    ASSERT_TRUE(db);
    KtGePicker picker(db->modelSpaceId(), KtGeDrawWalker());
    KtGePickResult r;
    ASSERT_TRUE(picker.pick({50.5, 0.5, 0}, 0.01, r));
    EXPECT_EQ(entityOf(r.entity)->dxfName(), "ATTRIB");
    EXPECT_TRUE(r.containers.empty());
    ASSERT_TRUE(picker.pick({10, 10, 0}, 0.01, r));
    EXPECT_EQ(entityOf(r.entity)->dxfName(), "POLYLINE");
    EXPECT_FALSE(picker.pick({10, 5, 0}, 0.01, r));
}

} // namespace

namespace {

using namespace geomtest;

// The first pick finds references by their block's box under their placement, without
// walking what they hold: every copy of an array, a mirrored or turned reference and one
// nested in another must still be found where it shows, and nothing where it does not.
TEST(PickerReferences, FindsEveryPlacementOfABlockOnTheFirstPick) {
    // DOT: a circle of radius 1 about (5, 5), the block's base point.
    const std::string dot = block("DOT", 5, 5, circle("0", 5, 5, 1));
    // Three columns 10 apart and two rows 20 apart, the whole array turned a quarter about
    // (100, 0): columns go up, rows go left.
    const std::string array = groups({{0, "INSERT"},
                                      {8, "0"},
                                      {2, "DOT"},
                                      {10, "100"},
                                      {20, "0"},
                                      {30, "0"},
                                      {50, "90"},
                                      {70, "3"},
                                      {71, "2"},
                                      {44, "10"},
                                      {45, "20"}});
    const std::string mirrored = groups({{0, "INSERT"},
                                         {8, "0"},
                                         {2, "DOT"},
                                         {10, "-100"},
                                         {20, "0"},
                                         {30, "0"},
                                         {41, "-3"},
                                         {42, "3"},
                                         {43, "3"}});
    auto db = load(drawing("", dot + block("TWO", 0, 0, insert("0", "DOT", 50, 0, 2, 45)),
                           array + mirrored + insert("0", "TWO", 0, -100, 1, 180)));
    ASSERT_TRUE(db);
    struct Case {
        KtGePoint3d p;
        bool hit;
    };
    const Case cases[] = {
        {{101, 0, 0}, true},  // the first copy, its circle through (101, 0)
        {{101, 20, 0}, true}, // the last column
        {{81, 20, 0}, true},  // the last column of the second row
        {{81, 10, 0}, true},  // the middle of the second row
        {{91, 10, 0}, false}, // between the rows
        {{-97, 0, 0}, true},  // the mirrored reference's circle, radius 3, about (-100, 0)
        {{-103, 0, 0}, true},
        {{-50, -100, 0}, false}, // TWO turned a half: DOT twice the size about (-50, -100)
        {{-48, -100, 0}, true},
    };
    for (const Case& c : cases) {
        // A new picker each time: every pick is the first one.
        KtGePicker picker(db->modelSpaceId(), KtGeDrawWalker());
        KtGePickResult r;
        const bool hit = picker.pick(c.p, 0.01, r);
        EXPECT_EQ(hit, c.hit) << c.p.x << "," << c.p.y;
        if (hit) {
            EXPECT_EQ(entityOf(r.entity)->dxfName(), "CIRCLE");
        }
    }
}

} // namespace

namespace {

using namespace geomtest;

// The boxes found in parts (as the drawing view finds them between events) are those found
// in one go, and a picker given them finds what shows: the last of the parts included.
TEST(PickerReferences, BoxesFoundInPartsAreThoseFoundInOneGo) {
    std::string ents;
    for (int i = 0; i < 1000; ++i)
        ents += i % 2 ? line("0", i, 0, i, 1) : insert("0", "DOT", i, 10);
    auto db = load(drawing("", block("DOT", 0, 0, circle("0", 0, 0, 0.25)), ents));
    ASSERT_TRUE(db);
    KtGeTopLevelBounds whole(db->modelSpaceId(), KtGeDrawWalker());
    ASSERT_TRUE(whole.findSome());
    KtGeTopLevelBounds inParts(db->modelSpaceId(), KtGeDrawWalker());
    int parts = 1;
    while (!inParts.findSome([] { return true; }))
        ++parts;
    EXPECT_GT(parts, 2);
    std::vector<KtGeSpatialIndex::Entry> a = whole.take(), b = inParts.take();
    ASSERT_EQ(a.size(), 1000u);
    ASSERT_EQ(b.size(), a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(b[i].id, a[i].id);
        EXPECT_EQ(b[i].ext.minPoint, a[i].ext.minPoint);
        EXPECT_EQ(b[i].ext.maxPoint, a[i].ext.maxPoint);
    }
    KtGePicker picker(db->modelSpaceId(), KtGeDrawWalker());
    KtGeSpatialIndex index;
    index.assign(std::move(b));
    picker.adopt(std::move(index));
    KtGePickResult r;
    ASSERT_TRUE(picker.pick({998.25, 10, 0}, 0.01, r));
    EXPECT_EQ(entityOf(r.entity)->dxfName(), "CIRCLE");
    ASSERT_EQ(r.containers.size(), 1u);
    ASSERT_TRUE(picker.pick({999, 0.5, 0}, 0.01, r));
    EXPECT_EQ(entityOf(r.entity)->dxfName(), "LINE");
    EXPECT_FALSE(picker.pick({998, 10, 0}, 0.01, r)) << "inside the box, off the circle";
}

} // namespace
