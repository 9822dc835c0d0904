// Restoring a layer state onto the drawing's layers: in model space and in a layout
// viewport, with each restore option, with viewport overrides, creating what the drawing
// lacks, and refusing to freeze the layer that becomes current. Each restore is written
// back as the layer state command writes it, and the drawing is checked.

#include "BriskoUiService.h"
#include "KtApDocManager.h"
#include "KtDbDictionary.h"
#include "KtDbLayoutManager.h"
#include "KtDbLinetypeTableRecord.h"
#include "KtEdSysVar.h"
#include "LayoutDrawing.h"
#include "QmResourceIds.h"
#include "TempSettingsHome.h"
#include "frame/QmLayerAppsModule.h"
#include "layerdata/CMorvLayerP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

using namespace QmLayerFlag;

// What a layer looks like in the drawing.
struct LayerLook {
    // Drives the layer state manager's restore against a fresh drawing and checks the layer table
    // records afterwards. Each test builds the drawing and calls prepare to load the layer data as
    // the command does. It then adds one selected state named "Plan" with its layer records.
    // restore sets the options, restores the selected row and writes the changed layers back, and
    // look and frozenIn read the result from the drawing. The global layer state session is saved
    // in SetUp and put back in TearDown. Messages go to a scripted UI service whose requests the
    // tests inspect.
    bool off = false, frozen = false, locked = false, plottable = true, newVpFrozen = false;
    int color = 7;
    std::optional<std::uint32_t> trueColor;
    std::string linetype = "Continuous";
    int lineWeight = -3;
    std::string plotStyle;
    bool operator==(const LayerLook&) const = default;
};

// Lets gtest print a whole LayerLook when a comparison of two of them fails; an absent true colour
// prints as -1.
std::ostream& operator<<(std::ostream& os, const LayerLook& l) {
    return os << "off " << l.off << " frozen " << l.frozen << " locked " << l.locked << " plot "
              << l.plottable << " vpdflt " << l.newVpFrozen << " color " << l.color << "/"
              << (l.trueColor ? static_cast<long>(*l.trueColor) : -1L) << " " << l.linetype
              << " lw " << l.lineWeight << " ps " << l.plotStyle;
}

// Builds a state's record of one layer. The constructor argument becomes the record's plot style
// name. A record without kPlottable in its flags restores the layer as not plotted, as New-1 below
// shows.
std::unique_ptr<CQmLayerStateInfo> record(const char* name, int flags, int color = 7,
                                          const char* linetype = "Continuous",
                                          int lineWeight = -3) {
    auto info = std::make_unique<CQmLayerStateInfo>("Normal");
    info->setLayerName(name);
    info->setFlags(flags);
    info->setColorIndex(color);
    info->setLinetypeName(linetype);
    info->setLineWeight(lineWeight);
    return info;
}

class LayerStateRestore : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QmLayerAppsModule::instance().loadResources(std::string(BRISKO_MODULE_DIR) +
                                                                "/libQmLayerAppsRes.so"));
        // The session is global. Keeping the caller's copy and starting from an empty one means
        // each test, and each case of the looping tests, starts with no session flags left by an
        // earlier restore.
        saved_ = qmLayerStateSession();
        qmLayerStateSession() = {};
        KtApDocument* doc = nullptr;
        // newDocument hands the document back through its reference argument; only its database is
        // kept.
        ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
        db = doc->database();
    }
    void TearDown() override {
        // The layer data was given this database in prepare, so it is dropped before closeAll
        // closes the document that holds the database.
        data.reset();
        ktDocManagerPtr()->closeAll();
        qmLayerStateSession() = saved_;
    }

    void addLinetype(const char* name) {
        // Makes the linetype through ktdbEntMake from a group list, with the name in group 2 and
        // again as the description in group 3.
        resbuf* list = ktutBuildList(kRtDxf0, "LTYPE", 100, "AcDbSymbolTableRecord", 100,
                                     "AcDbLinetypeTableRecord", 2, name, 70, 0, 3, name, 0);
        ASSERT_EQ(ktdbEntMake(list), kRtNorm);
        ktutRelRb(list);
    }
    KtDbObjectId linetypeId(const char* name) {
        KtDbObjectId id;
        // read passes on the status of getAt; the id getAt fills in is what viewport overrides are
        // compared with.
        read<KtDbLinetypeTable>(db->linetypeTableId(),
                                [&](KtDbLinetypeTable* t) { return t->getAt(name, id); });
        return id;
    }
    // Named plot styles with "Normal" and "Heavy".
    void useNamedPlotStyles() {
        // The same header switch the storage tests use for named plot styles; layers then name
        // entries of the plot style name dictionary, which is why Normal and Heavy are added if
        // missing.
        db->setHeaderVar("$PSTYLEMODE", 290, "0");
        KtDbDictionaryWithDefault* dict = nullptr;
        ASSERT_EQ(db->getPlotStyleNameDictionary(dict, KtDb::kForWrite), Morv::eOk);
        for (const char* name : {"Normal", "Heavy"}) {
            KtDbObjectId id;
            if (!dict->has(name)) {
                auto* holder = new KtDbPlaceHolder();
                ASSERT_EQ(dict->setAt(name, holder, id), Morv::eOk);
                holder->close();
            }
        }
        dict->close();
    }

    // The layer data as the layer state command prepares it.
    void prepare(bool modelSpace) {
        data = std::make_unique<CMorvLayerP>();
        data->setDatabase(db);
        data->setModelSpace(modelSpace);
        // loadLayers reports success as 1. The current layer is taken from CLAYER so the manager
        // knows which layer is current before a restore changes it.
        ASSERT_EQ(data->loadLayers(), 1);
        std::string clayer;
        ASSERT_EQ(ktedGetVarString("CLAYER", clayer), kRtNorm);
        manager().setCurrentLayerName(clayer);
    }
    CQmLayerStateManDlg& manager() { return data->stateManager(); }
    // A listed state, selected.
    CQmLayerState& addState(QmLayerStateInfos infos, const char* current = "0",
                            int mask = QmRestoreMask::kAll) {
        auto state = std::make_unique<CQmLayerState>();
        state->setStateName("Plan");
        state->setCurrentLayer(current);
        state->setRestoreMask(mask);
        CQmLayerState& s = *state;
        manager().listedStates().add(std::move(state), std::move(infos));
        manager().setSelectedRow(0);
        return s;
    }
    // Restores the selected state with the options and writes the layers back.
    int restore(int options) {
        // The restore works on the manager's layer data, and writeChangedLayers then writes the
        // changed layers to the drawing, as the command does; it is expected to return 0 after
        // every restore.
        manager().setRestoreOptions(options);
        int result = manager().restoreSelected();
        EXPECT_EQ(data->writeChangedLayers(), 0);
        return result;
    }

    LayerLook look(const char* name) {
        LayerLook l;
        KtDbLayerTable* table = nullptr;
        EXPECT_EQ(ktdbOpenObject(table, db->layerTableId(), KtDb::kForRead), Morv::eOk);
        KtDbLayerTableRecord* rec = nullptr;
        EXPECT_EQ(table->getAt(name, rec, KtDb::kForRead), Morv::eOk) << name;
        table->close();
        // A missing layer fails the getAt expectation, naming the layer, and yields a default
        // LayerLook.
        if (!rec)
            return l;
        // The fields are filled in LayerLook's declaration order, so this list must change
        // whenever the struct does.
        l = {rec->isOff(),      rec->isFrozen(),     rec->isLocked(),  rec->isPlottable(),
             rec->VPDFLT(),     rec->colorIndex(),   rec->trueColor(), rec->linetypeName(),
             rec->lineWeight(), rec->plotStyleName()};
        rec->close();
        return l;
    }
    std::vector<std::string> frozenIn(KtDbObjectId viewport) {
        std::vector<KtDbObjectId> ids;
        read<KtDbViewport>(viewport, [&](KtDbViewport* v) { return v->getFrozenLayerList(ids); });
        std::vector<std::string> names;
        for (KtDbObjectId id : ids)
            names.push_back(
                read<KtDbLayerTableRecord>(id, [](KtDbLayerTableRecord* r) { return r->name(); }));
        // Names are sorted, so the expected lists are written in sorted order whatever order the
        // viewport keeps.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Layout1 current with its viewport 2 (which freezes "Furniture").
    LayoutDrawing inLayout() {
        // LayoutDrawing builds the viewports and layers reached through d. Layout1 and its
        // viewport 2 are then made current, and the last check confirms that the editor sees vp2
        // as the current viewport.
        LayoutDrawing d(*db);
        KtDbLayoutManager layouts(db);
        EXPECT_EQ(layouts.setCurrentLayout("Layout1"), Morv::eOk);
        EXPECT_EQ(layouts.setCurrentViewportNumber(2), Morv::eOk);
        EXPECT_EQ(ktedGetCurViewportObjectId(), d.vp2);
        return d;
    }

    TempSettingsHome home_;
    BriskoScriptedUiService ui;
    BriskoUiServiceScope uiScope_{&ui};
    QmLayerStateSession saved_;
    KtDbDatabase* db = nullptr;
    std::unique_ptr<CMorvLayerP> data;
};

TEST_F(LayerStateRestore, EachOptionInModelSpaceRestoresItsPropertyAndNoOther) {
    struct Case {
        int option;
        std::function<void(LayerLook&)> change;
    };
    const Case cases[] = {
        {0x1, [](LayerLook& l) { l.off = true; }},
        {0x2, [](LayerLook& l) { l.frozen = true; }},
        {0x4, [](LayerLook& l) { l.locked = true; }},
        {0x8, [](LayerLook& l) { l.plottable = false; }},
        {0x10, [](LayerLook& l) { l.newVpFrozen = true; }},
        {0x20,
         [](LayerLook& l) {
             l.color = 5;
             l.trueColor = 0x112233;
         }},
        {0x40, [](LayerLook& l) { l.linetype = "DASHED"; }},
        {0x80, [](LayerLook& l) { l.lineWeight = 50; }},
        {0x100, [](LayerLook& l) { l.plotStyle = "Heavy"; }},
        {0x200, [](LayerLook&) {}}, // no viewport in model space
    };
    // Each option gets a fresh drawing: calling TearDown then SetUp closes the document and resets
    // the session, so nothing from an earlier case remains.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        TearDown();
        SetUp();
        addLinetype("DASHED");
        useNamedPlotStyles();
        addLayer(*db, "A", [](KtDbLayerTableRecord* r) {
            r->setColorIndex(3);
            r->setPlotStyleName("Normal");
        });
        // Taken before prepare, so the expectation starts from the layer as drawn: colour 3,
        // Continuous, plot style Normal, on, thawed, unlocked and plotted.
        const LayerLook before = look("A");
        prepare(true);
        QmLayerStateInfos infos;
        infos.push_back(
            record("A", kOff | kFrozen | kLocked | kNewViewportFrozen, 5, "DASHED", 50));
        // Records keep true colours with red and blue swapped, so 0x332211 here lands on the layer
        // as 0x112233, as the 0x20 case expects.
        infos.back()->setTrueColor(0x332211);
        infos.back()->setPlotStyleName("Heavy");
        // The mask holds all ten option bits plus 0x400. The restore options replace the ten bits
        // and keep 0x400, as the last check of each case shows.
        CQmLayerState& state = addState(std::move(infos), "0", 0x400 | 0x3FF);

        EXPECT_EQ(restore(c.option), kQmLayerStateRestored);
        LayerLook expected = before;
        c.change(expected);
        EXPECT_EQ(look("A"), expected);
        // For example, option 0x8 leaves the mask at 0x400 | 0x8 = 0x408.
        EXPECT_EQ(state.restoreMask(), 0x400 | c.option);
    }
}

TEST_F(LayerStateRestore, InALayoutOffAndFrozenBecomeFreezesOfTheViewport) {
    struct Case {
        int options;
        std::vector<std::string> frozenInViewport;
    };
    const Case cases[] = {
        // The state decides the viewport's freezes: what it names off or frozen.
        {0x200 | 0x2 | 0x1, {"Doors", "Walls"}},
        // Without the viewport option the viewport keeps what it froze, named or not.
        {0x2 | 0x1, {"Extra", "Furniture"}},
    };
    // Each case starts from a fresh drawing with Layout1 and its viewport 2 current.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        TearDown();
        SetUp();
        LayoutDrawing d = inLayout();
        addLayer(*db, "Extra");
        // Extra is frozen in vp2 only and is not named by the state. The first case shows that the
        // viewport option drops such freezes; the second shows that they stay without it.
        ASSERT_EQ(change<KtDbViewport>(d.vp2,
                                       [&](KtDbViewport* v) {
                                           KtDbObjectId extra;
                                           read<KtDbLayerTable>(db->layerTableId(),
                                                                [&](KtDbLayerTable* t) {
                                                                    return t->getAt("Extra", extra);
                                                                });
                                           return v->freezeLayersInViewport({extra});
                                       }),
                  Morv::eOk);
        // Walls is on and thawed now but frozen in the state; Furniture is on and thawed in
        // the state but frozen in the viewport; Doors is off in the state and globally
        // frozen now, so it stays as it is; Frames, thawed in the state, is frozen now.
        change<KtDbLayerTableRecord>(d.doors,
                                     [](KtDbLayerTableRecord* r) { return r->setIsFrozen(true); });
        change<KtDbLayerTableRecord>(d.frames,
                                     [](KtDbLayerTableRecord* r) { return r->setIsFrozen(true); });
        // Loaded for paper space: the state's off and frozen then reach the current viewport's
        // freeze list, while Walls, frozen in the state, stays thawed and on as a layer.
        prepare(false);
        QmLayerStateInfos infos;
        infos.push_back(record("Walls", kFrozen | kPlottable));
        infos.push_back(record("Furniture", kPlottable));
        infos.push_back(record("Doors", kOff | kPlottable));
        infos.push_back(record("Frames", kPlottable));
        addState(std::move(infos));

        EXPECT_EQ(restore(c.options), kQmLayerStateRestored);
        EXPECT_EQ(frozenIn(d.vp2), c.frozenInViewport);
        EXPECT_FALSE(look("Walls").frozen);
        EXPECT_FALSE(look("Walls").off);
        EXPECT_TRUE(look("Doors").frozen);
        EXPECT_FALSE(look("Frames").frozen); // thawed, whatever the options
        // Viewport 3 ends with Doors alone in its freeze list in both cases.
        EXPECT_EQ(frozenIn(d.vp3), std::vector<std::string>{"Doors"});
    }
}

TEST_F(LayerStateRestore, ViewportOverridesGoOntoTheViewportAndLeaveTheLayer) {
    LayoutDrawing d = inLayout();
    addLinetype("DASHED");
    prepare(false);
    QmLayerStateInfos infos;
    infos.push_back(record("Walls", kPlottable, 4, "DASHED", 35));
    addState(std::move(infos));
    // With the session's viewport override flag set, the colour, linetype and lineweight options
    // write overrides on the current viewport.
    qmLayerStateSession().viewportOverride = true;

    restore(0x20 | 0x40 | 0x80);
    read<KtDbLayerTableRecord>(d.walls, [&](KtDbLayerTableRecord* r) {
        bool isOverride = false;
        // isOverride reports whether the colour read for vp2 is an override of that viewport
        // rather than the layer's own colour.
        EXPECT_EQ(r->color(d.vp2, &isOverride).colorIndex(), 4);
        EXPECT_TRUE(isOverride);
        EXPECT_EQ(r->linetypeObjectId(d.vp2), linetypeId("DASHED"));
        EXPECT_EQ(r->lineWeight(d.vp2), 35);
        EXPECT_EQ(r->lineWeight(d.vp3), 50); // the other viewport keeps its own
        // The layer's own values are still those it was made with.
        EXPECT_EQ(r->colorIndex(), 7);
        EXPECT_EQ(r->linetypeName(), "Continuous");
        EXPECT_EQ(r->lineWeight(), -3);
        return 0;
    });
}

TEST_F(LayerStateRestore, AViewportOnALockedLayerIsReachedAndStaysLocked) {
    LayoutDrawing d = inLayout();
    // Frames is locked before the restore. The freezes of the viewport still change, and Frames,
    // locked in the state, stays locked.
    change<KtDbLayerTableRecord>(d.frames,
                                 [](KtDbLayerTableRecord* r) { return r->setIsLocked(true); });
    prepare(false);
    QmLayerStateInfos infos;
    infos.push_back(record("Walls", kFrozen | kPlottable));
    infos.push_back(record("Frames", kLocked | kPlottable));
    addState(std::move(infos));

    // Only the viewport and lock options.
    restore(0x200 | 0x4);
    EXPECT_EQ(frozenIn(d.vp2), std::vector<std::string>{"Walls"});
    EXPECT_TRUE(look("Frames").locked);
}

TEST_F(LayerStateRestore, MissingLayersAndLinetypesAreMade) {
    prepare(true);
    QmLayerStateInfos infos;
    // NOPE is not a linetype of the drawing; the expectation below shows that New-1 gets
    // Continuous instead.
    infos.push_back(record("New-1", kFrozen, 6, "NOPE", 25));
    infos.push_back(record("New-2", kPlottable, 1, "Continuous", -3));
    infos.back()->setTrueColor(0x0000FF); // red
    addState(std::move(infos));
    // Continuous itself has gone, so it is made again as a solid line.
    resbuf* continuous = ktdbTblSearch("LTYPE", "Continuous", 0);
    ASSERT_NE(continuous, nullptr);
    ASSERT_EQ(ktdbEntDel(continuous->resval.rlname), kRtNorm);
    ktutRelRb(continuous);

    // Continuous was deleted above, so the restore must make it again before any layer can use it.
    restore(QmRestoreMask::kAll);
    LayerLook one;
    one.frozen = true;
    one.plottable = false;
    one.color = 6;
    one.lineWeight = 25;
    // The plot style of a new layer is not checked, so the expectation copies it from the drawing.
    one.plotStyle = look("New-1").plotStyle;
    EXPECT_EQ(look("New-1"), one);
    // The record's 0x0000FF becomes 0xFF0000 on the layer by the red and blue swap.
    EXPECT_EQ(look("New-2").trueColor, std::optional<std::uint32_t>(0xFF0000));
    resbuf* made = ktdbTblSearch("LTYPE", "Continuous", 0);
    ASSERT_NE(made, nullptr);
    // Group 3 holds the linetype's description.
    EXPECT_STREQ(qmFindGroup(made, 3)->resval.rstring, "Solid line");
    ktutRelRb(made);
    // The new layers joined the layer lists.
    EXPECT_NE(manager().layerMap().find("new-1"), nullptr);
    // There is one layer list for each entry of the layer map, the two new layers included.
    EXPECT_EQ(data->layerLists().size(), manager().layerMap().size());
}

TEST_F(LayerStateRestore, TheLayerThatBecomesCurrentIsNotFrozen) {
    addLayer(*db, "A");
    prepare(true);
    QmLayerStateInfos infos;
    infos.push_back(record("A", kFrozen | kPlottable));
    // A is marked current in the state and named as its current layer, while layer 0 is current in
    // the drawing.
    infos.back()->setWasCurrent(1);
    infos.push_back(record("0", kFrozen | kPlottable));
    addState(std::move(infos), "A");

    // Only the frozen option. A becomes current and so cannot be frozen: the restore shows one
    // exclamation message, leaves A thawed and still makes it current.
    restore(QmRestoreMask::kFrozen);
    ASSERT_EQ(ui.requests().size(), 1u);
    EXPECT_EQ(ui.requests()[0].text, LoadModuleString(QmRes::kStateFreezeCurrentRefused));
    // Keeps the comparison above from passing with two empty texts if the resource string failed
    // to load.
    EXPECT_FALSE(ui.requests()[0].text.empty());
    EXPECT_EQ(ui.requests()[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
    std::string clayer;
    ASSERT_EQ(ktedGetVarString("CLAYER", clayer), kRtNorm);
    EXPECT_EQ(clayer, "A");
    EXPECT_FALSE(look("A").frozen);
    // The layer that was current before is frozen once it no longer is.
    EXPECT_TRUE(look("0").frozen);
}

TEST_F(LayerStateRestore, TurnOffMissingAndWhatTheSessionKeeps) {
    addLayers(*db, {"A", "B"});
    prepare(true);
    QmLayerStateInfos infos;
    // A lower-case "a" still matches layer A.
    infos.push_back(record("a", kPlottable));
    addState(std::move(infos));
    // Every layer the state has no record of is turned off, here B and 0.
    qmLayerStateSession().turnOffMissing = true;

    EXPECT_EQ(restore(QmRestoreMask::kOnOff), kQmLayerStateRestored);
    EXPECT_FALSE(look("A").off);
    EXPECT_TRUE(look("B").off);
    EXPECT_TRUE(look("0").off);
    const QmLayerStateSession& session = qmLayerStateSession();
    EXPECT_TRUE(session.restored);
    EXPECT_EQ(session.lastRestoredRow, 0);
    EXPECT_EQ(session.lastRestoredName, "Plan");
    // The option also persists, and is read back here through qmReadTurnOffMissingOption.
    EXPECT_TRUE(qmReadTurnOffMissingOption());

    // With no row selected, restoreSelected does nothing and returns 0.
    manager().setSelectedRow(-1);
    EXPECT_EQ(manager().restoreSelected(), 0);
}

TEST_F(LayerStateRestore, UngatedTheMaskAloneDecidesTheFlags) {
    // As the isolate feature restores: own mask, no options ticked.
    addLayer(*db, "A", [](KtDbLayerTableRecord* r) {
        r->setIsLocked(true);
        r->setIsPlottable(false);
    });
    prepare(true);
    QmLayerStateInfos infos;
    infos.push_back(record("A", kOff | kPlottable, 2));
    CQmLayerState& state = addState(std::move(infos));
    // No options are ticked, so only the mask passed to restoreState decides which flags apply.
    manager().setRestoreOptions(0);
    // With false as the last argument, the restore does not store the mask into the state. 1
    // reports the restore.
    EXPECT_EQ(manager().restoreState(manager().listedStates().at(0), QmRestoreMask::kOnOff, false),
              1);
    EXPECT_EQ(data->writeChangedLayers(), 0);
    LayerLook a = look("A");
    EXPECT_TRUE(a.off);
    EXPECT_TRUE(a.locked);     // not in the mask: left alone
    EXPECT_FALSE(a.plottable); // likewise
    EXPECT_EQ(a.color, 2);     // colours are always applied
    // The state keeps the mask addState gave it.
    EXPECT_EQ(state.restoreMask(), QmRestoreMask::kAll);
}

} // namespace
