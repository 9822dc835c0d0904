/*
 * Lays out the lineweight list above two labels for the original and the new lineweight, then OK
 * and Cancel. Each non-spontaneous show refills the dialog through OnInitDialog from oldValue_ and
 * the LWUNITS setting. After that, each user selection updates newValue_ and its label, a
 * double-click accepts, and done records the outcome in accepted_.
 */
#include "pickers/CMorvLWListDia.h"

#include "QmResourceIds.h"
#include "frame/QmLayerAppsModule.h"
#include "layers/QmPropertyText.h"
#include "pickers/CMorvLWListBox.h"
#include "pickers/QmDialogParts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {} // namespace

CMorvLWListDia::CMorvLWListDia(QWidget* parent)
    : CKtUiDialog(QStringLiteral("QmLineweightDialog"), parent) {
    setObjectName(QString::number(kDialogId));
    setWindowTitle(qmModuleText(QmRes::kLwDialogTitle));
    auto* layout = new QVBoxLayout(this);
    list_ = new CMorvLWListBox(this);
    list_->setObjectName(QString::number(kListId));
    list_->setMinimumHeight(240);
    layout->addWidget(list_);

    auto* values = new QFormLayout();
    oldLabel_ = new QLabel(this);
    oldLabel_->setObjectName(QString::number(kOldValueId));
    newLabel_ = new QLabel(this);
    newLabel_->setObjectName(QString::number(kNewValueId));
    values->addRow(qmModuleText(QmRes::kLwDialogOriginal), oldLabel_);
    values->addRow(qmModuleText(QmRes::kLwDialogNew), newLabel_);
    layout->addLayout(values);

    QDialogButtonBox* buttons = qmOkCancelButtons(this);
    layout->addWidget(buttons);

    connect(list_, &QListWidget::itemSelectionChanged, this, &CMorvLWListDia::selectionChanged);
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

void CMorvLWListDia::OnInitDialog() {
    millimetres_ = qmLineweightDialogUsesMillimetres(qmReadLwunits());
    // Filling selects nothing on its own; the new value follows only the user's choice.
    const QSignalBlocker quiet(list_);
    list_->clear();
    list_->setMillimetres(millimetres_);
    // A lineweight that is not among the standard ones leaves the first row current.
    int selected = 0;
    for (std::size_t i = 0; i < kQmStandardLineweights.size(); ++i) {
        list_->addValue(kQmStandardLineweights[i]);
        if (kQmStandardLineweights[i] == oldValue_)
            selected = static_cast<int>(i);
    }
    list_->setCurrentRow(selected);
    list_->scrollToItem(list_->item(selected));
    oldLabel_->setText(labelText(oldValue_));
    newLabel_->setText(labelText(newValue_));
}

void CMorvLWListDia::showEvent(QShowEvent* event) {
    // Spontaneous shows, such as restoring a minimised window, do not refill the list, so the
    // user's pick is kept.
    if (!event->spontaneous())
        OnInitDialog();
    CKtUiDialog::showEvent(event);
}

void CMorvLWListDia::selectionChanged() {
    // Clearing the list empties the selection; newValue_ then keeps its last value.
    if (list_->selectedItems().isEmpty())
        return;
    newValue_ = list_->selectedValue();
    newLabel_->setText(labelText(newValue_));
}

QString CMorvLWListDia::labelText(int value) const {
    return QString::fromStdString(
        qmLineweightLabelText(value, millimetres_, LoadModuleString(QmRes::kLineweightDefault)));
}

void CMorvLWListDia::done(int result) {
    // Any result other than Accepted, including closing the window, counts as 0.
    accepted_ = result == QDialog::Accepted ? 1 : 0;
    CKtUiDialog::done(result);
}
