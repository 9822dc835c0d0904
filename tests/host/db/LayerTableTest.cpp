/*
 * Checks that layer properties land in the standard groups of the layer record, that the one-pass
 * reader ktdbReadLayerValues agrees with the accessors, and that the layer table looks up,
 * iterates, renames, erases and undoes by name. Property tests add a fresh layer, edit it through
 * change, then compare groupText with expected lines and read it back both ways. Table tests open
 * the table directly or through a transaction and close it before it is opened again. Two tests
 * check that setters writing extended data register its applications.
 */
#include "DrawingBuilders.h"
#include "KtDbDictionary.h"
#include "KtDbLayerValues.h"
#include "KtDbLinetypeTableRecord.h"
#include "KtDbTransactionManager.h"

#include <functional>

namespace {

// One property case: what labels it in the trace, edit changes a fresh layer, expectedLines must
// appear in that order each at a line start, readsBack checks the accessors.
struct LayerCase {
    const char* what;
    std::function<Morv::ErrorStatus(KtDbLayerTableRecord*)> edit;
    std::vector<std::string> expectedLines; // consecutive "code value" lines in the groups
    std::function<bool(const KtDbLayerTableRecord*)> readsBack;
};

// getAt's status is ignored, so callers judge an absent application by isNull on the result.
KtDbObjectId registeredApp(KtDbDatabase& db, std::string_view app) {
    KtDbRegAppTable* t = nullptr;
    EXPECT_EQ(ktdbOpenObject(t, db.regAppTableId(), KtDb::kForRead), Morv::eOk);
    KtDbObjectId id;
    t->getAt(app, id);
    t->close();
    return id;
}

// The one-pass reading gives what each accessor gives.
bool valuesMatchAccessors(const KtDbLayerTableRecord* l) {
    // ktdbReadLayerValues reads every value in one pass; each field is then compared with its
    // accessor.
    KtDbLayerValues v;
    EXPECT_TRUE(ktdbReadLayerValues(l, v));
    EXPECT_EQ(v.name, l->name());
    // Only the low three bits of flags are checked, frozen 1, VPDFLT 2, locked 4, the higher bits
    // being taken from v itself; frozen and locked give 1 | 4 = 5, as in 70 5. Shifts bind tighter
    // than |.
    EXPECT_EQ(v.flags,
              l->isFrozen() | l->VPDFLT() << 1 | l->isLocked() << 2 | (v.flags & ~std::int64_t{7}));
    EXPECT_EQ(v.off, l->isOff());
    EXPECT_EQ(v.plottable, l->isPlottable());
    EXPECT_EQ(v.color.color(), l->color().color());
    EXPECT_EQ(v.color.getDictionaryKey(), l->color().getDictionaryKey());
    EXPECT_EQ(v.linetypeName, l->linetypeName());
    EXPECT_EQ(v.lineWeight, l->lineWeight());
    EXPECT_EQ(v.plotStyleNameId, l->plotStyleNameId());
    EXPECT_EQ(v.description, l->description());
    // HasFailure covers the whole test so far, so after one mismatch every later call returns
    // false too.
    return !::testing::Test::HasFailure();
}

TEST(LayerProperties, AreStoredInTheStandardGroups) {
    KtDbDatabase db;
    KtDbObjectId dashed;
    {
        KtDbLinetypeTable* t = nullptr;
        ASSERT_EQ(ktdbOpenObject(t, db.linetypeTableId(), KtDb::kForWrite), Morv::eOk);
        auto* lt = new KtDbLinetypeTableRecord();
        lt->setName("DASHED");
        ASSERT_EQ(t->add(dashed, lt), Morv::eOk);
        lt->close();
        t->close();
    }
    KtDbObjectId normal;
    {
        KtDbDictionaryWithDefault* d = nullptr;
        // The dictionary's default entry, whose handle the 390 case expects.
        ASSERT_EQ(db.getPlotStyleNameDictionary(d, KtDb::kForRead), Morv::eOk);
        normal = d->defaultId();
        d->close();
    }
    const std::string normalHandle = KtDbObject::handleText(normal);

    // Off negates the 62 index; 70 holds frozen 1, VPDFLT 2, locked 4; 0xFF8000 is 16744448 in 420
    // with index 30 in 62; an index colour leaves nothing between 62 and 6; transparency and
    // description live in extended data under their applications.
    const LayerCase cases[] = {
        {"off is a negative colour",
         [](auto* l) { return l->setIsOff(true); },
         {"62 -7"},
         [](auto* l) { return l->isOff() && l->colorIndex() == 7; }},
        {"an index colour keeps the off sign",
         [](auto* l) {
             l->setIsOff(true);
             return l->setColorIndex(3);
         },
         {"62 -3"},
         [](auto* l) { return l->isOff() && l->colorIndex() == 3; }},
        {"frozen is bit 1",
         [](auto* l) { return l->setIsFrozen(true); },
         {"70 1"},
         [](auto* l) { return l->isFrozen() && !l->isLocked(); }},
        {"frozen in new viewports is bit 2",
         [](auto* l) { return l->setVPDFLT(true); },
         {"70 2"},
         [](auto* l) { return l->VPDFLT(); }},
        {"locked is bit 4 and keeps the other bits",
         [](auto* l) {
             l->setIsFrozen(true);
             return l->setIsLocked(true);
         },
         {"70 5"},
         [](auto* l) { return l->isLocked() && l->isFrozen(); }},
        {"not plotted is 290 0, before the lineweight",
         [](auto* l) { return l->setIsPlottable(false); },
         {"290 0", "370 -3"},
         [](auto* l) { return !l->isPlottable(); }},
        {"lineweight is 370",
         [](auto* l) { return l->setLineWeight(50); },
         {"370 50"},
         [](auto* l) { return l->lineWeight() == 50; }},
        {"true colour is 420 with the book in 430",
         [](auto* l) { return l->setTrueColor(0xFF8000, 30, "BOOK$ORANGE"); },
         {"62 30", "420 16744448", "430 BOOK$ORANGE"},
         [](auto* l) {
             return l->trueColor() == 0xFF8000u && l->colorBookName() == "BOOK$ORANGE";
         }},
        {"an index colour drops the true colour",
         [](auto* l) {
             l->setTrueColor(0x102030, 5);
             return l->setColorIndex(4);
         },
         {"62 4", "6 Continuous"},
         [](auto* l) { return !l->trueColor(); }},
        {"linetype is its name in 6",
         [&](auto* l) { return l->setLinetypeObjectId(dashed); },
         {"6 DASHED"},
         [&](auto* l) { return l->linetypeObjectId() == dashed; }},
        {"plot style is the placeholder's handle in 390",
         [](auto* l) { return l->setPlotStyleName("normal"); },
         {"390 " + normalHandle},
         [](auto* l) { return l->plotStyleName() == "Normal"; }},
        {"transparency is a 1071 of AcCmTransparency",
         [](auto* l) { return l->setTransparency(128); },
         {"1001 AcCmTransparency", "1071 33554560"},
         [](auto* l) { return l->transparency() == 128; }},
        {"description is the second 1000 of AcAecLayerStandard",
         [](auto* l) { return l->setDescription("Outer walls"); },
         {"1001 AcAecLayerStandard", "1000 ", "1000 Outer walls"},
         [](auto* l) { return l->description() == "Outer walls"; }},
    };
    int n = 0;
    for (const LayerCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh layer per case keeps one case's edit out of the next.
        KtDbObjectId id = addLayer(db, "L" + std::to_string(n++));
        ASSERT_EQ(change<KtDbLayerTableRecord>(id, c.edit), Morv::eOk);
        std::string text = groupText(id);
        std::string want;
        for (const std::string& line : c.expectedLines)
            want += line + "\n";
        // Searching after a newline anchors the first line at a line start, so 62 -3 cannot match
        // inside 362 -3, and pairs such as 290 0 then 370 -3 must be adjacent.
        EXPECT_NE(text.find("\n" + want), std::string::npos) << text;
        EXPECT_TRUE(read<KtDbLayerTableRecord>(id, c.readsBack));
        EXPECT_TRUE(read<KtDbLayerTableRecord>(id, valuesMatchAccessors));
    }
    // The transparency and description setters registered their applications; the upper-case
    // lookup shows the application table ignores case.
    EXPECT_FALSE(registeredApp(db, "AcCmTransparency").isNull());
    EXPECT_FALSE(registeredApp(db, "ACAECLAYERSTANDARD").isNull());
}

// Records built straight from groups, without markers, with markers elsewhere, malformed or
// repeated, read the same through the one-pass reader as through the accessors.
TEST(LayerProperties, OnePassReadsRecordsLaidOutOtherwiseAsTheAccessorsDo) {
    struct Layout {
        const char* what;
        std::vector<std::pair<int, std::string>> groups;
    };
    // Only agreement is checked, not particular values, so the reader must settle each odd case as
    // the accessors do: which 2 counts, a 70 of x, colour 300, two 62 groups.
    const Layout layouts[] = {
        {"no subclass markers",
         {{2, "BARE"}, {70, "4"}, {62, "-3"}, {6, "DASHED"}, {370, "25"}, {290, "0"}}},
        {"the layer's marker after another subclass",
         {{100, "AcDbSymbolTableRecord"},
          {100, "AcDbOther"},
          {2, "OTHER"},
          {70, "1"},
          {100, "AcDbLayerTableRecord"},
          {2, "SECOND"},
          {62, "5"},
          {420, "255"}}},
        {"values that are no numbers and a colour out of range",
         {{100, "AcDbSymbolTableRecord"},
          {100, "AcDbLayerTableRecord"},
          {2, "ODD"},
          {70, "x"},
          {62, "300"},
          {370, "heavy"},
          {290, "?"},
          {420, "red"}}},
        {"repeated groups and a description in extended data",
         {{100, "AcDbSymbolTableRecord"},
          {100, "AcDbLayerTableRecord"},
          {2, "TWICE"},
          {62, "2"},
          {62, "3"},
          {430, "BOOK$NAME"},
          {420, "66051"},
          {1001, "AcAecLayerStandard"},
          {1000, ""},
          {1000, "Said once"}}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        KtDbTagList groups;
        for (const auto& [code, value] : layout.groups)
            groups.append(code, value);
        // Built from the groups alone and added to no database.
        KtDbLayerTableRecord layer(std::move(groups));
        EXPECT_TRUE(valuesMatchAccessors(&layer));
    }
    KtDbLayerValues untouched;
    // A null layer gives false.
    EXPECT_FALSE(ktdbReadLayerValues(nullptr, untouched));
}

// Changing owned properties keeps groups the layer does not own in place, and an emptied
// description removes its extended data.
TEST(LayerProperties, ChangesKeepGroupsTheLayerDoesNotOwn) {
    KtDbDatabase db;
    KtDbObjectId id = addLayer(db, "Walls");
    ASSERT_EQ(change<KtDbLayerTableRecord>(id,
                                           [](KtDbLayerTableRecord* l) {
                                               // tagsForWrite gives the groups themselves; 348 and
                                               // an OTHERAPP extended-data block are appended as
                                               // groups the layer does not own.
                                               KtDbTagList& t = l->tagsForWrite();
                                               t.append(348, "ABC");
                                               t.append(1001, "OTHERAPP");
                                               t.append(1000, "kept");
                                               return Morv::eOk;
                                           }),
              Morv::eOk);
    ASSERT_EQ(change<KtDbLayerTableRecord>(id,
                                           [](KtDbLayerTableRecord* l) {
                                               l->setDescription("d");
                                               l->setTransparency(10);
                                               l->setIsPlottable(false);
                                               return l->setDescription("");
                                           }),
              Morv::eOk);
    std::string text = groupText(id);
    // AcCmTransparency follows OTHERAPP directly, so the new extended data went after what was
    // there.
    EXPECT_NE(text.find("348 ABC\n1001 OTHERAPP\n1000 kept\n1001 AcCmTransparency\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("AcAecLayerStandard"), std::string::npos) << "an empty description";
}

TEST(LayerProperties, RefuseValuesADrawingCannotHold) {
    KtDbDatabase db;
    KtDbObjectId id = addLayer(db, "A");
    auto status = [&](auto f) { return change<KtDbLayerTableRecord>(id, f); };
    // Index 0, lineweight 17 and transparency 256 are out of range; an unknown plot style name is
    // not found.
    EXPECT_EQ(status([](auto* l) { return l->setColorIndex(0); }), Morv::eOutOfRange);
    EXPECT_EQ(status([](auto* l) { return l->setLineWeight(17); }), Morv::eOutOfRange);
    EXPECT_EQ(status([](auto* l) { return l->setTransparency(256); }), Morv::eOutOfRange);
    EXPECT_EQ(status([](auto* l) { return l->setPlotStyleName("NoSuchStyle"); }),
              Morv::eKeyNotFound);
    // A line break would split the group in a saved file.
    EXPECT_EQ(status([](auto* l) { return l->setName("A\n0"); }), Morv::eInvalidInput);
    EXPECT_EQ(status([](auto* l) { return l->setDescription("x\r\n999"); }), Morv::eInvalidInput);
    // A record open only for read refuses setters with eNotOpenForWrite.
    KtDbLayerTableRecord* l = nullptr;
    ASSERT_EQ(ktdbOpenObject(l, id, KtDb::kForRead), Morv::eOk);
    EXPECT_EQ(l->setIsOff(true), Morv::eNotOpenForWrite);
    l->close();
    // No 62 with a minus sign, so the refused setIsOff left the stored groups as they were.
    EXPECT_EQ(groupText(id).find("62 -"), std::string::npos);
}

TEST(LayerTable, FindsNamesWithoutRegardToCaseWithFullFolding) {
    KtDbDatabase db;
    KtDbObjectId strasse = addLayer(db, "Straße");
    KtDbObjectId umlaut = addLayer(db, "Ärger");
    KtDbLayerTable* t = nullptr;
    ASSERT_EQ(ktdbOpenObject(t, db.layerTableId(), KtDb::kForWrite), Morv::eOk);
    // Full folding maps ß to SS, so Straße, STRASSE and STRAßE are one key; Ä folds to ä and never
    // to A, so Arger is not found.
    const std::pair<const char*, KtDbObjectId> lookups[] = {
        {"STRASSE", strasse}, {"strasse", strasse}, {"STRAßE", strasse},
        {"ärger", umlaut},    {"ÄRGER", umlaut},    {"0", db.layerZero()}};
    for (const auto& [name, want] : lookups) {
        KtDbObjectId id;
        EXPECT_EQ(t->getAt(name, id), Morv::eOk) << name;
        EXPECT_EQ(id, want) << name;
    }
    KtDbObjectId id;
    EXPECT_EQ(t->getAt("Arger", id), Morv::eKeyNotFound);
    EXPECT_FALSE(t->has("Strase"));

    // A name folding to an existing one is refused, and the record stays the test's to delete.
    auto* dup = new KtDbLayerTableRecord();
    dup->setName("STRASSE");
    EXPECT_EQ(t->add(dup), Morv::eDuplicateKey);
    delete dup;
    auto* unnamed = new KtDbLayerTableRecord();
    EXPECT_EQ(t->add(unnamed), Morv::eInvalidInput);
    delete unnamed;
    t->close();
}

// Names in table order, erased ones included when skipErased is false; the iterator is the
// caller's to delete.
std::vector<std::string> layerNames(KtDbDatabase& db, bool skipErased) {
    std::vector<std::string> names;
    KtDbLayerTable* t = nullptr;
    EXPECT_EQ(ktdbOpenObject(t, db.layerTableId(), KtDb::kForRead), Morv::eOk);
    KtDbSymbolTableIterator* it = nullptr;
    EXPECT_EQ(t->newIterator(it, true, skipErased), Morv::eOk);
    for (; !it->done(); it->step(true, skipErased)) {
        KtDbSymbolTableRecord* r = nullptr;
        EXPECT_EQ(it->getRecord(r, KtDb::kForRead, true), Morv::eOk);
        names.push_back(r->name());
        r->close();
    }
    delete it;
    t->close();
    return names;
}

TEST(LayerTable, IteratesInOrderAndSkipsErasedLayers) {
    KtDbDatabase db;
    addLayer(db, "A");
    KtDbObjectId b = addLayer(db, "B");
    addLayer(db, "C");
    ASSERT_EQ(change<KtDbLayerTableRecord>(b, [](auto* l) { return l->erase(); }), Morv::eOk);
    using V = std::vector<std::string>;
    // Layer 0 comes first, then the others in the order added.
    EXPECT_EQ(layerNames(db, true), (V{"0", "A", "C"}));
    EXPECT_EQ(layerNames(db, false), (V{"0", "A", "B", "C"}));
    KtDbLayerTable* t = nullptr;
    ASSERT_EQ(ktdbOpenObject(t, db.layerTableId(), KtDb::kForRead), Morv::eOk);
    KtDbObjectId id;
    EXPECT_EQ(t->getAt("b", id), Morv::eKeyNotFound);
    // The third argument lets getAt find an erased record.
    EXPECT_EQ(t->getAt("b", id, true), Morv::eOk);
    EXPECT_EQ(id, b);
    t->close();
}

// A rename is refused for a name taken in any case; once done, lookup uses the new name, while the
// entity and the current layer keep the same layer id.
TEST(LayerTable, RenameMovesTheLookupAndWhatNamesTheLayer) {
    KtDbDatabase db;
    KtDbObjectId walls = addLayer(db, "Walls");
    addLayer(db, "Doors");
    // The entity's layer is given by name in lower case.
    KtDbObjectId line = addEntity(db.modelSpaceId(), "walls");
    ASSERT_EQ(db.setClayer(walls), Morv::eOk);

    EXPECT_EQ(change<KtDbLayerTableRecord>(walls, [](auto* l) { return l->setName("DOORS"); }),
              Morv::eDuplicateKey);
    ASSERT_EQ(change<KtDbLayerTableRecord>(walls, [](auto* l) { return l->setName("A-WALL"); }),
              Morv::eOk);
    KtDbLayerTable* t = nullptr;
    ASSERT_EQ(ktdbOpenObject(t, db.layerTableId(), KtDb::kForRead), Morv::eOk);
    EXPECT_FALSE(t->has("Walls"));
    EXPECT_TRUE(t->has("a-wall"));
    t->close();
    // The entity refers to the layer by id, so it follows the rename unchanged.
    EXPECT_EQ(read<KtDbEntity>(line, [](KtDbEntity* e) { return e->layerId(); }), walls);
    EXPECT_EQ(db.clayer(), walls);
}

TEST(LayerTable, ErasingLayerZeroOrTheCurrentLayerIsRefused) {
    KtDbDatabase db;
    KtDbObjectId current = addLayer(db, "Current");
    KtDbObjectId other = addLayer(db, "Other");
    ASSERT_EQ(db.setClayer(current), Morv::eOk);
    auto erase = [](KtDbLayerTableRecord* l) { return l->erase(); };
    // Layer 0 and the current layer are refused with eRefused; any other layer erases.
    EXPECT_EQ(change<KtDbLayerTableRecord>(db.layerZero(), erase), Morv::eRefused);
    EXPECT_EQ(change<KtDbLayerTableRecord>(current, erase), Morv::eRefused);
    EXPECT_EQ(change<KtDbLayerTableRecord>(other, erase), Morv::eOk);
    EXPECT_TRUE(other.isErased());
    EXPECT_FALSE(current.isErased());
}

TEST(LayerTable, AbortedTransactionLeavesOnlyTheOldNames) {
    KtDbDatabase db;
    KtDbObjectId old = addLayer(db, "Old");
    KtDbTransactionManager* tm = db.transactionManager();
    tm->startTransaction();
    KtDbLayerTable* t = nullptr;
    ASSERT_EQ(tm->getObject(t, db.layerTableId(), KtDb::kForWrite), Morv::eOk);
    auto* added = new KtDbLayerTableRecord();
    added->setName("New");
    ASSERT_EQ(t->add(added), Morv::eOk);
    // Hands the new layer to the transaction so that aborting removes it.
    tm->addNewlyCreatedDBRObject(added);
    KtDbLayerTableRecord* l = nullptr;
    ASSERT_EQ(tm->getObject(l, old, KtDb::kForWrite), Morv::eOk);
    ASSERT_EQ(l->setName("Renamed"), Morv::eOk);
    // The name lookup follows the rename at once, inside the transaction.
    EXPECT_TRUE(t->has("renamed"));
    ASSERT_EQ(tm->abortTransaction(), Morv::eOk);

    EXPECT_EQ(layerNames(db, true), (std::vector<std::string>{"0", "Old"}));
    ASSERT_EQ(ktdbOpenObject(t, db.layerTableId(), KtDb::kForRead), Morv::eOk);
    KtDbObjectId id;
    EXPECT_EQ(t->getAt("old", id), Morv::eOk);
    EXPECT_EQ(id, old);
    EXPECT_FALSE(t->has("New"));
    EXPECT_FALSE(t->has("Renamed"));
    t->close();
}

TEST(LayerTable, UsageDataMarksLayersThatAreReferred) {
    KtDbDatabase db;
    for (const char* n : {"Model", "InBlock", "Paper", "Current", "Unused", "DEFPOINTS"})
        addLayer(db, n);
    addEntity(db.modelSpaceId(), "Model");
    addEntity(db.paperSpaceId(), "Paper");
    addEntity(addBlock(db, "CHAIR"), "InBlock");
    // The only entity on Unused is erased, so Unused counts as unused.
    KtDbObjectId erased = addEntity(db.modelSpaceId(), "Unused");
    ASSERT_EQ(change<KtDbEntity>(erased, [](auto* e) { return e->erase(); }), Morv::eOk);
    KtDbObjectId current;
    KtDbLayerTable* t = nullptr;
    ASSERT_EQ(ktdbOpenObject(t, db.layerTableId(), KtDb::kForRead), Morv::eOk);
    ASSERT_EQ(t->getAt("current", current), Morv::eOk);
    ASSERT_EQ(db.setClayer(current), Morv::eOk);
    ASSERT_EQ(t->generateUsageData(), Morv::eOk);
    t->close();
    // Layer 0 and DEFPOINTS count as in use though no entity is on them; names are looked up in
    // another case.
    const std::pair<const char*, bool> expected[] = {
        {"0", true},       {"Model", true},   {"InBlock", true},  {"Paper", true},
        {"Current", true}, {"Unused", false}, {"defpoints", true}};
    for (const auto& [name, inUse] : expected) {
        KtDbLayerTableRecord* l = nullptr;
        // The table closed before the loop, so each pass reopens and closes it.
        ASSERT_EQ(ktdbOpenObject(t, db.layerTableId(), KtDb::kForRead), Morv::eOk);
        ASSERT_EQ(t->getAt(name, l, KtDb::kForRead), Morv::eOk);
        EXPECT_EQ(l->isInUse(), inUse) << name;
        l->close();
        t->close();
    }
}

} // namespace

namespace {

// Renaming a linetype carries the new name to a layer that uses it, keeps an entity's linetype id
// and rewrites $CELTYPE.
TEST(LinetypeTable, RenameCarriesLayersEntitiesAndTheCurrentLinetype) {
    KtDbDatabase db;
    KtDbObjectId dashed;
    {
        KtDbLinetypeTable* t = nullptr;
        ASSERT_EQ(ktdbOpenObject(t, db.linetypeTableId(), KtDb::kForWrite), Morv::eOk);
        auto* lt = new KtDbLinetypeTableRecord();
        lt->setName("Dashed");
        ASSERT_EQ(t->add(dashed, lt), Morv::eOk);
        lt->close();
        t->close();
    }
    KtDbObjectId layer = addLayer(db, "A");
    ASSERT_EQ(change<KtDbLayerTableRecord>(layer,
                                           [&](auto* l) { return l->setLinetypeObjectId(dashed); }),
              Morv::eOk);
    KtDbObjectId line = addEntity(db.modelSpaceId(), "A");
    // Set by name in another case than the record's.
    ASSERT_EQ(change<KtDbEntity>(line, [](auto* e) { return e->setLinetype("DASHED"); }),
              Morv::eOk);
    // $CELTYPE holds a name, here in lower case; the rename rewrites it to Hidden.
    db.setHeaderVar("$CELTYPE", 6, "dashed");
    ASSERT_EQ(
        change<KtDbLinetypeTableRecord>(dashed, [](auto* lt) { return lt->setName("Hidden"); }),
        Morv::eOk);
    EXPECT_EQ(read<KtDbLayerTableRecord>(layer, [](auto* l) { return l->linetypeName(); }),
              "Hidden");
    EXPECT_EQ(read<KtDbEntity>(line, [](auto* e) { return e->linetypeId(); }), dashed);
    EXPECT_EQ(db.headerVar("$CELTYPE"), "Hidden");
}

TEST(LayerTable, AddingALayerRegistersTheApplicationsOfItsExtendedData) {
    KtDbDatabase db;
    auto* layer = new KtDbLayerTableRecord();
    layer->setName("Described");
    // The description is set before the layer joins the drawing, so registering AcAecLayerStandard
    // must happen when the table adds it.
    ASSERT_EQ(layer->setDescription("made before it joined the drawing"), Morv::eOk);
    KtDbLayerTable* t = nullptr;
    ASSERT_EQ(ktdbOpenObject(t, db.layerTableId(), KtDb::kForWrite), Morv::eOk);
    ASSERT_EQ(t->add(layer), Morv::eOk);
    layer->close();
    t->close();
    EXPECT_FALSE(registeredApp(db, "AcAecLayerStandard").isNull());
}

} // namespace
