#pragma once

// Asks whether to delete a layer state; DoModal ends with the pressed button's id.

#include "KtUiDialog.h"

class CQmDeleteLayerStateDlg : public CKtUiDialog {
    Q_OBJECT
public:
    // The buttons, which are also the results.
    enum : int {
        kDeleteThis = 3071,
        kDeleteAll = 3070, // this and all remaining without asking again
        kSkipThis = 3069,
        kCancel = 2,
        kQuestionId = 3068,
    };

    explicit CQmDeleteLayerStateDlg(const QString& question, QWidget* parent = nullptr);
};
