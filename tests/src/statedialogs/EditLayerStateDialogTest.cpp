// The layer state edit dialog: what its list shows, the pickers its cells open and what
// they write into the records, layers added and removed, and OK against Cancel; the record
// edits behind it (flags of several rows, the current layer never frozen) without a window.

#include "KtCmColor.h"
#include "KtDbDictionary.h"
#include "KtDbLinetypeTableRecord.h"
#include "KtEdSysVar.h"
#include "StateDialogFixture.h"
#include "pickers/CMorvLWListBox.h"
#include "pickers/CMorvLWListDia.h"
#include "statedialogs/CQmEditLayerStateDlg.h"
#include "statedialogs/CQmEditLayerStateListCtrl.h"
#include "statedialogs/CQmSelectAddLayerDlg.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QInputDialog>
#include <QListWidget>
#include <QTest>

namespace {

using Column = QmStateEditColumn;

// Helpers that drive the edit dialog through its list, as a user would, and read back what it
// shows.
struct EditLayerStateDialog : StateDialogFixture {
    // Runs the edit dialog on a state; act works in it. DoModal's result.
    int run(CQmLayerState& state, std::function<void(CQmEditLayerStateDlg*)> act) {
        CQmEditLayerStateDlg dialog(manager(), state);
        // The tester watches the list's model for as long as the dialog lives; in Warning mode a
        // broken model contract is reported without ending the test.
        QAbstractItemModelTester tester(&dialog.list()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
        // The action is queued before DoModal, which blocks until act presses a button that closes
        // the dialog.
        whenModal<CQmEditLayerStateDlg>(act, 300, &pending);
        return dialog.DoModal();
    }
    static CQmEditLayerStateListCtrl* listOf(QWidget* d) {
        return control<CQmEditLayerStateListCtrl>(d, CQmEditLayerStateDlg::kListId);
    }
    static QString cell(QWidget* d, int row, Column column) {
        auto& model = listOf(d)->model();
        return model.data(model.index(row, static_cast<int>(column)), Qt::DisplayRole).toString();
    }
    // A click of the mouse on a cell, as the user gives it.
    static void click(QWidget* d, int row, Column column,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        CQmEditLayerStateListCtrl* list = listOf(d);
        // The click lands on the viewport at the cell's centre, so the list's own mouse handling
        // runs instead of a direct model call.
        const QRect r = list->visualRect(list->model().index(row, static_cast<int>(column)));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, r.center());
    }
    static std::vector<std::string> names(const QmLayerStateInfos& infos) {
        std::vector<std::string> out;
        for (const auto& info : infos)
            out.push_back(info->name());
        return out;
    }
};

// OK and Cancel each work on a state of their own, so the Cancel run cannot see the lineweight the
// OK run wrote; LWUNITS 1 makes the labels millimetres.
TEST_F(EditLayerStateDialog, ALineweightChosenInThePickerReachesTheStateOnlyOnOk) {
    ASSERT_EQ(ktedSetVarInt("LWUNITS", 1), kRtNorm);
    for (int button : {kKtUiIdOk, kKtUiIdCancel}) {
        SCOPED_TRACE(button);
        auto& entry = savedState(button == kKtUiIdOk ? "Plan" : "Section");
        QString title, before, after;
        bool currentMarked = false;
        const int result = run(*entry.state, [&](CQmEditLayerStateDlg* d) {
            title = d->windowTitle();
            auto& model = listOf(d)->model();
            // The current layer's row (row 0) carries a decoration and the next row carries none.
            currentMarked = !model.data(model.index(0, 0), Qt::DecorationRole).isNull() &&
                            model.data(model.index(1, 0), Qt::DecorationRole).isNull();
            before = cell(d, 2, Column::kLineweight);
            whenModal<CMorvLWListDia>(
                [](CMorvLWListDia* lw) {
                    // Row 12 of the picker is 50, which the cell shows as "0.50 mm".
                    control<CMorvLWListBox>(lw, CMorvLWListDia::kListId)->setCurrentRow(12);
                    press(lw, kKtUiIdOk);
                },
                300, &pending);
            click(d, 2, Column::kLineweight);
            // The cell is read before OK or Cancel: the list shows 0.50 mm either way, and only OK
            // carries 50 into the record, while Cancel leaves 35.
            after = cell(d, 2, Column::kLineweight);
            press(d, button);
        });
        EXPECT_EQ(result, button);
        EXPECT_EQ(title.toStdString(),
                  LoadModuleString(QmRes::kStateEditTitle) + entry.state->name());
        EXPECT_TRUE(currentMarked);
        EXPECT_EQ(before, "0.35 mm");
        EXPECT_EQ(after, "0.50 mm");
        ASSERT_EQ(entry.infos.size(), 3u);
        EXPECT_EQ(entry.infos[2]->lineWeight(), button == kKtUiIdOk ? 50 : 35);
    }
}

TEST_F(EditLayerStateDialog, LayersAreAddedFromThoseTheStateLacksAndSelectedRowsRemoved) {
    auto& entry = savedState("Plan");
    // Windows gets colour 3 and lineweight 25 so the added record can be checked against the
    // layer; the reload lets the picker offer Windows and Roof.
    addLayer(*db, "Windows", [](KtDbLayerTableRecord* l) {
        l->setColorIndex(3);
        l->setLineWeight(25);
    });
    addLayer(*db, "Roof");
    data.loadLayers();

    QStringList offered;
    std::vector<std::string> shownNames;
    std::size_t messagesWhenNoneLeft = 0;
    bool pickerWhenNoneLeft = false;
    const int result = run(*entry.state, [&](CQmEditLayerStateDlg* d) {
        whenModal<CQmSelectAddLayerDlg>(
            [&](CQmSelectAddLayerDlg* pick) {
                EXPECT_EQ(pick->dialogName(), "QmSelectAddLayerDialog");
                auto* list = control<QListWidget>(pick, CQmSelectAddLayerDlg::kListId);
                for (int i = 0; i < list->count(); ++i)
                    offered << list->item(i)->text();
                // The first offered layer, Windows, is taken; it is expected to arrive as row 3.
                list->item(0)->setSelected(true);
                press(pick, kKtUiIdOk);
            },
            300, &pending);
        press(d, CQmEditLayerStateDlg::kAddLayersId);
        // The rows added are selected: Remove takes them away again; then Doors goes.
        EXPECT_EQ(listOf(d)->selectedRows(), std::vector<std::size_t>{3});
        EXPECT_EQ(cell(d, 3, Column::kName), "Windows");
        EXPECT_EQ(cell(d, 3, Column::kColor), "green");
        listOf(d)->clearSelection();
        // Row 2 (Doors) is selected as a whole row, so Remove drops just that record.
        listOf(d)->selectionModel()->select(listOf(d)->model().index(2, 0),
                                            QItemSelectionModel::Select |
                                                QItemSelectionModel::Rows);
        press(d, CQmEditLayerStateDlg::kRemoveLayersId);
        for (int row = 0; row < listOf(d)->model().rowCount(); ++row)
            shownNames.push_back(cell(d, row, Column::kName).toStdString());

        // Roof is still missing; once it is in, Add says so instead of offering nothing.
        listOf(d)->model().appendLayers({"Roof", "Doors"});
        // With Roof and Doors appended, no layer of the drawing is missing from the state, so Add
        // must show a message and never open this picker.
        whenModal<CQmSelectAddLayerDlg>(
            [&](CQmSelectAddLayerDlg* pick) {
                pickerWhenNoneLeft = true;
                press(pick, kKtUiIdCancel);
            },
            300, &pending);
        press(d, CQmEditLayerStateDlg::kAddLayersId);
        messagesWhenNoneLeft = messages().size();
        // OK writes the rows into the state in their shown order, with the appended ones at the
        // end in the order given: 0, Walls, Windows, Doors, Roof.
        press(d, kKtUiIdOk);
    });
    EXPECT_EQ(result, kKtUiIdOk);
    EXPECT_EQ(offered, (QStringList{"Windows", "Roof"}));
    EXPECT_EQ(shownNames, (std::vector<std::string>{"0", "Walls", "Windows"}));
    EXPECT_FALSE(pickerWhenNoneLeft);
    EXPECT_EQ(messagesWhenNoneLeft, 1u);
    EXPECT_EQ(messages(), std::vector<std::string>{LoadModuleString(QmRes::kStateNoLayersToAdd)});
    EXPECT_EQ(service.requests().back().type, MB_OK | MB_ICONINFORMATION);
    // The added record was captured from the layer as it is.
    EXPECT_EQ(names(entry.infos),
              (std::vector<std::string>{"0", "Walls", "Windows", "Doors", "Roof"}));
    // Windows keeps the colour 3 and lineweight 25 set on its layer, and Doors comes back with the
    // 35 it had.
    EXPECT_EQ(entry.infos[2]->colorIndex(), 3);
    EXPECT_EQ(entry.infos[2]->lineWeight(), 25);
    EXPECT_EQ(entry.infos[3]->lineWeight(), 35);
}

TEST_F(EditLayerStateDialog, ColourLinetypeAndPlotStyleCellsOpenTheirPickers) {
    // A drawing with named plot styles, a second linetype and a plot style to choose.
    db->setHeaderVar("$PSTYLEMODE", 290, "0");
    auto* dashed = new KtDbLinetypeTableRecord();
    ASSERT_EQ(dashed->setName("DASHED"), Morv::eOk);
    ASSERT_EQ(change<KtDbSymbolTable>(db->linetypeTableId(),
                                      [&](KtDbSymbolTable* t) { return t->add(dashed); }),
              Morv::eOk);
    // The id is read before close, since only the id is used afterwards.
    const KtDbObjectId dashedId = dashed->objectId();
    dashed->close();
    auto* thin = new KtDbPlaceHolder();
    KtDbObjectId thinId;
    ASSERT_EQ(change<KtDbDictionary>(
                  db->plotStyleNameDictionaryId(),
                  [&](KtDbDictionary* dict) { return dict->setAt("Thin", thin, thinId); }),
              Morv::eOk);
    thin->close();
    auto& entry = savedState("Plan");

    KtCmColor teal;
    teal.setRGB(10, 120, 130);
    // The service answers the colour and linetype pickers with teal and DASHED when the cells are
    // clicked.
    service.answerColor(teal);
    service.answerLinetype(dashedId);
    QStringList styles;
    const int result = run(*entry.state, [&](CQmEditLayerStateDlg* d) {
        click(d, 1, Column::kColor);
        click(d, 1, Column::kLinetype);
        // The plot-style cell opens a QInputDialog whose combo lists the named styles; the test
        // picks Thin from it.
        whenModal<QInputDialog>(
            [&](QInputDialog* input) {
                styles = input->comboBoxItems();
                input->setTextValue("Thin");
                input->accept();
            },
            300, &pending);
        click(d, 1, Column::kPlotStyle);
        press(d, kKtUiIdOk);
    });
    EXPECT_EQ(result, kKtUiIdOk);
    const CQmLayerStateInfo& walls = *entry.infos[1];
    // Teal was set with red 10, green 120 and blue 130, which are 0x0A, 0x78 and 0x82, and this
    // packs to 0x82780A.
    EXPECT_EQ(walls.trueColor(), 0x82780A); // blue, green, red from the high byte down
    EXPECT_EQ(walls.colorIndex(), teal.colorIndex());
    EXPECT_EQ(walls.linetype(), "DASHED");
    EXPECT_EQ(walls.plotStyle(), "Thin");
    EXPECT_TRUE(styles.contains("Thin"));
    // The pickers started from the record's values.
    ASSERT_GE(service.requests().size(), 2u);
    // The colour picker was asked first and opened on the record's own colour, red, with
    // allowMetaColor off.
    EXPECT_EQ(service.requests()[0].color, "red");
    EXPECT_FALSE(service.requests()[0].allowMetaColor);
}

// The fixture's drawing is colour-dependent, so the plot-style cell opens no input and the style
// is derived from the colour index: index 5 gives "Color_5".
TEST_F(EditLayerStateDialog, InColourDependentDrawingsThePlotStyleFollowsTheColour) {
    auto& entry = savedState("Plan");
    KtCmColor blue;
    blue.setColorIndex(5);
    service.answerColor(blue);
    bool inputShown = false;
    run(*entry.state, [&](CQmEditLayerStateDlg* d) {
        click(d, 1, Column::kColor);
        whenModal<QInputDialog>(
            [&](QInputDialog* input) {
                inputShown = true;
                input->reject();
            },
            300, &pending);
        click(d, 1, Column::kPlotStyle);
        press(d, kKtUiIdOk);
    });
    EXPECT_FALSE(inputShown);
    EXPECT_EQ(entry.infos[1]->colorIndex(), 5);
    // A colour chosen by index leaves the true colour at -1.
    EXPECT_EQ(entry.infos[1]->trueColor(), -1);
    EXPECT_EQ(entry.infos[1]->plotStyle(), "Color_5");
}

TEST_F(EditLayerStateDialog, AClickOnARowOfTheSelectionChangesEverySelectedRow) {
    auto& entry = savedState("Plan");
    run(*entry.state, [&](CQmEditLayerStateDlg* d) {
        listOf(d)->selectAll();
        // With all three rows selected, one click on row 2 locks every row, and the selection
        // survives the click.
        click(d, 2, Column::kLocked);
        EXPECT_EQ(listOf(d)->selectedRows().size(), 3u);
        // A click outside the selection changes that row alone.
        listOf(d)->clearSelection();
        // With no selection, only row 1 loses its plot flag and row 2 keeps it.
        click(d, 1, Column::kPlot);
        EXPECT_FALSE(QmLayerStateEditor::shownPlottable(d->editor().record(1)));
        EXPECT_TRUE(QmLayerStateEditor::shownPlottable(d->editor().record(2)));
        // Space edits the cell last clicked, as a click does.
        QTest::keyClick(listOf(d), Qt::Key_Space);
        press(d, kKtUiIdOk);
    });
    for (const auto& info : entry.infos)
        EXPECT_TRUE(info->flags() & QmLayerFlag::kLocked) << info->name();
    EXPECT_TRUE(entry.infos[1]->flags() & QmLayerFlag::kPlottable);
}

TEST_F(EditLayerStateDialog, FlagEditsFollowWhatTheClickedRowShowsAndNeverFreezeTheCurrentLayer) {
    auto& entry = savedState("Plan");
    // Doors is frozen only in the viewport, yet it still shows as frozen.
    entry.infos[2]->setFlags(entry.infos[2]->flags() | QmLayerFlag::kViewportFrozen);
    QmLayerStateEditor editor(manager(), *entry.state);
    ASSERT_EQ(editor.size(), 3u);
    const std::vector<std::size_t> all{0, 1, 2};

    // Doors shows frozen (in the viewport): a click on it thaws all, both freezes cleared.
    EXPECT_TRUE(QmLayerStateEditor::shownFrozen(editor.record(2)));
    // toggle reports true when it changed something; clicking a row shown frozen thaws every row
    // in the list, clearing both freeze bits.
    EXPECT_TRUE(editor.toggle(Column::kFrozen, 2, all));
    for (std::size_t row : all)
        EXPECT_EQ(
            editor.record(row).flags() & (QmLayerFlag::kFrozen | QmLayerFlag::kViewportFrozen), 0);
    EXPECT_TRUE(messages().empty());

    // Freezing all skips the current layer (row 0) and says so once.
    EXPECT_TRUE(editor.toggle(Column::kFrozen, 1, all));
    EXPECT_FALSE(editor.record(0).flags() & QmLayerFlag::kFrozen);
    EXPECT_TRUE(editor.record(1).flags() & QmLayerFlag::kFrozen);
    EXPECT_TRUE(editor.record(2).flags() & QmLayerFlag::kFrozen);
    EXPECT_EQ(messages(),
              std::vector<std::string>{LoadModuleString(QmRes::kStateFreezeCurrentRefused)});

    // The on column shows the opposite of the off bit.
    EXPECT_TRUE(editor.toggle(Column::kOn, 0, {0, 1}));
    EXPECT_TRUE(editor.record(0).flags() & QmLayerFlag::kOff);
    EXPECT_TRUE(editor.record(1).flags() & QmLayerFlag::kOff);
    EXPECT_TRUE(editor.toggle(Column::kOn, 0, {0}));
    EXPECT_FALSE(editor.record(0).flags() & QmLayerFlag::kOff);

    EXPECT_TRUE(editor.toggle(Column::kNewViewportFrozen, 2, {2}));
    EXPECT_TRUE(editor.record(2).flags() & QmLayerFlag::kNewViewportFrozen);
    // Colour is not a flag column, so toggle leaves the record unchanged and returns false.
    EXPECT_FALSE(editor.toggle(Column::kColor, 2, {2}));

    // Without colours in its mask a state's true colours are stand-ins: the index shows.
    entry.infos[1]->setTrueColor(0xFFFFFF);
    entry.state->setRestoreMask(QmRestoreMask::kAll & ~QmRestoreMask::kColor);
    // With colour left out of the mask, the true colour 0xFFFFFF is ignored and the index (red)
    // shows; with the full mask, the true colour is used instead.
    EXPECT_EQ(QmLayerStateEditor(manager(), *entry.state).color(1).colorNameForDisplay(), "red");
    entry.state->setRestoreMask(QmRestoreMask::kAll);
    EXPECT_TRUE(QmLayerStateEditor(manager(), *entry.state).color(1).isByColor());

    // Nothing reaches the state before applyToState.
    EXPECT_TRUE(entry.infos[2]->flags() & QmLayerFlag::kViewportFrozen);
    // The duplicate index removes only one row, so only Walls and Doors are left to apply.
    editor.removeRows({0, 0});
    editor.applyToState();
    EXPECT_EQ(names(entry.infos), (std::vector<std::string>{"Walls", "Doors"}));
    EXPECT_TRUE(entry.infos[1]->flags() & QmLayerFlag::kNewViewportFrozen);
}

// Two hundred records named L0 to L199 are removed through the model, with runs, a duplicate and
// an out-of-range index.
TEST_F(EditLayerStateDialog, RemovingScatteredRowsKeepsTheOthersInOrder) {
    auto& entry = savedState("Plan");
    entry.infos.clear();
    for (int i = 0; i < 200; ++i) {
        auto info = std::make_unique<CQmLayerStateInfo>("Normal");
        info->setLayerName("L" + std::to_string(i));
        entry.infos.push_back(std::move(info));
    }
    QmLayerStateEditor editor(manager(), *entry.state);
    QmEditLayerStateModel model(editor, true);
    // Fatal mode ends the test at the first broken row-removal signal.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Every even row (100 runs of one row), the last twice, and one past the end.
    std::vector<std::size_t> rows{198, 500};
    for (std::size_t r = 0; r < 200; r += 2)
        rows.push_back(r);
    model.removeRecords(rows);
    ASSERT_EQ(model.rowCount(), 100);
    ASSERT_EQ(editor.size(), 100u);
    // Only the odd names survive, so row r holds L(2r+1): row 0 is L1 and row 99 is L199.
    for (int row = 0; row < 100; ++row)
        EXPECT_EQ(model.index(row, 0).data().toString(), QString("L%1").arg(2 * row + 1));
    // A few runs are removed run by run.
    model.removeRecords({0, 1, 50, 99});
    EXPECT_EQ(model.rowCount(), 96);
    EXPECT_EQ(model.index(0, 0).data().toString(), "L5");
    EXPECT_EQ(model.index(95, 0).data().toString(), "L197");
}

} // namespace
