// Dialog bases: the modal run's results and the place a dialog keeps under its name.

#include "KtUiDialog.h"
#include "KtUiFrame.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(DialogFramework, DoModalGivesTheHostsResultCodes) {
    struct Case {
        const char* what;
        std::function<void(CKtUiDialog&)> end;
        int result;
    };
    // Each way of ending a modal run, paired with the code DoModal must return; EndDialog passes
    // its code through unchanged, as 3061 shows.
    const Case cases[] = {
        {"accept", [](CKtUiDialog& d) { d.accept(); }, kKtUiIdOk},
        {"reject", [](CKtUiDialog& d) { d.reject(); }, kKtUiIdCancel},
        {"close", [](CKtUiDialog& d) { d.close(); }, kKtUiIdCancel},
        {"EndDialog ok", [](CKtUiDialog& d) { d.EndDialog(kKtUiIdOk); }, kKtUiIdOk},
        {"EndDialog cancel", [](CKtUiDialog& d) { d.EndDialog(kKtUiIdCancel); }, kKtUiIdCancel},
        {"EndDialog own code", [](CKtUiDialog& d) { d.EndDialog(3061); }, 3061},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CKtUiDialog dialog(QStringLiteral("TestResultDialog"));
        // A zero-time timer fires only once DoModal has entered its loop, so the dialog is ended
        // from inside the modal run.
        QTimer::singleShot(0, &dialog, [&] { c.end(dialog); });
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST(DialogFramework, DialogsWithoutAParentBelongToTheMainFrame) {
    QMainWindow frame;
    // While a main frame is set, a dialog made without a parent takes the frame as its parent; one
    // given a parent keeps it.
    ktedSetMorvFrame(&frame);
    CKtUiDialog owned(QStringLiteral("TestOwnedDialog"));
    QWidget other;
    CKtUiDialog child(QStringLiteral("TestChildDialog"), &other);
    // Clearing the frame afterwards leaves the parents already given untouched, and leaves
    // ktedGetMorvFrame null for the tests that follow.
    ktedSetMorvFrame(nullptr);
    EXPECT_EQ(owned.parentWidget(), &frame);
    EXPECT_EQ(child.parentWidget(), &other);
    EXPECT_EQ(ktedGetMorvFrame(), nullptr);
}

QRect showAndHide(const QString& name, const QRect* place) {
    CKtUiDialog dialog(name);
    dialog.show();
    // The geometry is set after show and read while the dialog is still shown, so it is the place
    // a shown dialog had.
    if (place)
        dialog.setGeometry(*place);
    QRect shown = dialog.geometry();
    dialog.hide();
    return shown;
}

TEST(DialogFramework, PlaceAndSizeAreKeptByDialogName) {
    const QRect place(140, 90, 333, 222);
    showAndHide(QStringLiteral("TestPlacedDialog"), &place);
    // The lower-case name gets the same place, so names match without regard to case; a different
    // name does not get it.
    EXPECT_EQ(showAndHide(QStringLiteral("testplaceddialog"), nullptr), place);
    EXPECT_NE(showAndHide(QStringLiteral("TestOtherDialog"), nullptr), place);

    QRect saved;
    EXPECT_TRUE(CJdUiDialog::savedGeometry(QStringLiteral("TestPlacedDialog"), saved));
    EXPECT_EQ(saved, place);
    // A dialog without a name keeps nothing.
    EXPECT_FALSE(CJdUiDialog::savedGeometry(QString(), saved));
    // A name cannot reach into another dialog's key.
    EXPECT_FALSE(CJdUiDialog::savedGeometry(QStringLiteral("TestPlacedDialog\\..\\X"), saved));
}

TEST(DialogFramework, APlaceOnAScreenThatIsGoneComesBackOnScreen) {
    const QRect away(-3000, 9000, 300, 200);
    showAndHide(QStringLiteral("TestAwayDialog"), &away);
    // Shown again under the same name, the far-off place comes back onto the primary screen's
    // available area but keeps its size.
    QRect shown = showAndHide(QStringLiteral("TestAwayDialog"), nullptr);
    EXPECT_EQ(shown.size(), away.size());
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(shown));
}

} // namespace
