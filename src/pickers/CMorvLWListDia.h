#pragma once

// The lineweight dialog: the user picks one of the standard lineweights from the
// owner-drawn list. The caller sets the old and the new value to the lineweight in use,
// runs the dialog, and takes newValue() when accepted() is 1.

#include "KtUiDialog.h"

class CMorvLWListBox;
class QLabel;

class CMorvLWListDia : public CKtUiDialog {
    Q_OBJECT
public:
    // Ids of the dialog and its controls (object names of the widgets).
    enum : int {
        kDialogId = 1658,
        kListId = 1656,
        kOldValueId = 1292,
        kNewValueId = 1288,
    };

    explicit CMorvLWListDia(QWidget* parent = nullptr);

    void setOldValue(int value) { oldValue_ = value; }
    int oldValue() const { return oldValue_; }
    void setNewValue(int value) { newValue_ = value; }
    int newValue() const { return newValue_; }
    // 1 after OK, 0 after Cancel.
    int accepted() const { return accepted_; }
    // Whether the texts are in millimetres ("LWUNITS" 1, or unreadable); read on opening.
    bool millimetres() const { return millimetres_; }

    CMorvLWListBox* listBox() const { return list_; }

    // Fills the list from the old value and "LWUNITS"; done each time the dialog opens.
    void OnInitDialog();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void selectionChanged();
    QString labelText(int value) const;

    int oldValue_ = -3;
    int newValue_ = -3;
    bool millimetres_ = true;
    int accepted_ = 0;
    CMorvLWListBox* list_;
    QLabel* oldLabel_;
    QLabel* newLabel_;
};
