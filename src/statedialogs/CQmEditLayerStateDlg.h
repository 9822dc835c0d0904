#pragma once

// The layer state edit dialog: the state's layer records in a list whose cells open the
// colour dialog, the linetype chooser, the lineweight dialog or the plot style choice, or
// toggle a flag; Add adds records of layers the state lacks, Remove drops the selected
// records. OK copies the edited records into the state; Cancel leaves it as it was.

#include "KtUiDialog.h"
#include "statedialogs/QmLayerStateEditor.h"

class CQmEditLayerStateListCtrl;

class CQmEditLayerStateDlg : public CKtUiDialog {
    Q_OBJECT
public:
    enum : int { kListId = 3034, kAddLayersId = 3032, kRemoveLayersId = 3033 };

    CQmEditLayerStateDlg(CQmLayerStateManDlg& manager, CQmLayerState& state,
                         QWidget* parent = nullptr);

    QmLayerStateEditor& editor() { return editor_; }
    CQmEditLayerStateListCtrl* list() const { return list_; }

    // What a click on a cell does (also the keyboard's way in): row and column of the list.
    void editCell(int row, int column);
    // Button 3032 and 3033.
    void addLayers();
    void removeSelected();

    void done(int result) override;

private:
    void chooseColor(const std::vector<std::size_t>& rows);
    void chooseLinetype(const std::vector<std::size_t>& rows);
    void chooseLineweight(const std::vector<std::size_t>& rows);
    void choosePlotStyle(const std::vector<std::size_t>& rows);

    CQmLayerStateManDlg& manager_;
    QmLayerStateEditor editor_;
    CQmEditLayerStateListCtrl* list_;
};
