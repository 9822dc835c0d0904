/*
 * Checks how layer states are saved, read, restored, renamed and deleted, mostly by comparing the
 * records they leave in the layer-states dictionary group by group. The StateRecords fixture
 * reaches the manager and that dictionary, writes records straight into the dictionary as another
 * program would, and reads records and layers back. moduleList builds the same record through the
 * list interface, so the two routes can be held to one expected text. Most tests shape layers
 * first, then save or write a state, then restore it and read each layer back.
 */
#include "KtDbDictionary.h"
#include "KtDbLayerStateManager.h"
#include "KtDbLinetypeTableRecord.h"
#include "KtDbTransactionManager.h"
#include "LayoutDrawing.h"
#include "ListFixture.h"

#include <gtest/gtest.h>

namespace {

// Handle text of an object, the form in which 330, 331 and 390 groups appear in groupText output
// and in records passed to writeRecord.
std::string h(KtDbObjectId id) {
    return KtDbObject::handleText(id);
}

// A record's groups as text without its own handle, so that two records compare.
std::string withoutHandle(KtDbObjectId id) {
    // The first line is the record's own handle; cutting after the first newline leaves the rest.
    // With no newline find gives npos, npos + 1 wraps to 0 and the whole text is kept.
    std::string text = groupText(id);
    return text.substr(text.find('\n') + 1);
}

// Helpers for the layer-states manager, its dictionary and the records in it, on top of
// ListFixture.
class StateRecords : public ListFixture {
protected:
    KtDbLayerStateManager& mgr() { return *db.getLayerStateManager(); }

    // Returns a value, so it can use only EXPECT checks: gtest's ASSERT macros return from the
    // enclosing function and need it to return void.
    KtDbObjectId addLinetype(const char* name) {
        KtDbSymbolTable* table = nullptr;
        EXPECT_EQ(ktdbOpenObject(table, db.linetypeTableId(), KtDb::kForWrite), Morv::eOk);
        auto* rec = new KtDbLinetypeTableRecord();
        EXPECT_EQ(rec->setName(name), Morv::eOk);
        KtDbObjectId id;
        EXPECT_EQ(table->add(id, rec), Morv::eOk);
        rec->close();
        table->close();
        return id;
    }

    KtDbObjectId dictId() { return mgr().layerStatesDictionaryId(true); }

    // getAt's status is ignored, so for a missing name the default id comes back; the save test
    // checks for that with isNull.
    KtDbObjectId recordOf(const char* name) {
        return read<KtDbDictionary>(dictId(), [&](KtDbDictionary* d) {
            KtDbObjectId id;
            d->getAt(name, id);
            return id;
        });
    }

    // A state record written as another program writes it: the data groups given.
    void writeRecord(const char* name, const std::vector<std::pair<int, std::string>>& groups) {
        // Groups go in the given order as text, so a record may hold groups the manager does not
        // itself write, such as 6 with a linetype name or 93.
        KtDbTagList data;
        for (const auto& [code, value] : groups)
            data.append(code, value);
        KtDbDictionary* dict = nullptr;
        // ASSERT works here because the function returns void; a failure leaves only this helper,
        // and the test then goes on without the record.
        ASSERT_EQ(ktdbOpenObject(dict, dictId(), KtDb::kForWrite), Morv::eOk);
        auto* rec = new KtDbXrecord();
        ASSERT_EQ(rec->setData(data), Morv::eOk);
        KtDbObjectId id;
        ASSERT_EQ(dict->setAt(name, rec, id), Morv::eOk);
        rec->close();
        dict->close();
    }

    // Reads a layer and returns what f returns; f must return a value, which is why several
    // callers end with return 0.
    template <class F> auto layer(KtDbObjectId id, F f) {
        return read<KtDbLayerTableRecord>(id, f);
    }
};

// The record that the layer manager module makes through the list interface for the same
// state, built item by item as it builds it.
resbuf* moduleList(ktds_name dict, const std::vector<std::pair<int, std::string>>& data,
                   KtDbDatabase& db) {
    // Header of the made xrecord: the reactor block and the owner both name the states dictionary,
    // as in a saved record. The trailing 0 ends the variadic list.
    resbuf* head = ktutBuildList(kRtDxf0, "XRECORD", 102, "{ACAD_REACTORS", 330, dict, 102, "}",
                                 330, dict, 100, "AcDbXrecord", 0);
    // ktutBuildList gives a linked chain; walking to its last item lets the data groups be
    // appended after the header.
    resbuf* tail = head;
    while (tail->rbnext)
        tail = tail->rbnext;
    for (const auto& [code, text] : data) {
        resbuf* rb = nullptr;
        // Handle groups (layer, linetype, plot style) travel through the list interface as entity
        // names, so the handle text is turned into an object id and then into a name.
        if (code == 330 || code == 331 || code == 390) {
            KtDbObjectId id;
            db.getKtDbObjectId(id, false, KtDbHandle(text));
            ktds_name n;
            ktdbGetJdsName(n, id);
            rb = ktutBuildList(code, n, 0);
        } else if (code == 90 || code == 91 || code == 92) {
            // Mask and flag words go as 32-bit integers. std::stol throws on text that is no
            // number, and every such group in the shown data is numeric.
            rb = ktutBuildList(code, static_cast<std::int32_t>(std::stol(text)), 0);
        } else if (code == 62 || code == 370 || code == 290) {
            // Colour, lineweight and the 290 flag go as short integers; the -3 default lineweight
            // passes through stoi unchanged.
            rb = ktutBuildList(code, std::stoi(text), 0);
        } else {
            // All other codes go as strings: 1 plot style names, 301 description, 302 current
            // layer, 300 book name.
            rb = ktutBuildList(code, text.c_str(), 0);
        }
        // Each one-item list is spliced onto the tail, so the data follows the header in the order
        // given.
        tail->rbnext = rb;
        tail = rb;
    }
    // The caller holds the whole chain; the save test wraps it in List.
    return head;
}

// Colour-dependent plot styles (each layer's plot style is its colour's name) or named ones.
class LayerStateLayout : public StateRecords, public testing::WithParamInterface<bool> {};

// Saving a state writes exactly the record that the list interface makes from the same data, in
// both plot style modes.
TEST_P(LayerStateLayout, SavedRecordIsTheSharedLayoutGroupByGroup) {
    // $PSTYLEMODE 1 selects colour-dependent styles, stored as a 1 group Color_N per layer; 0
    // selects named styles, stored as a 390 handle.
    db.setHeaderVar("$PSTYLEMODE", 290, GetParam() ? "1" : "0");
    const KtDbObjectId hidden = addLinetype("Hidden");
    const KtDbObjectId walls = addLayer("Walls", [&](KtDbLayerTableRecord* r) {
        r->setIsOff(true);
        r->setIsLocked(true);
        r->setColorIndex(3);
        r->setLineWeight(50);
        r->setIsPlottable(false);
        r->setLinetypeObjectId(hidden);
    });
    const KtDbObjectId doors = addLayer("Doors", [](KtDbLayerTableRecord* r) {
        r->setIsFrozen(true);
        r->setVPDFLT(true);
        r->setTrueColor(0x112233, 5, "BOOK$DARK");
    });
    ASSERT_EQ(db.setClayer(walls), Morv::eOk);
    // Name and description carry surrounding blanks; the expected groups and recordOf("Plan") show
    // both stored trimmed.
    ASSERT_EQ(mgr().saveLayerState("  Plan ", " walls off "), Morv::eOk);

    const std::string dict = h(dictId());
    const std::string cont = h(db.continuousLinetype());
    auto style = [&](int colour) -> std::pair<int, std::string> {
        if (GetParam())
            return {1, "Color_" + std::to_string(colour)};
        return {390, "F"}; // "Normal", the default plot style of a new drawing
    };
    // After 91 mask, 301 description, 290 0 and 302 current layer, the layers come in table order
    // 0, Walls, Doors, each as 330 handle, 90 flags, 62 colour, 370 lineweight, 331 linetype and
    // its style. The 90 values fit 1 off, 2 frozen, 4 locked, 8 plotting, 16 frozen in new
    // viewports: Walls off, locked, not plotting gives 1+4 = 5, and Doors gives 2+8+16 = 26.
    // Doors' true colour 0x112233 follows in 92 with blue high, 0x332211 = 3351057, and its book
    // in 300.
    const std::vector<std::pair<int, std::string>> data = {
        {91, "1023"},
        {301, "walls off"},
        {290, "0"},
        {302, "Walls"},
        {330, h(db.layerZero())},
        {90, "8"},
        {62, "7"},
        {370, "-3"},
        {331, cont},
        style(7),
        {330, h(walls)},
        {90, "5"},
        {62, "3"},
        {370, "50"},
        {331, h(hidden)},
        style(3),
        {330, h(doors)},
        {90, "26"},
        {62, "5"},
        {370, "-3"},
        {331, cont},
        style(5),
        {92, "3351057"},
        {300, "BOOK$DARK"},
    };
    // The expected text holds a 280 1 that moduleList never supplies, so making the record must
    // add it for the two to compare equal.
    std::string expected =
        "102 {ACAD_REACTORS\n330 " + dict + "\n102 }\n330 " + dict + "\n100 AcDbXrecord\n280 1\n";
    for (const auto& [code, value] : data)
        expected += std::to_string(code) + " " + value + "\n";
    // Found under the trimmed name.
    const KtDbObjectId saved = recordOf("Plan");
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(withoutHandle(saved), expected);

    // The module writes the same state through the list interface: the same record.
    ktds_name dictName, made;
    // ktdbEntMakeX makes the record from the list and ktdbDictAdd files it in the same dictionary
    // under ByModule.
    nameOf(dictId(), dictName);
    List list(moduleList(dictName, data, db));
    ASSERT_EQ(ktdbEntMakeX(list.get(), made), kRtNorm);
    ASSERT_EQ(ktdbDictAdd(dictName, "ByModule", made), kRtNorm);
    EXPECT_EQ(withoutHandle(recordOf("ByModule")), expected);
}

// Runs the test once with false, named styles, and once with true, colour-dependent styles.
INSTANTIATE_TEST_SUITE_P(PlotStyleModes, LayerStateLayout, testing::Bool());

// A hand-written record is restored under several masks, and each mask brings back only the
// properties it selects.
TEST_F(StateRecords, RestorePutsBackTheMaskedPropertiesOfAHandWrittenRecord) {
    db.setHeaderVar("$PSTYLEMODE", 290, "0");
    const KtDbObjectId hidden = addLinetype("Hidden");
    const KtDbObjectId walls = addLayer("Walls");
    const KtDbObjectId doors =
        addLayer("Doors", [](KtDbLayerTableRecord* r) { r->setIsFrozen(true); });
    // Walls recorded off, locked, not plotting, colour 0x112233 from a book, Hidden, 0.50 mm;
    // Doors on and thawed. 92 holds blue in its high byte.
    writeRecord("Plan", {{91, "1023"},
                         {301, ""},
                         {290, "0"},
                         {302, "Walls"},
                         {330, h(walls)},
                         {90, "5"},
                         {62, "5"},
                         {370, "50"},
                         {331, h(hidden)},
                         {390, "F"},
                         {92, "3351057"},
                         {300, "BOOK$DARK"},
                         {330, h(doors)},
                         {90, "8"},
                         {62, "2"},
                         {370, "-3"},
                         {6, "NoSuchType"},
                         {390, "F"}});

    // Expected Walls and Doors after restoring with mask. kUseStateMask uses the record's 1023;
    // 0x1 changes on/off only, so Walls is off but not locked, keeps 7 and Continuous, and Doors
    // stays frozen; 0x20 | 0x40 changes colour and linetype only, so Walls takes 5 and Hidden but
    // stays on.
    struct Case {
        int mask;
        bool wallsOff, wallsLocked, doorsFrozen;
        int wallsColour;
        const char* wallsLinetype;
    };
    const Case cases[] = {
        {KtDbLayerStateManager::kUseStateMask, true, true, false, 5, "Hidden"},
        {0x1, true, false, true, 7, "Continuous"},
        {0x20 | 0x40, false, false, true, 5, "Hidden"},
    };
    for (const Case& c : cases) {
        // Each case starts from the layers as made above.
        ASSERT_EQ(change<KtDbLayerTableRecord>(walls,
                                               [](KtDbLayerTableRecord* r) {
                                                   r->setIsOff(false);
                                                   r->setIsLocked(false);
                                                   r->setColorIndex(7);
                                                   return r->setLinetypeObjectId(
                                                       r->database()->continuousLinetype());
                                               }),
                  Morv::eOk);
        ASSERT_EQ(change<KtDbLayerTableRecord>(doors, [](auto* r) { return r->setIsFrozen(true); }),
                  Morv::eOk);
        // Lower-case plan finds Plan, so lookup ignores case; {} gives no viewport and 0 none of
        // the restore flags such as kUndefTurnOff.
        ASSERT_EQ(mgr().restoreLayerState("plan", {}, 0, c.mask), Morv::eOk) << c.mask;
        layer(walls, [&](KtDbLayerTableRecord* r) {
            EXPECT_EQ(r->isOff(), c.wallsOff) << c.mask;
            EXPECT_EQ(r->isLocked(), c.wallsLocked) << c.mask;
            EXPECT_EQ(r->colorIndex(), c.wallsColour) << c.mask;
            EXPECT_EQ(r->linetypeName(), c.wallsLinetype) << c.mask;
            // The true colour and book name come back only together with colour 5 from the 62
            // group.
            if (c.wallsColour == 5) {
                EXPECT_EQ(r->trueColor(), 0x112233u);
                EXPECT_EQ(r->colorBookName(), "BOOK$DARK");
            }
            return 0;
        });
        EXPECT_EQ(layer(doors, [](auto* r) { return r->isFrozen(); }), c.doorsFrozen) << c.mask;
    }
    // With the state's own mask everything came back, also what only that mask restores.
    ASSERT_EQ(mgr().restoreLayerState("Plan"), Morv::eOk);
    layer(walls, [](KtDbLayerTableRecord* r) {
        EXPECT_FALSE(r->isPlottable());
        EXPECT_EQ(r->lineWeight(), 50);
        EXPECT_EQ(r->plotStyleName(), "Normal");
        return 0;
    });
    EXPECT_EQ(layer(doors, [](auto* r) { return r->linetypeName(); }), "Continuous")
        << "a linetype the drawing lacks gives Continuous";
    // 302 names Walls, so the restore makes it current.
    EXPECT_EQ(db.clayer(), walls);
    EXPECT_EQ(mgr().restoreLayerState("Missing"), Morv::eKeyNotFound);
}

// A record with groups this manager does not write (420, 430, 440, 93) reads and restores with
// those colours, and a rename leaves its groups alone.
TEST_F(StateRecords, RecordsOfOtherProgramsRestoreWithTheirColoursAndKeepWhatIsNotOurs) {
    const KtDbObjectId walls = addLayer("Walls");
    // 420 is 0x00RRGGBB as in a layer; 440 a transparency by alpha; 93 means nothing to us.
    writeRecord("Other", {{91, "2047"},
                          {301, "from elsewhere"},
                          {290, "1"},
                          {302, "0"},
                          {330, h(walls)},
                          {90, "8"},
                          {62, "5"},
                          {370, "-3"},
                          {331, h(db.continuousLinetype())},
                          {1, "Color_5"},
                          {420, "1122867"},
                          {430, "BOOK$DARK"},
                          {440, "33554559"},
                          {93, "42"}});
    KtDbLayerState state;
    // Lookup ignores case and reports the name as stored; space is the 290 flag, and the layer
    // name comes from the 330 handle since the record holds no name for it.
    ASSERT_EQ(mgr().getLayerState("OTHER", state), Morv::eOk);
    EXPECT_EQ(state.name, "Other");
    EXPECT_EQ(state.mask, 2047);
    EXPECT_EQ(state.space, 1);
    EXPECT_EQ(state.description, "from elsewhere");
    ASSERT_EQ(state.layers.size(), 1u);
    EXPECT_EQ(state.layers[0].layerName, "Walls");
    // 420 1122867 is 0x112233; 440 33554559 holds 0x7F, 127, in its low byte, the transparency
    // read back.
    EXPECT_EQ(state.layers[0].trueColor, 0x112233u);
    EXPECT_EQ(state.layers[0].transparency, 127);

    // Taken before the restore, so the final comparison shows that neither the restore nor the
    // rename rewrote the record.
    const std::string before = withoutHandle(recordOf("Other"));
    ASSERT_EQ(mgr().restoreLayerState("Other"), Morv::eOk);
    layer(walls, [](KtDbLayerTableRecord* r) {
        EXPECT_EQ(r->trueColor(), 0x112233u);
        EXPECT_EQ(r->colorBookName(), "BOOK$DARK");
        EXPECT_EQ(r->transparency(), 127);
        return 0;
    });
    ASSERT_EQ(mgr().renameLayerState("Other", "Renamed"), Morv::eOk);
    EXPECT_EQ(withoutHandle(recordOf("Renamed")), before) << "the record itself is untouched";
}

// A restore and a delete made inside the caller's transaction are both undone when it aborts:
// layer groups, current layer and the state record.
TEST_F(StateRecords, AbortingTheCallersTransactionPutsEverythingBack) {
    const KtDbObjectId walls = addLayer("Walls");
    ASSERT_EQ(db.setClayer(walls), Morv::eOk);
    ASSERT_EQ(mgr().saveLayerState("Plan", ""), Morv::eOk);
    const KtDbObjectId doors = addLayer("Doors");
    ASSERT_EQ(change<KtDbLayerTableRecord>(walls, [](auto* r) { return r->setIsFrozen(true); }),
              Morv::eOk);
    ASSERT_EQ(db.setClayer(doors), Morv::eOk);
    // Full group text of Walls, now frozen, to compare after the abort.
    const std::string wallsBefore = groupText(walls);

    // As the isolate feature does: the dictionary open for write in the caller's
    // transaction, then restore and delete.
    KtDbTransactionManager* tm = db.transactionManager();
    tm->startTransaction();
    KtDbObject* dict = nullptr;
    // The dictionary stays open for write in the transaction while the manager restores and
    // deletes, and both calls must still succeed.
    ASSERT_EQ(tm->getObject(dict, dictId(), KtDb::kForWrite), Morv::eOk);
    // kUndefTurnOff turns off layers absent from the state, here Doors, which was added after
    // saving.
    ASSERT_EQ(mgr().restoreLayerState("Plan", {}, KtDbLayerStateManager::kUndefTurnOff, 535),
              Morv::eOk);
    // What the transaction holds open is read through it.
    auto held = [tm](KtDbObjectId id) {
        KtDbLayerTableRecord* r = nullptr;
        EXPECT_EQ(tm->getObject(r, id, KtDb::kForRead), Morv::eOk);
        return r;
    };
    ASSERT_TRUE(held(walls) && held(doors));
    EXPECT_FALSE(held(walls)->isFrozen()) << "the state's current layer is thawed";
    EXPECT_TRUE(held(doors)->isOff()) << "not in the state";
    EXPECT_EQ(db.clayer(), walls);
    // Deleted while the dictionary is still held open in the transaction; hasLayerState at once
    // says it is gone.
    ASSERT_EQ(mgr().deleteLayerState("Plan"), Morv::eOk);
    EXPECT_FALSE(mgr().hasLayerState("Plan"));
    ASSERT_EQ(tm->abortTransaction(), Morv::eOk);

    // Walls is frozen again, group for group as before.
    EXPECT_EQ(groupText(walls), wallsBefore);
    EXPECT_FALSE(layer(doors, [](auto* r) { return r->isOff(); }));
    EXPECT_EQ(db.clayer(), doors);
    // The state is back and found by name in another case.
    EXPECT_TRUE(mgr().hasLayerState("plan"));
}

// 90 10 is frozen plus plotting, but Walls is also the 302 current layer, so the restore makes it
// current and leaves it thawed.
TEST_F(StateRecords, TheCurrentLayerIsNeverFrozen) {
    const KtDbObjectId walls = addLayer("Walls");
    writeRecord("Frozen", {{91, "1023"},
                           {301, ""},
                           {290, "0"},
                           {302, "Walls"},
                           {330, h(walls)},
                           {90, "10"},
                           {62, "7"},
                           {370, "-3"},
                           {1, "Color_7"}});
    ASSERT_EQ(mgr().restoreLayerState("Frozen"), Morv::eOk);
    EXPECT_FALSE(layer(walls, [](auto* r) { return r->isFrozen(); }));
    EXPECT_EQ(db.clayer(), walls);
}

TEST_F(StateRecords, WithAViewportOffAndFrozenLayersAreFrozenThereOnly) {
    // LayoutDrawing provides the layers walls, doors, furniture and frames and the viewports vp2
    // and vp3 used below.
    LayoutDrawing d(db);
    // Walls off, Doors frozen, Furniture on and thawed (frozen in viewport 2 now).
    writeRecord("Vp", {{91, "1023"},
                       {301, ""},
                       {290, "1"},
                       {302, "0"},
                       {330, h(d.walls)},
                       {90, "9"},
                       {62, "7"},
                       {370, "-3"},
                       {1, "Color_7"},
                       {330, h(d.doors)},
                       {90, "10"},
                       {62, "7"},
                       {370, "-3"},
                       {1, "Color_7"},
                       {330, h(d.furniture)},
                       {90, "8"},
                       {62, "7"},
                       {370, "-3"},
                       {1, "Color_7"}});
    // Furniture is off globally before the restore, to show that being on in the state turns it
    // on.
    ASSERT_EQ(change<KtDbLayerTableRecord>(d.furniture, [](auto* r) { return r->setIsOff(true); }),
              Morv::eOk);
    // With vp2 given, off and frozen layers are frozen in vp2 instead, and kUndefTurnOff freezes
    // there any layer the state lacks, such as frames.
    ASSERT_EQ(mgr().restoreLayerState("Vp", d.vp2, KtDbLayerStateManager::kUndefTurnOff),
              Morv::eOk);
    auto frozenIn = [](KtDbObjectId vp, KtDbObjectId layerId) {
        return read<KtDbViewport>(vp, [&](auto* v) { return v->isLayerFrozenInViewport(layerId); });
    };
    EXPECT_TRUE(frozenIn(d.vp2, d.walls));
    EXPECT_TRUE(frozenIn(d.vp2, d.doors));
    EXPECT_FALSE(frozenIn(d.vp2, d.furniture));
    EXPECT_TRUE(frozenIn(d.vp2, d.frames)) << "not in the state";
    EXPECT_FALSE(frozenIn(d.vp3, d.walls)) << "another viewport";
    // The layers' own off and frozen flags stay clear; only Furniture's changes, turned on.
    EXPECT_FALSE(layer(d.walls, [](auto* r) { return r->isOff(); }));
    EXPECT_FALSE(layer(d.doors, [](auto* r) { return r->isFrozen(); }));
    EXPECT_FALSE(layer(d.furniture, [](auto* r) { return r->isOff(); }))
        << "shown in the viewport means turned on";
}

// Saving, replacing, renaming and deleting states by name, all ignoring case, with the errors each
// refusal gives.
TEST_F(StateRecords, NamesSaveReplaceRenameAndDelete) {
    EXPECT_TRUE(mgr().layerStateNames().empty());
    ASSERT_EQ(mgr().saveLayerState("First", "one"), Morv::eOk);
    ASSERT_EQ(mgr().saveLayerState("Second", "two"), Morv::eOk);
    const KtDbObjectId firstRecord = recordOf("First");
    // A name differing only in case replaces First: the list keeps its place but shows FIRST, and
    // the old record is erased, so a new one was written.
    ASSERT_EQ(mgr().saveLayerState("FIRST", "again"), Morv::eOk);
    EXPECT_EQ(mgr().layerStateNames(), (std::vector<std::string>{"FIRST", "Second"}))
        << "replaced in place, with the name as given";
    EXPECT_TRUE(firstRecord.isErased());
    KtDbLayerState state;
    ASSERT_EQ(mgr().getLayerState("first", state), Morv::eOk);
    EXPECT_EQ(state.description, "again");

    // second exists whatever its case; Nothing is no state; a blank name, an empty name and a
    // description with a line break are refused.
    EXPECT_EQ(mgr().renameLayerState("First", "second"), Morv::eDuplicateKey);
    EXPECT_EQ(mgr().renameLayerState("Nothing", "Third"), Morv::eKeyNotFound);
    EXPECT_EQ(mgr().renameLayerState("First", " "), Morv::eInvalidInput);
    EXPECT_EQ(mgr().saveLayerState("", "x"), Morv::eInvalidInput);
    EXPECT_EQ(mgr().saveLayerState("X", "two\nlines"), Morv::eInvalidInput);
    ASSERT_EQ(mgr().renameLayerState("first", "Third"), Morv::eOk);
    // A rename that changes only the case is allowed and is no duplicate.
    ASSERT_EQ(mgr().renameLayerState("second", "SECOND"), Morv::eOk);
    EXPECT_EQ(mgr().layerStateNames(), (std::vector<std::string>{"Third", "SECOND"}));

    // An entry that is no state is left alone.
    KtDbDictionary* dict = nullptr;
    // A dictionary, not an xrecord, under Foreign: the manager counts it as no state, yet refuses
    // to save over it or erase it.
    ASSERT_EQ(ktdbOpenObject(dict, dictId(), KtDb::kForWrite), Morv::eOk);
    auto* foreign = new KtDbDictionary();
    KtDbObjectId foreignId;
    ASSERT_EQ(dict->setAt("Foreign", foreign, foreignId), Morv::eOk);
    foreign->close();
    dict->close();
    EXPECT_EQ(mgr().saveLayerState("foreign", ""), Morv::eDuplicateKey);
    EXPECT_FALSE(foreignId.isErased());
    EXPECT_FALSE(mgr().hasLayerState("Foreign"));

    const KtDbObjectId third = recordOf("Third");
    // Deletion ignores case and erases the record; a second delete finds nothing.
    ASSERT_EQ(mgr().deleteLayerState("THIRD"), Morv::eOk);
    EXPECT_TRUE(third.isErased());
    EXPECT_EQ(mgr().deleteLayerState("Third"), Morv::eKeyNotFound);
    EXPECT_EQ(mgr().layerStateNames(), std::vector<std::string>{"SECOND"});
    EXPECT_TRUE(mgr().hasLayerState("second"));
}

} // namespace
