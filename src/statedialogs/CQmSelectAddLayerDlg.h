#pragma once

// Lets the user pick layers to add to a layer state from those it lacks.

#include "KtUiDialog.h"

#include <string>
#include <vector>

class QListWidget;

class CQmSelectAddLayerDlg : public CKtUiDialog {
    Q_OBJECT
public:
    enum : int { kListId = 3035 };

    explicit CQmSelectAddLayerDlg(const std::vector<std::string>& layerNames,
                                  QWidget* parent = nullptr);

    // The layers selected when OK was pressed, in list order.
    const std::vector<std::string>& chosenNames() const { return chosen_; }

    void done(int result) override;

private:
    std::vector<std::string> names_;
    std::vector<std::string> chosen_;
    QListWidget* list_;
};
