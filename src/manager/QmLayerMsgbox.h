#pragma once

#include "KtUiDialog.h"

#include <cstdint>
#include <string>

class QCheckBox;
class QLabel;

// The notice box: a message with a "do not show this again" check box. It only shows and
// collects; QmNoticeChoice decides and stores.
class QmLayerMsgbox : public CKtUiDialog {
    Q_OBJECT
public:
    explicit QmLayerMsgbox(QWidget* parent = nullptr);

    // Empty: the product name is shown.
    void setCaptionText(const std::string& caption) { caption_ = caption; }
    void setMessageText(const std::string& text);
    void setChecked(bool checked);
    bool isChecked() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string caption_;
    QLabel* message_;
    QCheckBox* dontShowAgain_;
};

// Shows the notice with that string id unless the user chose not to see it again. Returns
// the stored choice when the notice was suppressed; else the check box state when the
// user closed the box with OK (and stores it), or 0 when the box was cancelled or could
// not be shown (the text then goes to the command line).
std::uint32_t qmShowNotice(int messageId, const std::string& caption = {});
