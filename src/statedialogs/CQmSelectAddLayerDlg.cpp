/*
 * Shows a multi-select list of layer names and, on OK, copies the selected names, in list order,
 * into chosenNames(). OK is enabled only while something is selected, and a double click accepts.
 */
#include "statedialogs/CQmSelectAddLayerDlg.h"

#include "QmResourceIds.h"
#include "pickers/QmDialogParts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CQmSelectAddLayerDlg::CQmSelectAddLayerDlg(const std::vector<std::string>& layerNames,
                                           QWidget* parent)
    : CKtUiDialog(parent), names_(layerNames) {
    SetDialogName(QStringLiteral("QmSelectAddLayerDialog"));
    setWindowTitle(qmModuleText(QmRes::kStateAddLayersTitle));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(qmModuleText(QmRes::kStateAddLayersPrompt), this));
    list_ = new QListWidget(this);
    list_->setObjectName(QString::number(kListId));
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // List row i holds names_[i]; done() relies on that to map selected rows back to names.
    for (const std::string& name : names_)
        list_->addItem(QString::fromStdString(name));
    layout->addWidget(list_);

    QDialogButtonBox* buttons = qmOkCancelButtons(this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // A double click selects that item, so accepting always has a choice.
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    // Nothing to add without a choice.
    auto updateOk = [this, ok] { ok->setEnabled(!list_->selectedItems().isEmpty()); };
    connect(list_, &QListWidget::itemSelectionChanged, this, updateOk);
    updateOk();
    layout->addWidget(buttons);
}

void CQmSelectAddLayerDlg::done(int result) {
    // Cleared first, so after Cancel, or an OK with nothing selected, the list of chosen names is
    // empty.
    chosen_.clear();
    if (result == QDialog::Accepted)
        for (int row = 0; row < list_->count(); ++row)
            if (list_->item(row)->isSelected())
                chosen_.push_back(names_[static_cast<std::size_t>(row)]);
    CKtUiDialog::done(result);
}
