// The Qt user-interface service's message boxes and file dialogs, driven as a user would.

#include "BriskoQtUiService.h"
#include "KtUiOem.h"
#include "NoriInterfaces.h"
#include "DialogDriver.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

// Each case holds the flags, the button pressed, with NoButton meaning Escape, and the expected
// return code and icon. The cases trace that Escape gives IDNO for yes/no and IDCANCEL when a
// cancel button exists.
TEST(QtUiService, MessageBoxShowsTheProductNameAndMapsItsButtons) {
    BriskoQtUiService service;
    struct Case {
        int type;
        QMessageBox::StandardButton press; // NoButton: Escape
        int answer;
        QMessageBox::Icon icon;
    } cases[] = {
        {MB_OK | MB_ICONEXCLAMATION, QMessageBox::Ok, IDOK, QMessageBox::Warning},
        {MB_YESNO | MB_ICONQUESTION, QMessageBox::Yes, IDYES, QMessageBox::Question},
        {MB_YESNO | MB_ICONQUESTION, QMessageBox::NoButton, IDNO, QMessageBox::Question},
        {MB_YESNOCANCEL, QMessageBox::No, IDNO, QMessageBox::NoIcon},
        {MB_YESNOCANCEL | MB_ICONSTOP, QMessageBox::NoButton, IDCANCEL, QMessageBox::Critical},
        {MB_OKCANCEL | MB_ICONINFORMATION, QMessageBox::NoButton, IDCANCEL,
         QMessageBox::Information},
    };
    for (const Case& c : cases) {
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // Registered before the call that opens the box. It records the title and icon, then
        // answers the box as a user would.
        whenModal<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            icon = box->icon();
            if (c.press == QMessageBox::NoButton) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(box, &escape);
            } else {
                box->button(c.press)->click();
            }
        });
        // The caption argument is empty, yet the title is expected to be the product name.
        EXPECT_EQ(service.messageBox("Text", "", c.type), c.answer) << c.type;
        EXPECT_EQ(title, "Brisko");
        EXPECT_EQ(icon, c.icon) << c.type;
    }
    EXPECT_STREQ(GetOemProductName(), "Brisko");
    EXPECT_FALSE(GetOemAppIcon().isNull());
}

TEST(QtUiService, FileDialogOfTheIoManagerGivesTheTypedPath) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string folder = dir.path().toStdString();
    // A file already in the folder keeps the dialog from starting on an empty folder.
    std::ofstream(folder + "/old.las") << "x";
    // The scope keeps the Qt service installed for the rest of the test.
    BriskoUiServiceScope scope(briskoInstallQtUiService());
    NoriIOManagerInterface* io = getNoriInterfaces()->getIOManagerInterface();

    QStringList filters;
    whenModal<QFileDialog>([&](QFileDialog* d) {
        filters = d->nameFilters();
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        // filterIndex 1 selects filters.value(1), which is "Drawings (*.dxf *.dwg)".
        EXPECT_EQ(d->selectedNameFilter(), filters.value(1));
        auto* name = d->findChild<QLineEdit*>("fileNameEdit");
        // Only "new" is typed. The expected result is folder/new.las, with the default extension
        // "las" added even though the Drawings filter is selected.
        name->setText("new");
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(name, &enter);
    });
    resbuf* rb = nullptr;
    int filterIndex = 1;
    // The filter string holds description|pattern pairs. A description without a pattern in
    // parentheses gets one added, with semicolons turned into spaces, so "Drawings" with
    // "*.dxf;*.dwg" becomes "Drawings (*.dxf *.dwg)".
    ASSERT_EQ(io->fileDialog("Export", "", "las", 0x8080001,
                             "States (*.las)|*.las|Drawings|*.dxf;*.dwg|", &rb, folder.c_str(),
                             &filterIndex),
              kRtNorm);
    EXPECT_EQ(filters, (QStringList{"States (*.las)", "Drawings (*.dxf *.dwg)"}));
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->restype, kRtStr);
    EXPECT_EQ(std::string(rb->resval.rstring), folder + "/new.las");
    // Releases the result buffer that fileDialog filled in.
    ktutRelRb(rb);

    whenModal<QFileDialog>([](QFileDialog* d) {
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
        // Cancelling must give kRtCan and leave rb null, here with null title and extension and no
        // filterIndex.
        d->reject();
    });
    EXPECT_EQ(
        io->fileDialog("Import", nullptr, nullptr, 0x18080002, "States|*.las", &rb, folder.c_str()),
        kRtCan);
    EXPECT_EQ(rb, nullptr);
}
