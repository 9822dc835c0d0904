#include "pickers/QmDialogParts.h"

#include "KtUiDialog.h"
#include "frame/QmLayerAppsModule.h"

#include <QDialogButtonBox>
#include <QPushButton>

QString qmModuleText(int id) {
    return QString::fromStdString(LoadModuleString(id));
}

QDialogButtonBox* qmOkCancelButtons(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QString::number(kKtUiIdOk));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QString::number(kKtUiIdCancel));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}
