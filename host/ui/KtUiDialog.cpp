/*
 * Dialogs that remember their place and size per dialog name, under the user's product key in the
 * registry. A programmatic show restores the saved rectangle, fitted onto a visible screen, and a
 * programmatic hide writes the current one back. Without a parent they hang under the host frame.
 * CKtUiDialog adds the application icon and result codes: DoModal turns a rejection into
 * kKtUiIdCancel, and EndDialog maps kKtUiIdOk and kKtUiIdCancel onto accept and reject.
 */
#include "KtUiDialog.h"

#include "BriskoSettings.h"
#include "KtUiFrame.h"

#include <QApplication>
#include <QHideEvent>
#include <QMainWindow>
#include <QShowEvent>

#include <cstdint>

namespace {

QWidget* parentOrFrame(QWidget* parent) {
    // The frame is held by a QPointer, so this is null when no frame was set or it was destroyed,
    // and the dialog is then top-level.
    return parent ? parent : ktedGetMorvFrame();
}

// The dialog name becomes one key; a backslash in it would reach into other keys.
std::string dialogKey(const QString& name) {
    QString safe = name;
    safe.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return briskoHostServices()->userRegistryProductRootKey() + "\\Dialogs\\" + safe.toStdString();
}

bool readInt(const BriskoRegKey& key, const char* name, int& value) {
    std::uint32_t raw = 0;
    if (key.getDword(name, raw) != Morv::eOk)
        return false;
    // Values are stored as unsigned DWORDs; casting back to signed restores negative coordinates,
    // for example a window on a screen left of the primary one: -200 is saved as 0xFFFFFF38 and
    // read back as -200.
    value = static_cast<std::int32_t>(raw);
    return true;
}

} // namespace

CJdUiDialog::CJdUiDialog(QWidget* parent) : QDialog(parentOrFrame(parent)) {}

CJdUiDialog::CJdUiDialog(const QString& dialogName, QWidget* parent)
    : QDialog(parentOrFrame(parent)), dialogName_(dialogName) {}

bool CJdUiDialog::savedGeometry(const QString& dialogName, QRect& rect) {
    if (dialogName.isEmpty())
        return false;
    BriskoRegKey key;
    if (key.open(dialogKey(dialogName)) != Morv::eOk)
        return false;
    int x = 0, y = 0, w = 0, h = 0;
    // All four values must be present and the size positive, otherwise nothing is restored and the
    // dialog keeps its layout's geometry.
    if (!readInt(key, "X", x) || !readInt(key, "Y", y) || !readInt(key, "Width", w) ||
        !readInt(key, "Height", h) || w <= 0 || h <= 0)
        return false;
    rect = QRect(x, y, w, h);
    return true;
}

void CJdUiDialog::showEvent(QShowEvent* event) {
    QRect saved;
    // Spontaneous show events come from the window system, for example when the window is restored
    // after being minimized; only the program's own show restores the saved place.
    if (!event->spontaneous() && savedGeometry(dialogName_, saved)) {
        // A dialog of fixed size keeps the size its layout gives it.
        if (minimumSize() == maximumSize())
            saved.setSize(size());
        // A rectangle that no longer lies on an available screen area is shrunk to fit and moved
        // inside it.
        setGeometry(ktuiOnVisibleScreen(saved));
    }
    QDialog::showEvent(event);
}

void CJdUiDialog::hideEvent(QHideEvent* event) {
    if (!event->spontaneous())
        saveGeometryByName();
    QDialog::hideEvent(event);
}

void CJdUiDialog::saveGeometryByName() const {
    if (dialogName_.isEmpty())
        return;
    BriskoRegKey key;
    if (key.create(dialogKey(dialogName_)) != Morv::eOk)
        return;
    QRect r = geometry();
    // A negative coordinate wraps into the unsigned range here; readInt undoes the cast.
    key.setDword("X", static_cast<std::uint32_t>(r.x()));
    key.setDword("Y", static_cast<std::uint32_t>(r.y()));
    key.setDword("Width", static_cast<std::uint32_t>(r.width()));
    key.setDword("Height", static_cast<std::uint32_t>(r.height()));
}

namespace {

QIcon productIcon() {
    return QApplication::windowIcon();
}

} // namespace

CKtUiDialog::CKtUiDialog(QWidget* parent) : CJdUiDialog(parent) {
    setWindowIcon(productIcon());
}

CKtUiDialog::CKtUiDialog(const QString& dialogName, QWidget* parent)
    : CJdUiDialog(dialogName, parent) {
    setWindowIcon(productIcon());
}

int CKtUiDialog::DoModal() {
    // Without a widget application, a core application only, no dialog can run, so -1 is returned.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return -1;
    int result = exec();
    // exec gives 0 for a rejection; it becomes the cancel id, while accept (1) and any code passed
    // to done pass through as they are.
    return result == QDialog::Rejected ? kKtUiIdCancel : result;
}

void CKtUiDialog::EndDialog(int code) {
    if (code == kKtUiIdOk)
        accept();
    else if (code == kKtUiIdCancel)
        reject();
    else
        done(code);
}
