// The notice box with its do-not-show-again choice, shown offscreen and answered as a user
// answers it; the choice lands in the user's registry only when the box is confirmed.

#include "BriskoSettings.h"
#include "BriskoUiService.h"
#include "DialogDriver.h"
#include "KtUiOem.h"
#include "QmResourceIds.h"
#include "TempSettingsHome.h"
#include "frame/QmLayerAppsModule.h"
#include "frame/QmMessageBox.h"
#include "manager/QmLayerMsgbox.h"
#include "manager/QmNoticeChoice.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// Every test here uses this one notice id, so all of them share one stored choice.
constexpr int kNotice = QmRes::kNoticeLayerHiddenByFilter;

struct NoticeBoxTest : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(QmLayerAppsModule::instance().loadResources(std::string(BRISKO_MODULE_DIR) +
                                                                "/libQmLayerAppsRes.so"));
    }
    // The stored choice; -1 when nothing is stored.
    long stored() const {
        QmNoticeChoice choice(kNotice);
        BriskoRegKey key;
        std::uint32_t value = 0;
        if (key.open(choice.keyPath()) != Morv::eOk ||
            key.getDword(choice.valueName(), value) != Morv::eOk)
            return -1;
        return value;
    }
    // Writes the choice directly, creating the key if needed, to preset what the registry holds
    // before a notice is shown.
    void store(std::uint32_t value) {
        QmNoticeChoice choice(kNotice);
        BriskoRegKey key;
        ASSERT_EQ(key.create(choice.keyPath()), Morv::eOk);
        ASSERT_EQ(key.setDword(choice.valueName(), value), Morv::eOk);
    }
    // Shows the notice; the user ticks the box or not and presses the button with that id.
    std::uint32_t answer(bool tick, int button) {
        shown = false;
        // whenModal arms a callback for the next QmLayerMsgbox, with a limit of 300, and ties the
        // wait to pending. qmShowNotice then runs the box, and the callback records what was shown
        // and answers it. If no box opens, shown stays false.
        whenModal<QmLayerMsgbox>(
            [=, this](QmLayerMsgbox* box) {
                shown = true;
                title = box->windowTitle().toStdString();
                text = control<QLabel>(box, QmRes::kNoticeMessage)->text().toStdString();
                auto* check = control<QCheckBox>(box, QmRes::kNoticeDontShowAgain);
                startedChecked = check->isChecked();
                if (tick)
                    check->click();
                control<QAbstractButton>(box, button)->click();
            },
            300, &pending);
        return qmShowNotice(kNotice);
    }

    // Owns the wait for a box, which ends with the test.
    QObject pending;
    TempSettingsHome home;
    BriskoScriptedUiService service;
    // Routes message boxes to the scripted service. It is declared after service, so it is
    // destroyed first.
    BriskoUiServiceScope scope{&service};
    bool shown = false;
    // This starts true, so a test sees false only when an opened box really began unchecked.
    bool startedChecked = true;
    std::string title;
    std::string text;
};

TEST_F(NoticeBoxTest, ConfirmedChoiceIsStoredAndAStoredChoiceSuppressesTheBox) {
    // Ticking and pressing OK returns 1 and stores 1. The second call finds the stored 1 and
    // returns it without showing the box.
    EXPECT_EQ(answer(true, kKtUiIdOk), 1u);
    EXPECT_TRUE(shown);
    EXPECT_EQ(title, GetOemProductName());
    EXPECT_EQ(text, LoadModuleString(kNotice));
    EXPECT_FALSE(text.empty());
    EXPECT_FALSE(startedChecked);
    EXPECT_EQ(stored(), 1);

    EXPECT_EQ(answer(false, kKtUiIdOk), 1u);
    EXPECT_FALSE(shown);
}

TEST_F(NoticeBoxTest, ConfirmingUncheckedStoresZeroAndTheBoxKeepsComing) {
    EXPECT_EQ(answer(false, kKtUiIdOk), 0u);
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(answer(false, kKtUiIdOk), 0u);
    EXPECT_TRUE(shown);
}

TEST_F(NoticeBoxTest, CancelStoresNothingEvenWhenTicked) {
    // A stored 0 survives a ticked Cancel. With the value then deleted, a ticked Cancel still
    // leaves nothing stored.
    store(0);
    EXPECT_EQ(answer(true, kKtUiIdCancel), 0u);
    EXPECT_TRUE(shown);
    EXPECT_EQ(stored(), 0);

    BriskoRegKey key;
    QmNoticeChoice choice(kNotice);
    ASSERT_EQ(key.create(choice.keyPath()), Morv::eOk);
    ASSERT_EQ(key.deleteValue(choice.valueName()), Morv::eOk);
    EXPECT_EQ(answer(true, kKtUiIdCancel), 0u);
    EXPECT_EQ(stored(), -1);
}

TEST_F(NoticeBoxTest, WithoutWindowsTheNoticeIsToldAndNothingIsStored) {
    // The batch service opens no windows, so the notice returns 0 and no choice is written.
    BriskoBatchUiService batch;
    BriskoUiServiceScope noWindows(&batch);
    EXPECT_EQ(qmShowNotice(kNotice), 0u);
    EXPECT_EQ(stored(), -1);
}

TEST_F(NoticeBoxTest, ModuleMessageBoxesTakeTheirTextsFromTheLibraryAndGoThroughTheService) {
    // The scripted service answers every request with OK. The caption is empty unless a caption id
    // is passed, and kCmdLayer's string reaches the request as LAYER.
    service.answerMessage(IDOK);
    EXPECT_EQ(qmMessageBoxId(kNotice, MB_OKCANCEL | MB_ICONQUESTION), IDOK);
    EXPECT_EQ(qmMessageBoxId(kNotice, MB_OK | MB_ICONEXCLAMATION, QmRes::kCmdLayer), IDOK);
    ASSERT_EQ(service.requests().size(), 2u);
    EXPECT_EQ(service.requests()[0].text, LoadModuleString(kNotice));
    EXPECT_EQ(service.requests()[0].caption, "");
    EXPECT_EQ(service.requests()[0].type, MB_OKCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(service.requests()[1].caption, "LAYER");
}

} // namespace
