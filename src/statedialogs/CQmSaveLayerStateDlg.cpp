/*
 * Saves the drawing's present layers as a named layer state, through qmSaveLayerStateAs and a
 * dialog that asks for a name and description. The function trims and checks the name, refuses to
 * write over an external reference's state, asks before replacing any other listed state, then
 * calls the manager's saveStateByName. Only a newly made state gets the space kind. The dialog
 * lists the states one may save over, copies a picked state's description into its field, and in
 * done() runs the save, staying open after a refusal or a declined replace and keeping the trimmed
 * name and whether the state was new.
 */
#include "statedialogs/CQmSaveLayerStateDlg.h"

#include "BriskoUiService.h"
#include "QmLayerStateManDlg/CQmLayerStateManDlg.h"
#include "QmResourceIds.h"
#include "frame/QmLayerAppsModule.h"
#include "frame/QmMessageBox.h"
#include "pickers/QmDialogParts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cstdio>
#include <vector>

namespace {

// The buffer holds the format's length plus the name's plus one; snprintf never writes past it, so
// the text is cut short if longer.
std::string askReplaceText(const std::string& name) {
    const std::string format = LoadModuleString(QmRes::kStateAskReplace);
    std::vector<char> text(format.size() + name.size() + 1);
    std::snprintf(text.data(), text.size(), format.c_str(), name.c_str());
    return text.data();
}

} // namespace

QmSaveStateResult qmSaveLayerStateAs(CQmLayerStateManDlg& manager, const std::string& name,
                                     const std::string& description, int spaceKind) {
    // A name that is empty after trimming is refused here without a message.
    const std::string trimmed(qmTrimmed(name));
    if (trimmed.empty())
        return QmSaveStateResult::kRefused;
    if (CQmLayerStateManDlg::refusesNameCharacters(trimmed))
        return QmSaveStateResult::kRefused;
    // The lookup uses the trimmed name the state would be saved under.
    if (const auto* existing = manager.listedStates().find(trimmed)) {
        // A state of an external reference is only shown, never written: saving over it
        // would lose the save.
        if (existing->state->spaceKind() == QmSpaceKind::kXref) {
            qmMessageBoxId(QmRes::kStateNameInUse, MB_OK | MB_ICONEXCLAMATION);
            return QmSaveStateResult::kRefused;
        }
        // The question names the state as the list shows it.
        if (qmMessageBox(askReplaceText(existing->state->name()), MB_OKCANCEL | MB_ICONQUESTION) !=
            IDOK)
            return QmSaveStateResult::kDeclined;
    }
    bool created = false;
    // The manager reports through created whether it made a new state or wrote over an existing
    // one.
    CQmLayerStateManDlg::Entry* saved = manager.saveStateByName(trimmed, description, &created);
    if (!saved)
        return QmSaveStateResult::kRefused;
    // A replaced state keeps its own space kind; only a new one gets spaceKind.
    if (!created)
        return QmSaveStateResult::kReplaced;
    saved->state->setSpaceKind(spaceKind);
    return QmSaveStateResult::kCreated;
}

CQmSaveLayerStateDlg::CQmSaveLayerStateDlg(CQmLayerStateManDlg& manager, QWidget* parent)
    : CKtUiDialog(parent), manager_(manager) {
    SetDialogName(QStringLiteral("QmSaveLayerStateDialog"));
    setWindowTitle(qmModuleText(QmRes::kStateSaveTitle));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    name_ = new QComboBox(this);
    name_->setObjectName(QString::number(kNameId));
    name_->setEditable(true);
    // Typing a new name does not add it to the list.
    name_->setInsertPolicy(QComboBox::NoInsert);
    name_->setMinimumWidth(260);
    // The states one can save over; the row of each is kept for its description.
    for (std::size_t row = 0; row < manager_.listedStates().size(); ++row) {
        const CQmLayerState& state = *manager_.listedStates().at(row).state;
        if (state.spaceKind() != QmSpaceKind::kXref)
            name_->addItem(QString::fromStdString(state.name()), static_cast<int>(row));
    }
    // The dialog starts with no name, so OK starts disabled.
    name_->setCurrentIndex(-1);
    name_->setEditText(QString());
    description_ = new QLineEdit(this);
    description_->setObjectName(QString::number(kDescriptionId));
    form->addRow(qmModuleText(QmRes::kStateSaveNameLabel), name_);
    form->addRow(qmModuleText(QmRes::kStateSaveDescriptionLabel), description_);
    layout->addLayout(form);

    QDialogButtonBox* buttons = qmOkCancelButtons(this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons);

    connect(name_, &QComboBox::editTextChanged, this, &CQmSaveLayerStateDlg::updateOk);
    connect(name_, &QComboBox::activated, this, &CQmSaveLayerStateDlg::nameChosen);
    // Sets OK for the empty starting text.
    updateOk();
}

void CQmSaveLayerStateDlg::showEvent(QShowEvent* event) {
    CKtUiDialog::showEvent(event);
    // Only when the program shows the dialog, not on a restore by the window system, does the name
    // get focus and OK get checked again.
    if (!event->spontaneous()) {
        name_->setFocus();
        updateOk();
    }
}

void CQmSaveLayerStateDlg::updateOk() {
    // Whitespace alone does not enable OK.
    ok_->setEnabled(!name_->currentText().trimmed().isEmpty());
}

void CQmSaveLayerStateDlg::nameChosen(int index) {
    // An invalid index gives empty item data, read as 0; the index check below is what keeps that
    // from picking row 0.
    const int row = name_->itemData(index).toInt();
    if (index < 0 || row < 0 || static_cast<std::size_t>(row) >= manager_.listedStates().size())
        return;
    const auto& entry = manager_.listedStates().at(static_cast<std::size_t>(row));
    description_->setText(QString::fromStdString(entry.state->description()));
}

void CQmSaveLayerStateDlg::done(int result) {
    // Cancel closes at once with no checks.
    if (result != QDialog::Accepted) {
        CKtUiDialog::done(result);
        return;
    }
    const std::string name = name_->currentText().toStdString();
    // An empty trimmed name leaves the dialog open with nothing done.
    if (qmTrimmed(name).empty())
        return;
    switch (qmSaveLayerStateAs(manager_, name, description_->text().toStdString(), spaceKind_)) {
    case QmSaveStateResult::kRefused:
    case QmSaveStateResult::kDeclined:
        // After a refusal or a declined replace the dialog stays open with the name selected for
        // retyping.
        name_->setFocus();
        name_->lineEdit()->selectAll();
        return;
    case QmSaveStateResult::kCreated:
        created_ = true;
        break;
    case QmSaveStateResult::kReplaced:
        created_ = false;
        break;
    }
    // The name is stored trimmed, as it was saved.
    savedName_ = std::string(qmTrimmed(name));
    CKtUiDialog::done(result);
}
