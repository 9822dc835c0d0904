// The palette's decisions without windows: which command makes a drawing busy, which event
// asks for which refresh, and how the idle update applies what was asked.

#include "palette/QmLayerPaletteBusyMap.h"
#include "palette/QmLayerPaletteCore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Documents and drawings are only compared by address here.
const KtApDocument* docA = reinterpret_cast<const KtApDocument*>(0x10);
// docA, docB, dbA and dbB are never dereferenced. They only need to be distinct, non-null
// addresses.
const KtApDocument* docB = reinterpret_cast<const KtApDocument*>(0x20);
KtDbDatabase* dbA = reinterpret_cast<KtDbDatabase*>(0x100);
KtDbDatabase* dbB = reinterpret_cast<KtDbDatabase*>(0x200);

// Records each call as a short string in call order, so tests can compare whole sequences. rebind
// names dbA and dbB as "A" and "B", anything else as "none", and adds "model" or "layout".
// refreshLayers also keeps the ids it was given.
class RecordingTarget : public QmLayerPaletteTarget {
public:
    void rebind(KtDbDatabase* db, bool modelSpace) override {
        calls.push_back(std::string("rebind") +
                        (db == dbB   ? " B"
                         : db == dbA ? " A"
                                     : " none") +
                        (modelSpace ? " model" : " layout"));
    }
    void reloadFilters() override { calls.push_back("filters"); }
    void refreshLayers(const std::vector<KtDbObjectId>& ids) override {
        calls.push_back("layers " + std::to_string(ids.size()));
        layers = ids;
    }
    void refreshVisibleRows() override { calls.push_back("visible rows"); }
    void showCurrentLayer() override { calls.push_back("current layer"); }
    std::vector<std::string> calls;
    std::vector<KtDbObjectId> layers;
};

// Ids only need to differ and not be null; a null slot pointer is the null id.
KtDbObjectId fakeId(std::uintptr_t n) {
    // n is scaled by 64, so fakeId(1) is address 64 and fakeId(3) is 192: distinct for each n >=
    // 1, and never null.
    return KtDbObjectId(reinterpret_cast<KtDbSlot*>(n * 64));
}

// Both flags set is the shown palette and both clear the hidden one; the tests use only these two.
constexpr QmPaletteVisibility kShown{true, true};
constexpr QmPaletteVisibility kHidden{false, false};

} // namespace

TEST(LayerPaletteBusy, OnlyTheListedCommandsSpelledExactlyMakeADocumentBusy) {
    struct Case {
        const char* name;
        bool busy;
    };
    const Case cases[] = {
        {"ZOOM", true},    {"-LAYER", true},    {"PAN", true},    {"OPEN", true},
        {"3DORBIT", true}, {"DWFATTACH", true}, {"zoom", false},  {"Zoom", false},
        {"-layer", false}, {"LAYER", false},    {"LINE", false},  {"ZOOM ", false},
        {"", false},       {"_ZOOM", false},    {"'ZOOM", false}, {"VPLAYER", true},
    };
    // Each case uses a fresh map. After the matching finish, no command leaves the document busy.
    // Names must match exactly: case, prefixes such as "_" and "'", and a trailing space all
    // matter, and "LAYER" differs from "-LAYER".
    for (const Case& c : cases) {
        QmLayerPaletteBusyMap map;
        map.commandStarted(docA, c.name);
        EXPECT_EQ(map.isBusy(docA), c.busy) << c.name;
        map.commandFinished(docA, c.name);
        EXPECT_FALSE(map.isBusy(docA)) << c.name;
    }
}

TEST(LayerPaletteBusy, CountsNestedCommandsPerDocumentAndNeverBelowZero) {
    QmLayerPaletteBusyMap map;
    // add registers the document with count 0, so contains is true while the document is not busy.
    map.add(docA);
    EXPECT_TRUE(map.contains(docA));
    EXPECT_EQ(map.count(docA), 0);
    // A transparent ZOOM inside -LAYER: busy until both are over.
    map.commandStarted(docA, "-LAYER");
    map.commandStarted(docA, "ZOOM");
    EXPECT_EQ(map.count(docA), 2);
    EXPECT_FALSE(map.isBusy(docB));
    map.commandFinished(docA, "ZOOM");
    EXPECT_TRUE(map.isBusy(docA));
    map.commandFinished(docA, "-LAYER");
    EXPECT_FALSE(map.isBusy(docA));
    // A command that began before the palette listened ends without a start.
    map.commandFinished(docA, "PAN");
    EXPECT_EQ(map.count(docA), 0);
    map.commandStarted(docA, "PAN");
    EXPECT_TRUE(map.isBusy(docA));
    map.add(docA); // activation again keeps the count
    EXPECT_TRUE(map.isBusy(docA));
    // remove forgets the document, and its count with it.
    map.remove(docA);
    EXPECT_FALSE(map.isBusy(docA));
}

// OPEN starts in one drawing and ends with the opened one current; the drawing it started
// in must not stay busy.
TEST(LayerPaletteBusy, ACommandEndingInAnotherDocumentCountsDownWhereItStarted) {
    QmLayerPaletteBusyMap map;
    // The count goes up on A and down on A again, although the finish is reported for B. Neither
    // document stays busy.
    map.commandStarted(docA, "OPEN");
    map.commandFinished(docB, "OPEN");
    EXPECT_FALSE(map.isBusy(docA));
    EXPECT_FALSE(map.isBusy(docB));
}

TEST(LayerPaletteCore, EventsAskForTheirRefreshOnlyWhileThePaletteShows) {
    using K = QmPaletteObjectKind;
    struct Case {
        const char* what;
        // Each event receives the visibility. shown is the pending bit set expected when the
        // palette is visible; 0 means the event asks for nothing.
        void (*event)(QmLayerPaletteCore&, const QmPaletteVisibility&);
        unsigned shown;
    };
    const Case cases[] = {
        {"CLAYER", [](QmLayerPaletteCore& c, auto& v) { c.sysVarChanged("CLAYER", v, dbA, true); },
         QmLayerPaletteCore::kCurrentLayer},
        {"CVPORT", [](QmLayerPaletteCore& c, auto& v) { c.sysVarChanged("CVPORT", v, dbA, true); },
         QmLayerPaletteCore::kViewport},
        {"TILEMODE",
         [](QmLayerPaletteCore& c, auto& v) { c.sysVarChanged("TILEMODE", v, dbA, false); },
         QmLayerPaletteCore::kRebind},
        {"another variable",
         [](QmLayerPaletteCore& c, auto& v) { c.sysVarChanged("clayer", v, dbA, true); }, 0},
        {"layer appended",
         [](QmLayerPaletteCore& c, auto& v) { c.objectAppeared(K::kLayer, fakeId(1), v); },
         QmLayerPaletteCore::kLayers},
        {"layer erased",
         [](QmLayerPaletteCore& c, auto& v) { c.objectWent(K::kLayer, fakeId(1), v); },
         QmLayerPaletteCore::kLayers},
        {"layer modified",
         [](QmLayerPaletteCore& c, auto& v) { c.objectModified(K::kLayer, fakeId(1), v); },
         QmLayerPaletteCore::kLayers},
        {"viewport modified",
         [](QmLayerPaletteCore& c, auto& v) { c.objectModified(K::kViewport, fakeId(1), v); },
         QmLayerPaletteCore::kViewport},
        {"viewport appended",
         [](QmLayerPaletteCore& c, auto& v) { c.objectAppeared(K::kViewport, fakeId(1), v); }, 0},
        {"filter added",
         [](QmLayerPaletteCore& c, auto& v) {
             c.objectAppeared(K::kFilterDictionary, fakeId(1), v);
         },
         QmLayerPaletteCore::kFilters},
        {"filter erased",
         [](QmLayerPaletteCore& c, auto& v) { c.objectWent(K::kFilterDictionary, fakeId(1), v); },
         QmLayerPaletteCore::kFilters},
        {"filter modified",
         [](QmLayerPaletteCore& c, auto& v) {
             c.objectModified(K::kFilterDictionary, fakeId(1), v);
         },
         QmLayerPaletteCore::kFilters},
        {"entity modified",
         [](QmLayerPaletteCore& c, auto& v) { c.objectModified(K::kOther, fakeId(1), v); }, 0},
        {"other drawing activated",
         [](QmLayerPaletteCore& c, auto& v) { c.documentActivated(dbB, v, dbA); },
         QmLayerPaletteCore::kRebind},
        {"shown drawing activated",
         [](QmLayerPaletteCore& c, auto& v) { c.documentActivated(dbA, v, dbA); }, 0},
        {"layer table of the shown drawing",
         [](QmLayerPaletteCore& c, auto& v) { c.layerTableChanged(dbA, v, dbA); },
         QmLayerPaletteCore::kRebind},
        {"layer table of another drawing",
         [](QmLayerPaletteCore& c, auto& v) { c.layerTableChanged(dbB, v, dbA); }, 0},
    };
    // The same event is given to a fresh core twice, once shown and once hidden. A hidden palette
    // must record no request at all.
    for (const Case& c : cases) {
        QmLayerPaletteCore shown, hidden;
        c.event(shown, kShown);
        c.event(hidden, kHidden);
        EXPECT_EQ(shown.pending(), c.shown) << c.what;
        EXPECT_EQ(hidden.pending(), 0u) << c.what;
    }
}

TEST(LayerPaletteCore, ChangedLayersAreKeptOnceInTheOrderFirstHeard) {
    QmLayerPaletteCore core;
    // Three events name layer 3 or 1 twice, yet the list holds each id once. It keeps the order of
    // first mention (3, 1, 2), whatever the kind of event.
    core.objectModified(QmPaletteObjectKind::kLayer, fakeId(3), kShown);
    core.objectModified(QmPaletteObjectKind::kLayer, fakeId(1), kShown);
    core.objectWent(QmPaletteObjectKind::kLayer, fakeId(3), kShown);
    core.objectAppeared(QmPaletteObjectKind::kLayer, fakeId(2), kShown);
    core.objectModified(QmPaletteObjectKind::kLayer, fakeId(1), kShown);
    EXPECT_EQ(core.changedLayers(), (std::vector<KtDbObjectId>{fakeId(3), fakeId(1), fakeId(2)}));
}

TEST(LayerPaletteCore, UpdateAppliesFiltersLayersRowsAndCurrentLayerInOrderThenClears) {
    QmLayerPaletteCore core;
    // Events arrive as current layer, viewport, layer, filter. The calls still come as filters,
    // layers, visible rows, current layer, with the viewport change served by refreshVisibleRows.
    core.sysVarChanged("CLAYER", kShown, dbA, true);
    core.objectModified(QmPaletteObjectKind::kViewport, fakeId(9), kShown);
    core.objectModified(QmPaletteObjectKind::kLayer, fakeId(1), kShown);
    core.objectAppeared(QmPaletteObjectKind::kFilterDictionary, fakeId(8), kShown);
    RecordingTarget target;
    EXPECT_TRUE(core.apply(target, true));
    EXPECT_EQ(target.calls,
              (std::vector<std::string>{"filters", "layers 1", "visible rows", "current layer"}));
    EXPECT_EQ(core.pending(), 0u);
    EXPECT_TRUE(core.changedLayers().empty());
    target.calls.clear();
    // With nothing pending, apply returns false and calls nothing.
    EXPECT_FALSE(core.apply(target, true));
    EXPECT_TRUE(target.calls.empty());
}

TEST(LayerPaletteCore, ARebindTakesThePlaceOfEveryOtherRefresh) {
    QmLayerPaletteCore core;
    core.objectModified(QmPaletteObjectKind::kLayer, fakeId(1), kShown);
    // The pending rebind remembers dbB and layout space, since the last argument is false. That
    // one call replaces the layer refresh asked for earlier.
    core.sysVarChanged("TILEMODE", kShown, dbB, false);
    EXPECT_FALSE(core.modelSpace());
    RecordingTarget target;
    core.apply(target, true);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"rebind B layout"}));
    EXPECT_EQ(core.pending(), 0u);
    // After apply, the pending drawing is cleared along with the pending bits.
    EXPECT_EQ(core.pendingDatabase(), nullptr);
}

// Requests wait, instead of being lost, while the palette is hidden or someone writes the
// layer table.
TEST(LayerPaletteCore, NothingIsAppliedWhileHiddenOrWhileTheLayerTableIsOpenForWrite) {
    QmLayerPaletteCore core;
    core.objectModified(QmPaletteObjectKind::kLayer, fakeId(1), kShown);
    RecordingTarget target;
    // A second argument of false holds the update back. The layer request stays pending instead of
    // being dropped.
    EXPECT_FALSE(core.apply(target, false));
    // Opening the layer table for write blocks apply until the table itself is closed.
    core.openedForModify(QmPaletteObjectKind::kLayerTable, kShown);
    EXPECT_FALSE(core.layerTableIdle());
    EXPECT_FALSE(core.apply(target, true));
    EXPECT_TRUE(target.calls.empty());
    EXPECT_EQ(core.pending(), unsigned(QmLayerPaletteCore::kLayers));
    // Closing a layer does not count as closing the table.
    core.objectClosed(QmPaletteObjectKind::kLayer, kShown); // not the table
    EXPECT_FALSE(core.layerTableIdle());
    // Closed while the palette was hidden: the next update goes ahead all the same.
    core.objectClosed(QmPaletteObjectKind::kLayerTable, kHidden);
    EXPECT_TRUE(core.apply(target, true));
    EXPECT_EQ(target.calls, (std::vector<std::string>{"layers 1"}));
}

TEST(LayerPaletteCore, ADrawingThatGoesLeavesNothingPendingBehind) {
    QmLayerPaletteCore core;
    core.documentActivated(dbB, kShown, dbA);
    // Forgetting dbB drops the rebind that was pending for it, so apply has nothing left to do.
    core.forgetDatabase(dbB);
    EXPECT_EQ(core.pending(), 0u);
    EXPECT_EQ(core.pendingDatabase(), nullptr);
    RecordingTarget target;
    EXPECT_FALSE(core.apply(target, true));
}
