/*
 * Tests the system variables behind ktedGetVar and ktedSetVar and the typed and text calls beside
 * them. A variable lives in one of three places: the working drawing (TILEMODE, CLAYER, LTSCALE,
 * INSBASE), which saves with the file and fails without a drawing; the user's settings store
 * (LWUNITS, LAYERFILTERALERT and other preferences); or the session (CMDECHO, ERRNO), which
 * outlives a drawing switch and a new settings folder. Names match in any case; an accepted write
 * reaches editor reactors as a will/changed pair, a refused one changes and announces nothing. The
 * fixture gives each test a fresh drawing and settings folder.
 */
#include "BriskoSettings.h"
#include "DrawingBuilders.h"
#include "KtDbDatabase.h"
#include "KtDbLayerTableRecord.h"
#include "KtEdEditorReactor.h"
#include "KtEdSysVar.h"
#include "TempSettingsHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

namespace {

// A drawing with a thawed layer "Walls" and a frozen layer "Hidden", as the working drawing.
class SysVarTest : public ::testing::Test {
protected:
    void SetUp() override {
        addLayer("Walls", false);
        addLayer("Hidden", true);
        // Drawing variables are read from whichever database is working, so each test points it at
        // db, and TearDown clears it before db is destroyed.
        ktdbSetWorkingDatabase(&db);
        // Session values outlive a test; the last error number is whatever ran before.
        ASSERT_EQ(setShort("ERRNO", 0), kRtNorm);
    }
    void TearDown() override { ktdbSetWorkingDatabase(nullptr); }

    void addLayer(const char* name, bool frozen) {
        ::addLayer(db, name, [frozen](KtDbLayerTableRecord* layer) { layer->setIsFrozen(frozen); });
    }

    // Reads a variable that must be a short; each EXPECT carries the name, so a failure shows
    // which variable broke.
    static int getShort(const char* name) {
        resbuf rb{};
        EXPECT_EQ(ktedGetVar(name, &rb), kRtNorm) << name;
        EXPECT_EQ(rb.restype, kRtShort) << name;
        return rb.resval.rint;
    }
    static int setShort(const char* name, int value) {
        resbuf rb{};
        rb.restype = kRtShort;
        // The value is cut to short because rint holds one; a larger int would wrap before the set
        // call sees it.
        rb.resval.rint = static_cast<short>(value);
        return ktedSetVar(name, &rb);
    }
    static std::string getString(const char* name) {
        resbuf rb{};
        // A failure or a non-string result gives a marker no variable holds, so the comparison
        // fails visibly instead of reading a bad pointer.
        if (ktedGetVar(name, &rb) != kRtNorm || rb.restype != kRtStr)
            return "<unreadable>";
        std::string s = rb.resval.rstring;
        // A string read gives the caller a new[] copy to free.
        delete[] rb.resval.rstring;
        return s;
    }
    static int setString(const char* name, const char* value) {
        resbuf rb{};
        rb.restype = kRtStr;
        rb.resval.rstring = const_cast<char*>(value);
        return ktedSetVar(name, &rb);
    }

    // Declared before db, so it is built first and destroyed last; the drawing's whole life runs
    // against this folder.
    TempSettingsHome home;
    KtDbDatabase db;
};

// Records the variable events in order.
class VarEvents : public KtEdEditorReactor {
public:
    // Registers itself for the object's lifetime, so seen records only what happens while a test
    // holds one.
    VarEvents() { ktedEditor()->addReactor(this); }
    ~VarEvents() override { ktedEditor()->removeReactor(this); }
    void sysVarWillChange(const char* name) override { seen += std::string("will:") + name + ";"; }
    // ok is recorded so a failed change would read differently from a successful one.
    void sysVarChanged(const char* name, bool ok) override {
        seen += std::string("changed:") + name + (ok ? ":ok;" : ":failed;");
    }
    std::string seen;
};

TEST_F(SysVarTest, ANewDrawingAndAFreshStoreGiveTheUsualValuesByAnySpellingOfTheName) {
    const std::pair<const char*, int> expected[] = {
        {"TILEMODE", 1},     {"cvport", 2},       {"EXTNAMES", 1},       {"LWUNITS", 1},
        {"LWDISPLAY", 0},    {"REGENMODE", 1},    {"CMDECHO", 1},        {"ERRNO", 0},
        {"LayerDlgMode", 1}, {"LAYERDLGMODE", 1}, {"SHOWLAYERUSAGE", 0}, {"LAYERFILTERALERT", 2},
        {"PSTYLEMODE", 1},
    };
    // The mixed spellings (cvport, LayerDlgMode, LAYERDLGMODE) check that lookup ignores case.
    for (const auto& [name, value] : expected)
        EXPECT_EQ(getShort(name), value) << name;
    EXPECT_EQ(getString("clayer"), "0");
    // Lookup in any case returns the table entry, whose name keeps its own spelling.
    EXPECT_EQ(ktedFindSysVar("layerdlgmode")->name, std::string("LayerDlgMode"));
}

TEST_F(SysVarTest, RefusedValuesChangeNothingAndTellNoReactor) {
    VarEvents events;
    struct Case {
        const char* name;
        short type;
        int number;
        const char* text;
    };
    // Each case is refused for one reason: unknown name, wrong type, a value out of range, a
    // read-only variable, or a current layer that is missing, frozen ("hidden" finds the frozen
    // Hidden) or empty.
    const Case refused[] = {
        {"NOSUCHVAR", kRtShort, 1, nullptr},
        {"TILEMODE", kRtStr, 0, "0"},
        {"TILEMODE", kRtReal, 0, nullptr},
        {"TILEMODE", kRtShort, 2, nullptr},
        {"LAYERFILTERALERT", kRtShort, 4, nullptr},
        {"LWUNITS", kRtShort, -1, nullptr},
        {"CVPORT", kRtShort, 0, nullptr},
        {"CMDECHO", kRtLong, 65537, nullptr},
        {"PSTYLEMODE", kRtShort, 0, nullptr},
        {"CLAYER", kRtShort, 1, nullptr},
        {"CLAYER", kRtStr, 0, "NoSuchLayer"},
        {"CLAYER", kRtStr, 0, "hidden"},
        {"CLAYER", kRtStr, 0, ""},
    };
    for (const Case& c : refused) {
        resbuf rb{};
        rb.restype = c.type;
        // Only the union member that matches restype is set; the rest stay zero from
        // value-initialisation.
        if (c.type == kRtStr)
            rb.resval.rstring = const_cast<char*>(c.text);
        else if (c.type == kRtLong)
            rb.resval.rlong = c.number;
        else if (c.type == kRtReal)
            rb.resval.rreal = c.number;
        else
            rb.resval.rint = static_cast<short>(c.number);
        EXPECT_EQ(ktedSetVar(c.name, &rb), kRtError)
            << c.name << " " << c.number << " " << (c.text ? c.text : "");
    }
    // Empty: a refused write sends neither the will nor the changed event.
    EXPECT_EQ(events.seen, "");
    EXPECT_EQ(getShort("TILEMODE"), 1);
    EXPECT_EQ(getShort("PSTYLEMODE"), 1);
    EXPECT_EQ(getString("CLAYER"), "0");
    resbuf rb{};
    EXPECT_EQ(ktedGetVar("NOSUCHVAR", &rb), kRtError);
}

TEST_F(SysVarTest, CurrentLayerIsFoundWithoutRegardToCaseAndReadWithTheLayersOwnSpelling) {
    VarEvents events;
    EXPECT_EQ(setString("CLAYER", "WALLS"), kRtNorm);
    EXPECT_EQ(getString("CLAYER"), "Walls");
    KtDbLayerTable* table = nullptr;
    ASSERT_EQ(ktdbOpenObject(table, db.layerTableId(), KtDb::kForRead), Morv::eOk);
    KtDbObjectId walls;
    table->getAt("Walls", walls);
    table->close();
    // The variable is kept on the drawing itself: db.clayer() holds the id of Walls, looked up on
    // its own through the layer table.
    EXPECT_EQ(db.clayer(), walls);
    EXPECT_EQ(events.seen, "will:CLAYER;changed:CLAYER:ok;");
}

TEST_F(SysVarTest, EveryAcceptedValueIsAnnouncedUnderTheTablesName) {
    VarEvents events;
    EXPECT_EQ(setShort("layerdlgmode", 0), kRtNorm);
    EXPECT_EQ(setShort("CMDECHO", 1), kRtNorm); // the same value is still a change request
    // The events carry the table's spelling LayerDlgMode, though the call used lower case.
    EXPECT_EQ(events.seen, "will:LayerDlgMode;changed:LayerDlgMode:ok;"
                           "will:CMDECHO;changed:CMDECHO:ok;");
}

TEST_F(SysVarTest, DrawingVariablesTravelWithTheDrawing) {
    ASSERT_EQ(setShort("TILEMODE", 0), kRtNorm);
    ASSERT_EQ(setShort("EXTNAMES", 0), kRtNorm);
    ASSERT_EQ(setShort("LWDISPLAY", 1), kRtNorm);
    ASSERT_EQ(setShort("REGENMODE", 0), kRtNorm);
    ASSERT_EQ(setString("CLAYER", "walls"), kRtNorm);
    ASSERT_EQ(ktedSetVarReal("LTSCALE", 0.25), kRtNorm);
    ASSERT_EQ(ktedSetVarPoint("INSBASE", {1.5, -2, 3}), kRtNorm);
    std::string path = home.folder() + "/vars.dxf";
    // Saving writes the drawing variables with the drawing; another new drawing still shows the
    // defaults, while the reopened file gives back the values set here.
    ASSERT_EQ(db.saveAs(path), Morv::eOk);

    KtDbDatabase other;
    ktdbSetWorkingDatabase(&other);
    EXPECT_EQ(getShort("TILEMODE"), 1);
    EXPECT_EQ(getString("CLAYER"), "0");

    KtDbDatabase reopened(false);
    ASSERT_EQ(reopened.readDxfFile(path), Morv::eOk);
    ktdbSetWorkingDatabase(&reopened);
    EXPECT_EQ(getShort("TILEMODE"), 0);
    EXPECT_EQ(getShort("EXTNAMES"), 0);
    EXPECT_EQ(getShort("LWDISPLAY"), 1);
    EXPECT_EQ(getShort("REGENMODE"), 0);
    EXPECT_EQ(getString("CLAYER"), "Walls");
    double ltscale = 0;
    EXPECT_EQ(ktedGetVarReal("LTSCALE", ltscale), kRtNorm);
    EXPECT_EQ(ltscale, 0.25);
    KtGePoint3d insbase;
    EXPECT_EQ(ktedGetVarPoint("INSBASE", insbase), kRtNorm);
    EXPECT_EQ(insbase, (KtGePoint3d{1.5, -2, 3}));
}

TEST_F(SysVarTest, PreferencesStayWithTheUserAndSessionValuesWithNeither) {
    ASSERT_EQ(setShort("LayerDlgMode", 0), kRtNorm);
    ASSERT_EQ(setShort("LWUNITS", 0), kRtNorm);
    ASSERT_EQ(setShort("LAYERFILTERALERT", 3), kRtNorm);
    ASSERT_EQ(setShort("SHOWLAYERUSAGE", 1), kRtNorm);
    ASSERT_EQ(setShort("CMDECHO", 0), kRtNorm);

    KtDbDatabase other; // another drawing keeps the user's preferences and the session
    ktdbSetWorkingDatabase(&other);
    EXPECT_EQ(getShort("LayerDlgMode"), 0);
    EXPECT_EQ(getShort("LWUNITS"), 0);
    EXPECT_EQ(getShort("LAYERFILTERALERT"), 3);
    EXPECT_EQ(getShort("SHOWLAYERUSAGE"), 1);
    EXPECT_EQ(getShort("CMDECHO"), 0);
    {
        TempSettingsHome freshStore; // another user: preferences start over, the session not
        EXPECT_EQ(getShort("LayerDlgMode"), 1);
        EXPECT_EQ(getShort("LWUNITS"), 1);
        EXPECT_EQ(getShort("CMDECHO"), 0);
    }
    // CMDECHO is a session value that later tests in the same process see, so it is put back to
    // its default 1.
    EXPECT_EQ(setShort("CMDECHO", 1), kRtNorm);
}

TEST_F(SysVarTest, WithoutADrawingOnlyItsVariablesAreUnavailable) {
    ktdbSetWorkingDatabase(nullptr);
    resbuf rb{};
    EXPECT_EQ(ktedGetVar("TILEMODE", &rb), kRtError);
    EXPECT_EQ(ktedGetVar("CLAYER", &rb), kRtError);
    EXPECT_EQ(setShort("TILEMODE", 0), kRtError);
    EXPECT_EQ(setString("CLAYER", "0"), kRtError);
    // Preferences and session values need no drawing: LWUNITS still reads 1 from the store and
    // ERRNO 0 from the session.
    EXPECT_EQ(getShort("LWUNITS"), 1);
    EXPECT_EQ(getShort("ERRNO"), 0);
}

TEST_F(SysVarTest, TheCommandLineFormReadsAndSetsValuesAsTyped) {
    std::string text;
    EXPECT_EQ(ktedSetVarText("TILEMODE", "0"), kRtNorm);
    EXPECT_EQ(ktedGetVarText("tilemode", text), kRtNorm);
    EXPECT_EQ(text, "0");
    // The text form takes a whole decimal number only: empty text, letters, a trailing letter, a
    // leading space and a number past the range are all refused.
    for (const char* bad : {"", "x", "1x", " 1", "99999999999"})
        EXPECT_EQ(ktedSetVarText("TILEMODE", bad), kRtError) << bad;
    EXPECT_EQ(ktedSetVarText("CLAYER", "walls"), kRtNorm);
    EXPECT_EQ(ktedGetVarText("CLAYER", text), kRtNorm);
    EXPECT_EQ(text, "Walls");
    EXPECT_EQ(ktedGetVarText("NOSUCHVAR", text), kRtError);

    std::vector<const KtEdSysVarInfo*> all = ktedSysVars();
    // 16 counts every variable in the table; adding a variable changes this number.
    ASSERT_EQ(all.size(), 16u);
    // The fade of locked layers takes 0 to 90 per cent.
    EXPECT_EQ(ktedSetVarText("LAYLOCKFADECTL", "91"), kRtError);
    EXPECT_EQ(ktedSetVarText("LAYLOCKFADECTL", "90"), kRtNorm);
    EXPECT_STREQ(all.front()->name, "CLAYER");
    EXPECT_TRUE(ktedFindSysVar("PSTYLEMODE")->readOnly);
}

// Each type read, written and read back through the typed calls, with the value a fresh
// drawing has and the text the command line shows.
TEST_F(SysVarTest, TypedCallsReadAndWriteEachTypeOfVariable) {
    int tilemode = -1;
    EXPECT_EQ(ktedGetVarInt("tilemode", tilemode), kRtNorm);
    EXPECT_EQ(tilemode, 1);
    EXPECT_EQ(ktedSetVarInt("TILEMODE", 0), kRtNorm);
    EXPECT_EQ(ktedGetVarInt("TILEMODE", tilemode), kRtNorm);
    EXPECT_EQ(tilemode, 0);

    double ltscale = 0;
    EXPECT_EQ(ktedGetVarReal("LTSCALE", ltscale), kRtNorm);
    EXPECT_EQ(ltscale, 1.0);
    EXPECT_EQ(ktedSetVarReal("ltscale", 2.5), kRtNorm);
    EXPECT_EQ(ktedGetVarReal("LTSCALE", ltscale), kRtNorm);
    EXPECT_EQ(ltscale, 2.5);
    EXPECT_EQ(db.headerReal("$LTSCALE", 0), 2.5); // the drawing view reads the header

    std::string clayer;
    EXPECT_EQ(ktedGetVarString("CLAYER", clayer), kRtNorm);
    EXPECT_EQ(clayer, "0");
    EXPECT_EQ(ktedSetVarString("CLAYER", "WALLS"), kRtNorm);
    EXPECT_EQ(ktedGetVarString("CLAYER", clayer), kRtNorm);
    EXPECT_EQ(clayer, "Walls");

    KtGePoint3d insbase{9, 9, 9};
    EXPECT_EQ(ktedGetVarPoint("INSBASE", insbase), kRtNorm);
    // A fresh drawing's insertion base is the origin; insbase was preset to 9s so the read has to
    // overwrite it.
    EXPECT_EQ(insbase, KtGePoint3d{});
    EXPECT_EQ(ktedSetVarPoint("INSBASE", {10, 20.5, -3}), kRtNorm);
    EXPECT_EQ(ktedGetVarPoint("INSBASE", insbase), kRtNorm);
    EXPECT_EQ(insbase, (KtGePoint3d{10, 20.5, -3}));

    // The list form and the command-line form see the same values.
    resbuf rb{};
    ASSERT_EQ(ktedGetVar("INSBASE", &rb), kRtNorm);
    EXPECT_EQ(rb.restype, kRt3dPoint);
    EXPECT_EQ(rb.resval.rpoint[1], 20.5);
    std::string text;
    EXPECT_EQ(ktedGetVarText("INSBASE", text), kRtNorm);
    // The text form prints each coordinate with at least one decimal: 10 becomes 10.0 and -3
    // becomes -3.0, while 20.5 keeps its digits.
    EXPECT_EQ(text, "10.0,20.5,-3.0");
    // Two coordinates are enough; the missing z becomes 0.
    EXPECT_EQ(ktedSetVarText("INSBASE", "1,2"), kRtNorm);
    EXPECT_EQ(ktedGetVarPoint("INSBASE", insbase), kRtNorm);
    EXPECT_EQ(insbase, (KtGePoint3d{1, 2, 0}));
    EXPECT_EQ(ktedSetVarText("LTSCALE", "0.5"), kRtNorm);
    EXPECT_EQ(ktedGetVarText("LTSCALE", text), kRtNorm);
    EXPECT_EQ(text, "0.5");
    // A point takes two or three comma-separated numbers; a single number, a trailing comma, four
    // numbers, letters and a semicolon separator are refused.
    for (const char* bad : {"", "1", "1,", "1,2,3,4", "a,b", "1;2"})
        EXPECT_EQ(ktedSetVarText("INSBASE", bad), kRtError) << bad;
}

// A read of another type, an unknown name and a refused write: each fails, leaves the
// caller's value as it was and tells no reactor of a change.
TEST_F(SysVarTest, TypedCallsRefuseWrongTypesUnknownNamesAndBadValues) {
    VarEvents events;
    int i = -7;
    double r = -7;
    std::string s = "untouched";
    KtGePoint3d p{-7, -7, -7};
    // Each entry pairs a label for the failure message with a call that must return kRtError; the
    // reads write through the captured i, r, s and p, whose preset values are checked afterwards,
    // and a null name counts as unknown.
    const std::pair<const char*, std::function<int()>> refused[] = {
        {"int read of a real", [&] { return ktedGetVarInt("LTSCALE", i); }},
        {"int read of a string", [&] { return ktedGetVarInt("CLAYER", i); }},
        {"real read of an int", [&] { return ktedGetVarReal("TILEMODE", r); }},
        {"string read of a point", [&] { return ktedGetVarString("INSBASE", s); }},
        {"point read of a string", [&] { return ktedGetVarPoint("CLAYER", p); }},
        {"unknown int", [&] { return ktedGetVarInt("NOSUCHVAR", i); }},
        {"unknown real", [&] { return ktedGetVarReal("NOSUCHVAR", r); }},
        {"unknown string", [&] { return ktedGetVarString("NOSUCHVAR", s); }},
        {"unknown point", [&] { return ktedGetVarPoint(nullptr, p); }},
        {"set unknown", [] { return ktedSetVarInt("NOSUCHVAR", 1); }},
        {"set int as real", [] { return ktedSetVarReal("TILEMODE", 0.0); }},
        {"set int as string", [] { return ktedSetVarString("TILEMODE", "0"); }},
        {"set real as int", [] { return ktedSetVarInt("LTSCALE", 2); }},
        {"set point as real", [] { return ktedSetVarReal("INSBASE", 1.0); }},
        {"set string as int", [] { return ktedSetVarInt("CLAYER", 0); }},
        {"int out of range", [] { return ktedSetVarInt("TILEMODE", 2); }},
        {"read-only", [] { return ktedSetVarInt("PSTYLEMODE", 0); }},
        {"zero scale", [] { return ktedSetVarReal("LTSCALE", 0.0); }},
        {"negative scale", [] { return ktedSetVarReal("LTSCALE", -1.0); }},
        {"scale not a number",
         [] { return ktedSetVarReal("LTSCALE", std::numeric_limits<double>::quiet_NaN()); }},
        {"infinite point",
         [] {
             // A non-finite coordinate is refused, here an infinite y.
             return ktedSetVarPoint("INSBASE", {0, std::numeric_limits<double>::infinity(), 0});
         }},
        {"frozen current layer", [] { return ktedSetVarString("CLAYER", "hidden"); }},
        {"missing current layer", [] { return ktedSetVarString("CLAYER", "nosuchlayer"); }},
    };
    for (const auto& [what, call] : refused)
        EXPECT_EQ(call(), kRtError) << what;
    EXPECT_EQ(i, -7);
    EXPECT_EQ(r, -7);
    EXPECT_EQ(s, "untouched");
    EXPECT_EQ(p, (KtGePoint3d{-7, -7, -7}));
    EXPECT_EQ(events.seen, "");
    // The refused writes left the fresh drawing's values: TILEMODE 1, LTSCALE 1.0 and CLAYER "0".
    EXPECT_EQ(getShort("TILEMODE"), 1);
    EXPECT_EQ(ktedGetVarReal("LTSCALE", r), kRtNorm);
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(getString("CLAYER"), "0");

    ktdbSetWorkingDatabase(nullptr); // a drawing's variable without a drawing
    EXPECT_EQ(ktedGetVarReal("LTSCALE", r), kRtError);
    EXPECT_EQ(ktedSetVarPoint("INSBASE", {}), kRtError);
    EXPECT_EQ(events.seen, "");
}

TEST_F(SysVarTest, APreferenceEditedOutOfRangeReadsAsItsDefault) {
    BriskoRegKey key;
    BriskoHostServices* host = briskoHostServices();
    // The current profile's preferences sit in its Variables key, so a value written there
    // directly is what getShort reads.
    ASSERT_EQ(key.create(host->userRegistryProductRootKey() + "\\Profiles\\" +
                         host->currentProfileName() + "\\Variables"),
              Morv::eOk);
    ASSERT_EQ(key.setDword("LAYERFILTERALERT", 9), Morv::eOk);
    // 9 is outside what LAYERFILTERALERT takes (4 was already refused above), so the read gives
    // the default 2 instead of the stored number.
    EXPECT_EQ(getShort("LAYERFILTERALERT"), 2);
    ASSERT_EQ(key.setDword("LAYERFILTERALERT", 0), Morv::eOk);
    // 0 is in range, so the stored value reads as it is.
    EXPECT_EQ(getShort("LAYERFILTERALERT"), 0);
}

} // namespace
