#pragma once

// The dialog of a new layer state: the user names it (or picks a listed state's name to
// save over) and describes it; OK captures the present layers under that name.

#include "KtUiDialog.h"

#include <string>

class CQmLayerStateManDlg;
class QComboBox;
class QLineEdit;
class QPushButton;

// Saves the present layers under name, as the save dialog's OK does: a name holding a
// character no state name may hold is refused and told; a listed state of that name (in
// any letter case) is replaced only when the user confirms. New states get spaceKind.
enum class QmSaveStateResult { kCreated, kReplaced, kRefused, kDeclined };
QmSaveStateResult qmSaveLayerStateAs(CQmLayerStateManDlg& manager, const std::string& name,
                                     const std::string& description, int spaceKind);

class CQmSaveLayerStateDlg : public CKtUiDialog {
    Q_OBJECT
public:
    // Ids of the controls (object names of the widgets).
    enum : int { kNameId = 3036, kDescriptionId = 3037 };

    explicit CQmSaveLayerStateDlg(CQmLayerStateManDlg& manager, QWidget* parent = nullptr);

    // 1 in a layout, 0 in model space; given to a new state.
    void setSpaceKind(int spaceKind) { spaceKind_ = spaceKind; }
    int spaceKind() const { return spaceKind_; }
    // Whether OK made a new state (false when it replaced one).
    bool createdNewState() const { return created_; }
    // The name the state was saved under (empty before OK).
    const std::string& savedName() const { return savedName_; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateOk();
    void nameChosen(int index);

    CQmLayerStateManDlg& manager_;
    int spaceKind_ = 0;
    bool created_ = false;
    std::string savedName_;
    QComboBox* name_;
    QLineEdit* description_;
    QPushButton* ok_;
};
