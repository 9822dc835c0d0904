/*
 * Shows the two picker dialogs modal over parent_. The passed value is overwritten only when the
 * user accepts and is left untouched otherwise.
 */
#include "layers/QmLayerEditsDialogs.h"

#include "pickers/CMorvLWListDia.h"
#include "plotstyles/QmPlotStyleLayerDlg.h"

bool QmLayerEditDialogs::pickLineWeight(int& weight) {
    CMorvLWListDia dialog(parent_);
    dialog.setOldValue(weight);
    dialog.setNewValue(weight);
    // Both an OK result from DoModal and an accepted flag of 1 are needed.
    if (dialog.DoModal() != kKtUiIdOk || dialog.accepted() != 1)
        return false;
    weight = dialog.newValue();
    return true;
}

bool QmLayerEditDialogs::pickPlotStyle(std::string& name) {
    std::optional<std::string> chosen = QmPlotStyleLayerDlg::Run(name, parent_);
    if (!chosen)
        return false;
    name = std::move(*chosen);
    return true;
}
