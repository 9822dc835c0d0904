/*
 * Checks that KtGePicker, walking the host's model space with a KtGeDrawWalker, reaches entities
 * inside blocks of a drawing attached as an external reference. It also checks that the pick
 * reports the chain of references it passed through, with their combined transform. Before each
 * test the fixture writes both DXF files into a temporary directory, reads the host and resolves
 * its references. The tests then steer visibility through the host's "SITE|" layers, calling
 * picker.invalidate() after each change and before picking again. A walker whose resolver returns
 * no database shows that an unresolved reference yields no hit.
 */
#include "GeomDrawing.h"
#include "KtDbDatabaseImpl.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbXref.h"
#include "KtGePicker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace geomtest;

// Null for a null id; otherwise the object held in the id's slot, viewed as an entity, since the
// pick results passed here name entities.
const KtDbEntity* entityOf(KtDbObjectId id) {
    return id.isNull() ? nullptr : static_cast<const KtDbEntity*>(id.slot()->object.get());
}

// A host drawing that attaches site.dxf at (100, 0). The site holds block TREE (a circle of
// radius 1 on layer 0 and a line on TREES) placed at (5, 5) on TREES, and a road line.
class XrefPick : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrent runs of the test binary from sharing one directory.
        dir_ = fs::temp_directory_path() / ("brisko-geom-xref-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // The host's SITE block names "site.dxf" with no directory, so both files are written side
        // by side in dir_.
        write("site.dxf",
              drawing(layer("TREES", 3) + layer("ROADS", 1),
                      block("TREE", 0, 0, circle("0", 0, 0, 1) + line("TREES", 0, 0, 0, 3)),
                      insert("TREES", "TREE", 5, 5) + line("ROADS", 0, -10, 50, -10)));
        write("host.dxf", drawing(layer("WALLS"), block("SITE", 0, 0, "", 4, "site.dxf"),
                                  insert("0", "SITE", 100, 0)));
        db_ = std::make_unique<KtDbDatabase>(false);
        ASSERT_EQ(db_->readDwgFile((dir_ / "host.dxf").string()), Morv::eOk);
        std::vector<std::string> messages;
        ASSERT_EQ(ktdbResolveXrefs(db_.get(), {}, &messages), Morv::eOk);
        // The streamed message is only built when the assertion fails, so front() is never read
        // from an empty list.
        ASSERT_TRUE(messages.empty()) << messages.front();
    }
    void TearDown() override {
        db_.reset();
        fs::remove_all(dir_);
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    void setFrozen(const char* layerName, bool frozen) {
        KtDbLayerTableRecord* rec = nullptr;
        ASSERT_EQ(ktdbOpenObject(rec, KtDbObjectId(db_->impl().recordByName("LAYER", layerName)),
                                 KtDb::kForWrite),
                  Morv::eOk);
        rec->setIsFrozen(frozen);
        rec->close();
    }
    fs::path dir_;
    std::unique_ptr<KtDbDatabase> db_;
};

TEST_F(XrefPick, DescendsIntoABlockOfTheReferencedDrawing) {
    KtGePicker picker(db_->modelSpaceId(), KtGeDrawWalker());
    KtGePickResult r;
    // SITE at (100, 0) plus TREE at (5, 5) puts the circle's centre at (105, 5). With radius 1 the
    // circle passes through (106, 5), which is picked within tolerance 0.01.
    ASSERT_TRUE(picker.pick({106, 5, 0}, 0.01, r));
    const KtDbEntity* hit = entityOf(r.entity);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->dxfName(), "CIRCLE");
    EXPECT_NE(hit->database(), db_.get());
    // Containers run innermost first: [0] is the TREE reference inside the site drawing and [1] is
    // the SITE reference in the host.
    ASSERT_EQ(r.containers.size(), 2u);
    // The innermost reference is the site's own: its block is not in the host drawing.
    const KtDbEntity* tree = entityOf(r.containers[0]);
    EXPECT_EQ(tree->tags().stringOr(2, ""), "TREE");
    EXPECT_NE(tree->database(), db_.get());
    EXPECT_EQ(db_->impl().recordByName("BLOCK_RECORD", "TREE"), nullptr);
    const KtDbEntity* site = entityOf(r.containers[1]);
    EXPECT_EQ(site->database(), db_.get());
    EXPECT_EQ(site->tags().stringOr(2, ""), "SITE");
    // The transform composes both inserts, so the TREE block origin lands at (100 + 5, 0 + 5).
    KtGePoint3d c = r.xform.transform({0, 0, 0});
    EXPECT_NEAR(c.x, 105, 1e-9);
    EXPECT_NEAR(c.y, 5, 1e-9);
}

TEST_F(XrefPick, TheHostsDependentLayersDecideWhatShows) {
    KtGePicker picker(db_->modelSpaceId(), KtGeDrawWalker());
    KtGePickResult r;
    // The road runs from (0, -10) to (50, -10) in the site, which is (100, -10) to (150, -10) in
    // the host, so (120, -10) lies on it.
    ASSERT_TRUE(picker.pick({120, -10, 0}, 0.01, r));
    EXPECT_EQ(entityOf(r.entity)->layer(), "ROADS");
    // Freezing the host's SITE|TREES hides the tree reference and all it holds.
    setFrozen("SITE|TREES", true);
    picker.invalidate();
    // The circle is on layer 0 and the tree's line maps to (105, 5)-(105, 8). Both vanish because
    // the reference holding them sits on the frozen layer, while the road on SITE|ROADS still
    // picks.
    EXPECT_FALSE(picker.pick({106, 5, 0}, 0.01, r));
    EXPECT_FALSE(picker.pick({105, 7, 0}, 0.01, r));
    EXPECT_TRUE(picker.pick({120, -10, 0}, 0.01, r));
    setFrozen("SITE|ROADS", true);
    picker.invalidate();
    EXPECT_FALSE(picker.pick({120, -10, 0}, 0.01, r));
}

TEST_F(XrefPick, AnUnresolvedReferenceShowsNothing) {
    // The resolver returns no database for any reference, so the walker has nothing to descend
    // into at the SITE insert.
    KtGePicker picker(db_->modelSpaceId(),
                      KtGeDrawWalker({}, [](KtDbObjectId) -> KtDbDatabase* { return nullptr; }));
    KtGePickResult r;
    EXPECT_FALSE(picker.pick({106, 5, 0}, 0.01, r));
}

} // namespace
