/*
 * Answers the host's questions to the user with windows. Message boxes are built from the type
 * bits, the file dialog is filled from a request structure that gets the chosen filter written
 * back, the colour and linetype dialogs are modal, and help pages open through the desktop's URL
 * handler. Every window is given dialogParent() as its parent, so it stacks over the asking dialog
 * when there is one. briskoInstallQtUiService registers one function-local instance as the current
 * service.
 */
#include "BriskoQtUiService.h"

#include "BriskoColorDialog.h"
#include "BriskoLinetypeDialog.h"
#include "KtCmColor.h"
#include "KtUiFrame.h"
#include "KtUiOem.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace {

// A filter pair as a Qt name filter: "Description (*.a *.b)". A description that ends in
// its own "(...)" has it replaced, so that the patterns shown are the ones used.
QString nameFilter(const std::string& description, const std::string& patterns) {
    // Example: description "Drawings (*.dwg)" with patterns "*.dwg;*.dxf" loses its own "(*.dwg)"
    // and becomes "Drawings (*.dwg *.dxf)".
    QString d = QString::fromStdString(description).trimmed();
    if (d.endsWith(')') && d.contains('('))
        d = d.left(d.lastIndexOf('(')).trimmed();
    // Semicolon-separated patterns become the space-separated list that Qt expects; simplified()
    // squeezes any runs of blanks to one.
    QString p = QString::fromStdString(patterns).replace(';', ' ').simplified();
    return QStringLiteral("%1 (%2)").arg(d, p);
}

} // namespace

QWidget* BriskoQtUiService::dialogParent() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* frame = ktedGetMorvFrame())
        return frame;
    return QApplication::activeWindow();
}

// Returns the id of the button the user clicked. An empty caption falls back to the product name.
int BriskoQtUiService::messageBox(const std::string& text, const std::string& caption, int type) {
    QMessageBox box(dialogParent());
    box.setWindowTitle(QString::fromStdString(caption.empty() ? GetOemProductName() : caption));
    box.setWindowIcon(GetOemAppIcon());
    box.setText(QString::fromStdString(text));
    // Only the icon bits are read. Any other value leaves the box without an icon.
    switch (type & MB_ICONMASK) {
    case MB_ICONSTOP:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONEXCLAMATION:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    struct Button {
        QMessageBox::StandardButton qt;
        int id;
    };
    std::vector<Button> buttons;
    // Any type not listed here, including a plain OK box, gets a single OK button. The button list
    // is therefore never empty, which front() relies on below.
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNOCANCEL:
        buttons = {
            {QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        break;
    default:
        buttons = {{QMessageBox::Ok, IDOK}};
        break;
    }
    for (const Button& b : buttons)
        box.addButton(b.qt);
    // The first button of the set is the default, e.g. Yes for MB_YESNOCANCEL.
    box.setDefaultButton(buttons.front().qt);
    // Escape (and closing the box) is the safe answer.
    int safe = BriskoBatchUiService::safeAnswer(type);
    // The escape button is set only when the safe answer is one of the buttons shown.
    for (const Button& b : buttons)
        if (b.id == safe)
            box.setEscapeButton(b.qt);
    box.exec();
    // A box closed without a click on a listed button reports the safe answer.
    for (const Button& b : buttons)
        if (box.clickedButton() == box.button(b.qt))
            return b.id;
    return safe;
}

int BriskoQtUiService::fileDialog(BriskoFileRequest& request, std::string& path) {
    // Cleared first, so every cancel path leaves the caller with an empty path.
    path.clear();
    QFileDialog dialog(dialogParent(), QString::fromStdString(request.title));
    // The same dialog everywhere, and one that tests can drive.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    bool save = (request.flags & kBriskoFileSave) != 0;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts a new name; opening insists on a file that exists.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.defaultExtension.empty())
        dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    QStringList filters;
    for (const auto& [description, patterns] : briskoSplitFileFilter(request.filter))
        filters << nameFilter(description, patterns);
    // Without any usable filter the dialog still offers all files.
    if (filters.isEmpty())
        filters << QFileDialog::tr("All files (*)");
    dialog.setNameFilters(filters);
    // An index outside the list is ignored and Qt's first filter stays selected.
    if (request.filterIndex >= 0 && request.filterIndex < filters.size())
        dialog.selectNameFilter(filters[request.filterIndex]);
    if (!request.initialFolder.empty())
        dialog.setDirectory(QString::fromStdString(request.initialFolder));
    if (!request.defaultName.empty())
        dialog.selectFile(QString::fromStdString(request.defaultName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return kRtCan;
    // The filter that was used goes back into the request. A filter that is not found (-1) is
    // stored as 0.
    request.filterIndex = std::max<int>(filters.indexOf(dialog.selectedNameFilter()), 0);
    path = dialog.selectedFiles().front().toStdString();
    // An accepted dialog that yields an empty path is still reported as a cancel.
    return path.empty() ? kRtCan : kRtNorm;
}

bool BriskoQtUiService::colorDialog(KtCmColor& color, bool allowMetaColor,
                                    const KtCmColor& currentLayerColor, int tabs) {
    BriskoColorDialog dialog(color, allowMetaColor, currentLayerColor, tabs, dialogParent());
    // On cancel the caller's colour is left untouched.
    if (dialog.DoModal() != kKtUiIdOk)
        return false;
    color = dialog.color();
    return true;
}

bool BriskoQtUiService::chooseLinetype(KtDbDatabase* db, KtDbObjectId current,
                                       KtDbObjectId& chosen) {
    BriskoLinetypeDialog dialog(db, current, dialogParent());
    // A dialog that was accepted without a linetype counts as no choice, and chosen keeps its old
    // value.
    if (dialog.DoModal() != kKtUiIdOk || dialog.chosen().isNull())
        return false;
    chosen = dialog.chosen();
    return true;
}

bool BriskoQtUiService::showHelpPage(const std::string& page) {
    // The page is a file of the guide; its anchor goes into the URL's fragment.
    const std::size_t hash = page.find('#');
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(page.substr(0, hash)));
    if (hash != std::string::npos)
        url.setFragment(QString::fromStdString(page.substr(hash + 1)));
    if (QDesktopServices::openUrl(url))
        return true;
    // Without a browser the user still learns where the page is.
    return BriskoUiService::showHelpPage(page);
}

BriskoQtUiService* briskoInstallQtUiService() {
    // One instance for the whole run; the registration below keeps a pointer to it, so it must not
    // be a temporary.
    static BriskoQtUiService service;
    // Registers the service only when it is not already the current one, so repeated calls change
    // nothing.
    if (briskoUiService() != &service)
        briskoSetUiService(&service);
    return &service;
}
