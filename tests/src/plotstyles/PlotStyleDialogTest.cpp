/*
 * Checks how a plot style is chosen for a layer, from the table list and style list built by
 * QmPlotStyleChoice to the QmPlotStyleLayerDlg dialog that shows them. The fixture writes named
 * tables into a temporary folder, points the plot style search path at it, and saves and reopens a
 * drawing so that the drawing knows its own folder. QmPlotStyleChoice is filled with fillTables,
 * chooseTable then builds the style list, and commit writes the chosen name into the drawing and
 * the table onto the active layout. The dialog tests drive its controls directly or through
 * whenModal, and the last tests load the editor library from chosen folders.
 */
#include "BriskoUiService.h"
#include "DialogDriver.h"
#include "DrawingBuilders.h"
#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "KtDbDictionary.h"
#include "KtDbLayout.h"
#include "KtDbLayoutManager.h"
#include "KtDbReservedString.h"
#include "MorvPlotManager.h"
#include "QmResourceIds.h"
#include "TempSettingsHome.h"
#include "frame/QmLayerAppsModule.h"
#include "plotstyles/QmPlotStyleEditorLibrary.h"
#include "plotstyles/QmPlotStyleLayerDlg.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A drawing with named plot styles saved in its own folder, a search path folder with two
// named tables (and a colour table that must not be offered), and a table beside the drawing.
// The drawing names "Wide", which no table holds, and "Normal".
struct PlotStyleDialog : ::testing::Test {
    // Resources are loaded first because choice() and the dialogs read module strings. "noeditor"
    // stays empty for the test where the editor library cannot be found.
    void SetUp() override {
        ASSERT_TRUE(QmLayerAppsModule::instance().loadResources(std::string(BRISKO_MODULE_DIR) +
                                                                "/libQmLayerAppsRes.so"));
        const fs::path root = home.folder();
        for (const char* sub : {"tables", "drawing", "noeditor"})
            fs::create_directories(root / sub);
        // a.stb holds two named styles and b.stb none. plan.ctb is a colour table the list must
        // leave out, and local.stb sits beside the drawing instead of on the search path.
        writeTable(root / "tables" / "a.stb", {"Thin", "Bold"});
        writeTable(root / "tables" / "b.stb", {});
        std::string why;
        ASSERT_TRUE(BriskoPlotStyleTable::newColorTable().save(
            (root / "tables" / "plan.ctb").string(), why))
            << why;
        writeTable(root / "drawing" / "local.stb", {});
        ASSERT_EQ(setPrintstylePath({(root / "tables").string()}), Morv::eOk);

        KtApDocument* doc = nullptr;
        ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
        db = doc->database();
        // "0" is the mode the dialog accepts; the test that sets "1" expects Run to refuse.
        db->setHeaderVar("$PSTYLEMODE", 290, "0");
        // "Wide" is in the drawing before it is saved, so the reopened drawing names it while no
        // table holds it.
        addStyleName("Wide");
        // Read back from its file, so that the drawing knows where it lives.
        const std::string path = (root / "drawing" / "house.dxf").string();
        ASSERT_EQ(ktDocManagerPtr()->saveDocumentAs(doc, path), Morv::eOk);
        ASSERT_EQ(ktDocManagerPtr()->closeDocument(doc), Morv::eOk);
        ASSERT_EQ(ktDocManagerPtr()->openDocument(doc, path), Morv::eOk);
        // The reopened drawing has a new database, so db is read again; the old pointer belonged
        // to the closed document.
        db = doc->database();
        ASSERT_FALSE(db->originalFileName().empty());
    }
    void TearDown() override { ktDocManagerPtr()->closeAll(); }

    // names is taken by value so each name can be moved into its style. An empty list writes a
    // named table with no styles of its own.
    static void writeTable(const fs::path& path, std::vector<std::string> names) {
        BriskoPlotStyleTable table = BriskoPlotStyleTable::newNamedTable();
        for (std::string& name : names) {
            BriskoPlotStyle style;
            style.name = std::move(name);
            table.styles.push_back(style);
        }
        std::string why;
        // ASSERT in a helper only returns from the helper, but the failure still marks the test.
        ASSERT_TRUE(table.save(path.string(), why)) << why;
    }

    // The dictionary is opened for write and a new placeholder is stored under name. Both are
    // closed again before returning, because the tests read the dictionary afterwards.
    void addStyleName(const std::string& name) {
        KtDbDictionaryWithDefault* dict = nullptr;
        ASSERT_EQ(db->getPlotStyleNameDictionary(dict, KtDb::kForWrite), Morv::eOk);
        KtDbObjectId id;
        auto* holder = new KtDbPlaceHolder();
        ASSERT_EQ(dict->setAt(name, holder, id), Morv::eOk);
        holder->close();
        dict->close();
    }

    // Keys come in the dictionary's own order. If the open fails, the EXPECT records it and an
    // empty list comes back.
    std::vector<std::string> styleNames() const {
        KtDbDictionaryWithDefault* dict = nullptr;
        EXPECT_EQ(db->getPlotStyleNameDictionary(dict, KtDb::kForRead), Morv::eOk);
        std::vector<std::string> names;
        if (!dict)
            return names;
        for (const auto& entry : dict->entries())
            names.push_back(entry.key);
        dict->close();
        return names;
    }

    // "?" reports a layout that could not be opened, keeping it apart from "", which means a
    // layout without a style sheet and is what the refusal test expects.
    std::string styleSheet() const {
        KtDbLayout* layout = nullptr;
        EXPECT_EQ(ktdbOpenObject(layout, KtDbLayoutManager(db).getActiveLayoutId(), KtDb::kForRead),
                  Morv::eOk);
        if (!layout)
            return "?";
        std::string name = layout->getCurrentStyleSheet();
        layout->close();
        return name;
    }

    // The two module strings are what the tests see as "None" for the first table and as "
    // (missing)" after names that no folder or table holds.
    QmPlotStyleChoice choice() const {
        return QmPlotStyleChoice(db, LoadModuleString(QmRes::kPlotStyleNoTable),
                                 LoadModuleString(QmRes::kPlotStyleMissingSuffix));
    }

    int indexOf(const QmPlotStyleChoice& c, const std::string& table) const {
        const auto& t = c.tables();
        // When table is not listed, std::find returns end(), so the result is tables().size().
        return static_cast<int>(std::find(t.begin(), t.end(), table) - t.begin());
    }

    // Only message boxes count; other requests the service records are skipped, and the texts keep
    // the order in which they were asked.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& r : service.requests())
            if (r.kind == BriskoScriptedUiService::Kind::MessageBox)
                out.push_back(r.text);
        return out;
    }

    QObject pending;
    TempSettingsHome home;
    BriskoScriptedUiService service;
    // Declared after service, so it is destroyed first, before the service it points at.
    BriskoUiServiceScope scope{&service};
    KtDbDatabase* db = nullptr;
    // The reserved name that the choice puts first in every style list.
    const std::string normal = ktdbGetReservedString(5, true);
};

TEST_F(PlotStyleDialog, TheTableListOffersTheSearchPathTablesThenThoseBesideTheDrawing) {
    QmPlotStyleChoice c = choice();
    c.fillTables("b.stb");
    const std::vector<std::string>& tables = c.tables();
    // The program's own tables may sit between the user's folder and the drawing's, so only the
    // first three places and the last one are fixed.
    ASSERT_GE(tables.size(), 4u);
    EXPECT_EQ(tables[0], "None");
    EXPECT_EQ(tables[1], "a.stb");
    EXPECT_EQ(tables[2], "b.stb");
    // The program's own tables follow the user's folders; the drawing's folder comes last.
    EXPECT_EQ(tables.back(), "local.stb");
    for (const std::string& t : tables)
        EXPECT_EQ(t.find(".ctb"), std::string::npos) << t;
    // Index 2 is b.stb, because "None" holds index 0.
    EXPECT_EQ(c.selectedTable(), 2);
    c.fillTables("B.STB"); // found as the search finds it
    EXPECT_EQ(c.selectedTable(), 2);

    // A style sheet that no folder holds is offered as missing; no style sheet is "None".
    c.fillTables("gone.stb");
    EXPECT_EQ(c.tables().back(), "gone.stb (missing)");
    // The missing table is appended and selected, and tableName drops the suffix again.
    EXPECT_EQ(c.selectedTable(), static_cast<int>(c.tables().size()) - 1);
    c.chooseTable(c.selectedTable());
    EXPECT_EQ(c.tableName(), "gone.stb");
    c.fillTables("");
    // An empty style sheet selects "None".
    EXPECT_EQ(c.selectedTable(), 0);
}

TEST_F(PlotStyleDialog, NamesOfTheDrawingThatTheTableLacksCarryTheMissingSuffix) {
    addStyleName("thin"); // the table's "Thin", whatever the case
    // "ByLayer" is named in the drawing but appears in neither list below.
    addStyleName("ByLayer");
    QmPlotStyleChoice c = choice();
    c.fillTables("a.stb");
    c.chooseTable(c.selectedTable());
    // The reserved name comes first, then the table's styles in table order, then the names only
    // the drawing holds, with the suffix. "thin" is matched to "Thin", so it is not listed twice.
    EXPECT_EQ(c.styles(), (std::vector<std::string>{normal, "Thin", "Bold", "Wide (missing)"}));
    // rowOf ignores case and the suffix when it matches a row, and gives 0, the reserved row, for
    // a name it does not hold.
    EXPECT_EQ(c.rowOf("wide"), 3);
    EXPECT_EQ(c.rowOf("Normal"), 0);
    EXPECT_EQ(c.rowOf("nothing"), 0);

    // Without a table only the drawing's own names are offered.
    c.chooseTable(0);
    // With no table to match against, "thin" carries the suffix too, and "ByLayer" is still left
    // out.
    EXPECT_EQ(c.styles(), (std::vector<std::string>{normal, "Wide (missing)", "thin (missing)"}));
}

TEST_F(PlotStyleDialog, EditIsOfferedOnlyForARealTableFile) {
    QmPlotStyleLayerDlg dialog(db, "Normal");
    dialog.OnInitDialog();
    auto* tables = control<QComboBox>(&dialog, QmPlotStyleLayerDlg::kTableComboId);
    auto* edit = control<QPushButton>(&dialog, QmPlotStyleLayerDlg::kEditId);
    ASSERT_TRUE(tables && edit);
    EXPECT_EQ(tables->currentIndex(), 0); // a new drawing's layout has no style sheet
    EXPECT_FALSE(edit->isEnabled());
    tables->setCurrentIndex(tables->findText("a.stb"));
    // a.stb gives four rows: the reserved name, "Thin", "Bold" and "Wide (missing)".
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_EQ(control<QListWidget>(&dialog, QmPlotStyleLayerDlg::kStyleListId)->count(), 4);
    tables->setCurrentIndex(0);
    EXPECT_FALSE(edit->isEnabled());
}

TEST_F(PlotStyleDialog, OkReturnsTheBareNameAndAddsAMissingNameToTheDrawingOnce) {
    QmPlotStyleChoice c = choice();
    c.fillTables("a.stb");
    c.chooseTable(c.selectedTable());
    const std::size_t before = styleNames().size();

    std::string name;
    // commit drops the suffix from the row text. "Wide" is already in the dictionary, so no name
    // is added, and a.stb is stored as the layout's style sheet.
    ASSERT_EQ(c.commit("Wide (missing)", name), Morv::eOk);
    EXPECT_EQ(name, "Wide");
    EXPECT_EQ(styleNames().size(), before); // already named in the drawing
    EXPECT_EQ(styleSheet(), "a.stb");

    ASSERT_EQ(c.commit("Bold", name), Morv::eOk);
    // "bold" matches the "Bold" just added, whatever the case, so the dictionary gains a single
    // entry.
    ASSERT_EQ(c.commit("bold", name), Morv::eOk);
    const std::vector<std::string> after = styleNames();
    EXPECT_EQ(after.size(), before + 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), "Bold"), 1);
}

TEST_F(PlotStyleDialog, OkThatTheDrawingRefusesIsToldAndKeepsTheDialogOpen) {
    QmPlotStyleLayerDlg dialog(db, "Bold");
    dialog.OnInitDialog();
    auto* tables = control<QComboBox>(&dialog, QmPlotStyleLayerDlg::kTableComboId);
    tables->setCurrentIndex(tables->findText("a.stb"));
    // The result is set to Rejected first, so an accept that went through would show as Accepted.
    dialog.setResult(QDialog::Rejected);
    const std::size_t before = styleNames().size();
    KtDbLayout* busy = nullptr; // the layout is being written elsewhere
    // Holding the active layout open for write makes the dialog's own write of the style sheet
    // fail.
    ASSERT_EQ(ktdbOpenObject(busy, KtDbLayoutManager(db).getActiveLayoutId(), KtDb::kForWrite),
              Morv::eOk);
    dialog.accept();
    // Closed before the checks, so styleSheet() can open the layout for read.
    busy->close();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Exactly one message appears, the store-failed text; the dialog stays Rejected, with no name
    // added and no style sheet stored.
    EXPECT_EQ(messages(), std::vector<std::string>{LoadModuleString(QmRes::kPlotStyleStoreFailed)});
    EXPECT_EQ(styleNames().size(), before);
    EXPECT_EQ(styleSheet(), "");
}

TEST_F(PlotStyleDialog, RunGivesTheChosenNameAndStoresTheTableOnTheLayout) {
    // whenModal runs the callback on the dialog once Run shows it modally. The callback chooses
    // a.stb and the last row, then presses OK.
    whenModal<QmPlotStyleLayerDlg>(
        [](QmPlotStyleLayerDlg* dialog) {
            auto* tables = control<QComboBox>(dialog, QmPlotStyleLayerDlg::kTableComboId);
            tables->setCurrentIndex(tables->findText("a.stb"));
            auto* list = control<QListWidget>(dialog, QmPlotStyleLayerDlg::kStyleListId);
            list->setCurrentRow(list->count() - 1); // "Wide (missing)"
            control<QPushButton>(dialog, kKtUiIdOk)->click();
        },
        300, &pending);
    // Run gives the bare name without the suffix, and the table is on the layout afterwards.
    EXPECT_EQ(QmPlotStyleLayerDlg::Run("Normal"), std::optional<std::string>("Wide"));
    EXPECT_EQ(styleSheet(), "a.stb");
}

TEST_F(PlotStyleDialog, TheDialogRefusesToOpenInAColourDependentDrawing) {
    // "1" makes Run return nothing without ever showing the dialog, so the callback never runs and
    // shown stays false.
    db->setHeaderVar("$PSTYLEMODE", 290, "1");
    bool shown = false;
    whenModal<QmPlotStyleLayerDlg>(
        [&shown](QmPlotStyleLayerDlg* dialog) {
            shown = true;
            dialog->reject();
        },
        20, &pending);
    EXPECT_EQ(QmPlotStyleLayerDlg::Run("Normal"), std::nullopt);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(QmPlotStyleChoice::canChoose(db));
}

TEST_F(PlotStyleDialog, EditSaysFailWhenTheEditorLibraryCannotBeUsed) {
    // An empty folder, and a library of that name without the editor's entry.
    const fs::path noEntry = fs::path(home.folder()) / "noentry";
    fs::create_directories(noEntry);
    // The resource library, copied under the editor's file name, loads as a library but has no
    // editor entry.
    fs::copy_file(std::string(BRISKO_MODULE_DIR) + "/libQmLayerAppsRes.so",
                  noEntry / QmPlotStyleEditorLibrary::kFileName);
    for (const fs::path& folder : {fs::path(home.folder()) / "noeditor", noEntry}) {
        SCOPED_TRACE(folder.string());
        // The fourth argument is the folder in which the dialog looks for the editor library.
        QmPlotStyleLayerDlg dialog(db, "Thin", nullptr, folder.string());
        dialog.OnInitDialog();
        auto* tables = control<QComboBox>(&dialog, QmPlotStyleLayerDlg::kTableComboId);
        tables->setCurrentIndex(tables->findText("a.stb"));
        const std::size_t shown = messages().size();
        control<QPushButton>(&dialog, QmPlotStyleLayerDlg::kEditId)->click();
        ASSERT_EQ(messages().size(), shown + 1);
        // Both folders, the empty one and the one whose library lacks the entry, give a single
        // "Fail!" message.
        EXPECT_EQ(messages().back(), "Fail!");
    }
}

TEST_F(PlotStyleDialog, EditOpensTheEditorLibraryFromTheModuleFolder) {
    QmPlotStyleLayerDlg dialog(db, "Thin", nullptr, BRISKO_MODULE_DIR);
    dialog.OnInitDialog();
    auto* tables = control<QComboBox>(&dialog, QmPlotStyleLayerDlg::kTableComboId);
    tables->setCurrentIndex(tables->findText("a.stb"));
    auto* list = control<QListWidget>(&dialog, QmPlotStyleLayerDlg::kStyleListId);
    // Row 0 is the reserved name and row 1 is "Thin".
    list->setCurrentRow(2); // "Bold"
    bool opened = false;
    // The editor shows as a modal QDialog. The callback notes that it opened and rejects it, so
    // the click returns.
    whenModal<QDialog>(
        [&opened](QDialog* editor) {
            opened = true;
            editor->reject();
        },
        300, &pending);
    control<QPushButton>(&dialog, QmPlotStyleLayerDlg::kEditId)->click();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(messages().empty());
    // The style chosen before the edit is chosen again.
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("Bold"));
}

TEST(PlotStyleEditorLibrary, IsLookedForOnlyByAnAbsolutePathBesideTheModule) {
    const std::string folder = QmPlotStyleEditorLibrary::moduleFolder();
    ASSERT_FALSE(folder.empty());
    // The default path joins moduleFolder with the editor's file name and is absolute.
    EXPECT_EQ(QmPlotStyleEditorLibrary().path(),
              (fs::path(folder) / "libQmPlotStyleEditor.so").string());
    EXPECT_TRUE(fs::path(QmPlotStyleEditorLibrary().path()).is_absolute());
    // A relative folder would leave the choice to the library search path.
    EXPECT_EQ(QmPlotStyleEditorLibrary("modules").edit("/tmp/x.stb", nullptr),
              QmPlotStyleEditorLibrary::kUnavailable);
}

} // namespace
