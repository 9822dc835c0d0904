#include "KtApDocManager.h"
#include "KtDbBlockTableRecord.h"
#include "KtDbDatabase.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbXref.h"
#include "TempSettingsHome.h"
#include "ktds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Works on a copy of the fixtures, so that saving can never touch the committed files.
class Xrefs : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("brisko-xref-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy(fs::path(BRISKO_FIXTURES) / "xref", dir_, fs::copy_options::recursive);
    }
    void TearDown() override {
        ktDocManagerPtr()->closeAll();
        fs::remove_all(dir_);
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }

    KtDbDatabase* open(const char* name) {
        KtApDocument* doc = nullptr;
        report_ = {};
        EXPECT_EQ(ktDocManagerPtr()->openDocument(doc, path(name), &report_), Morv::eOk)
            << report_.error;
        return doc ? doc->database() : nullptr;
    }
    bool warned(const std::string& part) const {
        for (const std::string& w : report_.warnings)
            if (w.find(part) != std::string::npos)
                return true;
        return false;
    }

    TempSettingsHome settings_;
    fs::path dir_;
    KtDbFileReport report_;
};

KtDbObjectId blockId(KtDbDatabase* db, const char* name) {
    KtDbBlockTable* t = nullptr;
    KtDbObjectId id;
    if (ktdbOpenObject(t, db->blockTableId(), KtDb::kForRead) == Morv::eOk) {
        t->getAt(name, id);
        t->close();
    }
    return id;
}

struct LayerSeen {
    bool exists = false;
    std::int64_t flags = 0;
    bool dependent = false;
    int color = 0;
    bool off = false;
    bool frozen = false;
    std::string linetype;
};

LayerSeen layer(KtDbDatabase* db, const std::string& name) {
    LayerSeen s;
    KtDbLayerTable* t = nullptr;
    if (ktdbOpenObject(t, db->layerTableId(), KtDb::kForRead) != Morv::eOk)
        return s;
    KtDbLayerTableRecord* rec = nullptr;
    if (t->getAt(name, rec, KtDb::kForRead) == Morv::eOk) {
        s = {true,         rec->flags(),    rec->isDependent(), rec->colorIndex(),
             rec->isOff(), rec->isFrozen(), rec->linetypeName()};
        rec->close();
    }
    t->close();
    return s;
}

TEST_F(Xrefs, OpeningResolvesReferencesIntoDependentLayers) {
    KtDbDatabase* db = open("host.dxf");
    ASSERT_NE(db, nullptr);

    struct Case {
        const char* name;
        int color;
        bool off;
        bool frozen;
        const char* linetype;
    };
    // Properties come from the referenced drawing, except where the host drawing already
    // had the dependent layer (SITE|TREES: its colour 1 wins over the site plan's 3).
    const Case cases[] = {
        {"SITE|ROADS", 5, false, false, "SITE|DASHED"},
        {"SITE|TREES", 1, false, false, "Continuous"},
        {"SITE|HIDDEN", 2, true, true, "Continuous"},
        {"PLOT|BOUNDARY", 6, false, false, "Continuous"}, // nested, through the site plan
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerSeen s = layer(db, c.name);
        ASSERT_TRUE(s.exists);
        EXPECT_EQ(s.flags & 48, 48);
        EXPECT_TRUE(s.dependent);
        EXPECT_EQ(s.color, c.color);
        EXPECT_EQ(s.off, c.off);
        EXPECT_EQ(s.frozen, c.frozen);
        EXPECT_EQ(s.linetype, c.linetype);
    }
    // Layer 0 of a reference is not copied; an overlay is not seen through the drawing
    // that attached it; the own layers stay independent.
    EXPECT_FALSE(layer(db, "SITE|0").exists);
    EXPECT_FALSE(layer(db, "SHADE|SHADOWS").exists);
    EXPECT_FALSE(layer(db, "WALLS").dependent);

    // The referenced drawings are kept, nested ones by the drawing that references them.
    const KtDbObjectId site = blockId(db, "SITE");
    EXPECT_EQ(ktdbXrefStatus(db, site), KtDbXrefStatus::kResolved);
    KtDbDatabase* siteDb = db->xrefDatabase(site);
    ASSERT_NE(siteDb, nullptr);
    EXPECT_FALSE(blockId(siteDb, "TREE").isNull());
    EXPECT_TRUE(blockId(db, "TREE").isNull()); // a block of the site plan, not of the host
    EXPECT_NE(siteDb->xrefDatabase(blockId(siteDb, "PLOT")), nullptr);
    EXPECT_EQ(siteDb->xrefDatabase(blockId(siteDb, "SHADE")), nullptr);
    EXPECT_EQ(db->xrefDatabase(blockId(siteDb, "PLOT")), nullptr); // not this drawing's id
    // The nested reference is listed in the host drawing by its own name, so its layer
    // PLOT|BOUNDARY can be worked out from a pick; the overlay is not.
    const KtDbObjectId plot = blockId(db, "PLOT");
    ASSERT_FALSE(plot.isNull());
    KtDbBlockTableRecord* rec = nullptr;
    ASSERT_EQ(ktdbOpenObject(rec, plot, KtDb::kForRead), Morv::eOk);
    EXPECT_EQ(rec->blockFlags(), 4 | 16 | 32);
    EXPECT_EQ(rec->pathName(), path("sub/plot.dxf"));
    rec->close();
    EXPECT_EQ(db->xrefDatabase(plot), siteDb->xrefDatabase(blockId(siteDb, "PLOT")));
    EXPECT_TRUE(blockId(db, "SHADE").isNull());
    EXPECT_EQ(ktdbXrefStatus(db, db->modelSpaceId()), KtDbXrefStatus::kNotAnXref);

    // A missing file leaves its reference unresolved and its dependent layer as it was.
    EXPECT_EQ(ktdbXrefStatus(db, blockId(db, "MISSING")), KtDbXrefStatus::kFileNotFound);
    EXPECT_EQ(db->xrefDatabase(blockId(db, "MISSING")), nullptr);
    EXPECT_TRUE(warned("MISSING"));
    LayerSeen old = layer(db, "MISSING|OLD");
    EXPECT_EQ(old.flags, 48);
    EXPECT_EQ(old.color, 4);
}

TEST_F(Xrefs, ADependentLayerIsInUseWhenItsReferencedDrawingUsesIt) {
    KtDbDatabase* db = open("host.dxf");
    ASSERT_NE(db, nullptr);
    KtDbLayerTable* t = nullptr;
    ASSERT_EQ(ktdbOpenObject(t, db->layerTableId(), KtDb::kForRead), Morv::eOk);
    ASSERT_EQ(t->generateUsageData(), Morv::eOk);
    struct Case {
        const char* name;
        bool inUse;
    };
    const Case cases[] = {
        {"SITE|ROADS", true},    {"SITE|TREES", true},
        {"PLOT|BOUNDARY", true}, // entities of the nested reference
        {"SITE|HIDDEN", false},  // defined in the site plan, nothing on it
        {"MISSING|OLD", false},  // its drawing could not be read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KtDbObjectId id;
        ASSERT_EQ(t->getAt(c.name, id), Morv::eOk);
        EXPECT_EQ(t->isLayerInUse(id), c.inUse);
    }
    t->close();
}

TEST_F(Xrefs, HostSettingsOfADependentLayerWinUnlessVisretainIsOff) {
    struct Case {
        const char* visretain;
        int treesColor; // the host drawing has 1, the site plan 3
    };
    for (const Case& c : {Case{"1", 1}, Case{"0", 3}}) {
        SCOPED_TRACE(c.visretain);
        KtDbDatabase db(false);
        ASSERT_EQ(db.readDwgFile(path("host.dxf")), Morv::eOk);
        db.setHeaderVar("$VISRETAIN", 70, c.visretain);
        // Resolving again (a reload) gives the same layers, not a second set.
        for (int round = 0; round < 2; ++round) {
            std::vector<std::string> messages;
            ASSERT_EQ(ktdbResolveXrefs(&db, {}, &messages), Morv::eOk);
            EXPECT_EQ(messages.size(), 1u); // the missing file
            EXPECT_EQ(layer(&db, "SITE|TREES").color, c.treesColor);
            EXPECT_EQ(layer(&db, "SITE|ROADS").color, 5);
            EXPECT_NE(db.xrefDatabase(blockId(&db, "SITE")), nullptr);
            EXPECT_NE(db.xrefDatabase(blockId(&db, "PLOT")), nullptr);
        }
    }
    EXPECT_EQ(ktdbResolveXrefs(nullptr, {}), Morv::eInvalidInput);
}

TEST_F(Xrefs, CycleEndsUnresolvedWithAMessage) {
    KtDbDatabase* db = open("cycle_a.dxf");
    ASSERT_NE(db, nullptr);
    const KtDbObjectId b = blockId(db, "B");
    EXPECT_EQ(ktdbXrefStatus(db, b), KtDbXrefStatus::kResolved);
    KtDbDatabase* bDb = db->xrefDatabase(b);
    ASSERT_NE(bDb, nullptr);
    EXPECT_EQ(ktdbXrefStatus(bDb, blockId(bDb, "A")), KtDbXrefStatus::kCycle);
    EXPECT_TRUE(layer(db, "B|B").exists);
    EXPECT_TRUE(warned("refers back"));
}

TEST_F(Xrefs, UnreadableFileIsReportedAndTheDrawingStillOpens) {
    KtDbDatabase* db = open("host_broken.dxf");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(ktdbXrefStatus(db, blockId(db, "BAD")), KtDbXrefStatus::kUnreadable);
    EXPECT_TRUE(warned("BAD"));

    KtDbDatabase other(false);
    KtDbFileReport r;
    EXPECT_EQ(other.readDwgFile(path("broken.dxf"), 64, false, nullptr, &r), Morv::eFileError);
    EXPECT_NE(r.error.find("broken.dxf"), std::string::npos);
    EXPECT_EQ(other.readDwgFile(path("nowhere.dxf")), Morv::eFileError);
    EXPECT_EQ(other.readDwgFile(path("site.dxf")), Morv::eOk);
}

TEST_F(Xrefs, SavingKeepsReferencedFilesAndDependentLayers) {
    const std::string siteBefore = slurp(dir_ / "site.dxf");
    const auto siteTime = fs::last_write_time(dir_ / "site.dxf");
    KtDbDatabase* db = open("host.dxf");
    ASSERT_NE(db, nullptr);
    KtApDocument* doc = ktDocManagerPtr()->curDocument();
    ASSERT_EQ(ktDocManagerPtr()->saveDocumentAs(doc, path("host2.dxf")), Morv::eOk);
    ktDocManagerPtr()->closeAll();
    EXPECT_EQ(slurp(dir_ / "site.dxf"), siteBefore);
    EXPECT_EQ(fs::last_write_time(dir_ / "site.dxf"), siteTime);
    EXPECT_FALSE(fs::exists(dir_ / "site.dxf.bak"));

    // Read back without resolving: the dependent layers were stored with their flags.
    KtDbDatabase back(false);
    ASSERT_EQ(back.readDwgFile(path("host2.dxf")), Morv::eOk);
    LayerSeen roads = layer(&back, "SITE|ROADS");
    EXPECT_EQ(roads.flags & 48, 48);
    EXPECT_EQ(roads.color, 5);
    EXPECT_EQ(back.xrefDatabase(blockId(&back, "SITE")), nullptr);
    // The nested record was stored; resolving the saved drawing finds it again through the
    // site plan rather than adding a second one.
    ASSERT_EQ(ktdbResolveXrefs(&back, {}), Morv::eOk);
    EXPECT_NE(back.xrefDatabase(blockId(&back, "PLOT")), nullptr);
}

TEST_F(Xrefs, FilesAreFoundAsGivenBesideTheDrawingThenInSupportFolders) {
    fs::create_directories(dir_ / "support");
    std::ofstream(dir_ / "support" / "title.dxf") << "x";
    const std::string base = dir_.string();
    const std::vector<std::string> support = {(dir_ / "empty").string(),
                                              (dir_ / "support").string()};
    struct Case {
        std::string name;
        std::string expected; // empty: not found
    };
    const Case cases[] = {
        {path("site.dxf"), path("site.dxf")},                          // as given, absolute
        {"sub/plot.dxf", (dir_ / "sub/plot.dxf").string()},            // beside the drawing
        {"sub\\plot.dxf", (dir_ / "sub/plot.dxf").string()},           // written elsewhere
        {"C:\\old\\title.dxf", (dir_ / "support/title.dxf").string()}, // by name in support
        {"nothere.dxf", ""},
        {"sub", ""}, // a folder is not a file
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string found;
        EXPECT_EQ(ktdbFindFile(c.name, base, support, found),
                  c.expected.empty() ? Morv::eFileError : Morv::eOk);
        EXPECT_EQ(found, c.expected);
    }
}

TEST_F(Xrefs, EditorFindsFilesBesideTheCurrentDrawingAndInTheSupportSetting) {
    EXPECT_TRUE(ktedSupportFolders().empty());
    fs::create_directories(dir_ / "lib");
    std::ofstream(dir_ / "lib" / "border.dxf") << "x";
    ASSERT_EQ(ktedSetSupportFolders({(dir_ / "lib").string(), "/nonexistent"}), Morv::eOk);
    EXPECT_EQ(ktedSupportFolders(),
              (std::vector<std::string>{(dir_ / "lib").string(), "/nonexistent"}));
    EXPECT_EQ(ktedSetSupportFolders({"a;b"}), Morv::eInvalidInput);

    std::string found;
    EXPECT_EQ(ktedFindFile("border.dxf", found), kRtNorm);
    EXPECT_EQ(found, (dir_ / "lib" / "border.dxf").string());
    EXPECT_EQ(ktedFindFile("site.dxf", found), kRtError); // no drawing open yet
    ASSERT_NE(open("host.dxf"), nullptr);
    EXPECT_EQ(ktedFindFile("site.dxf", found), kRtNorm);
    EXPECT_EQ(found, path("site.dxf"));
}

} // namespace

namespace {

TEST(SampleDrawing, AttachesItsSitePlanAsAnExternalReference) {
    TempSettingsHome settings;
    const fs::path samples = fs::path(BRISKO_FIXTURES).parent_path().parent_path() / "samples";
    KtApDocument* doc = nullptr;
    KtDbFileReport report;
    ASSERT_EQ(ktDocManagerPtr()->openDocument(doc, (samples / "floorplan.dxf").string(), &report),
              Morv::eOk);
    KtDbDatabase* db = doc->database();
    EXPECT_TRUE(report.warnings.empty());
    const KtDbObjectId site = blockId(db, "SITE-PLAN");
    EXPECT_EQ(ktdbXrefStatus(db, site), KtDbXrefStatus::kResolved);
    ASSERT_NE(db->xrefDatabase(site), nullptr);
    EXPECT_FALSE(blockId(db->xrefDatabase(site), "TREE-6M").isNull());
    LayerSeen prop = layer(db, "SITE-PLAN|C-PROP");
    EXPECT_TRUE(prop.dependent);
    EXPECT_EQ(prop.color, 1);
    EXPECT_EQ(prop.linetype, "SITE-PLAN|PHANTOM");
    ktDocManagerPtr()->closeAll();
}

} // namespace
