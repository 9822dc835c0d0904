#pragma once

// The plot style dialog: the user picks a named plot style for the selected layers from the
// styles of a plot style table and the names the drawing already holds, and may open the
// table in the plot style editor. The choices live in QmPlotStyleChoice; this window shows
// them and forwards the user's input.

#include "KtUiDialog.h"
#include "plotstyles/QmPlotStyleChoice.h"

#include <optional>
#include <string>

class QComboBox;
class QListWidget;
class QPushButton;

class QmPlotStyleLayerDlg : public CKtUiDialog {
    Q_OBJECT
public:
    // Ids of the controls (object names of the widgets).
    enum : int {
        kStyleListId = 10102,
        kTableComboId = 10103,
        kTableLabelId = 10110,
        kEditId = 10111,
    };

    // db must use named plot styles (QmPlotStyleChoice::canChoose); editorFolder is where the
    // plot style editor library is looked for, the module's own folder when empty.
    QmPlotStyleLayerDlg(KtDbDatabase* db, std::string initialName, QWidget* parent = nullptr,
                        std::string editorFolder = {});

    // The caller's entry: shows the dialog modally on the current drawing and gives the
    // chosen name when it was closed with OK. Refuses, showing nothing, in a drawing that
    // uses colour-dependent plot styles.
    static std::optional<std::string> Run(const std::string& initialName,
                                          QWidget* parent = nullptr);

    const std::string& chosenName() const { return chosenName_; }
    QmPlotStyleChoice& choice() { return choice_; }

    void OnInitDialog();
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillTableCombo();
    void fillStyleList(const std::string& select);
    void tableChanged(int index);
    void editTable();
    std::string selectedRowText() const;

    QmPlotStyleChoice choice_;
    std::string initialName_;
    std::string chosenName_;
    std::string editorFolder_;
    QComboBox* tables_;
    QListWidget* styles_;
    QPushButton* edit_;
};
