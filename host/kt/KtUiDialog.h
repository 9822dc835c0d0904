#pragma once

// Dialog bases for the host and its modules.

#include <QDialog>
#include <QRect>
#include <QString>

// Result codes of DoModal.
constexpr int kKtUiIdOk = 1;
constexpr int kKtUiIdCancel = 2;

// A dialog that keeps its position and size under its dialog name: they are restored when
// the dialog is shown and saved when it is hidden, in the per-user registry below the
// product's key ("<product root>\Dialogs\<name>", values X, Y, Width, Height). A restored
// rectangle is moved onto a visible screen. A dialog without a name keeps nothing.
class CJdUiDialog : public QDialog {
    Q_OBJECT
public:
    // A null parent means the host's main frame (which is null in the batch runner).
    explicit CJdUiDialog(QWidget* parent = nullptr);
    CJdUiDialog(const QString& dialogName, QWidget* parent = nullptr);

    const QString& dialogName() const { return dialogName_; }
    // Set before the dialog is first shown for its saved place to be used.
    void SetDialogName(const QString& name) { dialogName_ = name; }

    // The saved rectangle for a dialog name; false when there is none.
    static bool savedGeometry(const QString& dialogName, QRect& rect);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void saveGeometryByName() const;

    QString dialogName_;
};

// A host dialog with the product's icon and the modal run of the host's dialog framework.
class CKtUiDialog : public CJdUiDialog {
    Q_OBJECT
public:
    explicit CKtUiDialog(QWidget* parent = nullptr);
    CKtUiDialog(const QString& dialogName, QWidget* parent = nullptr);

    // Runs the dialog modally: kKtUiIdOk when accepted, kKtUiIdCancel when rejected, and any
    // other code given to EndDialog as it is. When the running application is not a
    // QApplication nothing is shown and the result is -1. (A dialog cannot be constructed
    // without a QApplication at all; a module that may run in the batch runner, where there
    // is no main frame, checks ktedGetMorvFrame() before it builds one.)
    int DoModal();
    // Ends a modal run with a code: kKtUiIdOk accepts, kKtUiIdCancel rejects.
    void EndDialog(int code);
};
