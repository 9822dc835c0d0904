// The filter properties dialog over a drawing's manager: its columns in model space and in
// a layout, the input row, the row menu, the preview following the grid, the colour picker,
// and OK with its refusals.

#include "BriskoUiService.h"
#include "DialogDriver.h"
#include "DrawingBuilders.h"
#include "KtApDocManager.h"
#include "KtEdSysVar.h"
#include "KtLyLayerFilter.h"
#include "QmResourceIds.h"
#include "TempSettingsHome.h"
#include "controls/QmLayerListCtrl.h"
#include "filters/QmLayerFilterGridView.h"
#include "filters/QmLayerFilterPropDlg.h"
#include "frame/QmLayerAppsModule.h"
#include "manager/QmLayerPropManager.h"
#include "pickers/CMorvLWListDia.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using Names = std::vector<std::string>;

// SetUp loads the dialog's resource module and opens a new drawing with Walls in colour 1, Doors
// frozen and Annotation in colour 3. Together with layer 0 the drawing holds four layers, as the
// empty-filter preview shows.
struct FilterPropDialog : ::testing::Test {
    void SetUp() override {
        // A fatal failure here ends SetUp, and the test body is then not run.
        ASSERT_TRUE(QmLayerAppsModule::instance().loadResources(std::string(BRISKO_MODULE_DIR) +
                                                                "/libQmLayerAppsRes.so"));
        KtApDocument* doc = nullptr;
        ASSERT_EQ(ktDocManagerPtr()->newDocument(doc), Morv::eOk);
        db = doc->database();
        addLayer(*db, "Walls", [](KtDbLayerTableRecord* l) { l->setColorIndex(1); });
        addLayer(*db, "Doors", [](KtDbLayerTableRecord* l) { l->setIsFrozen(true); });
        addLayer(*db, "Annotation", [](KtDbLayerTableRecord* l) { l->setColorIndex(3); });
    }
    void TearDown() override {
        // The manager was built over db, which belongs to a document, so it goes before closeAll
        // closes the documents.
        manager.reset();
        ktDocManagerPtr()->closeAll();
    }

    // The manager over the drawing, with a property filter "Mine" (NAME=="W*") and "Other".
    void openManager() {
        // The root filter is looked up only after BeginEdit, Refresh and LoadFilters have run in
        // this order.
        manager = std::make_unique<QmLayerPropManager>(db);
        ASSERT_EQ(manager->BeginEdit(), Morv::eOk);
        manager->Refresh();
        manager->LoadFilters();
        KtLyLayerFilter* root = manager->GetRootFilter();
        ASSERT_NE(root, nullptr);
        // addNested takes ownership, so the raw pointer is kept before the move. mine ends up as
        // "Mine", the first filter added. "Other" exists so that OK can be refused for using its
        // name.
        for (const char* name : {"Mine", "Other"}) {
            auto filter = std::make_unique<KtLyLayerFilter>();
            ASSERT_EQ(filter->setName(name), Morv::eOk);
            KtLyLayerFilter* raw = filter.get();
            ASSERT_EQ(root->addNested(std::move(filter)), Morv::eOk);
            if (!mine)
                mine = raw;
        }
        ASSERT_EQ(mine->setFilterExpression("NAME==\"W*\""), Morv::eOk);
    }

    std::unique_ptr<QmLayerFilterPropDlg> dialog() {
        // OnInitDialog is called by hand, so the grid and preview are filled even in tests that
        // never show the dialog.
        auto d = std::make_unique<QmLayerFilterPropDlg>(mine, *manager);
        d->OnInitDialog();
        return d;
    }

    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        // Only message box requests are kept, in the order the scripted service recorded them.
        for (const auto& r : service.requests())
            if (r.kind == BriskoScriptedUiService::Kind::MessageBox)
                out.push_back(r.text);
        return out;
    }

    // These tests do not check the preview's order, so names are sorted before they are compared.
    static Names sorted(Names names) {
        std::sort(names.begin(), names.end());
        return names;
    }

    // pending is passed to whenModal along with each lineweight dialog handler.
    QObject pending;
    TempSettingsHome home;
    BriskoScriptedUiService service;
    // scope is declared after service, so it is built with service's address and destroyed before
    // service.
    BriskoUiServiceScope scope{&service};
    KtDbDatabase* db = nullptr;
    std::unique_ptr<QmLayerPropManager> manager;
    KtLyLayerFilter* mine = nullptr;
};

// In model space the grid has 11 columns and the preview list has 12. sectionOf(12) is -1 because
// there is no viewport freeze section, unlike in a layout.
TEST_F(FilterPropDialog, ModelSpaceHasNoViewportFreezeColumn) {
    openManager();
    auto d = dialog();
    EXPECT_EQ(d->objectName(), "1841");
    EXPECT_EQ(control<QLineEdit>(d.get(), QmLayerFilterPropDlg::kNameId)->text(), "Mine");
    ASSERT_NE(control<QmLayerFilterGridView>(d.get(), QmLayerFilterPropDlg::kGridId), nullptr);
    ASSERT_NE(control<QmLayerListCtrl>(d.get(), QmLayerFilterPropDlg::kPreviewId), nullptr);
    EXPECT_EQ(d->grid()->model()->columnCount(), 11);
    EXPECT_EQ(d->preview()->layerModel().columnCount(), 12);
    EXPECT_EQ(d->preview()->layerModel().sectionOf(12), -1);
    // The filter's expression fills the grid: its row and the input row.
    ASSERT_EQ(d->grid()->model()->rowCount(), 2);
    EXPECT_EQ(d->grid()->core().cell(0, kQmFilterColName).text, "W*");
    EXPECT_EQ(d->previewNames(), Names{"Walls"});
    // The preview only shows: its names cannot be edited.
    EXPECT_FALSE(d->preview()->beginRename(manager->Snapshot().findByName("Walls")->id()));
}

// The minimum size is the size the dialog first shows at. A handle double-click fits the status
// column to the first column title's width plus 20, with 30 as the least. It never narrows a wider
// column, so the name column set to 400 stays at 400.
TEST_F(FilterPropDialog, ItNeverShrinksBelowItsFirstSizeAndADividerFitsItsTitle) {
    openManager();
    auto d = dialog();
    d->show();
    QApplication::processEvents();
    EXPECT_EQ(d->minimumSize(), d->size());

    QmLayerFilterGridView* grid = d->grid();
    QHeaderView* header = grid->horizontalHeader();
    const int titleWidth = header->fontMetrics().horizontalAdvance(
        grid->model()->headerData(0, Qt::Horizontal).toString());
    ASSERT_EQ(grid->columnWidth(kQmFilterColStatus), 30);
    emit header->sectionHandleDoubleClicked(kQmFilterColStatus);
    EXPECT_EQ(grid->columnWidth(kQmFilterColStatus), std::max(30, titleWidth + 20));
    grid->setColumnWidth(kQmFilterColName, 400);
    emit header->sectionHandleDoubleClicked(kQmFilterColName);
    EXPECT_EQ(grid->columnWidth(kQmFilterColName), 400) << "never narrower";
}

TEST_F(FilterPropDialog, ALayoutAddsTheViewportFreezeColumnBeforeTheDescription) {
    // TILEMODE 0 is set before the manager opens, so the dialog starts in a layout. The grid's
    // viewport freeze cell is then a combo list. The preview's column 12 shows at section 11, and
    // the description moves from 11 to 12.
    ASSERT_EQ(ktedSetVarInt("TILEMODE", 0), kRtNorm);
    ASSERT_FALSE(db->tilemode());
    openManager();
    auto d = dialog();
    EXPECT_EQ(d->grid()->model()->columnCount(), 12);
    EXPECT_EQ(d->grid()->filterCore().cellKind(0, kQmFilterColVpFreeze), kQmGridComboList);
    QmLayerListModel& list = d->preview()->layerModel();
    EXPECT_EQ(list.columnCount(), 13);
    EXPECT_EQ(list.sectionOf(12), 11) << "viewport freeze";
    EXPECT_EQ(list.sectionOf(11), 12) << "description";
}

// Row 0 holds the read term and row 1 is the input row. Setting a cell in the input row makes it a
// defined row and appends a new input row. After processEvents the two rows are joined by OR, so
// Walls passes through W* and Doors because it is frozen. Once row 0 becomes A*, Annotation takes
// Walls's place.
TEST_F(FilterPropDialog, AChoiceInTheInputRowAppendsARowAndThePreviewFollows) {
    openManager();
    auto d = dialog();
    QmLayerFilterGridCore& grid = d->grid()->filterCore();
    // Frozen layers, in a row of their own.
    grid.setCell(1, kQmFilterColFreeze, false, "", QmRes::kImgFrozen);
    EXPECT_EQ(grid.rowCount(), 3) << "a new input row";
    QApplication::processEvents();
    EXPECT_EQ(d->expression(), "NAME==\"W*\" OR FROZEN==\"TRUE\"");
    EXPECT_EQ(sorted(d->previewNames()), (Names{"Doors", "Walls"}));

    // Changing a defined row appends nothing.
    grid.setCell(0, kQmFilterColName, false, "A*", -1);
    EXPECT_EQ(grid.rowCount(), 3);
    QApplication::processEvents();
    EXPECT_EQ(sorted(d->previewNames()), (Names{"Annotation", "Doors"}));
}

TEST_F(FilterPropDialog, DuplicateAndDeleteRowFromTheRowMenu) {
    openManager();
    auto d = dialog();
    d->show();
    QmLayerFilterGridView* grid = d->grid();
    // The timer is set before the click, so it runs while the popup is up, triggers the chosen
    // action and closes the menu. Without an index the click only opens the menu, if there is one.
    auto rightClick = [&](int row, std::optional<int> actionIndex) {
        if (actionIndex)
            QTimer::singleShot(50, [&, index = *actionIndex] {
                if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                    menu->actions().at(index)->trigger();
                    menu->close();
                }
            });
        const QPoint at = grid->visualRect(grid->model()->index(row, kQmFilterColName)).center();
        QTest::mouseClick(grid->viewport(), Qt::RightButton, Qt::NoModifier, at);
        QApplication::processEvents();
    };
    rightClick(1, std::nullopt);
    EXPECT_EQ(grid->menuRow(), -1) << "no menu on the input row";

    // Duplicating the only defined row gives three rows, with the copy at row 1 holding the same
    // name.
    rightClick(0, 0); // Duplicate Row
    EXPECT_EQ(grid->menuRow(), 0);
    ASSERT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(grid->core().cell(1, kQmFilterColName).text, "W*");

    // Two deletes at row 0 remove the original and then the copy, leaving only the input row.
    rightClick(0, 1); // Delete Row
    rightClick(0, 1);
    EXPECT_EQ(grid->model()->rowCount(), 1) << "just the input row";
    QApplication::processEvents();
    EXPECT_EQ(d->expression(), "");
    EXPECT_EQ(sorted(d->previewNames()), (Names{"0", "Annotation", "Doors", "Walls"}))
        << "the empty filter lets every layer through";
}

TEST_F(FilterPropDialog, TheColourPickerWritesTheColourAndACancelChangesNothing) {
    openManager();
    auto d = dialog();
    QmLayerFilterGridView* grid = d->grid();
    KtCmColor green;
    green.setColorIndex(3);
    // The scripted answer is colour index 3, which fills the cell with "green" and the colour
    // image. With NAME W* in the same row, COLOR 3 rules out Walls, which has colour 1, so the
    // preview is empty. The later cancel leaves the cell as it was.
    service.answerColor(green);
    grid->pick(0, kQmFilterColColor);
    EXPECT_EQ(grid->core().cell(0, kQmFilterColColor), (QmGridCell{"green", kQmFilterImageColor}));
    QApplication::processEvents();
    EXPECT_EQ(d->expression(), "COLOR==\"3\" AND NAME==\"W*\"");
    EXPECT_TRUE(d->previewNames().empty());

    service.answerCancel(BriskoScriptedUiService::Kind::ColorDialog);
    grid->pick(0, kQmFilterColColor);
    EXPECT_EQ(grid->core().cell(0, kQmFilterColColor).text, "green");
}

TEST_F(FilterPropDialog, ATrueColourIsWrittenSoThatTheFilterFindsIt) {
    // Glass is given the true colour before the manager opens. Picking the colour in the input row
    // writes "RGB:0,128,128" to the cell. The bare triple typed in row 0 is written with the same
    // prefix. Glass passes only through the second row, since row 0 also asks for W*.
    addLayer(*db, "Glass", [](KtDbLayerTableRecord* l) {
        KtCmColor teal;
        teal.setRGB(0, 128, 128);
        l->setColor(teal);
    });
    openManager();
    auto d = dialog();
    KtCmColor teal;
    teal.setRGB(0, 128, 128);
    service.answerColor(teal);
    d->grid()->pick(1, kQmFilterColColor);
    EXPECT_EQ(d->grid()->core().cell(1, kQmFilterColColor).text, "RGB:0,128,128");
    // Typed bare, the triple is written in the same form.
    d->grid()->filterCore().setCell(0, kQmFilterColColor, false, "0,128,128", -1);
    QApplication::processEvents();
    EXPECT_EQ(d->expression(),
              "COLOR==\"RGB:0,128,128\" AND NAME==\"W*\" OR COLOR==\"RGB:0,128,128\"");
    EXPECT_EQ(d->previewNames(), Names{"Glass"});
}

TEST_F(FilterPropDialog, TheLinetypeAndLineweightPickersFillTheirCells) {
    openManager();
    auto d = dialog();
    QmLayerFilterGridView* grid = d->grid();
    // The linetype answer is scripted. The lineweight picker is a modal dialog, handled by the
    // function given to whenModal. The first pick opens on -3 for the empty cell and returns 35,
    // which becomes "0.35 mm". The second pick opens on 35 and is rejected, so the cell keeps its
    // text.
    service.answerLinetype(db->continuousLinetype());
    grid->pick(0, kQmFilterColLinetype);
    EXPECT_EQ(grid->core().cell(0, kQmFilterColLinetype).text, "Continuous");

    int shownWith = 0;
    whenModal<CMorvLWListDia>(
        [&](CMorvLWListDia* w) {
            shownWith = w->oldValue();
            w->setNewValue(35);
            w->accept();
        },
        300, &pending);
    grid->pick(0, kQmFilterColLineweight);
    EXPECT_EQ(shownWith, -3) << "an empty cell starts on the default";
    EXPECT_EQ(grid->core().cell(0, kQmFilterColLineweight),
              (QmGridCell{"0.35 mm", kQmFilterImageLineweight}));

    whenModal<CMorvLWListDia>(
        [&](CMorvLWListDia* w) {
            shownWith = w->oldValue();
            w->reject();
        },
        300, &pending);
    grid->pick(0, kQmFilterColLineweight);
    EXPECT_EQ(shownWith, 35);
    EXPECT_EQ(grid->core().cell(0, kQmFilterColLineweight).text, "0.35 mm");
}

// Three names are refused: a blank one, one that breaks the naming rule, and Other's name. Each
// refusal shows exactly one message and keeps the dialog open. It also leaves the filter's name
// and expression untouched, even though the grid was changed. The dialog is shown so that
// isVisible tells whether it stayed open.
TEST_F(FilterPropDialog, OkRefusesBadNamesAndWritesTheFilter) {
    openManager();
    struct Case {
        const char* name;
        std::string message;
    } refusals[] = {
        {"   ", LoadModuleString(QmRes::kNameEmpty)},
        {"a<b", LoadModuleString(QmRes::kFilterNameBreaksRule)},
        {"Other", LoadModuleStringFormatted(QmRes::kFilterNameInUse, "Other")},
    };
    for (const Case& c : refusals) {
        // Clearing the recorded requests makes messages() hold only this case's boxes.
        service.clear();
        auto d = dialog();
        d->show();
        d->nameBox()->setText(QString::fromUtf8(c.name));
        d->grid()->filterCore().setCell(0, kQmFilterColName, false, "D*", -1);
        d->accept();
        EXPECT_EQ(messages(), std::vector<std::string>{c.message}) << c.name;
        EXPECT_TRUE(d->isVisible()) << c.name;
        EXPECT_EQ(mine->name(), "Mine");
        EXPECT_EQ(mine->filterExpression(), "NAME==\"W*\"") << "nothing written";
    }

    service.clear();
    // Keeping the filter's own name is not a clash, so OK closes the dialog and writes D*.
    auto same = dialog();
    same->grid()->filterCore().setCell(0, kQmFilterColName, false, "D*", -1);
    same->accept();
    EXPECT_TRUE(messages().empty()) << "its own name";
    EXPECT_EQ(same->result(), QDialog::Accepted);
    EXPECT_EQ(mine->filterExpression(), "NAME==\"D*\"");

    auto renamed = dialog();
    // The spaces around the typed name are trimmed before it is stored.
    renamed->nameBox()->setText("  Doors only ");
    renamed->accept();
    EXPECT_EQ(mine->name(), "Doors only");
}

TEST_F(FilterPropDialog, CancelLeavesTheFilterAsItWas) {
    openManager();
    auto d = dialog();
    d->nameBox()->setText("Changed");
    d->grid()->filterCore().setCell(0, kQmFilterColName, false, "D*", -1);
    // Rejecting the dialog writes neither the new name nor the changed row.
    d->reject();
    EXPECT_EQ(mine->name(), "Mine");
    EXPECT_EQ(mine->filterExpression(), "NAME==\"W*\"");
}

TEST_F(FilterPropDialog, EscapedCharactersTypedInTheNameBoxBecomeCharacters) {
    openManager();
    auto d = dialog();
    // The name box turns the typed escape into its character as it is typed, and accept stores the
    // converted name.
    typeInto(d->nameBox(), "Caf\\U+00E9");
    EXPECT_EQ(d->nameBox()->text(), QString::fromUtf8("Caf\xC3\xA9"));
    d->accept();
    EXPECT_EQ(mine->name(), "Caf\xC3\xA9");
}

} // namespace
