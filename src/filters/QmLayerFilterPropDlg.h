#pragma once

// The filter properties dialog: the user names a property filter and defines it row by row
// in the definition grid, while the preview lists the layers the definition lets through.
// OK checks the name and writes the name and the expression into the filter object it was
// given; Cancel leaves the object as it was.

#include "KtUiDialog.h"

#include <memory>
#include <string>
#include <vector>

class KtLyLayerFilter;
struct QmFilterColumnSet;
class QLineEdit;
class QmLayerListCtrl;
class QmLayerListEditor;
class QmLayerFilterGridView;
class QmLayerPropManager;

class QmLayerFilterPropDlg : public CKtUiDialog {
    Q_OBJECT
public:
    // Ids of the dialog and its controls (object names of the widgets).
    enum : int {
        kDialogId = 1841,
        kNameId = 1847,
        kGridId = 1883,
        kPreviewId = 1842,
    };

    // filter: the property filter to define (in the manager's tree, or not yet in any);
    // manager: the layers and filters of the drawing.
    QmLayerFilterPropDlg(KtLyLayerFilter* filter, QmLayerPropManager& manager,
                         QWidget* parent = nullptr);
    ~QmLayerFilterPropDlg() override;

    QmLayerFilterGridView* grid() const { return grid_; }
    QmLayerListCtrl* preview() const { return preview_; }
    // The names of the layers the preview lists, in its order.
    std::vector<std::string> previewNames() const;
    QLineEdit* nameBox() const { return nameBox_; }
    // The expression of the grid as the last refresh wrote it.
    const std::string& expression() const { return expression_; }
    // Whether lineweights show in millimetres ("LWUNITS" 1, or unreadable).
    bool millimetres() const { return millimetres_; }

    // Fills the controls from the filter; done when the dialog is first shown.
    void OnInitDialog();
    // Writes the grid into an expression and shows the layers it lets through.
    void refreshPreview();
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setPreviewColumns(const QmFilterColumnSet& set);
    void schedulePreview();
    void nameEdited(const QString& text);
    bool refuseName(int textId, const std::string& name = {});

    KtLyLayerFilter* filter_;
    QmLayerPropManager& manager_;
    QLineEdit* nameBox_;
    QmLayerFilterGridView* grid_;
    QmLayerListCtrl* preview_;
    std::unique_ptr<QmLayerListEditor> previewEditor_;
    std::string expression_;
    bool millimetres_ = true;
    bool initialized_ = false;
    bool sized_ = false;
    bool previewPending_ = false;
};
