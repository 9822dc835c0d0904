#include "GeomDrawing.h"
#include "KtDbBlockTableRecord.h"
#include "KtDbDatabaseImpl.h"
#include "KtGeDrawWalker.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace geomtest;

// Layers for every rule; block B holds a line on "0" (x 1), one on ON drawn ByBlock (x 2)
// and one on OFF (x 3). Model space has lines at x 101 (ON), 102 (OFF), 103 (FROZEN) and
// one reference of B on each of REF (drawn in colour 3), REFOFF and REFFROZEN.
std::string visibilityDrawing() {
    return drawing(
        layer("ON", 1) + layer("OFF", -2) + layer("FROZEN", 3, 1) + layer("REF", 6) +
            layer("REFOFF", -4) + layer("REFFROZEN", 5, 1),
        block("B", 0, 0,
              line("0", 1, 0, 1, 1) + line("ON", 2, 0, 2, 1, 0) + line("OFF", 3, 0, 3, 1)),
        line("ON", 101, 0, 101, 1) + line("OFF", 102, 0, 102, 1) + line("FROZEN", 103, 0, 103, 1) +
            insert("REF", "B", 0, 10, 1, 0, 3) + insert("REFOFF", "B", 0, 20) +
            insert("REFFROZEN", "B", 0, 30));
}

std::string layerName(KtDbObjectId id) {
    const auto* rec = dynamic_cast<const KtDbSymbolTableRecord*>(id.slot()->object.get());
    return rec ? rec->name() : "?";
}

// One line per shown entity: its own x, the layer of the outermost reference ("-" at the top),
// the governing layer and the colour.
std::vector<std::string> shown(KtDbDatabase& db, const KtGeDrawWalker& walker) {
    std::vector<std::string> out;
    walker.walk(db.modelSpaceId(), [&](const KtGeDrawItem& item) {
        const auto* ent = static_cast<const KtDbEntity*>(item.entity.slot()->object.get());
        std::string outer = "-";
        if (!item.containers.empty())
            outer = static_cast<const KtDbEntity*>(item.containers.back().slot()->object.get())
                        ->layer();
        out.push_back(std::string(ent->tags().stringOr(10, "")) + "|" + outer + "|" +
                      layerName(item.layer) + "|" + std::to_string(item.colorIndex));
        return true;
    });
    return out;
}

TEST(Visibility, FollowsTheLayerRulesInsideAndOutsideBlocks) {
    auto db = load(visibilityDrawing());
    ASSERT_TRUE(db);
    std::vector<std::string> expected = {
        "101|-|ON|1",    // model space: only the line on the layer that is on and thawed
        "1|REF|REF|6",   // layer 0 takes the reference's layer and its colour
        "2|REF|ON|3",    // ByBlock takes the reference's colour
        "2|REFOFF|ON|4", // an off reference hides only what is on its layer (and on 0)
        // a frozen reference hides all it holds
    };
    EXPECT_EQ(shown(*db, KtGeDrawWalker()), expected);
}

TEST(Visibility, LayersFrozenInTheViewportAreHidden) {
    auto db = load(visibilityDrawing());
    ASSERT_TRUE(db);
    KtDbObjectId on(db->impl().recordByName("LAYER", "ON"));
    KtDbObjectId ref(db->impl().recordByName("LAYER", "REF"));
    KtDbBlockTableRecord* paper = nullptr;
    ASSERT_EQ(ktdbOpenObject(paper, db->paperSpaceId(), KtDb::kForWrite), Morv::eOk);
    auto* vp = new KtDbViewport();
    KtDbObjectId vpId;
    ASSERT_EQ(paper->appendKtDbEntity(vpId, vp), Morv::eOk);
    ASSERT_EQ(vp->freezeLayersInViewport({on}), Morv::eOk);
    vp->close();
    paper->close();

    std::vector<std::string> expected = {"1|REF|REF|6"};
    EXPECT_EQ(shown(*db, KtGeDrawWalker(vpId)), expected);

    // A reference whose layer is frozen in the viewport hides all it holds.
    ASSERT_EQ(ktdbOpenObject(vp, vpId, KtDb::kForWrite), Morv::eOk);
    ASSERT_EQ(vp->freezeLayersInViewport({ref}), Morv::eOk);
    vp->close();
    EXPECT_TRUE(shown(*db, KtGeDrawWalker(vpId)).empty());
}

TEST(Visibility, ExtentsOfTheDrawingAndOfALayerCountOnlyWhatShows) {
    auto db = load(visibilityDrawing());
    ASSERT_TRUE(db);
    KtGeExtents3d all, onLayer, frozen;
    ASSERT_EQ(ktgeBlockExtents(db->modelSpaceId(), all), Morv::eOk);
    EXPECT_EQ(all.minPoint, (KtGePoint3d{1, 0, 0}));
    EXPECT_EQ(all.maxPoint, (KtGePoint3d{101, 21, 0}));
    KtDbObjectId on(db->impl().recordByName("LAYER", "ON"));
    ASSERT_EQ(ktgeLayerExtents(db->modelSpaceId(), on, onLayer), Morv::eOk);
    EXPECT_EQ(onLayer.minPoint, (KtGePoint3d{2, 0, 0}));
    EXPECT_EQ(onLayer.maxPoint, (KtGePoint3d{101, 21, 0}));
    KtDbObjectId fr(db->impl().recordByName("LAYER", "FROZEN"));
    ASSERT_EQ(ktgeLayerExtents(db->modelSpaceId(), fr, frozen), Morv::eOk);
    EXPECT_TRUE(frozen.isEmpty());
}

TEST(Visibility, ABlockThatHoldsItselfIsNotFollowedForEver) {
    auto db = load(drawing(layer("A"),
                           block("LOOP", 0, 0, line("A", 0, 0, 1, 0) + insert("0", "LOOP", 5, 0)),
                           insert("0", "LOOP", 0, 0)));
    ASSERT_TRUE(db);
    int count = 0;
    ASSERT_EQ(KtGeDrawWalker().walk(db->modelSpaceId(),
                                    [&](const KtGeDrawItem&) {
                                        ++count;
                                        return true;
                                    }),
              Morv::eOk);
    EXPECT_EQ(count, 1);
}

} // namespace

namespace {

using namespace geomtest;

TEST(References, ArraysRepeatTheBlockAndDimensionsDrawTheirs) {
    // A 3 column by 2 row array of P (a point at its base) at (10, 10), columns 5 apart and
    // rows 7 apart, turned a quarter: columns run along y, rows along -x.
    std::string minsert = groups({{0, "INSERT"},
                                  {8, "0"},
                                  {2, "P"},
                                  {10, "10"},
                                  {20, "10"},
                                  {30, "0"},
                                  {50, "90"},
                                  {70, "3"},
                                  {71, "2"},
                                  {44, "5"},
                                  {45, "7"}});
    std::string dim = groups(
        {{0, "DIMENSION"}, {8, "0"}, {2, "*D1"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "0"}});
    auto db = load(drawing(
        "",
        block("P", 1, 1, groups({{0, "POINT"}, {8, "0"}, {10, "1"}, {20, "1"}, {30, "0"}})) +
            block("*D1", 0, 0, line("0", 0, 50, 4, 50), 1),
        minsert + dim));
    ASSERT_TRUE(db);
    std::vector<std::pair<double, double>> points;
    std::vector<std::string> lines;
    KtGeDrawWalker().walk(db->modelSpaceId(), [&](const KtGeDrawItem& item) {
        const auto& p = item.shape.paths.front().points;
        const auto* holder =
            static_cast<const KtDbEntity*>(item.containers.front().slot()->object.get());
        if (p.size() == 1)
            points.emplace_back(std::round(p[0].x * 1e6) / 1e6, std::round(p[0].y * 1e6) / 1e6);
        else
            lines.push_back(holder->dxfName() + " " + std::to_string(p[1].x));
        return true;
    });
    std::vector<std::pair<double, double>> expected = {{10, 10}, {10, 15}, {10, 20},
                                                       {3, 10},  {3, 15},  {3, 20}};
    EXPECT_EQ(points, expected);
    EXPECT_EQ(lines, (std::vector<std::string>{"DIMENSION 4.000000"}));
}

} // namespace
