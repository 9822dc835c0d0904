/*
 * Tests layer table records through the list interface and checks each result through the typed
 * KtDbLayerTableRecord. It covers the groups ktdbEntGet returns, the extended data ktdbEntGetX
 * adds per application, and ktdbEntMod edits. It also checks where new groups land among the
 * stored tags, refusals for the current layer and layer zero, undo by an aborted transaction, and
 * making layers, linetypes and lines with ktdbEntMake. The fixture adds a plot style name "Thin"
 * for the edit cases. addWalls makes "Walls" with colour 1, lineweight 25, a description and
 * transparency 128.
 */
#include "KtDbDictionary.h"
#include "KtDbTransactionManager.h"
#include "ListFixture.h"

#include <optional>
#include <string_view>
#include <vector>

namespace {

class ListLayers : public ListFixture {
protected:
    KtDbObjectId thin; // a second plot style name

    void SetUp() override {
        ListFixture::SetUp();
        KtDbDictionaryWithDefault* styles = nullptr;
        ASSERT_EQ(db.getPlotStyleNameDictionary(styles, KtDb::kForWrite), Morv::eOk);
        // setAt returns the new placeholder's id in thin. The placeholder object is closed through
        // its slot before the dictionary is closed.
        ASSERT_EQ(styles->setAt("Thin", new KtDbPlaceHolder(), thin), Morv::eOk);
        thin.slot()->object->close();
        styles->close();
    }

    // more runs after the base settings, so it can override any of them; an empty function is
    // skipped.
    KtDbObjectId addWalls(const std::function<void(KtDbLayerTableRecord*)>& more = {}) {
        return addLayer("Walls", [&](KtDbLayerTableRecord* r) {
            r->setColorIndex(1);
            r->setLineWeight(25);
            r->setDescription("Bearing walls");
            r->setTransparency(128);
            if (more)
                more(r);
        });
    }
};

TEST_F(ListLayers, EntGetGivesTheStoredGroupsInOrderWithTheirTypes) {
    // setTrueColor also sets colour index 5, which is why group 62 reads 5 below. The extension
    // dictionary adds the 102 and 360 groups.
    KtDbObjectId walls = addWalls([](KtDbLayerTableRecord* r) {
        r->setTrueColor(0x112233, 5, "RAL$RAL 1000");
        r->setIsPlottable(false);
        ASSERT_EQ(r->createExtensionDictionary(), Morv::eOk);
    });
    ktds_name n;
    nameOf(walls, n);
    List l(ktdbEntGet(n));
    ASSERT_TRUE(l);

    std::vector<int> codes;
    for (const resbuf* rb = l.get(); rb; rb = rb->rbnext)
        codes.push_back(rb->restype);
    // ktdbEntGet puts -1 and 0 first, then the record's stored tags up to where extended data
    // begins, so no -3 appears.
    std::vector<int> expected{-1, 0};
    const KtDbTagList& stored = walls.slot()->object->tags();
    for (std::size_t i = 0; i < stored.xdataStart(); ++i)
        expected.push_back(stored.code(i));
    EXPECT_EQ(codes, expected) << "no -3 without an application list";
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes[2], 5);

    EXPECT_EQ(idOf(l->resval.rlname), walls);
    EXPECT_STREQ(item(l.get(), 0)->resval.rstring, "LAYER");
    // Group 5 holds the same text as the handle's ascii form.
    EXPECT_EQ(item(l.get(), 5)->resval.rstring, walls.handle().ascii());
    EXPECT_STREQ(item(l.get(), 102)->resval.rstring, "{ACAD_XDICTIONARY");
    EXPECT_EQ(idOf(item(l.get(), 360)->resval.rlname), walls.slot()->object->extensionDictionary());
    EXPECT_EQ(idOf(item(l.get(), 330)->resval.rlname), db.layerTableId());
    // Index 1 picks the second subclass marker.
    EXPECT_STREQ(item(l.get(), 100, 1)->resval.rstring, "AcDbLayerTableRecord");
    EXPECT_STREQ(item(l.get(), 2)->resval.rstring, "Walls");
    EXPECT_EQ(item(l.get(), 70)->resval.rint, 0);
    EXPECT_EQ(item(l.get(), 62)->resval.rint, 5);
    EXPECT_EQ(item(l.get(), 420)->resval.rlong, 0x112233);
    EXPECT_STREQ(item(l.get(), 430)->resval.rstring, "RAL$RAL 1000");
    EXPECT_STREQ(item(l.get(), 6)->resval.rstring, "Continuous");
    EXPECT_EQ(item(l.get(), 290)->resval.rint, 0);
    EXPECT_EQ(item(l.get(), 370)->resval.rint, 25);
    // The default plot style is read through the typed record, since the list gives only an entity
    // name for it.
    KtDbObjectId style = withLayer(walls, [](auto* r) { return r->plotStyleNameId(); });
    ASSERT_FALSE(style.isNull());
    EXPECT_EQ(idOf(item(l.get(), 390)->resval.rlname), style);
}

TEST_F(ListLayers, EntGetXGivesTheExtendedDataOfTheNamedApplications) {
    KtDbObjectId walls = addWalls();
    ktds_name n;
    nameOf(walls, n);

    // "*" asks for the extended data of every application.
    List all(ktutBuildList(kRtStr, "*", 0));
    List l(ktdbEntGetX(n, all.get()));
    const resbuf* x = item(l.get(), -3);
    ASSERT_NE(x, nullptr);
    std::vector<std::pair<int, std::string>> got;
    for (const resbuf* rb = x->rbnext; rb; rb = rb->rbnext)
        got.emplace_back(rb->restype, rb->restype == 1071 ? std::to_string(rb->resval.rlong)
                                                          : std::string(rb->resval.rstring));
    // The description is kept as AcAecLayerStandard data, with an empty 1000 before the text.
    // Transparency 128 is kept as AcCmTransparency's 1071 value, 0x02000000 or-ed with 128, which
    // is 33554560.
    std::vector<std::pair<int, std::string>> expected{{1001, "AcAecLayerStandard"},
                                                      {1000, ""},
                                                      {1000, "Bearing walls"},
                                                      {1001, "AcCmTransparency"},
                                                      {1071, std::to_string(0x02000000 | 128)}};
    EXPECT_EQ(got, expected);

    // The application name matches without case, and only that application's 1001 block comes
    // back, with no 1000 groups.
    List one(ktutBuildList(kRtStr, "accmtransparency", 0));
    l.reset(ktdbEntGetX(n, one.get()));
    ASSERT_NE(item(l.get(), 1001), nullptr);
    EXPECT_STREQ(item(l.get(), 1001)->resval.rstring, "AcCmTransparency");
    EXPECT_EQ(item(l.get(), 1001, 1), nullptr);
    EXPECT_EQ(item(l.get(), 1000), nullptr);

    List other(ktutBuildList(kRtStr, "NOBODY", 0));
    l.reset(ktdbEntGetX(n, other.get()));
    EXPECT_EQ(item(l.get(), -3), nullptr) << "no -3 when no application has data";
}

// One ktdbEntMod case. setup runs inside addWalls after the base settings, and list builds the
// edit from the layer's and Thin's entity names. result is the expected return, and check reads
// the layer back.
struct EditCase {
    const char* what;
    std::function<void(KtDbLayerTableRecord*)> setup;
    // ktds_name arrays decay to these pointers when passed, so n and t go straight into
    // ktutBuildList as entity names.
    std::function<resbuf*(const std::int64_t* layer, const std::int64_t* thin)> list;
    int result;
    std::function<void(const KtDbLayerTableRecord*)> check;
};

TEST_F(ListLayers, EntModEditsLayersAsTheTypedInterfaceSeesThem) {
    const std::vector<EditCase> cases{
        {"off is a negative colour",
         {},
         [](auto n, auto) { return ktutBuildList(-1, n, 62, -1, 0); },
         kRtNorm,
         [](auto r) {
             EXPECT_TRUE(r->isOff());
             // A negative 62 turns the layer off, while the index keeps its absolute value: -1
             // leaves index 1.
             EXPECT_EQ(r->colorIndex(), 1);
         }},
        {"frozen and locked bits",
         {},
         [](auto n, auto) { return ktutBuildList(-1, n, 70, 1 | 4, 0); },
         kRtNorm,
         [](auto r) {
             EXPECT_TRUE(r->isFrozen());
             EXPECT_TRUE(r->isLocked());
             // Only bits 1 and 4 are given, so VPDFLT stays false.
             EXPECT_FALSE(r->VPDFLT());
         }},
        {"true colour with a book",
         {},
         [](auto n, auto) {
             return ktutBuildList(-1, n, 62, 5, 420, std::int32_t{0x112233}, 430, "RAL$RAL 1000",
                                  0);
         },
         kRtNorm,
         [](auto r) {
             EXPECT_EQ(r->colorIndex(), 5);
             EXPECT_EQ(r->trueColor(), std::optional<std::uint32_t>(0x112233));
             EXPECT_EQ(r->colorBookName(), "RAL$RAL 1000");
         }},
        {"an index colour drops the true colour and its book",
         [](auto r) { r->setTrueColor(0x112233, 5, "RAL$RAL 1000"); },
         [](auto n, auto) { return ktutBuildList(-1, n, 62, -3, 0); }, kRtNorm,
         [](auto r) {
             // 62 of -3 sets index 3 and switches the layer off at once. An index alone clears the
             // true colour and book set by setup.
             EXPECT_EQ(r->colorIndex(), 3);
             EXPECT_TRUE(r->isOff());
             EXPECT_FALSE(r->trueColor().has_value());
             EXPECT_EQ(r->colorBookName(), "");
         }},
        {"a true colour without a book drops the book",
         [](auto r) { r->setTrueColor(0x112233, 5, "RAL$RAL 1000"); },
         [](auto n, auto) { return ktutBuildList(-1, n, 62, 5, 420, std::int32_t{0x445566}, 0); },
         kRtNorm,
         [](auto r) {
             EXPECT_EQ(r->trueColor(), std::optional<std::uint32_t>(0x445566));
             // A 420 without a 430 clears the book that setup gave.
             EXPECT_EQ(r->colorBookName(), "");
         }},
        {"plot style by entity name",
         {},
         [](auto n, auto thin) { return ktutBuildList(-1, n, 390, thin, 0); },
         kRtNorm,
         [](auto r) { EXPECT_EQ(r->plotStyleName(), "Thin"); }},
        {"plot flag and lineweight",
         {},
         [](auto n, auto) { return ktutBuildList(-1, n, 290, 0, 370, 50, 0); },
         kRtNorm,
         [](auto r) {
             EXPECT_FALSE(r->isPlottable());
             EXPECT_EQ(r->lineWeight(), 50);
         }},
        {"description replaced, other applications kept",
         {},
         [](auto n, auto) {
             return ktutBuildList(-1, n, -3, 1001, "AcAecLayerStandard", 1000, "", 1000,
                                  "Shear walls", 0);
         },
         kRtNorm,
         [](auto r) {
             EXPECT_EQ(r->description(), "Shear walls");
             // The AcCmTransparency data stay, since only the named application's block is
             // replaced.
             EXPECT_EQ(r->transparency(), 128);
         }},
        {"description removed by its application name alone",
         {},
         [](auto n, auto) { return ktutBuildList(-1, n, -3, 1001, "AcAecLayerStandard", 0); },
         kRtNorm,
         [](auto r) {
             // The transparency stays because its data belong to another application.
             EXPECT_EQ(r->description(), "");
             EXPECT_EQ(r->transparency(), 128);
         }},
        {"extended data of an unregistered application",
         {},
         [](auto n, auto) { return ktutBuildList(-1, n, 62, 2, -3, 1001, "NOBODY", 1000, "x", 0); },
         kRtError,
         [](auto r) {
             // The 62 group is valid on its own, yet the unregistered -3 block refuses the whole
             // list, so the colour stays 1.
             EXPECT_EQ(r->colorIndex(), 1) << "a refused list changes nothing";
             EXPECT_EQ(r->description(), "Bearing walls");
         }},
        {"a linetype the drawing lacks",
         {},
         [](auto n, auto) { return ktutBuildList(-1, n, 6, "NoSuchLinetype", 0); },
         kRtError,
         [](auto r) { EXPECT_EQ(r->linetypeName(), "Continuous"); }},
        {"rename",
         {},
         [](auto n, auto) { return ktutBuildList(-1, n, 2, "Walls-Outer", 0); },
         kRtNorm,
         [](auto r) { EXPECT_EQ(r->name(), "Walls-Outer"); }},
        {"rename to a taken name",
         {},
         [](auto n, auto) { return ktutBuildList(-1, n, 2, "defpoints", 0); },
         kRtError,
         [](auto r) { EXPECT_EQ(r->name(), "Walls"); }},
        {"a list of another type",
         {},
         [](auto n, auto) { return ktutBuildList(-1, n, kRtDxf0, "LTYPE", 62, 2, 0); },
         kRtError,
         [](auto r) { EXPECT_EQ(r->colorIndex(), 1); }},
    };
    // Made before the loop, so "defpoints" in another case is a taken name for the rename case.
    addLayer("Defpoints");
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new Walls layer with its own setup applied.
        KtDbObjectId walls = addWalls(c.setup);
        ktds_name n, t;
        nameOf(walls, n);
        nameOf(thin, t);
        List l(c.list(n, t));
        ASSERT_TRUE(l);
        EXPECT_EQ(ktdbEntMod(l.get()), c.result);
        // withLayer needs a result to return, so the lambda gives 0.
        withLayer(walls, [&](auto* r) {
            c.check(r);
            return 0;
        });
        // The next case starts from a fresh layer of the same name.
        KtDbLayerTableRecord* r = nullptr;
        ASSERT_EQ(ktdbOpenObject(r, walls, KtDb::kForWrite), Morv::eOk);
        // Renamed before being erased, so "Walls" is free for the next case's addWalls; the handle
        // keeps the retired names apart.
        r->setName("Done-" + walls.handle().ascii());
        r->erase();
        r->close();
    }
}

TEST_F(ListLayers, EditedEntGetListGoesBackWithNewGroupsInTheirUsualPlace) {
    KtDbObjectId walls = addWalls();
    ktds_name n;
    nameOf(walls, n);
    List l(ktdbEntGet(n));
    // As a restore does: switch off, then add a true colour and its book after 62.
    resbuf* c62 = const_cast<resbuf*>(item(l.get(), 62));
    ASSERT_NE(c62, nullptr);
    // Negating 62 switches the layer off: index 1 becomes -1.
    c62->resval.rint = static_cast<short>(-c62->resval.rint);
    // ktutNewRb gives a zeroed item, so only rlong needs setting. ktutBuildList makes the single
    // 430 item.
    resbuf* c420 = ktutNewRb(420);
    c420->resval.rlong = 0x00FF8000;
    resbuf* c430 = ktutBuildList(430, "BOOK$ORANGE", 0);
    // Splices 420 then 430 between 62 and whatever followed it, so the chain stays one list owned
    // by l.
    c430->rbnext = c62->rbnext;
    c420->rbnext = c430;
    c62->rbnext = c420;
    ASSERT_EQ(ktdbEntMod(l.get()), kRtNorm);

    const KtDbTagList& t = walls.slot()->object->tags();
    long at62 = t.findData(62);
    ASSERT_GE(at62, 0);
    // The stored tags hold the new groups right after 62, in the order the list gave them.
    EXPECT_EQ(t.code(static_cast<std::size_t>(at62) + 1), 420);
    EXPECT_EQ(t.code(static_cast<std::size_t>(at62) + 2), 430);
    withLayer(walls, [](auto* r) {
        EXPECT_TRUE(r->isOff());
        EXPECT_EQ(r->trueColor(), std::optional<std::uint32_t>(0xFF8000));
        EXPECT_EQ(r->colorBookName(), "BOOK$ORANGE");
        EXPECT_EQ(r->description(), "Bearing walls") << "EntGet lists carry no -3";
        return 0;
    });

    // A short hand-made list puts what the layer lacks where a writer would.
    KtDbObjectId plain = addLayer("Plain");
    nameOf(plain, n);
    l.reset(ktutBuildList(-1, n, 420, std::int32_t{0x0000FF}, 0));
    ASSERT_EQ(ktdbEntMod(l.get()), kRtNorm);
    const KtDbTagList& p = plain.slot()->object->tags();
    // The list had no 62, yet 420 is stored right after the layer's 62.
    EXPECT_EQ(p.findData(420), p.findData(62) + 1);
}

TEST_F(ListLayers, TheCurrentLayerCannotBeFrozenNorLayerZeroRenamed) {
    KtDbObjectId walls = addWalls();
    ASSERT_EQ(db.setClayer(walls), Morv::eOk);
    ktds_name n;
    nameOf(walls, n);
    List l(ktutBuildList(-1, n, 70, 1, 0));
    // Bit 1 freezes, and freezing the current layer is refused.
    EXPECT_EQ(ktdbEntMod(l.get()), kRtError);
    l.reset(ktutBuildList(-1, n, 70, 4, 0));
    EXPECT_EQ(ktdbEntMod(l.get()), kRtNorm) << "locking it is fine";

    l.reset(ktutBuildList(-1, n, 2, "Walls-Outer", 0));
    EXPECT_EQ(ktdbEntMod(l.get()), kRtNorm);
    EXPECT_EQ(db.clayer(), walls) << "the renamed layer stays current";

    nameOf(db.layerZero(), n);
    l.reset(ktutBuildList(-1, n, 2, "Zero", 0));
    // Layer zero keeps its name.
    EXPECT_EQ(ktdbEntMod(l.get()), kRtError);
}

TEST_F(ListLayers, AnAbortedTransactionTakesBackAListEdit) {
    KtDbObjectId walls = addWalls();
    ktds_name n;
    nameOf(walls, n);
    KtDbTransactionManager* tm = db.transactionManager();
    tm->startTransaction();
    // Inside the transaction the edit switches the layer off, sets lineweight 70 and removes the
    // description's application data; aborting restores all three.
    List l(ktutBuildList(-1, n, 62, -1, 370, 70, -3, 1001, "AcAecLayerStandard", 0));
    ASSERT_EQ(ktdbEntMod(l.get()), kRtNorm);
    ASSERT_EQ(tm->abortTransaction(), Morv::eOk);
    withLayer(walls, [](auto* r) {
        EXPECT_FALSE(r->isOff());
        EXPECT_EQ(r->lineWeight(), 25);
        EXPECT_EQ(r->description(), "Bearing walls");
        return 0;
    });
}

TEST_F(ListLayers, EntMakeAddsLayersAndLinetypesButNoDuplicates) {
    // The list a layer state restore makes for a layer the drawing lacks.
    List layer(ktutBuildList(kRtDxf0, "LAYER", 100, "AcDbSymbolTableRecord", 100,
                             "AcDbLayerTableRecord", 2, "Grid", 70, 4, 62, 3, 420,
                             std::int32_t{0x00A0B0C0}, 430, "BOOK$GREY", 6, "Continuous", 370, 18,
                             290, 0, 0));
    // The list has no 330; ktdbEntMake adds the record to the layer table, where it is found below
    // by a lower-case name.
    ASSERT_EQ(ktdbEntMake(layer.get()), kRtNorm);
    KtDbObjectId grid;
    {
        KtDbLayerTable* t = nullptr;
        ASSERT_EQ(ktdbOpenObject(t, db.layerTableId(), KtDb::kForRead), Morv::eOk);
        EXPECT_EQ(t->getAt("grid", grid), Morv::eOk);
        t->close();
    }
    withLayer(grid, [](auto* r) {
        EXPECT_TRUE(r->isLocked());
        EXPECT_EQ(r->colorIndex(), 3);
        EXPECT_EQ(r->trueColor(), std::optional<std::uint32_t>(0xA0B0C0));
        EXPECT_EQ(r->colorBookName(), "BOOK$GREY");
        EXPECT_EQ(r->lineWeight(), 18);
        EXPECT_FALSE(r->isPlottable());
        EXPECT_FALSE(r->plotStyleNameId().isNull()) << "a new layer gets the default plot style";
        return 0;
    });
    EXPECT_EQ(ktdbEntMake(layer.get()), kRtError) << "a second Grid";
    List dashed(ktutBuildList(kRtDxf0, "LAYER", 2, "Hidden", 6, "DASHED", 0));
    // A layer must name a linetype the drawing has. Once the DASHED linetype is made, the same
    // list succeeds.
    EXPECT_EQ(ktdbEntMake(dashed.get()), kRtError) << "its linetype is missing";

    List ltype(ktutBuildList(kRtDxf0, "LTYPE", 100, "AcDbSymbolTableRecord", 100,
                             "AcDbLinetypeTableRecord", 2, "DASHED", 70, 0, 3, "Solid line", 0));
    ASSERT_EQ(ktdbEntMake(ltype.get()), kRtNorm);
    EXPECT_EQ(ktdbEntMake(ltype.get()), kRtError);
    EXPECT_EQ(ktdbEntMake(dashed.get()), kRtNorm) << "now the linetype is there";
    // Table name and record name both match in lower case.
    List found(ktdbTblSearch("ltype", "dashed", 0));
    ASSERT_TRUE(found);
    EXPECT_STREQ(item(found.get(), 3)->resval.rstring, "Solid line");
}

TEST_F(ListLayers, EntitiesAreMadeInModelSpaceWithPointsAsOneItem) {
    addWalls();
    const double from[3] = {1, 2, 0}, to[3] = {4, 6, 0};
    // No 330 is given, so the line goes into model space. The layer is named in lower case and
    // still matches Walls.
    List line(ktutBuildList(kRtDxf0, "LINE", 8, "walls", 10, from, 11, to, 0));
    ktds_name n;
    ASSERT_EQ(ktdbEntMakeX(line.get(), n), kRtNorm);
    List l(ktdbEntGet(n));
    ASSERT_TRUE(l);
    EXPECT_EQ(idOf(item(l.get(), 330)->resval.rlname), db.modelSpaceId());
    EXPECT_EQ(item(l.get(), 20), nullptr) << "10/20/30 are one item";
    ASSERT_NE(item(l.get(), 11), nullptr);
    EXPECT_EQ(item(l.get(), 11)->resval.rpoint[1], 6.0);

    // Changes the start point's x in the returned list and sends the list back.
    resbuf* start = const_cast<resbuf*>(item(l.get(), 10));
    start->resval.rpoint[0] = -5.5;
    ASSERT_EQ(ktdbEntMod(l.get()), kRtNorm);
    const KtDbTagList& t = idOf(n).slot()->object->tags();
    long at = t.findData(10);
    ASSERT_GE(at, 0);
    // The stored tags keep the point as three groups, 10, 20 and 30, with x written as the text
    // "-5.5".
    EXPECT_EQ(t.value(static_cast<std::size_t>(at)), "-5.5");
    EXPECT_EQ(t.code(static_cast<std::size_t>(at) + 1), 20);
    EXPECT_EQ(t.code(static_cast<std::size_t>(at) + 2), 30);
    // No second 10 follows, so ktdbEntMod replaced the point rather than adding one.
    EXPECT_EQ(t.find(10, static_cast<std::size_t>(at) + 1), -1) << "no second start point";

    List nowhere(ktutBuildList(kRtDxf0, "LINE", 8, "NoSuchLayer", 10, from, 11, to, 0));
    // A LINE on a layer the drawing lacks is refused.
    EXPECT_EQ(ktdbEntMake(nowhere.get()), kRtError);
}

} // namespace
