/*
 * Tests QmLayerEdits, the edits the layer list applies to a selection of layers, over the
 * fixture's drawing with the layers A, B and C. The tests cover column toggles, the colour,
 * linetype, lineweight and plot style pickers, and viewport freeze. They also cover the scope
 * every edit runs in: the busy check, the document lock, its own transaction, and holding updates
 * around the report of changed layers. The user's answers are scripted through the ui service and
 * the fixture's pickers. Each test then reads the layer records back and compares the message
 * boxes that were shown. The counts the edits return are compared as numbers of layers written.
 */
#include "KtDbDictionary.h"
#include "KtDbLayoutManager.h"
#include "KtDbLinetypeTableRecord.h"
#include "KtEdPickFirst.h"
#include "LayerEditsFixture.h"
#include "LayoutDrawing.h"

namespace {

using Kind = BriskoScriptedUiService::Kind;
using LayerToggles = LayerEditsFixture;
using LayerPickers = LayerEditsFixture;
using LayerEditScope = LayerEditsFixture;

// A toggle column: the state the list shows and how a test sets it.
struct Column {
    // Label used in the scoped trace, so a failure names the column.
    const char* name;
    QmLayerToggle column;
    // The state as the list shows it, which is not always the stored flag: for "on" it is the
    // negation of isOff.
    bool (*get)(const KtDbLayerTableRecord*);
    // Writes the shown state back; for "on" the value is negated again before setIsOff.
    Morv::ErrorStatus (*set)(KtDbLayerTableRecord*, bool);
};

// One row per toggle column. The lambdas carry no captures, so they convert to the plain function
// pointers in Column.
const Column kColumns[] = {
    {"on", QmLayerToggle::kOn, [](const KtDbLayerTableRecord* l) { return !l->isOff(); },
     [](KtDbLayerTableRecord* l, bool v) { return l->setIsOff(!v); }},
    {"freeze", QmLayerToggle::kFreeze, [](const KtDbLayerTableRecord* l) { return l->isFrozen(); },
     [](KtDbLayerTableRecord* l, bool v) { return l->setIsFrozen(v); }},
    {"lock", QmLayerToggle::kLock, [](const KtDbLayerTableRecord* l) { return l->isLocked(); },
     [](KtDbLayerTableRecord* l, bool v) { return l->setIsLocked(v); }},
    {"plot", QmLayerToggle::kPlot, [](const KtDbLayerTableRecord* l) { return l->isPlottable(); },
     [](KtDbLayerTableRecord* l, bool v) { return l->setIsPlottable(v); }},
    {"new viewport freeze", QmLayerToggle::kNewViewportFreeze,
     [](const KtDbLayerTableRecord* l) { return l->VPDFLT(); },
     [](KtDbLayerTableRecord* l, bool v) { return l->setVPDFLT(v); }},
};

// The clicked layer alone decides the new state; the other selected layers follow it whatever they
// hold.
TEST_F(LayerToggles, AMixedSelectionTakesTheOppositeOfTheClickedLayer) {
    for (const Column& col : kColumns)
        for (bool clickOnB : {false, true}) {
            // Ten passes: five columns, with first A and then B as the clicked layer.
            SCOPED_TRACE(std::string(col.name) + (clickOnB ? ", B clicked" : ", A clicked"));
            // A and C as a new layer has them, B the other way.
            const bool usual = layer(a, col.get);
            for (KtDbObjectId id : {a, b, c})
                ASSERT_EQ(change<KtDbLayerTableRecord>(
                              id, [&](auto* l) { return col.set(l, id == b ? !usual : usual); }),
                          Morv::eOk);
            // Clears the reports left by the setup writes, so only the toggle's report is
            // compared.
            changed.clear();

            const KtDbObjectId clicked = clickOnB ? b : a;
            // For example, if A reads false and B true: clicking A gives true for all three, and
            // clicking B gives false for all three.
            const bool expected = !layer(clicked, col.get);
            // The count is 3 even though one layer already held the target state. The selection's
            // layers are counted, not only those whose value moved.
            EXPECT_EQ(edits.toggle(col.column, entry(clicked), entries({a, b, c})), 3);
            for (KtDbObjectId id : {a, b, c})
                EXPECT_EQ(layer(id, col.get), expected) << name(id);
            // All three are reported in selection order, including the one whose value did not
            // move.
            EXPECT_EQ(changed, (std::vector<KtDbObjectId>{a, b, c}));
        }
    // No column refuses anything for non-current layers, so no box appears across all ten passes.
    EXPECT_TRUE(messages().empty());
}

TEST_F(LayerToggles, FreezingTheCurrentLayerIsRefusedOnceAndTheOthersFreeze) {
    // B is made current; it is the layer the freeze must skip.
    ASSERT_EQ(db->setClayer(b), Morv::eOk);
    const KtDbObjectId onA = addEntity(db->modelSpaceId(), a);
    const KtDbObjectId onB = addEntity(db->modelSpaceId(), b);
    const KtDbObjectId onC = addEntity(db->modelSpaceId(), c);
    // One entity per layer is put in the pick-first set, to see which selected entities survive
    // the freeze.
    ASSERT_EQ(ktedSetPickFirst({onA, onB, onC}), Morv::eOk);

    // Only A and C are frozen, so the count is 2. A single refusal box names the current layer.
    EXPECT_EQ(edits.toggle(QmLayerToggle::kFreeze, entry(a), entries({a, b, c})), 2);
    EXPECT_EQ(messages(), std::vector<Shown>{refusal(QmRes::kEditFreezeCurrent)});
    for (auto [id, frozen] : {std::pair{a, true}, {b, false}, {c, true}})
        EXPECT_EQ(layer(id, [](auto* l) { return l->isFrozen(); }), frozen) << name(id);
    // What went out of sight leaves the pick-first selection.
    EXPECT_EQ(ktedGetPickFirst(), std::vector<KtDbObjectId>{onB});

    // Thawing is never refused.
    service.clear();
    // A is frozen now, so the same click thaws. B, the current layer, is counted as well because
    // thawing is allowed on it.
    EXPECT_EQ(edits.toggle(QmLayerToggle::kFreeze, entry(a), entries({a, b, c})), 3);
    EXPECT_TRUE(messages().empty());
    // A is thawed again after the second click.
    EXPECT_FALSE(layer(a, [](auto* l) { return l->isFrozen(); }));
}

// C is clicked, and B is the current layer among the three.
TEST_F(LayerToggles, TurningOffTheCurrentLayerAsksOnceAndNoKeepsOnlyItOn) {
    ASSERT_EQ(db->setClayer(b), Morv::eOk);
    const KtDbObjectId onA = addEntity(db->modelSpaceId(), a);
    const KtDbObjectId onB = addEntity(db->modelSpaceId(), b);
    // Runs with No first and then Yes. Each pass starts from all layers on and a fresh pick-first
    // set.
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        for (KtDbObjectId id : {a, b, c})
            ASSERT_EQ(change<KtDbLayerTableRecord>(id, [](auto* l) { return l->setIsOff(false); }),
                      Morv::eOk);
        ASSERT_EQ(ktedSetPickFirst({onA, onB}), Morv::eOk);
        // Clears the boxes of the earlier pass before scripting the next answer.
        service.clear();
        // Scripts the answer given to the next message box, the yes/no question.
        service.answerMessage(answer);

        // C is on, so the click turns layers off. No keeps B on and leaves 2 written; Yes turns
        // all 3 off.
        EXPECT_EQ(edits.toggle(QmLayerToggle::kOn, entry(c), entries({a, b, c})),
                  answer == IDYES ? 3 : 2);
        // Asked once with a yes/no box, not once per layer.
        const Shown asked{
            LoadModuleString(QmRes::kEditTurnOffCurrent), {}, MB_YESNO | MB_ICONEXCLAMATION};
        EXPECT_EQ(messages(), std::vector<Shown>{asked});
        // A and C are always off afterwards; B is off only after Yes.
        for (KtDbObjectId id : {a, b, c})
            EXPECT_EQ(layer(id, [](auto* l) { return l->isOff(); }), id != b || answer == IDYES)
                << name(id);
        // onA leaves the set with A in both passes. onB stays only while B is still on.
        EXPECT_EQ(ktedGetPickFirst(),
                  answer == IDYES ? std::vector<KtDbObjectId>{} : std::vector<KtDbObjectId>{onB});
    }
}

// A and B get different colour indices so the test can tell which one the dialog opened on.
TEST_F(LayerPickers, TheColourDialogOpensOnTheClickedColourAndACancelChangesNothing) {
    ASSERT_EQ(change<KtDbLayerTableRecord>(a, [](auto* l) { return l->setColorIndex(1); }),
              Morv::eOk);
    ASSERT_EQ(change<KtDbLayerTableRecord>(b, [](auto* l) { return l->setColorIndex(3); }),
              Morv::eOk);
    // C is made current so the colour edit touches the current layer.
    ASSERT_EQ(db->setClayer(c), Morv::eOk);
    // The usage data is made ready, so the test can see later whether the edit drops it.
    startManager().EnsureUsageData();
    ASSERT_TRUE(manager->IsUsageReady());
    // Reads a layer's colour index back from its record.
    auto index = [](KtDbObjectId id) { return layer(id, [](auto* l) { return l->colorIndex(); }); };

    // The dialog is scripted to be cancelled: the edit returns 0 and writes to no layer.
    service.answerCancel(Kind::ColorDialog);
    EXPECT_EQ(edits.setColor(entry(a), entries({a, b, c})), 0);
    EXPECT_EQ(index(a), 1);
    EXPECT_EQ(index(b), 3);
    // Exactly one request was made, so the cancel did not reopen the dialog.
    ASSERT_EQ(service.requests().size(), 1u);
    const auto& request = service.requests()[0];
    EXPECT_EQ(request.kind, Kind::ColorDialog);
    // The dialog opens on the clicked layer's colour, A's, not B's.
    EXPECT_EQ(request.color, layer(a, [](auto* l) { return l->color().colorNameForDisplay(); }));
    // The dialog request is made with allowMetaColor false.
    EXPECT_FALSE(request.allowMetaColor);
    EXPECT_EQ(request.type, 7);
    // A cancelled edit reports no changed layers.
    EXPECT_TRUE(changed.empty());
    // Nothing was written, so the current layer was not reset and the usage data survives.
    EXPECT_TRUE(manager->IsUsageReady());

    KtCmColor orange;
    // A true colour from RGB; each layer's stored colour is then compared to it.
    ASSERT_EQ(orange.setRGB(255, 128, 0), Morv::eOk);
    service.answerColor(orange);
    // The chosen colour goes to all three layers.
    EXPECT_EQ(edits.setColor(entry(a), entries({a, b, c})), 3);
    for (KtDbObjectId id : {a, b, c})
        EXPECT_EQ(layer(id, [](auto* l) { return l->color().color(); }), orange.color())
            << name(id);
    // The current layer was among them: it is made current again (which drops the usage
    // data, the one trace that setting the current layer leaves in the manager).
    EXPECT_FALSE(manager->IsUsageReady());
}

TEST_F(LayerPickers, TheLinetypeChooserAndTheLineweightPickerWriteTheirChoiceToTheSelection) {
    // A DASHED linetype is added to the linetype table so the chooser has something other than the
    // layers' own linetype to return.
    auto* dashed = new KtDbLinetypeTableRecord();
    ASSERT_EQ(dashed->setName("DASHED"), Morv::eOk);
    ASSERT_EQ(change<KtDbSymbolTable>(db->linetypeTableId(),
                                      [&](KtDbSymbolTable* t) { return t->add(dashed); }),
              Morv::eOk);
    // The id is taken while the record is still open, then the record is closed.
    const KtDbObjectId dashedId = dashed->objectId();
    dashed->close();
    // B's lineweight, 35, is the value the picker should open on.
    ASSERT_EQ(change<KtDbLayerTableRecord>(b, [](auto* l) { return l->setLineWeight(35); }),
              Morv::eOk);

    // B's linetype before the edit is the value the chooser should open on.
    const KtDbObjectId before = layer(b, [](auto* l) { return l->linetypeObjectId(); });
    service.answerCancel(Kind::Linetype);
    // Cancelled: 0 layers written.
    EXPECT_EQ(edits.setLinetype(entry(b), entries({a, b})), 0);
    service.answerLinetype(dashedId);
    // Both selected layers get DASHED, so the count is 2.
    EXPECT_EQ(edits.setLinetype(entry(b), entries({a, b})), 2);
    ASSERT_EQ(service.requests().size(), 2u);
    // The second request (index 1) is the answered one; it opened on B's old linetype.
    EXPECT_EQ(service.requests()[1].linetypeId, before);
    for (KtDbObjectId id : {a, b, c})
        EXPECT_EQ(layer(id, [](auto* l) { return l->linetypeName(); }) == "DASHED", id != c);

    // pickers.weight is unset, so pickLineWeight returns false, as a cancel does.
    EXPECT_EQ(edits.setLineWeight(entry(b), entries({a, b})), 0); // cancelled
    pickers.weight = 50;
    EXPECT_EQ(edits.setLineWeight(entry(b), entries({a, b})), 2);
    // Both openings, the cancelled one and the answered one, started from B's 35, the clicked
    // layer's lineweight.
    EXPECT_EQ(pickers.openedOnWeight, (std::vector<int>{35, 35}));
    for (KtDbObjectId id : {a, b})
        EXPECT_EQ(layer(id, [](auto* l) { return l->lineWeight(); }), 50);
    // C was not selected, so its lineweight is not 50.
    EXPECT_NE(layer(c, [](auto* l) { return l->lineWeight(); }), 50);
}

TEST_F(LayerPickers, PlotStylesAreChosenOnlyInDrawingsWithNamedPlotStyles) {
    // With $PSTYLEMODE at "1", the edit returns 0 without opening the picker at all.
    db->setHeaderVar("$PSTYLEMODE", 290, "1");
    pickers.plotStyle = "Thin";
    EXPECT_EQ(edits.setPlotStyle(entry(a), entries({a, b})), 0);
    EXPECT_TRUE(pickers.openedOnPlotStyle.empty());

    // With $PSTYLEMODE at "0", the picker opens.
    db->setHeaderVar("$PSTYLEMODE", 290, "0");
    // A "Thin" entry is put in the plot style name dictionary, so the scripted choice names an
    // entry the drawing holds.
    auto* thin = new KtDbPlaceHolder();
    KtDbObjectId thinId;
    ASSERT_EQ(change<KtDbDictionary>(
                  db->plotStyleNameDictionaryId(),
                  [&](KtDbDictionary* dict) { return dict->setAt("Thin", thin, thinId); }),
              Morv::eOk);
    thin->close();
    // A's plot style name before the edit is what the picker should open on.
    const std::string before = layer(a, [](auto* l) { return l->plotStyleName(); });
    pickers.plotStyle = "";
    // The picker opened but returned an empty name, which counts as no choice.
    EXPECT_EQ(edits.setPlotStyle(entry(a), entries({a, b})), 0); // an empty choice
    pickers.plotStyle = "Thin";
    EXPECT_EQ(edits.setPlotStyle(entry(a), entries({a, b})), 2);
    // Two openings are recorded, the empty choice and "Thin", both on A's name.
    EXPECT_EQ(pickers.openedOnPlotStyle, (std::vector<std::string>{before, before}));
    for (KtDbObjectId id : {a, b})
        EXPECT_EQ(layer(id, [](auto* l) { return l->plotStyleName(); }), "Thin");
}

// Viewport 3 freezes Doors; the test checks below that it stays untouched.
TEST_F(LayerPickers, ViewportFreezeFreezesOrThawsTheWholeSelectionInTheCurrentViewport) {
    LayoutDrawing d(*db); // viewport 2 freezes Furniture
    // Reads whether viewport 2 freezes a layer, opening the viewport only for the read.
    auto frozenIn2 = [&](KtDbObjectId id) {
        return read<KtDbViewport>(d.vp2, [&](auto* v) { return v->isLayerFrozenInViewport(id); });
    };
    // The same steps run once in direct mode and once in transaction mode. The end of each pass
    // restores viewport 2.
    for (bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct" : "transaction");
        // In model space there is no viewport to freeze layers in.
        ASSERT_EQ(KtDbLayoutManager(db).setCurrentLayout("Model"), Morv::eOk);
        startManager(direct);
        // In model space nothing is frozen or counted.
        EXPECT_EQ(edits.toggleViewportFreeze(entry(d.walls), entries({d.walls, d.furniture})), 0);
        // The layout is switched outside the dialog's transaction, which would undo it.
        if (!direct)
            manager->AbortEdit();

        KtDbLayoutManager layouts(db);
        // Layout1 with viewport 2 current gives the edit a viewport to work in.
        ASSERT_EQ(layouts.setCurrentLayout("Layout1"), Morv::eOk);
        ASSERT_EQ(layouts.setCurrentViewportNumber(2), Morv::eOk);
        startManager(direct);
        const auto both = entries({d.walls, d.furniture});
        // Walls is thawed in viewport 2, so the click freezes both. Furniture, already frozen
        // there, still counts, which makes 2.
        EXPECT_EQ(edits.toggleViewportFreeze(entry(d.walls), both), 2);
        // In transaction mode the change only reaches the drawing once the dialog's transaction is
        // committed.
        if (!direct)
            manager->CommitEdit();
        EXPECT_TRUE(frozenIn2(d.walls));
        EXPECT_TRUE(frozenIn2(d.furniture));

        startManager(direct);
        // Furniture is frozen now, so clicking it thaws both layers.
        EXPECT_EQ(edits.toggleViewportFreeze(entry(d.furniture), entries({d.walls, d.furniture})),
                  2);
        if (!direct)
            manager->CommitEdit();
        EXPECT_FALSE(frozenIn2(d.walls));
        EXPECT_FALSE(frozenIn2(d.furniture));
        // Viewport 3 is left alone; in direct mode the viewport is closed again.
        EXPECT_TRUE(read<KtDbViewport>(
            d.vp3, [&](auto* v) { return v->isLayerFrozenInViewport(d.doors); }));
        // Viewport 2 is also not left open by the read in frozenIn2.
        EXPECT_FALSE(ktdbStubObject(d.vp2)->isReadEnabled());
        // Back to where it was for the other mode.
        ASSERT_EQ(change<KtDbViewport>(
                      d.vp2, [&](auto* v) { return v->freezeLayersInViewport({d.furniture}); }),
                  Morv::eOk);
    }
}

// The edit stops before touching anything and shows the busy box with its own caption.
TEST_F(LayerEditScope, ABusyDocumentRefusesTheEditAndTellsWhy) {
    const KtApDocument* doc = ktDocManagerPtr()->curDocument();
    std::vector<const KtApDocument*> asked;
    // Records which document was asked about and answers that it is busy.
    edits.hooks().isBusy = [&](const KtApDocument* d) {
        asked.push_back(d);
        return true;
    };
    // The lock toggle is refused, so the count is 0 and A stays unlocked.
    EXPECT_EQ(edits.toggle(QmLayerToggle::kLock, entry(a), entries({a, b})), 0);
    EXPECT_FALSE(layer(a, [](auto* l) { return l->isLocked(); }));
    // The busy check is made once, for the current document.
    EXPECT_EQ(asked, std::vector<const KtApDocument*>{doc});
    const Shown busy{LoadModuleString(QmRes::kBusyMessage), LoadModuleString(QmRes::kBusyCaption),
                     MB_OK | MB_ICONEXCLAMATION};
    EXPECT_EQ(messages(), std::vector<Shown>{busy});
    // A refused edit leaves no lock and no transaction behind.
    EXPECT_EQ(doc->lockCount(), 0);
    EXPECT_EQ(db->transactionManager()->numActiveTransactions(), 0);
}

// The order of the update hold and the report, the lock and transaction while the picker is open,
// and how duplicates are counted.
TEST_F(LayerEditScope, AnEditRunsLockedInItsOwnTransactionAndReportsTheLayersItChanged) {
    std::vector<std::string> steps;
    // Records each hold and release in the order they happen.
    edits.hooks().holdUpdates = [&](bool hold) { steps.push_back(hold ? "hold" : "release"); };
    edits.hooks().layersChanged = [&](const std::vector<KtDbObjectId>& ids) {
        steps.push_back("changed " + std::to_string(ids.size()));
        // The records are closed again when the list reads them.
        EXPECT_EQ(db->transactionManager()->numActiveTransactions(), 0);
        for (KtDbObjectId id : ids)
            EXPECT_FALSE(ktdbStubObject(id)->isReadEnabled()) << name(id);
    };
    // The picker answers 20 and watches A, the clicked layer.
    pickers.weight = 20;
    pickers.watched = a;
    // A is listed twice, and the duplicate is counted in the return value of 3. The report below
    // names only 2 distinct layers.
    EXPECT_EQ(edits.setLineWeight(entry(a), entries({a, b, a})), 3); // A listed twice
    // While the picker is open, the document is locked once and one transaction is active.
    EXPECT_EQ(pickers.locksWhileOpen, 1);
    EXPECT_EQ(pickers.transactionsWhileOpen, 1);
    // The clicked layer is free while the picker is open.
    EXPECT_FALSE(pickers.watchedWasOpen);
    // The changed layers are reported after the hold and before the release.
    EXPECT_EQ(steps, (std::vector<std::string>{"hold", "changed 2", "release"}));
    // The lock is released once the edit ends.
    EXPECT_EQ(ktDocManagerPtr()->curDocument()->lockCount(), 0);
}

TEST_F(LayerEditScope, NothingIsDoneWithoutADrawingOrAManager) {
    // This edits object has no manager; it still shares the fixture's pickers.
    QmLayerEdits detached(nullptr, &pickers);
    // The entry is copied, so it outlives the manager that is reset further down.
    const QmLayerEntry ea = entry(a);
    EXPECT_EQ(detached.toggle(QmLayerToggle::kLock, ea, {&ea}), 0);
    // Without a manager, making a layer current returns eRefused.
    EXPECT_EQ(detached.setCurrentLayer(a), Morv::eRefused);
    EXPECT_FALSE(layer(a, [](auto* l) { return l->isLocked(); }));

    manager.reset();
    ktDocManagerPtr()->closeAll();
    // A manager over no database: setCurrentLayer returns eNoDatabase instead of eRefused.
    QmLayerPropManager orphan(nullptr);
    orphan.SetDirectMode(true);
    edits.setManager(&orphan);
    EXPECT_EQ(edits.toggle(QmLayerToggle::kLock, ea, {&ea}), 0);
    EXPECT_EQ(edits.setCurrentLayer(a), Morv::eNoDatabase);
    // Neither case shows a box or opens a dialog.
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(LayerEditScope, TransactionModeEditsAreKeptOrDroppedWithTheDialog) {
    // The first pass cancels the dialog and the second presses OK; each starts a new
    // transaction-mode manager.
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "OK" : "Cancel");
        startManager(false);
        EXPECT_EQ(edits.toggle(QmLayerToggle::kFreeze, entry(a), entries({a, b})), 2);
        // The description is passed with its spaces, and below it is stored without trimming.
        EXPECT_TRUE(edits.setDescription(entry(c), "  walls, outer  "));
        // After the edits, only the dialog's transaction is active.
        EXPECT_EQ(db->transactionManager()->numActiveTransactions(), 1);
        if (commit)
            manager->CommitEdit();
        else
            manager->AbortEdit();
        // Cancel undoes the freeze; OK keeps it.
        for (KtDbObjectId id : {a, b})
            EXPECT_EQ(layer(id, [](auto* l) { return l->isFrozen(); }), commit);
        // An aborted dialog leaves C's description empty.
        EXPECT_EQ(layer(c, [](auto* l) { return l->description(); }),
                  commit ? "  walls, outer  " : "");
    }
}

} // namespace
