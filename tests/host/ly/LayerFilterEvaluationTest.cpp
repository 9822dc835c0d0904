/*
 * Evaluates KtLyLayerFilter expressions against a drawing whose layers each differ from the
 * default in one property, and compares the set of accepted layer names with the expected one.
 * accepted() walks the whole layer table and asks the filter about each record. acceptedBy() first
 * wraps an expression in a filter named "F". Output captures what the editor prints, so a
 * malformed expression's warning can be counted. A separate test switches the layout mode and the
 * viewport to show that VPFROZEN follows the viewport current in the active layout.
 */
#include "DrawingBuilders.h"
#include "KtDbLinetypeTableRecord.h"
#include "KtEdInput.h"
#include "KtLyLayerFilter.h"
#include "LayoutDrawing.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Collects what the editor prints, so that warnings can be counted.
class Output : public KtEdOutputSink {
public:
    // The previous sink is saved so that the destructor puts it back; sinks therefore nest and
    // restore in reverse order of creation.
    Output() { previous_ = ktedSetOutputSink(this); }
    ~Output() override { ktedSetOutputSink(previous_); }
    void write(std::string_view text) override { text_ += text; }
    const std::string& text() const { return text_; }

private:
    KtEdOutputSink* previous_ = nullptr;
    std::string text_;
};

// A drawing whose layers differ in one property each, named after it.
class LayerFilterEvaluation : public ::testing::Test {
protected:
    void SetUp() override {
        // Together with layer "0", the sixteen layers added here make the 17 that the empty
        // expression accepts.
        addLayer(db, "Wall-A");
        addLayer(db, "wall-b");
        addLayer(db, "Door.1");
        addLayer(db, "Red", [](KtDbLayerTableRecord* l) { l->setColorIndex(1); });
        addLayer(db, "Index10", [](KtDbLayerTableRecord* l) { l->setColorIndex(10); });
        addLayer(db, "True", [](KtDbLayerTableRecord* l) { l->setTrueColor(0x102030, 250); });
        addLayer(db, "Book", [](KtDbLayerTableRecord* l) {
            l->setTrueColor(0xFF8000, 30, "PANTONE$ORANGE 021");
        });
        addLayer(db, "Thin", [](KtDbLayerTableRecord* l) { l->setLineWeight(25); });
        addLayer(db, "Zero", [](KtDbLayerTableRecord* l) { l->setLineWeight(0); });
        addLayer(db, "Off", [](KtDbLayerTableRecord* l) { l->setIsOff(true); });
        addLayer(db, "Frozen", [](KtDbLayerTableRecord* l) { l->setIsFrozen(true); });
        addLayer(db, "Locked", [](KtDbLayerTableRecord* l) { l->setIsLocked(true); });
        addLayer(db, "NoPlot", [](KtDbLayerTableRecord* l) { l->setIsPlottable(false); });
        addLayer(db, "NewVp", [](KtDbLayerTableRecord* l) { l->setVPDFLT(true); });
        // The lambda captures this to reach addLinetype, creating DASHED just before the layer
        // refers to it.
        addLayer(db, "Dashed", [this](KtDbLayerTableRecord* l) {
            KtDbObjectId dashed = addLinetype("DASHED");
            l->setLinetypeObjectId(dashed);
        });
        addLayer(db, "Used");
        // One entity on Used, followed by generateUsageData, gives USED its values; the cases
        // expect both "0" and "Used" to count as used.
        addEntity(db.modelSpaceId(), "Used");
        KtDbLayerTable* table = nullptr;
        ASSERT_EQ(ktdbOpenObject(table, db.layerTableId(), KtDb::kForWrite), Morv::eOk);
        table->generateUsageData();
        table->close();
    }

    KtDbObjectId addLinetype(const char* name) {
        KtDbSymbolTable* table = nullptr;
        EXPECT_EQ(ktdbOpenObject(table, db.linetypeTableId(), KtDb::kForWrite), Morv::eOk);
        auto* lt = new KtDbLinetypeTableRecord();
        lt->setName(name);
        KtDbObjectId id;
        EXPECT_EQ(table->add(id, lt), Morv::eOk);
        lt->close();
        table->close();
        return id;
    }

    // The names of the layers the filter accepts.
    std::set<std::string> accepted(const KtLyLayerFilter& f) {
        std::set<std::string> names;
        KtDbLayerTable* table = nullptr;
        EXPECT_EQ(ktdbOpenObject(table, db.layerTableId(), KtDb::kForRead), Morv::eOk);
        KtDbSymbolTableIterator* it = nullptr;
        table->newIterator(it);
        // The iterator comes back as a raw pointer; owner deletes it on every return path.
        std::unique_ptr<KtDbSymbolTableIterator> owner(it);
        for (; !it->done(); it->step()) {
            KtDbLayerTableRecord* rec = nullptr;
            // A record that fails to open is skipped, so it is simply absent from the set.
            if (ktdbOpenObject(rec, it->getRecordId(), KtDb::kForRead) != Morv::eOk)
                continue;
            if (f.filter(rec))
                names.insert(rec->name());
            rec->close();
        }
        table->close();
        return names;
    }

    std::set<std::string> acceptedBy(const std::string& expression) {
        KtLyLayerFilter f;
        f.setName("F");
        EXPECT_EQ(f.setFilterExpression(expression), Morv::eOk) << expression;
        return accepted(f);
    }

    KtDbDatabase db;
};

using Names = std::set<std::string>;

TEST_F(LayerFilterEvaluation, EachKeySelectsTheLayersOfItsValue) {
    // "~" negates a pattern: "~*a*" keeps every layer whose name has no a or A, which is all 17
    // except Wall-A, wall-b and Dashed, leaving 14. Here "#" stands for the digit in Door.1, and a
    // comma separates alternatives, so "Red,Off" picks two layers.
    const std::map<std::string, Names> cases = {
        // Names: the "-LAYER" wildcards, without regard to case.
        {R"(NAME=="wall*")", {"Wall-A", "wall-b"}},
        {R"(NAME=="WALL-?")", {"Wall-A", "wall-b"}},
        {R"(NAME=="door.#")", {"Door.1"}},
        {R"(NAME=="~*a*")",
         {"0", "Door.1", "Red", "Index10", "True", "Book", "Thin", "Off", "Frozen", "Locked",
          "NoPlot", "NewVp", "Used", "Zero"}},
        {R"(NAME=="Red,Off")", {"Red", "Off"}},
        {R"(LINETYPE=="dash*")", {"Dashed"}},
        // Colours: an index, a true colour, a book colour and patterns over their texts.
        {R"(COLOR=="1")", {"Red"}},
        {R"(COLOR=="10")", {"Index10"}},
        {R"(COLOR=="RGB:16,32,48")", {"True"}},
        {R"(COLOR=="rgb:16, 32, 48")", {"True"}},
        {R"(COLOR=="30;RGB:255,128,0;BOOK:pantone$orange 021")", {"Book"}},
        {R"(COLOR=="Pantone$Orange 021")", {"Book"}},
        {R"(COLOR=="RGB:255,*")", {"Book"}},
        {R"(COLOR=="1*")", {"Red", "Index10"}},
        // Lineweights in millimetres; -0.03 is the default.
        {R"(LINEWEIGHT=="0.25")", {"Thin"}},
        {R"(LINEWEIGHT=="0.00")", {"Zero"}},
        {R"(LINEWEIGHT==".25 mm")", {"Thin"}},
        // Booleans in either case.
        {R"(OFF=="TRUE")", {"Off"}},
        {R"(FROZEN=="true")", {"Frozen"}},
        {R"(LOCKED=="True")", {"Locked"}},
        {R"(PLOTTABLE=="FALSE")", {"NoPlot"}},
        {R"(NEWVPFROZEN=="TRUE")", {"NewVp"}},
        {R"(USED=="TRUE")", {"0", "Used"}},
        // Rows OR'ed, terms AND'ed.
        {R"(NAME=="wall*" AND NAME=="*b")", {"wall-b"}},
        {R"(NAME=="Red" OR FROZEN=="TRUE")", {"Red", "Frozen"}},
        {R"(NAME=="*" AND COLOR=="1" AND FROZEN=="FALSE" OR NAME=="Locked")", {"Red", "Locked"}},
    };
    // 0x102030 reads as 16, 32, 48 and 0xFF8000 as 255, 128, 0, so the RGB texts match True and
    // Book. "1*" matches the colour texts of index 1 and 10. Lineweight 25 reads as 0.25 mm. AND
    // binds tighter than OR, so in the last row Red passes the first row and Locked the second.
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(acceptedBy(expression), expected) << expression;
}

TEST_F(LayerFilterEvaluation, DefaultLineweightAndEmptyExpression) {
    // An empty expression accepts all 17 layers.
    const Names all = acceptedBy("");
    EXPECT_EQ(all.size(), 17u);
    Names defaults = acceptedBy(R"(LINEWEIGHT=="-0.03")");
    EXPECT_EQ(defaults.count("Thin") + defaults.count("Zero"), 0u);
    // Every layer except Thin (0.25) and Zero (0.00) keeps the default -0.03, leaving 15.
    EXPECT_EQ(defaults.size(), all.size() - 2);
}

// Each bad expression is refused with eInvalidInput but kept as written. The filter then accepts
// no layer, and although it is evaluated twice over all 17 layers, the warning naming "Bad"
// appears once.
TEST_F(LayerFilterEvaluation, MalformedExpressionAcceptsNothingAndIsToldOnce) {
    for (const char* bad : {R"(NAME=="A" AND NAME)", R"(SIZE=="3")", R"(FROZEN=="yes")",
                            R"(LINEWEIGHT=="thick")", R"(=="x")", R"(NAME=="a OR b")"}) {
        // A fresh sink per expression, so each expression's warnings are counted on their own.
        Output out;
        KtLyLayerFilter f;
        f.setName("Bad");
        EXPECT_EQ(f.setFilterExpression(bad), Morv::eInvalidInput) << bad;
        EXPECT_EQ(f.filterExpression(), bad) << "kept as written, so that it saves unchanged";
        EXPECT_FALSE(f.isExpressionValid());
        EXPECT_TRUE(accepted(f).empty()) << bad;
        // The second pass checks that evaluating again does not warn again.
        accepted(f);
        const std::string& told = out.text();
        EXPECT_NE(told.find("\"Bad\""), std::string::npos) << told;
        // Searches again from just past the first "\"Bad\"", so npos means it was printed only
        // once.
        EXPECT_EQ(told.find("\"Bad\"", told.find("\"Bad\"") + 1), std::string::npos)
            << "told once, not per layer: " << told;
    }
}

// VPFROZEN follows the viewport that is current in the active layout; in model space no
// layer is frozen in a viewport.
TEST(LayerFilterViewport, VpFrozenFollowsTheCurrentViewport) {
    KtDbDatabase db;
    LayoutDrawing layouts(db);
    KtLyLayerFilter frozenHere;
    frozenHere.setName("Here");
    ASSERT_EQ(frozenHere.setFilterExpression(R"(VPFROZEN=="TRUE")"), Morv::eOk);
    // read opens the layer for reading and returns what the lambda returns.
    auto accepts = [&](KtDbObjectId layer) {
        return read<KtDbLayerTableRecord>(
            layer, [&](KtDbLayerTableRecord* rec) { return frozenHere.filter(rec); });
    };
    // With $TILEMODE 0 a layout is active. Viewport 2 has furniture frozen and doors not, and
    // viewport 3 is the reverse.
    db.setHeaderVar("$TILEMODE", 70, "0");
    KtDbLayoutManager manager(&db);
    ASSERT_EQ(manager.setCurrentViewportNumber(2), Morv::eOk);
    EXPECT_TRUE(accepts(layouts.furniture));
    EXPECT_FALSE(accepts(layouts.doors));
    ASSERT_EQ(manager.setCurrentViewportNumber(3), Morv::eOk);
    EXPECT_FALSE(accepts(layouts.furniture));
    EXPECT_TRUE(accepts(layouts.doors));
    // With $TILEMODE 1 model space is active, so doors is no longer viewport-frozen although
    // viewport 3 was left current.
    db.setHeaderVar("$TILEMODE", 70, "1");
    EXPECT_FALSE(accepts(layouts.doors));
}

} // namespace
