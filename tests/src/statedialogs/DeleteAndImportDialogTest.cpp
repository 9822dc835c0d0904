// The delete question with its four answers, and the selection of the states to import
// from another drawing: every state offered ticked, OK with none ticked refused while the
// dialog stays open, and only the ticked states taken over.

#include "KtDbLayerStateManager.h"
#include "StateDialogFixture.h"
#include "statedialogs/CQmDeleteLayerStateDlg.h"
#include "statedialogs/CQmSelectLayerStateDlg.h"

#include <QLabel>

#include <filesystem>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct DeleteAndImportDialogs : StateDialogFixture {};

// All helpers used below (whenModal, press, control, service, savedState, manager, messages,
// pending) come from StateDialogFixture; this fixture adds nothing to it.
TEST_F(DeleteAndImportDialogs, TheDeleteQuestionEndsWithThePressedButtonsId) {
    // Each answer gets a fresh dialog, so nothing one press leaves behind can reach the next run.
    for (int button : {CQmDeleteLayerStateDlg::kDeleteThis, CQmDeleteLayerStateDlg::kDeleteAll,
                       CQmDeleteLayerStateDlg::kSkipThis, CQmDeleteLayerStateDlg::kCancel}) {
        CQmDeleteLayerStateDlg dialog("Delete layer state \"Plan\"?");
        QString question;
        // The action is registered before DoModal because DoModal blocks until the dialog closes;
        // it reads the question label first and only then presses, since the press ends the
        // dialog.
        whenModal<CQmDeleteLayerStateDlg>(
            [&](CQmDeleteLayerStateDlg* d) {
                question = control<QLabel>(d, CQmDeleteLayerStateDlg::kQuestionId)->text();
                press(d, button);
            },
            300, &pending);
        // DoModal hands back the pressed button's own id, so kSkipThis comes back as kSkipThis
        // rather than as a plain OK or Cancel.
        EXPECT_EQ(dialog.DoModal(), button);
        EXPECT_EQ(question, "Delete layer state \"Plan\"?");
        EXPECT_EQ(dialog.dialogName(), "QmDeleteLayerStateDialog");
    }
}

// The other drawing is written to a file holding three states, and a local state PLAN is saved
// whose name the imported Plan is expected to replace.
TEST_F(DeleteAndImportDialogs, OnlyTheTickedStatesOfTheOtherDrawingAreTakenOver) {
    KtDbDatabase other;
    addLayer(other, "Stairs");
    KtDbLayerStateManager* states = other.getLayerStateManager();
    // The description "theirs" is what later shows that the imported copy, not the local "mine",
    // ended up in the list.
    ASSERT_EQ(states->saveLayerState("Plan", "theirs"), Morv::eOk);
    ASSERT_EQ(states->saveLayerState("Section"), Morv::eOk);
    ASSERT_EQ(states->saveLayerState("Detail"), Morv::eOk);
    // The process id in the file name keeps test processes running side by side from writing to
    // the same file.
    const fs::path file =
        fs::temp_directory_path() / ("brisko-import-" + std::to_string(getpid()) + ".dxf");
    ASSERT_EQ(other.saveAs(file.string()), Morv::eOk);
    savedState("PLAN", "mine");

    // The callback only gathers what it sees; the expectations run after DoModal returns, with the
    // dialog gone.
    struct Seen {
        std::vector<QString> names, spaces;
        std::vector<bool> ticked;
        bool openAfterNoneTicked = false;
        std::size_t messagesAfterNoneTicked = 0;
    } seen;
    whenModal<CQmSelectLayerStateDlg>(
        [&](CQmSelectLayerStateDlg* d) {
            EXPECT_EQ(d->dialogName(), "QmSelectLayerStateDialog");
            auto* list = control<CQmSelectLayerStateListCtrl>(d, CQmSelectLayerStateDlg::kListId);
            QAbstractItemModel* model = list->model();
            // Each row is recorded and then unticked, so the first OK below finds nothing ticked.
            for (int row = 0; row < model->rowCount(); ++row) {
                seen.names.push_back(model->index(row, 0).data().toString());
                seen.spaces.push_back(model->index(row, 1).data().toString());
                seen.ticked.push_back(list->isTicked(row));
                list->setTicked(row, false);
            }
            // This first OK, with nothing ticked, is expected to leave the dialog open and to have
            // shown exactly one message.
            press(d, kKtUiIdOk);
            seen.openAfterNoneTicked = d->isVisible();
            seen.messagesAfterNoneTicked = messages().size();
            list->setTicked(0, true); // Plan: replaces PLAN once the user says so
            list->setTicked(2, true); // Detail
            press(d, kKtUiIdOk);
        },
        300, &pending);
    // Answers are queued before the import runs and are taken in the order the messages appear.
    service.answerMessage(IDOK); // (the none-ticked notice)
    service.answerMessage(IDOK); // replace PLAN
    const int taken =
        manager().importFromDrawing(file.string(), qmImportSelectionChooser(manager(), nullptr));
    // The file is removed before any ASSERT below can end the test early and leave it behind.
    fs::remove(file);

    EXPECT_EQ(taken, 1);
    EXPECT_EQ(seen.names, (std::vector<QString>{"Plan", "Section", "Detail"}));
    EXPECT_EQ(seen.ticked, (std::vector<bool>{true, true, true}));
    // Column 1 holds the state's space; Plan was saved in model space, so it shows that resource
    // string.
    EXPECT_EQ(seen.spaces[0].toStdString(), LoadModuleString(QmRes::kStateSpaceModel));
    EXPECT_TRUE(seen.openAfterNoneTicked);
    EXPECT_EQ(seen.messagesAfterNoneTicked, 1u);
    ASSERT_FALSE(service.requests().empty());
    EXPECT_EQ(service.requests().front().text, LoadModuleString(QmRes::kStateImportNoneTicked));
    EXPECT_EQ(service.requests().front().caption, "BRISKO");
    EXPECT_EQ(service.requests().front().type, MB_OK | MB_ICONQUESTION);
    const QmLayerStateMap& listed = manager().listedStates();
    // Section was left unticked, so only Plan (now "theirs") and Detail are listed.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed.at(0).state->description(), "theirs");
    EXPECT_EQ(listed.at(1).state->name(), "Detail");
    EXPECT_EQ(listed.find("Section"), nullptr);
}

TEST_F(DeleteAndImportDialogs, CancellingTheImportSelectionTakesNothing) {
    QmLayerStateMap candidates;
    auto state = std::make_unique<CQmLayerState>();
    state->setStateName("Plan");
    candidates.add(std::move(state));
    whenModal<CQmSelectLayerStateDlg>([](CQmSelectLayerStateDlg* d) { press(d, kKtUiIdCancel); },
                                      300, &pending);
    // The chooser is called directly on a one-state map, so no drawing file is needed; false means
    // nothing was taken.
    EXPECT_FALSE(qmImportSelectionChooser(manager(), nullptr)(candidates));
    EXPECT_TRUE(manager().listedStates().empty());
    EXPECT_TRUE(messages().empty());
}

} // namespace
