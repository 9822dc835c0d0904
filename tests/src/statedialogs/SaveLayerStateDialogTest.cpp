// The dialog of a new layer state: OK only with a name, the refused characters, the
// question before a state of the same name (in any letter case) is replaced, and what a
// saved state records.

#include "StateDialogFixture.h"
#include "statedialogs/CQmSaveLayerStateDlg.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

struct SaveLayerStateDialog : StateDialogFixture {
    // Runs the dialog; act answers it. DoModal's result.
    int run(CQmSaveLayerStateDlg& dialog, std::function<void(CQmSaveLayerStateDlg*)> act) {
        // The answer is queued before DoModal because DoModal does not return until the dialog
        // closes, so act must run from inside the modal loop. Parenting the wait to pending ties
        // it to the fixture, so it ends with the test.
        whenModal<CQmSaveLayerStateDlg>(act, 300, &pending);
        return dialog.DoModal();
    }
    static QComboBox* nameBox(QWidget* d) {
        return control<QComboBox>(d, CQmSaveLayerStateDlg::kNameId);
    }
    static QLineEdit* descriptionBox(QWidget* d) {
        return control<QLineEdit>(d, CQmSaveLayerStateDlg::kDescriptionId);
    }
    static bool okEnabled(QWidget* d) {
        // This reads OK's enabled state. The tests use it to follow the rule that OK waits for a
        // name with at least one non-blank character.
        return control<QAbstractButton>(d, kKtUiIdOk)->isEnabled();
    }
};

// One saved state is listed and the name box has focus. OK stays disabled while the name is empty
// or only spaces, and becomes enabled once a non-blank character appears, even with spaces around
// it. Cancel then leaves the one state and reports no new state.
TEST_F(SaveLayerStateDialog, OkWaitsForANameThatIsMoreThanBlanks) {
    savedState("Plan");
    bool startsDisabled = true, blanksDisabled = true, nameEnabled = false;
    bool nameHasFocus = false;
    QStringList listed;
    CQmSaveLayerStateDlg dialog(manager());
    EXPECT_EQ(dialog.dialogName(), "QmSaveLayerStateDialog");
    const int result = run(dialog, [&](CQmSaveLayerStateDlg* d) {
        QComboBox* name = nameBox(d);
        // Focus may land on the combo box itself or on its embedded line edit, and either counts
        // as the name box having focus.
        nameHasFocus = d->focusWidget() == name || d->focusWidget() == name->lineEdit();
        for (int i = 0; i < name->count(); ++i)
            listed << name->itemText(i);
        startsDisabled = !okEnabled(d);
        typeInto(name->lineEdit(), "   ");
        blanksDisabled = !okEnabled(d);
        // If this press closed the dialog, the typing below would reach a dialog that is already
        // gone and the test would fail on the lines that follow.
        press(d, kKtUiIdOk); // a disabled button does nothing
        typeInto(name->lineEdit(), "  x ");
        nameEnabled = okEnabled(d);
        press(d, kKtUiIdCancel);
    });
    EXPECT_EQ(result, kKtUiIdCancel);
    EXPECT_TRUE(nameHasFocus);
    EXPECT_EQ(listed, QStringList{"Plan"});
    EXPECT_TRUE(startsDisabled);
    EXPECT_TRUE(blanksDisabled);
    EXPECT_TRUE(nameEnabled);
    EXPECT_EQ(manager().listedStates().size(), 1u);
    EXPECT_FALSE(dialog.createdNewState());
}

// The name and description are typed with spaces around them, and the saved state holds them
// trimmed. The space kind set before DoModal is recorded, the restore mask is kAll, and the
// entries follow the fixture's layers in table order.
TEST_F(SaveLayerStateDialog, ANewStateRecordsEveryLayerTheNameDescriptionAndSpace) {
    CQmSaveLayerStateDlg dialog(manager());
    dialog.setSpaceKind(QmSpaceKind::kLayout);
    const int result = run(dialog, [](CQmSaveLayerStateDlg* d) {
        typeInto(nameBox(d)->lineEdit(), "  Ground floor ");
        typeInto(descriptionBox(d), " walls only ");
        press(d, kKtUiIdOk);
    });
    EXPECT_EQ(result, kKtUiIdOk);
    EXPECT_TRUE(dialog.createdNewState());
    const auto* entry = manager().listedStates().find("Ground floor");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->state->description(), "walls only");
    EXPECT_EQ(entry->state->spaceKind(), QmSpaceKind::kLayout);
    EXPECT_EQ(entry->state->restoreMask(), QmRestoreMask::kAll);
    std::vector<std::string> layers;
    for (const auto& info : entry->infos)
        layers.push_back(info->name());
    EXPECT_EQ(layers, (std::vector<std::string>{"0", "Walls", "Doors"}));
    // Entry 1 is Walls, and its colour index 1 is the value the fixture's SetUp gave it.
    EXPECT_EQ(entry->infos[1]->colorIndex(), 1);
}

TEST_F(SaveLayerStateDialog, EveryForbiddenCharacterIsRefusedWithTheWarning) {
    // The expected warning is three module strings joined in order, with nothing between them.
    const std::string warning = LoadModuleString(QmRes::kStateNameCharsStart) +
                                LoadModuleString(QmRes::kStateNameCharsList) +
                                LoadModuleString(QmRes::kStateNameCharsEnd);
    // Each refused character is tried in the middle of a name, "A" + c + "B", so the refusal
    // cannot come from a rule about the ends of a name.
    for (char c : std::string("<,>/?'\"\\|;:=*")) {
        // Clearing the service before each character leaves messages() holding only that
        // character's warning.
        service.clear();
        const std::string name = std::string("A") + c + "B";
        EXPECT_EQ(qmSaveLayerStateAs(manager(), name, "", 0), QmSaveStateResult::kRefused) << name;
        EXPECT_EQ(messages(), std::vector<std::string>{warning}) << name;
        EXPECT_EQ(service.requests().back().type, MB_OK | MB_ICONEXCLAMATION);
    }
    // None of the refused names became a state.
    EXPECT_TRUE(manager().listedStates().empty());

    // In the dialog the warning keeps it open, and the name can be put right.
    service.clear();
    bool openAfterWarning = false;
    CQmSaveLayerStateDlg dialog(manager());
    const int result = run(dialog, [&](CQmSaveLayerStateDlg* d) {
        typeInto(nameBox(d)->lineEdit(), "Plan:1");
        press(d, kKtUiIdOk);
        // This is read straight after the refused OK. The dialog must still be shown, with exactly
        // the one warning, so that the corrected name can then be accepted.
        openAfterWarning = d->isVisible() && messages().size() == 1;
        typeInto(nameBox(d)->lineEdit(), "Plan 1");
        press(d, kKtUiIdOk);
    });
    EXPECT_TRUE(openAfterWarning);
    EXPECT_EQ(result, kKtUiIdOk);
    EXPECT_EQ(dialog.savedName(), "Plan 1");
    EXPECT_EQ(manager().listedStates().size(), 1u);
}

TEST_F(SaveLayerStateDialog, ANameInOtherLetterCaseAsksAndReplacesTheOneState) {
    // The state is saved while Walls has colour 1, then Walls is set to 5 and loadLayers re-reads
    // the layers. A replaced state that shows 5 has therefore recorded the layers again instead of
    // keeping the old entries.
    savedState("Plan", "old text");
    // The layer changes after the state was saved; a replaced state records it anew.
    ASSERT_EQ(change<KtDbLayerTableRecord>(
                  layerId("Walls"), [](KtDbLayerTableRecord* l) { return l->setColorIndex(5); }),
              Morv::eOk);
    data.loadLayers();

    // The two answers are used in the order the questions come: the first OK press gets IDCANCEL
    // and the second gets IDOK.
    service.answerMessage(IDCANCEL); // first: keep the state, and the dialog stays open
    service.answerMessage(IDOK);     // then: replace it
    bool openAfterCancel = false;
    QString chosenDescription;
    CQmSaveLayerStateDlg dialog(manager());
    const int result = run(dialog, [&](CQmSaveLayerStateDlg* d) {
        // Picking the listed state shows its description.
        nameBox(d)->setCurrentIndex(0);
        // In Qt, setCurrentIndex alone does not emit activated, which only a user's pick sends.
        // The signal is emitted here to stand for the user choosing the listed state.
        emit nameBox(d)->activated(0);
        chosenDescription = descriptionBox(d)->text();
        // "PLAN" matches the saved "Plan" only when letter case is ignored, which is what makes
        // the dialog ask.
        typeInto(nameBox(d)->lineEdit(), "PLAN");
        typeInto(descriptionBox(d), "new text");
        press(d, kKtUiIdOk);
        openAfterCancel = d->isVisible();
        press(d, kKtUiIdOk);
    });
    EXPECT_EQ(chosenDescription, "old text");
    EXPECT_TRUE(openAfterCancel);
    EXPECT_EQ(result, kKtUiIdOk);
    EXPECT_FALSE(dialog.createdNewState());
    char question[256];
    // The expected question is the resource text formatted with the stored name "Plan", not the
    // typed "PLAN".
    std::snprintf(question, sizeof question, LoadModuleString(QmRes::kStateAskReplace).c_str(),
                  "Plan");
    // The question is asked once for each OK press, so it appears twice.
    EXPECT_EQ(messages(), (std::vector<std::string>{question, question}));
    EXPECT_EQ(service.requests().front().type, MB_OKCANCEL | MB_ICONQUESTION);
    ASSERT_EQ(manager().listedStates().size(), 1u);
    const auto& entry = manager().listedStates().at(0);
    // The replaced state keeps its stored spelling "Plan" and takes the new description.
    EXPECT_EQ(entry.state->name(), "Plan");
    EXPECT_EQ(entry.state->description(), "new text");
    EXPECT_EQ(entry.infos[1]->colorIndex(), 5);
}

TEST_F(SaveLayerStateDialog, AStateOfAnExternalReferenceIsNotOfferedNorSavedOver) {
    auto& xref = savedState("site_Plan", "theirs");
    // The state is marked as belonging to an external reference after it was saved, so it is
    // listed in the manager but must not be offered.
    xref.state->setSpaceKind(QmSpaceKind::kXref);
    savedState("Plan");
    QStringList offered;
    CQmSaveLayerStateDlg dialog(manager());
    run(dialog, [&](CQmSaveLayerStateDlg* d) {
        for (int i = 0; i < nameBox(d)->count(); ++i)
            offered << nameBox(d)->itemText(i);
        press(d, kKtUiIdCancel);
    });
    EXPECT_EQ(offered, QStringList{"Plan"});

    // "SITE_PLAN" matches the xref state only when case is ignored. The save is refused with the
    // name-in-use message, the xref state keeps its description, and no third state appears.
    EXPECT_EQ(qmSaveLayerStateAs(manager(), "SITE_PLAN", "mine", 0), QmSaveStateResult::kRefused);
    EXPECT_EQ(messages(), std::vector<std::string>{LoadModuleString(QmRes::kStateNameInUse)});
    EXPECT_EQ(xref.state->description(), "theirs");
    EXPECT_EQ(manager().listedStates().size(), 2u);
}

} // namespace
