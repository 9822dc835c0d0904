// Layer states kept in the drawing: what the manager writes, group by group, what it reads
// back (also from records other programs wrote), legacy states kept as extended data of
// layers, and a write that fails part way.

#include "BriskoUiService.h"
#include "DrawingBuilders.h"
#include "KtDbDictionary.h"
#include "KtDbLayerStateManager.h"
#include "KtDbLinetypeTableRecord.h"
#include "QmLayerStateManDlg/CQmLayerStateManDlg.h"
#include "QmResourceIds.h"
#include "frame/QmLayerAppsModule.h"
#include "ktds.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A drawing with its layer states dictionary, and the manager over it as the commands make it.
struct Drawing {
    // Checks how the layer state manager keeps states in the drawing's layer states dictionary,
    // one Xrecord per state, written by writeStates and read by loadStates. Drawing owns a
    // standalone database with that dictionary and builds a fresh manager over it as the commands
    // do, each layer's entity list in its layer map. Its readers turn a record into group text, so
    // the tests compare exact layouts. Tests write through one manager and read through another,
    // or put records directly as other programs would. True colours are kept with red and blue
    // swapped, so expected values carry swapped numbers.
    explicit Drawing(bool namedPlotStyles = false) {
        if (namedPlotStyles)
            db.setHeaderVar("$PSTYLEMODE", 290, "0");
        // Passing true asks for the dictionary to be made if the database lacks it; every helper
        // below needs its id.
        dictId = db.getLayerStateManager()->layerStatesDictionaryId(true);
        EXPECT_FALSE(dictId.isNull());
    }

    // Every layer as a data list in the manager's layer map.
    std::unique_ptr<CQmLayerStateManDlg> manager() {
        // The manager and the entity name calls below work on the working database, so it is
        // pointed at this drawing first.
        ktdbSetWorkingDatabase(&db);
        auto m = std::make_unique<CQmLayerStateManDlg>();
        m->setDatabase(&db);
        m->setCurrentLayerName("0");
        KtDbSymbolTable* table = nullptr;
        EXPECT_EQ(ktdbOpenObject(table, db.layerTableId(), KtDb::kForRead), Morv::eOk);
        KtDbSymbolTableIterator* it = nullptr;
        EXPECT_EQ(table->newIterator(it), Morv::eOk);
        for (; !it->done(); it->step()) {
            // Each layer's full group list is fetched by entity name and filed under its group 2
            // name; the map takes the list over.
            QmRbList list(ktdbEntGet(nameOf(it->getRecordId()).data()));
            std::string name = qmFindGroup(list.get(), 2)->resval.rstring;
            m->layerMap().add(name, std::move(list));
        }
        // newIterator allocated the iterator, so it is deleted here before the table closes.
        delete it;
        table->close();
        return m;
    }
    struct EntityName {
        // ktds_name is an array, so it is wrapped to be returned by value and passed on through
        // its data pointer.
        ktds_name n{};
        const std::int64_t* data() const { return n; }
    };
    static EntityName nameOf(KtDbObjectId id) {
        EntityName en;
        ktdbGetJdsName(en.n, id);
        return en;
    }
    KtDbObjectId layer(std::string_view name) {
        KtDbObjectId id;
        read<KtDbSymbolTable>(db.layerTableId(),
                              [&](KtDbSymbolTable* t) { return t->getAt(name, id); });
        return id;
    }
    KtDbObjectId stateRecord(std::string_view name) {
        KtDbObjectId id;
        read<KtDbDictionary>(dictId, [&](KtDbDictionary* d) { return d->getAt(name, id); });
        return id;
    }
    // The record's groups, "" when the drawing has no such state.
    std::string record(std::string_view name) {
        KtDbObjectId id = stateRecord(name);
        // A null id means the dictionary has no entry of that name.
        return id.isNull() ? std::string() : groupText(id);
    }
    std::vector<std::string> stateNames() {
        std::vector<std::string> names;
        // Entries whose object is erased are skipped, so a state a write removed no longer
        // appears.
        for (const auto& e :
             read<KtDbDictionary>(dictId, [](KtDbDictionary* d) { return d->entries(); }))
            if (!e.id.isErased())
                names.push_back(e.key);
        return names;
    }
    std::string everyState() {
        // Holds the dictionary's own groups plus each record under its name, so one string
        // comparison covers every state and their order.
        std::string all = groupText(dictId);
        for (const std::string& name : stateNames())
            all += name + ":\n" + record(name);
        return all;
    }
    // A record as another program may have written it.
    void putRecord(std::string_view name, const std::vector<std::pair<int, std::string>>& data) {
        // Groups go in exactly as given, so a test can write layouts the manager would not write
        // itself, such as codes 420, 430, 440 or 1000.
        auto* x = new KtDbXrecord();
        KtDbTagList groups;
        for (const auto& [code, value] : data)
            groups.append(code, value);
        EXPECT_EQ(x->setData(groups), Morv::eOk);
        KtDbObjectId id;
        EXPECT_EQ(change<KtDbDictionary>(dictId,
                                         [&](KtDbDictionary* d) { return d->setAt(name, x, id); }),
                  Morv::eOk);
        x->close();
    }

    KtDbDatabase db;
    KtDbObjectId dictId;
};

// Records point at layers, linetypes and plot styles by handle in groups 330, 331 and 390, so
// expected texts are built from handles.
std::string handleOf(KtDbObjectId id) {
    return KtDbObject::handleText(id);
}

KtDbObjectId linetypeId(KtDbDatabase& db, std::string_view name) {
    KtDbObjectId id;
    read<KtDbSymbolTable>(db.linetypeTableId(),
                          [&](KtDbSymbolTable* t) { return t->getAt(name, id); });
    return id;
}

void addLinetype(KtDbDatabase& db, std::string_view name) {
    auto* rec = new KtDbLinetypeTableRecord();
    EXPECT_EQ(rec->setName(name), Morv::eOk);
    EXPECT_EQ(change<KtDbSymbolTable>(db.linetypeTableId(),
                                      [&](KtDbSymbolTable* t) { return t->add(rec); }),
              Morv::eOk);
    rec->close();
}

KtDbObjectId addPlotStyle(KtDbDatabase& db, std::string_view name) {
    auto* placeholder = new KtDbPlaceHolder();
    KtDbObjectId id;
    EXPECT_EQ(
        change<KtDbDictionary>(db.plotStyleNameDictionaryId(),
                               [&](KtDbDictionary* d) { return d->setAt(name, placeholder, id); }),
        Morv::eOk);
    placeholder->close();
    return id;
}

// Layers with every flag, index, true and book colours, a linetype, a lineweight and (with
// named plot styles) a plot style of their own.
void addFixtureLayers(KtDbDatabase& db, bool namedPlotStyles) {
    addLinetype(db, "DASHED");
    if (namedPlotStyles)
        addPlotStyle(db, "Thin");
    const KtDbObjectId dashed = linetypeId(db, "DASHED");
    addLayer(db, "Walls", [&](KtDbLayerTableRecord* l) {
        l->setColorIndex(5);
        l->setIsOff(true);
        l->setIsLocked(true);
        l->setLinetypeObjectId(dashed);
        l->setLineWeight(35);
        if (namedPlotStyles)
            l->setPlotStyleName("Thin");
    });
    addLayer(db, "Doors", [](KtDbLayerTableRecord* l) {
        l->setIsFrozen(true);
        l->setVPDFLT(true);
        l->setIsPlottable(false);
        // The second argument is the colour index the layer reports, 8 here, as the captured
        // record's colour index shows.
        l->setTrueColor(0x112233, 8);
    });
    addLayer(db, "Glass",
             [](KtDbLayerTableRecord* l) { l->setTrueColor(0xA0B0C0, 9, "RAL$RAL 5015"); });
}

// The defaults describe a plotted layer in colour 7 with Continuous, no true colour, no book and
// no transparency, so expectations list only what differs.
struct Recorded {
    std::string name;
    int flags = 8, colorIndex = 7, trueColor = -1;
    std::string book, linetype = "Continuous";
    int lineWeight = -3;
    std::string plotStyle;
    int transparency = 0;
    bool operator==(const Recorded&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Recorded& r) {
    return os << r.name << " flags " << r.flags << " colour " << r.colorIndex << " true "
              << r.trueColor << " book '" << r.book << "' " << r.linetype << " lw " << r.lineWeight
              << " style '" << r.plotStyle << "' transparency " << r.transparency;
}

// Flattens each record into comparable values in record order; -1 in trueColor means none.
std::vector<Recorded> recorded(const QmLayerStateInfos& infos) {
    std::vector<Recorded> out;
    for (const auto& i : infos)
        out.push_back({i->name(), i->flags(), i->colorIndex(), i->trueColor(), i->colorBook(),
                       i->linetype(), i->lineWeight(), i->plotStyle(), i->transparency()});
    return out;
}

// States built here name layer 0 as current and default to every option and the layout space kind.
std::unique_ptr<CQmLayerState> newState(std::string name, int mask = QmRestoreMask::kAll,
                                        int space = QmSpaceKind::kLayout) {
    auto s = std::make_unique<CQmLayerState>();
    s->setStateName(std::move(name));
    s->setRestoreMask(mask);
    s->setSpaceKind(space);
    s->setCurrentLayer("0");
    return s;
}

std::unique_ptr<CQmLayerStateInfo> layerRecord(std::string layer,
                                               std::string linetype = "Continuous",
                                               int trueColor = -1, std::string book = {}) {
    // Records start with plot style Color_7 and colour 7; a trueColor of -1 and an empty book mean
    // none.
    auto i = std::make_unique<CQmLayerStateInfo>("Color_7");
    i->setLayerName(std::move(layer));
    i->setColorIndex(7);
    i->setLinetypeName(std::move(linetype));
    i->setTrueColor(trueColor);
    i->setColorBookName(std::move(book));
    return i;
}

// Extended data of the legacy application on a layer.
void addLegacyData(Drawing& d, std::string_view layer, resbuf* items) {
    // Registers the application name, then appends the given -3 group list to the end of the
    // layer's entity list and writes the list back with ktdbEntMod.
    ktdbRegApp("RAK");
    QmRbList list(ktdbEntGet(Drawing::nameOf(d.layer(layer)).data()));
    resbuf* last = list.get();
    while (last->rbnext)
        last = last->rbnext;
    last->rbnext = items;
    ASSERT_EQ(ktdbEntMod(list.get()), kRtNorm);
}

bool hasLegacyData(Drawing& d, std::string_view layer) {
    // ktdbEntGetX returns a -3 group only when the layer carries data of the named application, so
    // finding one means the legacy data is still there.
    QmRbList apps(ktutBuildList(kRtStr, "RAK", 0));
    QmRbList list(ktdbEntGetX(Drawing::nameOf(d.layer(layer)).data(), apps.get()));
    return qmFindGroup(list.get(), -3) != nullptr;
}

struct LayerStateStorageTest : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(QmLayerAppsModule::instance().loadResources(std::string(BRISKO_MODULE_DIR) +
                                                                "/libQmLayerAppsRes.so"));
    }
    // Tests point the working database at their own Drawing, which is gone after the test, so it
    // is cleared.
    void TearDown() override { ktdbSetWorkingDatabase(nullptr); }

    std::size_t messagesShown() const { return service.requests().size(); }

    BriskoScriptedUiService service;
    BriskoUiServiceScope scope{&service};
};

TEST_F(LayerStateStorageTest, TheHostRestoresTheModulesStatesAndTheModuleLoadsTheHosts) {
    Drawing d;
    const KtDbObjectId walls = addLayer(
        d.db, "Walls", [](KtDbLayerTableRecord* r) { EXPECT_EQ(r->setColorIndex(3), Morv::eOk); });
    addLayer(d.db, "Doors");
    {
        auto m = d.manager();
        ASSERT_EQ(m->loadStates(), 1);
        // The module captures Walls as colour 3 and thawed. The change that follows makes it 5 and
        // frozen, so the host's restore must bring back 3 and thawed.
        ASSERT_NE(m->saveStateByName("By the module", "saved by the module"), nullptr);
        ASSERT_EQ(m->writeStates(), 1);
    }
    ASSERT_EQ(change<KtDbLayerTableRecord>(walls,
                                           [](KtDbLayerTableRecord* r) {
                                               r->setColorIndex(5);
                                               return r->setIsFrozen(true);
                                           }),
              Morv::eOk);

    KtDbLayerStateManager host(&d.db);
    // The host finds the module's state by the name in other letter case.
    ASSERT_EQ(host.restoreLayerState("BY THE MODULE"), Morv::eOk);
    EXPECT_EQ(read<KtDbLayerTableRecord>(walls,
                                         [](KtDbLayerTableRecord* r) {
                                             return std::pair(r->colorIndex(), r->isFrozen());
                                         }),
              std::pair(3, false));

    ASSERT_EQ(change<KtDbLayerTableRecord>(walls,
                                           [](KtDbLayerTableRecord* r) {
                                               r->setColorIndex(6);
                                               return r->setIsFrozen(true);
                                           }),
              Morv::eOk);
    // The host saves Walls as colour 6 and frozen, and the module must read the same back from the
    // host's record.
    ASSERT_EQ(host.saveLayerState("By the host", "saved by the host"), Morv::eOk);
    auto m = d.manager();
    ASSERT_EQ(m->loadStates(), 1);
    const QmLayerStateMap::Entry* e = m->listedStates().find("by the host");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->state->description(), "saved by the host");
    // One record for each layer of the drawing: 0, Walls and Doors.
    EXPECT_EQ(e->infos.size(), 3u);
    const CQmLayerStateInfo* recorded = nullptr;
    for (const auto& info : e->infos)
        if (info->name() == "Walls")
            recorded = info.get();
    ASSERT_NE(recorded, nullptr);
    EXPECT_EQ(recorded->colorIndex(), 6);
    EXPECT_TRUE(recorded->flags() & QmLayerFlag::kFrozen);
    EXPECT_NE(m->listedStates().find("By the module"), nullptr);
}

} // namespace

// A captured state keeps each layer's flags, colours, linetype, lineweight and plot style,
// and a manager that loads the drawing after the write gets the same back.
TEST_F(LayerStateStorageTest, CapturedStateReadsBackAsCapturedInBothPlotStyleModes) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named plot styles" : "colour-dependent plot styles");
        Drawing d(named);
        addFixtureLayers(d.db, named);
        // The expected plot style is the layer's own name with named styles, and otherwise Color_
        // plus the colour index, for example Color_5 for Walls.
        auto style = [&](const char* ownName, int color) {
            return named ? std::string(ownName) : "Color_" + std::to_string(color);
        };
        // Doors' true colour 0x112233 reads as 0x332211 and Glass's 0xA0B0C0 as 0xC0B0A0, red and
        // blue swapped. Walls, off and locked, has 1|4|8. Doors, frozen, frozen in new viewports
        // and not plotted, has 2|0x10 without 8.
        const std::vector<Recorded> want{
            {"0", 8, 7, -1, "", "Continuous", -3, style("Normal", 7)},
            {"Walls", 1 | 4 | 8, 5, -1, "", "DASHED", 35, style("Thin", 5)},
            {"Doors", 2 | 0x10, 8, 0x332211, "", "Continuous", -3, style("Normal", 8)},
            {"Glass", 8, 9, 0xC0B0A0, "RAL$RAL 5015", "Continuous", -3, style("Normal", 9)},
        };
        auto saver = d.manager();
        ASSERT_NE(saver->saveStateByName("Plan", "ground floor"), nullptr);
        EXPECT_EQ(recorded(saver->listedStates().find("Plan")->infos), want);
        ASSERT_EQ(saver->writeStates(), 1);
        // Named styles are written as a pointer to their dictionary entry in 390, colour-dependent
        // ones by name in group 1.
        if (named) {
            KtDbObjectId thin;
            read<KtDbDictionary>(d.db.plotStyleNameDictionaryId(),
                                 [&](KtDbDictionary* p) { return p->getAt("Thin", thin); });
            EXPECT_NE(d.record("Plan").find("390 " + handleOf(thin)), std::string::npos);
        } else {
            EXPECT_NE(d.record("Plan").find("\n1 Color_5\n"), std::string::npos);
        }

        // A second manager reads what the first one wrote.
        auto loader = d.manager();
        ASSERT_EQ(loader->loadStates(), 1);
        const auto* plan = loader->listedStates().find("Plan");
        ASSERT_NE(plan, nullptr);
        EXPECT_EQ(plan->state->description(), "ground floor");
        EXPECT_EQ(plan->state->restoreMask(), QmRestoreMask::kAll);
        // Loaded right after the write, the state matches the layers, which is reported as 1.
        EXPECT_EQ(plan->state->matchesDrawing(), 1);
        EXPECT_EQ(recorded(plan->infos), want);
        // What the load noted of the record is what a write compares with.
        EXPECT_EQ(plan->state->recordFingerprint(), qmStateFingerprint(*plan->state, plan->infos));
    }
}

// The record of a state, group by group: layers and linetypes by pointer, a layer the
// drawing lacks left out, a missing linetype pointing to "Continuous", true and book
// colours in 92 and 300.
TEST_F(LayerStateStorageTest, WritesOneRecordPerStateInTheStoredLayout) {
    Drawing d;
    addFixtureLayers(d.db, false);
    auto m = d.manager();
    QmLayerStateInfos infos;
    infos.push_back(layerRecord("Walls", "DASHED"));
    // 13 is 1|4|8, as the captured Walls carries: off, locked, plotted.
    infos.back()->setFlags(13);
    infos.back()->setColorIndex(5);
    infos.back()->setLineWeight(35);
    infos.back()->setPlotStyleName("Color_5");
    // The drawing has no layer named Gone, so the record leaves it out.
    infos.push_back(layerRecord("Gone"));
    // The unknown linetype is written as a pointer to Continuous. The true colour 0xC0B0A0 is
    // written in 92 as 12628128, the same number in decimal.
    infos.push_back(layerRecord("Glass", "NoSuchLinetype", 0xC0B0A0, "RAL$RAL 5015"));
    auto plan = newState("Plan");
    plan->setDescription("for print");
    // The current layer is written by name in 302 even though no such layer exists.
    plan->setCurrentLayer("Deleted since");
    m->listedStates().add(std::move(plan), std::move(infos));
    ASSERT_EQ(m->writeStates(), 1);

    const std::string dict = handleOf(d.dictId);
    const KtDbObjectId id = d.stateRecord("Plan");
    // Each record holds the mask in 91, the description in 301 and the current layer in 302. Then,
    // for each layer, it holds the pointer in 330, flags in 90, colour in 62, lineweight in 370,
    // linetype pointer in 331 and plot style name in 1. 92 and 300 appear only for a true colour
    // or a book.
    EXPECT_EQ(d.record("Plan"), "5 " + handleOf(id) + "\n102 {ACAD_REACTORS\n330 " + dict +
                                    "\n102 }\n330 " + dict +
                                    "\n100 AcDbXrecord\n280 1\n"
                                    "91 1023\n301 for print\n290 1\n302 Deleted since\n"
                                    "330 " +
                                    handleOf(d.layer("Walls")) + "\n90 13\n62 5\n370 35\n331 " +
                                    handleOf(linetypeId(d.db, "DASHED")) +
                                    "\n1 Color_5\n"
                                    "330 " +
                                    handleOf(d.layer("Glass")) + "\n90 8\n62 7\n370 -3\n331 " +
                                    handleOf(linetypeId(d.db, "Continuous")) +
                                    "\n1 Color_7\n92 12628128\n300 RAL$RAL 5015\n");
    // A write that succeeds shows no message.
    EXPECT_EQ(messagesShown(), 0u);
}

// Hidden states are written with their mask as a negative 16-bit number and come back
// hidden; a state of an external reference is never written; a state held in both maps
// is written once; a state the maps no longer hold leaves the drawing.
TEST_F(LayerStateStorageTest, HiddenXrefAndDuplicateStatesAndRemovedOnes) {
    Drawing d;
    // Put before the load and deleted in the manager, so the write must erase this record.
    d.putRecord("Dropped", {{91, "1023"}, {301, ""}, {290, "0"}, {302, "0"}});
    auto m = d.manager();
    ASSERT_EQ(m->loadStates(), 1);
    ASSERT_TRUE(m->deleteStateByName("Dropped"));
    // Cast to signed 16 bits as the record stores it: 0x83FF read as signed is -31745, the 91
    // value expected below.
    const int hiddenMask = static_cast<std::int16_t>(QmRestoreMask::kHidden | QmRestoreMask::kAll);
    m->listedStates().add(newState("Both"));
    // A state of the kXref kind stays in the manager but is never written.
    m->listedStates().add(newState("Xref_Plan", QmRestoreMask::kAll, QmSpaceKind::kXref));
    m->hiddenStates().add(newState("Isolated", hiddenMask));
    // The same name as the listed Both in other letter case. Only one record results, and it
    // carries the listed state's 1023, not this one's 7.
    m->hiddenStates().add(newState("BOTH", 7));
    ASSERT_EQ(m->writeStates(), 1);

    EXPECT_EQ(d.stateNames(), (std::vector<std::string>{"Both", "Isolated"}));
    EXPECT_NE(d.record("Both").find("\n91 1023\n"), std::string::npos);
    EXPECT_NE(d.record("Isolated").find("\n91 -31745\n"), std::string::npos);

    auto loaded = d.manager();
    ASSERT_EQ(loaded->loadStates(), 1);
    // Only Both returns to the listed states; Isolated comes back among the hidden ones with its
    // mask intact.
    ASSERT_EQ(loaded->listedStates().size(), 1u);
    EXPECT_EQ(loaded->listedStates().at(0).state->name(), "Both");
    ASSERT_NE(loaded->hiddenStates().find("Isolated"), nullptr);
    EXPECT_EQ(loaded->hiddenStates().find("Isolated")->state->restoreMask(), hiddenMask);
}

// States other programs wrote: true colours in 420, book names in 430, transparency in 440,
// plot style names in 1 and masks beyond 1023. They read with their colours; unchanged,
// such a record stays exactly as it was; changed, it is written in the stored layout.
TEST_F(LayerStateStorageTest, ForeignRecordsReadWithTheirColoursAndStayUntilChanged) {
    Drawing d(true);
    addFixtureLayers(d.db, true);
    // Gone is erased before the record is put, so its handle in the record points to no layer.
    KtDbObjectId gone = addLayer(d.db, "Gone");
    const std::string goneHandle = handleOf(gone);
    ASSERT_EQ(change<KtDbObject>(gone, [](KtDbObject* o) { return o->erase(); }), Morv::eOk);
    // Mask 2047 goes beyond the 1023 of every option, and 302 names the current layer in lower
    // case.
    d.putRecord("Foreign", {{91, "2047"},
                            {301, "from elsewhere"},
                            {290, "0"},
                            {302, "walls"},
                            {330, goneHandle},
                            {90, "8"},
                            {62, "1"},
                            {370, "0"},
                            {1, "Normal"},
                            {330, handleOf(d.layer("Walls"))},
                            {90, "13"},
                            {62, "5"},
                            {370, "35"},
                            {331, handleOf(linetypeId(d.db, "DASHED"))},
                            {1, "Thin"},
                            {420, std::to_string(0x112233)},
                            {430, "RAL$RAL 5015"},
                            {440, "33554661"},
                            {1000, "kept as it is"}});
    const std::string before = d.record("Foreign");

    auto m = d.manager();
    ASSERT_EQ(m->loadStates(), 1);
    auto* foreign = m->listedStates().find("Foreign");
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(foreign->state->restoreMask(), 2047);
    EXPECT_EQ(foreign->state->spaceKind(), 0);
    // The entry for the erased layer is dropped. Walls' 420 value 0x112233 reads as 0x332211, 430
    // as the book and 440 as the transparency.
    EXPECT_EQ(recorded(foreign->infos),
              (std::vector<Recorded>{
                  {"Walls", 13, 5, 0x332211, "RAL$RAL 5015", "DASHED", 35, "Thin", 33554661}}));
    // The lower-case current layer name in 302 still marks Walls as current.
    EXPECT_EQ(foreign->infos[0]->wasCurrent(), 1);
    EXPECT_EQ(foreign->state->recordFingerprint(),
              qmStateFingerprint(*foreign->state, foreign->infos));

    ASSERT_EQ(m->writeStates(), 1);
    // Unchanged since the load, the state still matches the fingerprint taken from its record, so
    // the record is left as it was, foreign groups included.
    EXPECT_EQ(d.record("Foreign"), before);

    // The new description makes the state differ from its fingerprint, so the next write rewrites
    // the record in the stored layout.
    foreign->state->setDescription("changed here");
    ASSERT_EQ(m->writeStates(), 1);
    const std::string after = d.record("Foreign");
    EXPECT_NE(after.find("\n301 changed here\n"), std::string::npos) << after;
    EXPECT_NE(after.find("\n92 " + std::to_string(0x332211) + "\n300 RAL$RAL 5015\n"),
              std::string::npos)
        << after;
    const std::string goneLayer = "\n330 " + goneHandle + "\n";
    // The rewritten record has no 420, 430, 440 or 1000 group and no entry for the erased layer.
    for (const char* foreignGroup : {"\n420 ", "\n430 ", "\n440 ", "\n1000 ", goneLayer.c_str()})
        EXPECT_EQ(after.find(foreignGroup), std::string::npos) << foreignGroup << after;
}

// A write keeps a record only while it still holds its state: a state changed and changed
// back keeps its record; one whose record was replaced since the load (by the host or
// another program) is written again; one written without a layer the drawing lacked is
// written again once the layer is there.
TEST_F(LayerStateStorageTest, WriteKeepsARecordOnlyWhileItHoldsItsState) {
    Drawing d;
    addFixtureLayers(d.db, false);
    KtDbObjectId late = addLayer(d.db, "Late");
    {
        auto first = d.manager();
        ASSERT_NE(first->saveStateByName("Plan", "as drawn"), nullptr);
        ASSERT_NE(first->saveStateByName("Other", ""), nullptr);
        ASSERT_EQ(first->writeStates(), 1);
    }
    const KtDbObjectId other = d.stateRecord("Other");

    auto m = d.manager();
    ASSERT_EQ(m->loadStates(), 1);
    // Replaced after the manager loaded it, so the record no longer holds what the manager read,
    // and the write must write it again from the state.
    d.putRecord("Plan", {{91, "1"}, {301, "saved over since"}, {290, "0"}, {302, "0"}});
    CQmLayerState& otherState = *m->listedStates().find("Other")->state;
    // Changed and changed back, the state equals what was loaded, so its record is kept with the
    // same id.
    otherState.setDescription("for a moment");
    otherState.setDescription("");
    // Gap is captured while Late exists. Late is erased before the write, so the written Gap has
    // no entry for it.
    ASSERT_NE(m->saveStateByName("Gap", ""), nullptr);
    ASSERT_EQ(change<KtDbObject>(late, [](KtDbObject* o) { return o->erase(); }), Morv::eOk);
    ASSERT_EQ(m->writeStates(), 1);

    const std::string plan = d.record("Plan");
    // Plan is written again from the loaded state, with mask 1023 and "as drawn", not the 1 and
    // the description put over it.
    EXPECT_NE(plan.find("\n91 1023\n301 as drawn\n"), std::string::npos) << plan;
    EXPECT_NE(plan.find("\n330 " + handleOf(d.layer("Walls")) + "\n90 13\n"), std::string::npos)
        << plan;
    EXPECT_EQ(d.stateRecord("Other"), other);
    EXPECT_EQ(d.record("Gap").find("\n330 " + handleOf(late) + "\n"), std::string::npos);

    // A new layer named Late gets a new handle. The next write writes Gap again with that handle,
    // while Other keeps its record.
    const KtDbObjectId back = addLayer(d.db, "Late");
    ASSERT_EQ(m->writeStates(), 1);
    EXPECT_NE(d.record("Gap").find("\n330 " + handleOf(back) + "\n"), std::string::npos)
        << d.record("Gap");
    EXPECT_EQ(d.stateRecord("Other"), other);
}

// Legacy states kept as extended data of layers become "LMAN_" states (one per name over
// all layers, a taken name getting "(1)"); the next write stores them and takes the
// extended data off the layers.
TEST_F(LayerStateStorageTest, LegacyExtendedDataStatesAreConvertedAndTheirDataRemovedOnWrite) {
    Drawing d;
    addLinetype(d.db, "DASHED");
    addLayers(d.db, {"L1", "L2"});
    // An existing LMAN_Plan holds the name, so the converted Plan becomes LMAN_Plan(1).
    d.putRecord("LMAN_Plan", {{91, "1023"}, {301, ""}, {290, "0"}, {302, "0"}});
    // addLegacyData's entity calls go through the working database.
    ktdbSetWorkingDatabase(&d.db);
    // L1: "Plan" in the long list form (locked, off in colour 3, DASHED, 0.25 mm, not
    // plotted), then "Night" in the short form (frozen, colour 2).
    addLegacyData(d, "L1",
                  ktutBuildList(-3, 1001, "RAK", 1000, "{Plan", 1070, 4, 1070, -3, 1000, "DASHED",
                                1071, std::int32_t{25}, 1071, std::int32_t{0}, 1000, "{Night", 1070,
                                1, 1070, 2, 1000, "Continuous", 0));
    // L2: "plan" (the same state) with the mark of the current layer.
    addLegacyData(d, "L2",
                  ktutBuildList(-3, 1001, "RAK", 1000, "{plan", 1070, 0, 1070, 6, 1000,
                                "Continuous", 1070, 1, 1000, "x", 1071, std::int32_t{-3}, 1071,
                                std::int32_t{1}, 0));
    ASSERT_TRUE(hasLegacyData(d, "L1"));

    auto m = d.manager();
    ASSERT_EQ(m->loadStates(), 1);
    std::vector<std::string> names;
    for (const auto& e : m->listedStates())
        names.push_back(e->state->name());
    // "Plan" on L1 and "plan" on L2 merge into one state, since names match in any case. The
    // record put first keeps the first place.
    EXPECT_EQ(names, (std::vector<std::string>{"LMAN_Plan", "LMAN_Plan(1)", "LMAN_Night"}));
    const auto* plan = m->listedStates().find("LMAN_Plan(1)");
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->state->spaceKind(), 0);
    EXPECT_EQ(plan->state->restoreMask(), 1023);
    auto got = recorded(plan->infos);
    ASSERT_EQ(got.size(), 2u);
    // L1's colour -3 reads as colour 3 with the off bit, and without 8 in the flags the layer is
    // not plotted, as the comment above describes.
    EXPECT_EQ(got[0], (Recorded{"L1", 1 | 4, 3, -1, "", "DASHED", 25, ""}));
    EXPECT_EQ(got[1], (Recorded{"L2", 8, 6, -1, "", "Continuous", -3, ""}));
    // L2 carried the current-layer mark, so its record is marked current.
    EXPECT_EQ(plan->infos[1]->wasCurrent(), 1);
    const auto* night = m->listedStates().find("LMAN_Night");
    ASSERT_NE(night, nullptr);
    ASSERT_EQ(night->infos.size(), 1u);
    // Night: frozen (2) and plotted (8), in colour 2.
    EXPECT_EQ(night->infos[0]->flags(), 2 | 8);
    EXPECT_EQ(night->infos[0]->colorIndex(), 2);

    ASSERT_EQ(m->writeStates(), 1);
    // The write stores the converted states and removes the RAK data from both layers.
    EXPECT_FALSE(hasLegacyData(d, "L1"));
    EXPECT_FALSE(hasLegacyData(d, "L2"));
    EXPECT_EQ(d.stateNames(),
              (std::vector<std::string>{"LMAN_Plan", "LMAN_Plan(1)", "LMAN_Night"}));
    auto again = d.manager();
    ASSERT_EQ(again->loadStates(), 1);
    // Reloading finds three states from the records alone, since no legacy data remains.
    EXPECT_EQ(again->listedStates().size(), 3u);
}

// A write that fails part way (a value the drawing cannot hold) leaves every state record
// and the legacy data as they were, and tells the user.
TEST_F(LayerStateStorageTest, FailedWriteLeavesTheDrawingsStatesAsTheyWere) {
    Drawing d;
    addFixtureLayers(d.db, false);
    addLayer(d.db, "Old");
    {
        auto first = d.manager();
        ASSERT_NE(first->saveStateByName("Keep", ""), nullptr);
        ASSERT_NE(first->saveStateByName("Old", ""), nullptr);
        ASSERT_EQ(first->writeStates(), 1);
    }
    ktdbSetWorkingDatabase(&d.db);
    addLegacyData(
        d, "Old",
        ktutBuildList(-3, 1001, "RAK", 1000, "{Legacy", 1070, 0, 1070, 1, 1000, "Continuous", 0));
    // A snapshot of the dictionary and every record, compared whole after the failed write.
    const std::string before = d.everyState();

    auto m = d.manager();
    ASSERT_EQ(m->loadStates(), 1);
    ASSERT_TRUE(m->deleteStateByName("Old"));
    m->listedStates().find("Keep")->state->setDescription("changed");
    ASSERT_NE(m->saveStateByName("New1", ""), nullptr);
    // A description with a line break is a value the record cannot hold, so the write fails part
    // way.
    m->listedStates().add(newState("Broken")).state->setDescription("two\nlines");
    ASSERT_NE(m->saveStateByName("New2", ""), nullptr);
    // 0 reports the failure. The deletion of Old, Keep's new description, New1, New2 and the
    // legacy conversion all stay out of the drawing.
    ASSERT_EQ(m->writeStates(), 0);

    EXPECT_EQ(d.everyState(), before);
    EXPECT_TRUE(hasLegacyData(d, "Old"));
    ASSERT_EQ(messagesShown(), 1u);
    EXPECT_EQ(service.requests()[0].text, LoadModuleString(QmRes::kStateWriteFailed));
    // One message, from the module's resource string, with OK and the exclamation icon.
    EXPECT_EQ(service.requests()[0].type, MB_OK | MB_ICONEXCLAMATION);

    // Once the state is mended, the same manager writes everything.
    m->listedStates().find("Broken")->state->setDescription("one line");
    // The same manager still holds all its changes and writes them once Broken is mended.
    ASSERT_EQ(m->writeStates(), 1);
    EXPECT_EQ(d.stateNames(),
              (std::vector<std::string>{"Keep", "LMAN_Legacy", "New1", "Broken", "New2"}));
    EXPECT_FALSE(hasLegacyData(d, "Old"));
}

// Loading reads once; a later load only renumbers the rows and compares the listed states
// with the layers again. Without a drawing nothing is read.
TEST_F(LayerStateStorageTest, LaterLoadsRefreshRowsAndMatchesWithoutReadingAgain) {
    Drawing d;
    addLayer(d.db, "Walls");
    {
        auto first = d.manager();
        first->saveStateByName("A", "");
        first->saveStateByName("B", "");
        ASSERT_EQ(first->writeStates(), 1);
    }
    auto m = d.manager();
    ASSERT_EQ(m->loadStates(), 1);
    ASSERT_EQ(m->listedStates().size(), 2u);
    EXPECT_EQ(m->listedStates().at(1).state->matchesDrawing(), 1);
    // Put after the first load. The later load does not read records again, so Late never appears.
    d.putRecord("Late", {{91, "1023"}});
    // Swaps the two rows; the later load renumbers each row to its new position.
    m->listedStates().reorder({1, 0});
    // The layer changes in the manager's data list, as a restore changes it.
    qmFindGroup(m->layerMap().find("Walls"), 62)->resval.rint = 3;

    // The colour in the layer map's list is now 3, no longer what B captured, so B no longer
    // matches and reports 0.
    ASSERT_EQ(m->loadStates(), 1);
    EXPECT_EQ(m->listedStates().size(), 2u);
    EXPECT_EQ(m->listedStates().at(0).state->name(), "B");
    EXPECT_EQ(m->listedStates().at(0).state->rowIndex(), 0);
    EXPECT_EQ(m->listedStates().at(0).state->matchesDrawing(), 0);

    m->listedStates().clear();
    // After clearing, loading reads nothing, so the listed states stay empty.
    ASSERT_EQ(m->loadStates(), 1);
    EXPECT_TRUE(m->listedStates().empty());

    CQmLayerStateManDlg none;
    // A manager with no database loads and writes nothing, and returns 0 for both.
    EXPECT_EQ(none.loadStates(), 0);
    EXPECT_EQ(none.writeStates(), 0);
}
