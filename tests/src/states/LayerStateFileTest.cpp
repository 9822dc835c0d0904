// Layer state files: the exact bytes of an exported state, import in every encoding a file
// may come in, refused files, replacing a state of the same name, the checks against the
// drawing, a failed export that keeps the old file, names outside the drawing's code page,
// the Import button's dialog and settings, and taking over the states of another drawing.

#include "BriskoSettings.h"
#include "BriskoUiService.h"
#include "DrawingBuilders.h"
#include "KtDbDatabase.h"
#include "KtDbFileText.h"
#include "KtDbLayerStateManager.h"
#include "QmLayerStateManDlg/CQmLayerStateManDlg.h"
#include "QmResourceIds.h"
#include "TempSettingsHome.h"
#include "frame/QmLayerAppsModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Entry = QmLayerStateMap::Entry;

// This builds a layer entry named name with colour index color, or 7 when no colour is given. The
// tests use it to fill state infos without a drawing.
std::unique_ptr<CQmLayerStateInfo> layer(const std::string& name, int color = 7) {
    auto info = std::make_unique<CQmLayerStateInfo>("Normal");
    info->setLayerName(name);
    info->setColorIndex(color);
    return info;
}

std::string fileBytes(const fs::path& p) {
    // The file is read in binary, so the CR LF pairs come back exactly as they were written.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeBytes(const fs::path& p, const std::string& bytes) {
    // The bytes are written as given, in binary, so the tests control every byte the reader sees,
    // marks and line ends included.
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// Lines joined with CR LF, as the files have them.
std::string crlf(std::initializer_list<std::string> lines) {
    std::string text;
    // Every line, the last one too, ends in CR LF.
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// A state file of one state "Plan" (mask given) with the layer entries given as lines.
std::string stateFile(int mask, std::initializer_list<std::string> entries) {
    // This header is the same one the export test expects. The codes are right-aligned to three
    // characters, and it carries the name "Plan" under 1, the mask under 91, the description under
    // 301, space kind 0 under 290, and 302 0. The entries given by the caller follow it.
    std::string text =
        crlf({"  0", "LAYERSTATEDICTIONARY", "  0", "LAYERSTATE", "  1", "Plan", " 91",
              std::to_string(mask), "301", "Ground floor", "290", "0", "302", "0"});
    return text + crlf(entries);
}

std::string replaced(std::string s, const std::string& from, const std::string& to) {
    // Only the first occurrence is replaced, and from must be present in s.
    s.replace(s.find(from), from.size(), to);
    return s;
}

struct LayerStateFileTest : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(QmLayerAppsModule::instance().loadResources(std::string(BRISKO_MODULE_DIR) +
                                                                "/libQmLayerAppsRes.so"));
        // The folder name includes the process id and the test's name, so concurrent runs and
        // different tests never share files.
        dir = fs::temp_directory_path() /
              ("brisko-las-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Anything left under the same name by an earlier run is removed before the folder is made
        // anew.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The fixture's manager works against an empty drawing, db.
        manager.setDatabase(&db);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The texts of the message boxes shown so far.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& r : service.requests())
            if (r.kind == BriskoScriptedUiService::Kind::MessageBox)
                out.push_back(r.text);
        return out;
    }
    std::size_t count(int textId) const {
        // A text with a value in it is known by what comes before the value.
        std::string text = LoadModuleString(textId);
        // Only the part before the first '%' is compared. For a text with no '%', find returns
        // npos and substr keeps the whole text.
        text = text.substr(0, text.find('%'));
        std::size_t n = 0;
        for (const std::string& m : messages())
            n += m.rfind(text, 0) == 0 ? 1 : 0;
        return n;
    }
    Entry& addListed(const std::string& name, QmLayerStateInfos infos = {}) {
        auto state = std::make_unique<CQmLayerState>();
        state->setStateName(name);
        // The state is appended to the listed map together with its layer entries.
        Entry& entry = manager.listedStates().add(std::move(state), std::move(infos));
        // Renumbering makes each state's row index equal to its position. Later tests check
        // rowIndex after adding, replacing or taking over states.
        manager.renumberRows();
        return entry;
    }

    TempSettingsHome home;
    BriskoScriptedUiService service;
    BriskoUiServiceScope scope{&service};
    KtDbDatabase db;
    CQmLayerStateManDlg manager;
    fs::path dir;
};

TEST_F(LayerStateFileTest, ExportWritesEachCodeAndValueOnItsOwnCrLfLine) {
    QmLayerStateInfos infos;
    auto zero = layer("0");
    zero->setPlotStyleName("Normal");
    infos.push_back(std::move(zero));
    auto walls = layer("Walls", 1);
    // The flags 0x8 | 0x1 are written under 90 as the decimal 9.
    walls->setFlags(0x8 | 0x1);
    // The true colour 0x00336699 is written under 92 in decimal: 51·65536 + 102·256 + 153 =
    // 3368601.
    walls->setTrueColor(0x00336699);
    walls->setColorBookName("BOOK$RED");
    walls->setLineWeight(35);
    // A negative transparency is written unchanged under 440.
    walls->setTransparency(-5);
    infos.push_back(std::move(walls));
    Entry& entry = addListed("Plan", std::move(infos));
    entry.state->setDescription("Ground floor");
    entry.state->setCurrentLayer("0");
    // Space kind 1 comes out in the header as "290" followed by "1".
    entry.state->setSpaceKind(1);

    const fs::path file = dir / "Plan.las";
    ASSERT_EQ(manager.writeStateFile(file.string(), entry), 1);
    // Layer "0" has no 92 or 300 lines because it has neither a true colour nor a colour book. The
    // defaults of a new entry come out as line weight -3 and linetype Continuous. Walls writes its
    // 92 and 300 lines after the plot style and before 440.
    EXPECT_EQ(fileBytes(file), "  0\r\nLAYERSTATEDICTIONARY\r\n  0\r\nLAYERSTATE\r\n"
                               "  1\r\nPlan\r\n 91\r\n1023\r\n301\r\nGround floor\r\n"
                               "290\r\n1\r\n302\r\n0\r\n"
                               "  8\r\n0\r\n 90\r\n8\r\n 62\r\n7\r\n370\r\n-3\r\n"
                               "  6\r\nContinuous\r\n  2\r\nNormal\r\n440\r\n0\r\n"
                               "  8\r\nWalls\r\n 90\r\n9\r\n 62\r\n1\r\n370\r\n35\r\n"
                               "  6\r\nContinuous\r\n  2\r\nNormal\r\n 92\r\n3368601\r\n"
                               "300\r\nBOOK$RED\r\n440\r\n-5\r\n");
}

TEST_F(LayerStateFileTest, ImportsEveryEncodingAFileMayComeIn) {
    // "Café" and "Größe" in each form a state file may have.
    const std::string text =
        stateFile(1023, {"  8", "Caf\xC3\xA9", " 90", "9", " 62", "5", "370", "25", "  6",
                         "Continuous", "  2", "Normal", " 92", "255", "440", "12"});
    struct Case {
        const char* what;
        std::string bytes;
    };
    auto encoded = [&](const char* form) {
        // The UTF-8 text is converted to the named form without a mark. Each case below adds its
        // own byte order mark where one belongs.
        std::string bytes;
        EXPECT_TRUE(ktdbCodePageFromUtf8(form, text, bytes));
        return bytes;
    };
    const Case cases[] = {
        {"code page of the drawing, no mark", encoded("ANSI_1252")},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + text},
        {"UTF-16 little-endian", std::string("\xFF\xFE") + encoded("UTF-16LE")},
        {"UTF-16 big-endian", std::string("\xFE\xFF") + encoded("UTF-16BE")},
        {"UTF-32 little-endian", std::string("\xFF\xFE\0\0", 4) + encoded("UTF-32LE")},
        {"UTF-32 big-endian", std::string("\0\0\xFE\xFF", 4) + encoded("UTF-32BE")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh manager for each case makes every read start with empty maps.
        CQmLayerStateManDlg fresh;
        fresh.setDatabase(&db);
        const fs::path file = dir / "in.las";
        writeBytes(file, c.bytes);
        ASSERT_EQ(fresh.readStateFile(file.string()), 1);
        ASSERT_EQ(fresh.listedStates().size(), 1u);
        const Entry& e = fresh.listedStates().at(0);
        EXPECT_EQ(e.state->name(), "Plan");
        EXPECT_EQ(e.state->description(), "Ground floor");
        EXPECT_EQ(e.state->restoreMask(), 1023);
        EXPECT_EQ(e.state->spaceKind(), 0);
        // A successful read selects the imported state's row.
        EXPECT_EQ(fresh.selectedRow(), 0);
        ASSERT_EQ(e.infos.size(), 1u);
        const CQmLayerStateInfo& info = *e.infos[0];
        // Whatever the file's encoding, the name is held as UTF-8.
        EXPECT_EQ(info.name(), "Caf\xC3\xA9");
        EXPECT_EQ(info.flags(), 9);
        EXPECT_EQ(info.colorIndex(), 5);
        EXPECT_EQ(info.lineWeight(), 25);
        EXPECT_EQ(info.trueColor(), 255);
        EXPECT_EQ(info.transparency(), 12);
        // The drawing has colour-dependent plot styles: the style follows the colour.
        EXPECT_EQ(info.plotStyle(), "Color_5");
    }
    // None of the six reads showed a message.
    EXPECT_TRUE(messages().empty());
}

TEST_F(LayerStateFileTest, RefusesWhatIsNotAWholeStateFileAndKeepsTheMaps) {
    addListed("Other");
    const std::string good = stateFile(1023, {"  8", "A", " 90", "8"});
    // This lambda shadows the namespace replaced and works the same way on good: it changes the
    // first occurrence only.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"another second line", replaced("LAYERSTATEDICTIONARY", "LAYERSTATES")},
        {"a header code missing", replaced(" 91\r\n", "")},
        {"a mask that is no number", replaced("1023", "all")},
        {"a layer value that is no number", replaced(" 90\r\n8", " 90\r\neight")},
        {"a code without its value", good + "  8\r\n"},
        {"cut in the header", good.substr(0, 40)},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "bad.las";
        writeBytes(file, c.bytes);
        EXPECT_EQ(manager.readStateFile(file.string()), 0);
        // After each refusal the maps hold exactly what they held before: "Other" listed and
        // nothing hidden.
        EXPECT_EQ(manager.listedStates().size(), 1u);
        EXPECT_TRUE(manager.hiddenStates().empty());
    }
    // A file that does not exist is refused the same way.
    EXPECT_EQ(manager.readStateFile((dir / "missing.las").string()), 0);

    // Through the Import button the refusal is told.
    writeBytes(dir / "bad.las", replaced("LAYERSTATEDICTIONARY", "X"));
    service.answerFile((dir / "bad.las").string());
    EXPECT_EQ(manager.importState(), 0);
    EXPECT_EQ(messages(), std::vector<std::string>{LoadModuleString(QmRes::kStateImportFailed)});
}

TEST_F(LayerStateFileTest, AStateOfTheSameNameIsReplacedOnlyWhenTheUserSaysSo) {
    QmLayerStateInfos old;
    old.push_back(layer("Old"));
    addListed("Other");
    // The listed state is spelled "PLAN" while the file's state is "Plan", so the two match only
    // when case is ignored.
    addListed("PLAN", std::move(old));
    manager.setSelectedRow(0);
    const fs::path file = dir / "plan.las";
    writeBytes(file, stateFile(1023, {"  8", "New", "  8", "Newer"}));

    service.answerMessage(IDNO);
    service.answerFile(file.string());
    // Declining returns 0 and shows nothing but the question. The test also expects the manager's
    // replace flag to be set afterwards.
    EXPECT_EQ(manager.importState(), 0);
    EXPECT_TRUE(manager.replaceFlag());
    ASSERT_EQ(messages().size(), 1u); // the question, and no word of a failure
    // The question quotes the name as the file spells it.
    EXPECT_NE(messages()[0].find("\"Plan\""), std::string::npos) << messages()[0];
    EXPECT_EQ(service.requests().back().type, MB_YESNO | MB_ICONEXCLAMATION);
    // After the decline, the old state keeps its own layer entries.
    EXPECT_EQ(manager.listedStates().at(1).infos[0]->name(), "Old");

    service.answerMessage(IDYES);
    service.answerFile(file.string());
    // Accepting replaces the state in its place, at row 1. It takes the file's spelling "Plan" and
    // both of the file's entries, and the selection stays on row 0.
    EXPECT_EQ(manager.importState(), 1); // and no question whether to restore it
    EXPECT_EQ(messages().size(), 2u);
    ASSERT_EQ(manager.listedStates().size(), 2u);
    const Entry& e = manager.listedStates().at(1);
    EXPECT_EQ(e.state->name(), "Plan");
    EXPECT_EQ(e.state->rowIndex(), 1);
    ASSERT_EQ(e.infos.size(), 2u);
    EXPECT_EQ(e.infos[1]->name(), "Newer");
    EXPECT_EQ(manager.selectedRow(), 0);
}

TEST_F(LayerStateFileTest, TheMaskDecidesColoursAndHowOftenAMissingLinetypeIsTold) {
    struct Case {
        int mask;
        int color;
        int trueColor;
        const char* book;
        std::size_t linetypeWarnings;
    };
    const Case cases[] = {
        {1023, 3, 0x123456, "BOOK$X", 1},         // linetypes restored: told once a file
        {1023 & ~0x20, 7, 0xFFFFFF, "", 1},       // colours not restored: not taken
        {1023 & ~0x40, 3, 0x123456, "BOOK$X", 2}, // once for each missing linetype
        {1023 & ~0x60, 7, 0xFFFFFF, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        service.clear();
        CQmLayerStateManDlg fresh;
        fresh.setDatabase(&db);
        const fs::path file = dir / "mask.las";
        writeBytes(file,
                   stateFile(c.mask, {"  8", "A",       " 62", "3",          "  6", "Dashed",
                                      " 92", "1193046", "300", "BOOK$X",     "  8", "B",
                                      "  6", "DASHED",  "  8", "C",          "  6", "Hidden",
                                      "  8", "D",       "  6", "continuous", "  8", "Bad|Name"}));
        ASSERT_EQ(fresh.readStateFile(file.string()), 1);
        const Entry& e = fresh.listedStates().at(0);
        // "Bad|Name" contains '|', and its entry is dropped, which leaves A, B, C and D.
        ASSERT_EQ(e.infos.size(), 4u); // a name no layer may carry is left out
        const CQmLayerStateInfo& a = *e.infos[0];
        EXPECT_EQ(a.colorIndex(), c.color);
        EXPECT_EQ(a.trueColor(), c.trueColor);
        EXPECT_EQ(a.colorBook(), c.book);
        // B has no 92 line, so its true colour reads as -1.
        EXPECT_EQ(e.infos[1]->trueColor(), -1); // no 92 in the file
        // A missing linetype becomes Continuous whatever the mask says.
        EXPECT_EQ(a.linetype(), "Continuous");
        EXPECT_EQ(e.infos[2]->linetype(), "Continuous");
        EXPECT_EQ(e.infos[3]->linetype(), "continuous"); // present in the drawing
        EXPECT_EQ(count(QmRes::kStateLinetypeMissing), c.linetypeWarnings);
        // The linetype warnings are the only messages a read shows.
        EXPECT_EQ(messages().size(), c.linetypeWarnings);
    }
}

TEST_F(LayerStateFileTest, AHiddenStateGoesToTheHiddenMap) {
    const fs::path file = dir / "hidden.las";
    // Bit 0x8000 in the mask sends the imported state to the hidden map instead of the listed one.
    writeBytes(file, stateFile(0x8000 | 1023, {"  8", "0"}));
    service.answerFile(file.string());
    EXPECT_EQ(manager.importState(), 1);
    EXPECT_TRUE(manager.listedStates().empty());
    ASSERT_EQ(manager.hiddenStates().size(), 1u);
    EXPECT_EQ(manager.hiddenStates().at(0).state->name(), "Plan");
    // Unlike a listed import, a hidden one is not followed by the question whether to restore it.
    EXPECT_TRUE(messages().empty()); // never offered for a restore
}

TEST_F(LayerStateFileTest, AFailedExportLeavesTheOldFileAndSaysSo) {
    QmLayerStateInfos infos;
    infos.push_back(layer("0"));
    addListed("Plan", std::move(infos));
    manager.setSelectedRow(0);
    const fs::path file = dir / "Plan.las";
    writeBytes(file, "previous");
    // A folder in the way of the copy of the old file makes the replacement fail.
    fs::create_directories(dir / "Plan.las.bak" / "inside");

    service.answerFile(file.string());
    EXPECT_EQ(manager.exportSelected(), 0);
    // The old contents are still in place, one export-failed message names the file's path, and no
    // other file is left in the folder.
    EXPECT_EQ(fileBytes(file), "previous");
    ASSERT_EQ(count(QmRes::kStateExportFailed), 1u);
    EXPECT_NE(messages()[0].find(file.string()), std::string::npos) << messages()[0];
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Plan.las", "Plan.las.bak"}));

    // The save dialog was asked for the state's file.
    const auto& request = service.requests().front();
    EXPECT_EQ(request.kind, BriskoScriptedUiService::Kind::FileDialog);
    // The default file name is the state's name with the extension .las.
    EXPECT_EQ(request.file.defaultName, "Plan.las");
    EXPECT_EQ(request.file.defaultExtension, "las");
    EXPECT_EQ(request.file.title, LoadModuleString(QmRes::kStateExportTitle));
    EXPECT_TRUE(request.file.flags & kBriskoFileSave);
}

TEST_F(LayerStateFileTest, ANameOutsideTheCodePageSurvivesExportAndImport) {
    struct Case {
        const char* codePage;
        bool utf8Mark;
        std::string layerBytes; // the layer name as the file holds it
    };
    // "Этаж" (floor) fits the Cyrillic code page; the Western one has no place for it.
    const std::string name = "\xD0\xAD\xD1\x82\xD0\xB0\xD0\xB6";
    const Case cases[] = {
        {"ANSI_1252", true, name},
        {"ANSI_1251", false, "\xDD\xF2\xE0\xE6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        KtDbDatabase drawing;
        drawing.setHeaderVar("$DWGCODEPAGE", 3, c.codePage);
        CQmLayerStateManDlg from;
        from.setDatabase(&drawing);
        QmLayerStateInfos infos;
        infos.push_back(layer(name));
        auto state = std::make_unique<CQmLayerState>();
        state->setStateName("Plan " + name);
        Entry& entry = from.listedStates().add(std::move(state), std::move(infos));
        const fs::path file = dir / "plan.las";
        ASSERT_EQ(from.writeStateFile(file.string(), entry), 1);
        const std::string bytes = fileBytes(file);
        EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF", 0) == 0, c.utf8Mark);
        EXPECT_NE(bytes.find("  8\r\n" + c.layerBytes + "\r\n"), std::string::npos);

        // A second manager on the same drawing reads the file back, and both the state's name and
        // the layer's name return as the same UTF-8.
        CQmLayerStateManDlg to;
        to.setDatabase(&drawing);
        ASSERT_EQ(to.readStateFile(file.string()), 1);
        const Entry& back = to.listedStates().at(0);
        EXPECT_EQ(back.state->name(), "Plan " + name);
        ASSERT_EQ(back.infos.size(), 1u);
        EXPECT_EQ(back.infos[0]->name(), name);
    }
}

TEST_F(LayerStateFileTest, ImportStartsWhereTheLastImportWasAndRemembersIt) {
    const fs::path sub = dir / "states";
    fs::create_directories(sub);
    writeBytes(sub / "plan.LAS", stateFile(1023, {"  8", "0"}));

    service.answerFile((sub / "plan.LAS").string());
    service.answerMessage(IDNO); // not restored now
    // The first import opens with no initial folder and filter 0, asks whether to restore the
    // imported state, and returns 1 when the answer is no.
    EXPECT_EQ(manager.importState(), 1);
    const auto& first = service.requests().front().file;
    EXPECT_EQ(first.title, LoadModuleString(QmRes::kStateImportTitle));
    EXPECT_EQ(first.filter, "Drawings (*.dxf)|*.dxf|Drawing Templates (*.dxt)|*.dxt|"
                            "Layer States (*.las)|*.las|");
    EXPECT_EQ(first.filterIndex, 0);
    EXPECT_TRUE(first.initialFolder.empty());
    EXPECT_TRUE(first.flags & kBriskoFileOpen);
    EXPECT_EQ(count(QmRes::kStateAskRestoreImported), 1u);
    // The session keeps the chosen file's extension in its own case, here "*.LAS".
    EXPECT_EQ(qmLayerStateSession().importPattern, "*.LAS");

    service.clear();
    service.answerCancel(BriskoScriptedUiService::Kind::FileDialog);
    // A cancelled file dialog imports nothing. The dialog starts in the folder of the last import,
    // with filter index 2, which is the .las filter, counting from 0.
    EXPECT_EQ(manager.importState(), 0);
    const auto& second = service.requests().front().file;
    EXPECT_EQ(second.initialFolder, sub.string());
    EXPECT_EQ(second.filterIndex, 2);

    // Restored at once when the user says so: the manager closes with the imported code.
    const QmLayerStateSession before = qmLayerStateSession();
    // The first "Plan" in the file is the state's name, so the imported state is "Section".
    writeBytes(sub / "section.las", replaced(stateFile(1023, {"  8", "0"}), "Plan", "Section"));
    service.answerFile((sub / "section.las").string());
    service.answerMessage(IDYES);
    EXPECT_EQ(manager.importState(), kQmLayerStateImported);
    EXPECT_TRUE(qmLayerStateSession().restored);
    EXPECT_EQ(qmLayerStateSession().lastRestoredName, "Section");
    qmLayerStateSession() = before;
}

TEST_F(LayerStateFileTest, TakingOverAsksBeforeReplacingAndFreesWhatIsNotTaken) {
    QmLayerStateInfos mine;
    mine.push_back(layer("Mine"));
    addListed("Plan", std::move(mine));
    addListed("Section");

    // This builds a candidate map. Each state has the given tick value and one entry named "From "
    // followed by the state's name.
    auto candidates = [](std::initializer_list<std::pair<const char*, int>> states) {
        QmLayerStateMap map;
        for (auto [name, ticked] : states) {
            auto s = std::make_unique<CQmLayerState>();
            s->setStateName(name);
            s->setImportChecked(ticked);
            QmLayerStateInfos infos;
            infos.push_back(layer(std::string("From ") + name));
            map.add(std::move(s), std::move(infos));
        }
        return map;
    };

    QmLayerStateMap none = candidates({{"Plan", 0}, {"Elevation", 0}});
    // With nothing ticked, takeOverStates returns 0 and changes nothing. It shows only the
    // none-ticked message, under the caption "BRISKO".
    EXPECT_EQ(manager.takeOverStates(none), 0);
    EXPECT_EQ(messages(),
              std::vector<std::string>{LoadModuleString(QmRes::kStateImportNoneTicked)});
    EXPECT_EQ(service.requests().back().caption, "BRISKO");
    EXPECT_EQ(manager.listedStates().size(), 2u);

    service.clear();
    // The answers go to the matches in candidate order: "PLAN" matches Plan and is kept, then
    // "section" matches Section and is replaced.
    service.answerMessage(IDCANCEL); // keep Plan
    service.answerMessage(IDOK);     // replace Section
    QmLayerStateMap some =
        candidates({{"PLAN", 1}, {"Elevation", 1}, {"section", 1}, {"Detail", 0}});
    // Two states are taken: Section replaced and Elevation added. "Detail" is unticked and is
    // skipped. Afterwards every candidate has been removed from some, including the ones not
    // taken.
    EXPECT_EQ(manager.takeOverStates(some), 2);
    EXPECT_TRUE(some.empty());
    EXPECT_EQ(count(QmRes::kStateAskReplace), 2u);
    EXPECT_EQ(service.requests().front().type, MB_OKCANCEL | MB_ICONQUESTION);
    const QmLayerStateMap& listed = manager.listedStates();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed.at(0).infos[0]->name(), "Mine");
    // The replaced state stays at row 1 and holds the candidate's entries.
    EXPECT_EQ(listed.at(1).infos[0]->name(), "From section");
    EXPECT_EQ(listed.at(2).state->name(), "Elevation");
    // A new state is appended after the existing ones and gets the next row index.
    EXPECT_EQ(listed.at(2).state->rowIndex(), 2);
    EXPECT_EQ(listed.find("Detail"), nullptr);
}

TEST_F(LayerStateFileTest, StatesOfAnotherDrawingAreTakenOverAsTheUserTicksThem) {
    KtDbDatabase other;
    // Walls is frozen in the other drawing, so a state taken from it must carry the frozen flag.
    addLayer(other, "Walls", [](KtDbLayerTableRecord* l) { l->setIsFrozen(true); });
    KtDbLayerStateManager* states = other.getLayerStateManager();
    ASSERT_EQ(states->saveLayerState("Plan", "from the other drawing"), Morv::eOk);
    ASSERT_EQ(states->saveLayerState("Section"), Morv::eOk);
    ASSERT_EQ(states->saveLayerState("Detail"), Morv::eOk);
    const fs::path file = dir / "other.dxf";
    ASSERT_EQ(other.saveAs(file.string()), Morv::eOk);

    addListed("PLAN");
    std::vector<std::string> offered;
    // The picker is shown all three states, each ticked, in the order they were saved. It unticks
    // Section and returns true to go on.
    auto untickSection = [&](QmLayerStateMap& candidates) {
        for (auto& e : candidates) {
            offered.push_back(e->state->name());
            EXPECT_EQ(e->state->importChecked(), 1);
            if (e->state->name() == "Section")
                e->state->setImportChecked(0);
        }
        return true;
    };
    service.answerMessage(IDOK); // replace PLAN
    // The single question is answered with IDOK, so PLAN is replaced at row 0. Detail is appended
    // at row 1 and Section is not taken.
    EXPECT_EQ(manager.importFromDrawing(file.string(), untickSection), 1);
    EXPECT_EQ(offered, (std::vector<std::string>{"Plan", "Section", "Detail"}));
    EXPECT_EQ(count(QmRes::kStateAskReplace), 1u);
    const QmLayerStateMap& listed = manager.listedStates();
    ASSERT_EQ(listed.size(), 2u);
    const Entry& plan = listed.at(0);
    EXPECT_EQ(plan.state->description(), "from the other drawing");
    const auto walls = std::find_if(plan.infos.begin(), plan.infos.end(),
                                    [](const auto& i) { return i->name() == "Walls"; });
    ASSERT_NE(walls, plan.infos.end());
    EXPECT_TRUE((*walls)->flags() & QmLayerFlag::kFrozen);
    EXPECT_EQ(listed.at(1).state->name(), "Detail");
    EXPECT_EQ(listed.at(1).state->rowIndex(), 1);

    // A cancelled selection takes nothing.
    EXPECT_EQ(manager.importFromDrawing(file.string(), [](QmLayerStateMap&) { return false; }), 0);
    EXPECT_EQ(manager.listedStates().size(), 2u);
}

TEST_F(LayerStateFileTest, ADrawingWithoutStatesIsTold) {
    const fs::path file = dir / "plain.dxf";
    ASSERT_EQ(db.saveAs(file.string()), Morv::eOk);
    // A drawing with no states and a file that does not exist both return 0, and each shows the
    // no-states message once, as information.
    EXPECT_EQ(manager.importFromDrawing(file.string()), 0);
    EXPECT_EQ(manager.importFromDrawing((dir / "missing.dxf").string()), 0);
    EXPECT_EQ(count(QmRes::kStateImportNoStates), 2u);
    EXPECT_EQ(service.requests().back().type, MB_OK | MB_ICONINFORMATION);
}

} // namespace
