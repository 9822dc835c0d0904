/*
 * Small helpers for the dialogs. They give module strings as QString, with an optional fallback
 * when the module has no text for an id. They make icons from the module's SVG data, and build an
 * OK/Cancel button box wired to a dialog's accept and reject.
 */
#include "pickers/QmDialogParts.h"

#include "KtUiDialog.h"
#include "frame/QmLayerAppsModule.h"

#include <QDialogButtonBox>
#include <QPixmap>
#include <QPushButton>

QString qmModuleText(int id) {
    return QString::fromStdString(LoadModuleString(id));
}

QString qmModuleText(int id, const char* fallback) {
    const std::string text = LoadModuleString(id);
    return text.empty() ? QString::fromUtf8(fallback) : QString::fromStdString(text);
}

QIcon qmModuleIcon(const char* name) {
    const std::string svg = LoadModuleImage(name);
    QPixmap pixmap;
    // A missing image, or one the SVG reader cannot load, gives an empty icon rather than failing.
    if (svg.empty() || !pixmap.loadFromData(reinterpret_cast<const uchar*>(svg.data()),
                                            static_cast<uint>(svg.size()), "SVG"))
        return {};
    return QIcon(pixmap);
}

QDialogButtonBox* qmOkCancelButtons(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    // The buttons carry the host's OK and Cancel ids as object names, the way the dialogs' own
    // controls carry theirs.
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QString::number(kKtUiIdOk));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QString::number(kKtUiIdCancel));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}
