// The owning collections of layer states: found by name in any letter case, replaced in
// place, renamed without losing the index, reordered only by a true permutation.

#include "states/QmLayerState.h"

#include <gtest/gtest.h>

namespace {

// Checks QmLayerStateMap, the ordered owner of layer states with their per-layer records, and the
// defaults of a new state and of a new layer record. Two helpers build a named state and read the
// map's names in position order. Each test adds entries, acts on them through find, indexOf,
// remove, rename or reorder, and compares the resulting order. Names match in any letter case,
// accented letters included. References to entries stay valid across rename and reorder.
std::unique_ptr<CQmLayerState> state(const char* name) {
    auto s = std::make_unique<CQmLayerState>();
    s->setStateName(name);
    return s;
}

// Iterating the map gives entries in position order, each holding its state through a pointer, so
// the result shows both the order and the current names.
std::vector<std::string> names(const QmLayerStateMap& map) {
    std::vector<std::string> out;
    for (const auto& e : map)
        out.push_back(e->state->name());
    return out;
}

TEST(LayerStateMap, FindsByNameInAnyCaseAndReplacesInPlace) {
    QmLayerStateMap map;
    map.add(state("Plan"));
    map.add(state("Élévation"));
    QmLayerStateInfos infos;
    infos.push_back(std::make_unique<CQmLayerStateInfo>("Normal"));
    // "PLAN" matches the existing "Plan", so it replaces that entry where it stands and takes the
    // new name and the one record; the order stays PLAN, then Élévation.
    map.add(state("PLAN"), std::move(infos));

    EXPECT_EQ(names(map), (std::vector<std::string>{"PLAN", "Élévation"}));
    ASSERT_NE(map.find("plan"), nullptr);
    EXPECT_EQ(map.find("plan")->infos.size(), 1u);
    EXPECT_EQ(map.indexOf("éLÉVATION"), 1);
    EXPECT_EQ(map.find("Section"), nullptr);

    EXPECT_TRUE(map.remove("pLaN"));
    // The first remove took the only match, so a second one, in any case, finds nothing and
    // returns false.
    EXPECT_FALSE(map.remove("Plan"));
    EXPECT_EQ(names(map), (std::vector<std::string>{"Élévation"}));
}

TEST(LayerStateMap, RenameKeepsTheIndexAndRefusesATakenName) {
    QmLayerStateMap map;
    QmLayerStateMap::Entry& a = map.add(state("A"));
    map.add(state("B"));
    EXPECT_FALSE(map.rename(a, "b"));
    EXPECT_TRUE(map.rename(a, "a")); // its own name in other letter case
    EXPECT_TRUE(map.rename(a, "C"));
    EXPECT_EQ(map.find("A"), nullptr);
    EXPECT_EQ(map.find("c"), &a);
}

TEST(LayerStateMap, ReorderTakesOnlyAPermutation) {
    QmLayerStateMap map;
    for (const char* n : {"A", "B", "C"})
        map.add(state(n));
    // Position i takes the old entry at index perm[i], so A,B,C with {2,0,1} gives C,A,B. The next
    // three calls change nothing: one repeats an index, one is short, and one points past the end.
    map.reorder({2, 0, 1});
    EXPECT_EQ(names(map), (std::vector<std::string>{"C", "A", "B"}));
    map.reorder({0, 0, 1});
    map.reorder({0, 1});
    map.reorder({0, 1, 7});
    EXPECT_EQ(names(map), (std::vector<std::string>{"C", "A", "B"}));
    // Lookup by name follows the move and points at B in its new last slot.
    EXPECT_EQ(map.find("b"), &map.at(2));
}

TEST(LayerStateRecords, StartAsANewStateAndTrueColoursSwapRedAndBlue) {
    CQmLayerState s;
    EXPECT_EQ(s.rowIndex(), -1);
    EXPECT_EQ(s.restoreMask(), 1023);
    EXPECT_EQ(s.spaceKind(), 1);
    EXPECT_EQ(s.importChecked(), 1);
    CQmLayerStateInfo info("Color_7");
    EXPECT_EQ(info.layerName(), "0");
    EXPECT_EQ(info.flags(), 8);
    EXPECT_EQ(info.trueColor(), -1);
    EXPECT_EQ(info.linetypeName(), "Continuous");
    EXPECT_EQ(info.lineWeight(), -3);
    EXPECT_EQ(info.plotStyleName(), "Color_7");
    EXPECT_EQ(qmSwapRedBlue(0x00112233), 0x00332211);
    // The swap is its own inverse, so applying it twice gives the input back.
    EXPECT_EQ(qmSwapRedBlue(qmSwapRedBlue(0x00ABCDEF)), 0x00ABCDEF);
}

} // namespace
