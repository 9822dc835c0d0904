/*
 * Tests entity picking through ktedNEntSelP. The fixture writes a host drawing that attaches
 * site.dxf, opens it, and answers each pick prompt with a scripted point. Checks cover the picked
 * entity, the point, the 4x4 transform and the chain of references for nested picks. They also
 * cover ERRNO after a miss, the pick aperture setting and the one-pick aperture a click brings,
 * layers frozen in the drawing and in a viewport, and entities added between picks. Cleanup resets
 * ERRNO to 0, since its value stays set after the test ends.
 */
#include "EdFixture.h"
#include "GeomDrawing.h"
#include "KtApDocManager.h"
#include "KtEdPick.h"
#include "KtEdSysVar.h"
#include "LayoutDrawing.h"
#include "ktds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace geomtest;

// Reads ERRNO through its integer member; a failed read fails the calling test.
int errnoVar() {
    resbuf rb{};
    EXPECT_EQ(ktedGetVar("ERRNO", &rb), kRtNorm);
    return rb.resval.rint;
}

// The text of a group in an entity's list, or "" when it has none.
std::string groupText(const ktds_name name, int code) {
    // ktdbEntGet hands back an allocated list, which is released before returning, so the text is
    // copied into a string first.
    resbuf* list = ktdbEntGet(name);
    std::string text;
    for (resbuf* rb = list; rb; rb = rb->rbnext)
        if (rb->restype == code && rb->resval.rstring) {
            text = rb->resval.rstring;
            break;
        }
    ktutRelRb(list);
    return text;
}

// A drawing that attaches site.dxf at (100, 0) and holds a line of its own; the site holds
// block TREE (a circle of radius 1 on layer 0) at (5, 5) on its layer TREES.
class Pick : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps this directory apart from those of other test runs.
        dir_ = fs::temp_directory_path() / ("brisko-pick-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        write("site.dxf", drawing(layer("TREES", 3), block("TREE", 0, 0, circle("0", 0, 0, 1)),
                                  insert("TREES", "TREE", 5, 5)));
        // The host attaches site.dxf by file name alone, and both files are written into the same
        // directory.
        write("host.dxf", drawing(layer("WALLS"), block("SITE", 0, 0, "", 4, "site.dxf"),
                                  line("WALLS", 0, 0, 10, 0) + insert("0", "SITE", 100, 0)));
        KtApDocument* doc = nullptr;
        KtDbFileReport report;
        ASSERT_EQ(ktDocManagerPtr()->openDocument(doc, (dir_ / "host.dxf").string(), &report),
                  Morv::eOk);
    }
    void TearDown() override {
        ktDocManagerPtr()->closeAll();
        resbuf zero{};
        zero.restype = kRtShort;
        ktedSetVar("ERRNO", &zero);
        fs::remove_all(dir_);
    }
    void write(const std::string& name, const std::string& text) {
        // Binary mode writes the DXF text byte for byte.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    int pickAt(const char* point) {
        ScriptedInput in(point);
        // Every transform entry is set to -1 first, so a later check for 1 or 0 shows that the
        // pick wrote that entry.
        for (auto& row : xf_)
            for (double& v : row)
                v = -1;
        // The ScriptedInput stays alive until this call returns, and the pick reads its point from
        // it.
        return ktedNEntSelP("Select: ", ent_, pt_, 0, xf_, &refs_);
    }
    TempSettingsHome home_;
    CapturedOutput out_;
    fs::path dir_;
    ktds_name ent_ = {0, 0};
    ktds_point pt_ = {0, 0, 0};
    ktds_matrix xf_;
    // Nested picks hand back an allocated list here; the tests release it with ktutRelRb.
    resbuf* refs_ = nullptr;
};

TEST_F(Pick, GivesTheEntityInsideABlockOfAnExternalReferenceWithItsReferences) {
    // The site at (100, 0) plus TREE at (5, 5) puts the circle's centre at (105, 5) with radius 1,
    // so the point (106, 5) lies on it.
    ASSERT_EQ(pickAt("106,5"), kRtNorm);
    EXPECT_EQ(groupText(ent_, 0), "CIRCLE");
    EXPECT_EQ(groupText(ent_, 8), "0");
    EXPECT_DOUBLE_EQ(pt_[0], 106);
    EXPECT_DOUBLE_EQ(pt_[1], 5);
    // The circle's own origin lands at (105, 5).
    EXPECT_DOUBLE_EQ(xf_[0][3], 105);
    EXPECT_DOUBLE_EQ(xf_[1][3], 5);
    // The checked diagonal entries are 1, so the block is placed without scaling.
    EXPECT_DOUBLE_EQ(xf_[0][0], 1);
    EXPECT_DOUBLE_EQ(xf_[3][3], 1);
    ASSERT_NE(refs_, nullptr);
    ASSERT_EQ(refs_->restype, kRtEname);
    ASSERT_NE(refs_->rbnext, nullptr);
    // There are exactly two references: TREE first, then SITE.
    EXPECT_EQ(refs_->rbnext->rbnext, nullptr);
    // Innermost first: the site's own TREE reference, which the host's block table lacks.
    EXPECT_EQ(groupText(refs_->resval.rlname, 2), "TREE");
    EXPECT_EQ(groupText(refs_->resval.rlname, 8), "TREES");
    resbuf* tree = ktdbTblSearch("BLOCK", "TREE", 0);
    EXPECT_EQ(tree, nullptr);
    ktutRelRb(tree);
    EXPECT_EQ(groupText(refs_->rbnext->resval.rlname, 2), "SITE");
    resbuf* site = ktdbTblSearch("BLOCK", "SITE", 0);
    ASSERT_NE(site, nullptr);
    ktutRelRb(site);
    // The caller owns the reference list and frees it.
    ktutRelRb(refs_);
}

TEST_F(Pick, ATopLevelPickHasNoReferencesAndAMissSetsErrno7) {
    // The point (5, 0.1) is 0.1 from the WALLS line running from (0, 0) to (10, 0), which is
    // inside the default aperture of 0.5.
    ASSERT_EQ(pickAt("5,0.1"), kRtNorm);
    EXPECT_EQ(groupText(ent_, 8), "WALLS");
    EXPECT_EQ(refs_, nullptr);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_DOUBLE_EQ(xf_[r][c], r == c ? 1 : 0);
    // The point (50, 50) is far from every entity, so the pick gives kRtError, ERRNO 7 and an
    // entity name set to 0.
    EXPECT_EQ(pickAt("50,50"), kRtError);
    EXPECT_EQ(errnoVar(), 7);
    EXPECT_EQ(ent_[0], 0);
}

TEST_F(Pick, TheApertureIsAUserSettingInDrawingUnits) {
    EXPECT_DOUBLE_EQ(ktedPickAperture(), 0.5);
    // The point (5, 2) is 2 units from the line, so it misses with 0.5 and hits once the aperture
    // is 2.5.
    EXPECT_EQ(pickAt("5,2"), kRtError);
    ASSERT_EQ(ktedSetPickAperture(2.5), Morv::eOk);
    EXPECT_DOUBLE_EQ(ktedPickAperture(), 2.5);
    EXPECT_EQ(pickAt("5,2"), kRtNorm);
    // A negative aperture is refused, and the setting keeps its previous value.
    EXPECT_EQ(ktedSetPickAperture(-1), Morv::eInvalidInput);
    EXPECT_DOUBLE_EQ(ktedPickAperture(), 2.5);
}

// A view's click: the point with the view's pick box, for that one pick.
class ClickSource : public KtEdInputSource {
public:
    ClickSource(std::string point, double aperture)
        : point_(std::move(point)), aperture_(aperture) {}
    // Gives its point once and then ends, as a single click does.
    KtEdInputResult next(std::string& item) override {
        if (given_)
            return KtEdInputResult::End;
        given_ = true;
        item = point_;
        return KtEdInputResult::Item;
    }
    // Because it reports an aperture, the pick uses this value instead of the user setting.
    bool pickAperture(double& drawingUnits) const override {
        drawingUnits = aperture_;
        return true;
    }

private:
    std::string point_;
    double aperture_;
    bool given_ = false;
};

TEST_F(Pick, AClickPicksWithinTheApertureItCameWithAndLeavesTheSettingAlone) {
    // An aperture of 2.5 covers the distance of 2 from (5, 2) to the line, while 0.1 does not.
    for (double aperture : {2.5, 0.1}) {
        ClickSource click("5,2", aperture);
        ktedPushInputSource(&click);
        int r = ktedNEntSelP("Select: ", ent_, pt_, 0, xf_, &refs_);
        // Popping after each pick keeps the click from answering any later prompt.
        ktedPopInputSource();
        EXPECT_EQ(r, aperture > 2 ? kRtNorm : kRtError) << aperture;
    }
    EXPECT_DOUBLE_EQ(ktedPickAperture(), 0.5);
    // A typed point after the click uses the setting again.
    EXPECT_EQ(pickAt("5,2"), kRtError);
}

TEST_F(Pick, FreezingTheDependentLayerHidesTheReferenceFromTheNextPick) {
    ASSERT_EQ(pickAt("106,5"), kRtNorm);
    ktutRelRb(refs_);
    refs_ = nullptr;
    // SITE|TREES is the site's TREES layer as seen in the host; freezing it hides the tree, even
    // though the circle itself sits on layer 0.
    ASSERT_EQ(ktedCommandItems({"-LAYER", "F", "SITE|TREES", ""}), kRtNorm);
    EXPECT_EQ(pickAt("106,5"), kRtError);
    EXPECT_EQ(errnoVar(), 7);
    ASSERT_EQ(ktedCommandItems({"-LAYER", "T", "SITE|TREES", ""}), kRtNorm);
    EXPECT_EQ(pickAt("106,5"), kRtNorm);
    ktutRelRb(refs_);
}

TEST_F(Pick, SeesAnEntityAddedAfterThePreviousPick) {
    // This miss runs the pick on the drawing before the new line exists.
    EXPECT_EQ(pickAt("30,30"), kRtError);
    const double a[3] = {25, 30, 0}, b[3] = {35, 30, 0};
    // A line from (25, 30) to (35, 30) on WALLS, which passes through (30, 30).
    resbuf* line = ktutBuildList(kRtDxf0, "LINE", 8, "WALLS", 10, a, 11, b, 0);
    ASSERT_EQ(ktdbEntMake(line), kRtNorm);
    ktutRelRb(line);
    ASSERT_EQ(pickAt("30,30"), kRtNorm);
    EXPECT_EQ(groupText(ent_, 0), "LINE");
}

// In a floating viewport picks look at model space without the layers frozen in it.
TEST(PickInViewport, HidesTheLayersFrozenInTheCurrentViewport) {
    TempSettingsHome home;
    CapturedOutput out;
    KtApDocument* doc = nullptr;
    ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
    KtDbDatabase& db = *doc->database();
    // d.vp3 and d.furniture, used below, come from this layout drawing.
    LayoutDrawing d(db);
    // The group values run the line from (0, 0) to (10, 0), and it goes into model space on
    // Furniture.
    auto* line = new KtDbEntity("LINE", "AcDbLine");
    KtDbTagList& t = line->tagsForWrite();
    t.append(10, "0");
    t.append(20, "0");
    t.append(11, "10");
    t.append(21, "0");
    addEntity(db.modelSpaceId(), "Furniture", line);

    // The references are released inside the lambda, so only the result is returned.
    auto pickAt = [](const char* point) {
        ScriptedInput in(point);
        ktds_name ent;
        ktds_point pt;
        ktds_matrix xf;
        resbuf* refs = nullptr;
        int r = ktedNEntSelP("Select: ", ent, pt, 0, xf, &refs);
        ktutRelRb(refs);
        return r;
    };
    EXPECT_EQ(pickAt("5,0"), kRtNorm); // model space
    ASSERT_EQ(ktedCommandItems({"LAYOUT", "S", "Layout1"}), kRtNorm);
    ASSERT_EQ(ktedCommandItems({"CVPORT", "2"}), kRtNorm);
    EXPECT_EQ(pickAt("5,0"), kRtError); // Furniture is frozen in viewport 2
    ASSERT_EQ(ktedCommandItems({"CVPORT", "3"}), kRtNorm);
    EXPECT_EQ(pickAt("5,0"), kRtNorm);
    // Freezing it in viewport 3 as well shows at the next pick.
    KtDbViewport* vp = nullptr;
    // Freezing the layer in viewport 3 through the object rather than a command still affects the
    // next pick.
    ASSERT_EQ(ktdbOpenObject(vp, d.vp3, KtDb::kForWrite), Morv::eOk);
    ASSERT_EQ(vp->freezeLayersInViewport({d.furniture}), Morv::eOk);
    vp->close();
    EXPECT_EQ(pickAt("5,0"), kRtError);
    ktDocManagerPtr()->closeAll();
    // With no fixture here, ERRNO is reset to 0 by hand.
    resbuf zero{};
    zero.restype = kRtShort;
    ktedSetVar("ERRNO", &zero);
}

} // namespace
