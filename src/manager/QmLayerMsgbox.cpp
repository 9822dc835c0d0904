/*
 * Builds the notice dialog: a word-wrapped message, a "do not show again" check box and OK and
 * Cancel buttons. Each widget is named with its resource or button id. qmShowNotice first asks
 * QmNoticeChoice whether the notice is suppressed. Without a window service or a QApplication, the
 * text is printed to the command line. Otherwise it runs the box modally and passes the OK result
 * and the check state to QmNoticeChoice::close, whose value it returns.
 */
#include "QmLayerMsgbox.h"

#include "BriskoUiService.h"
#include "KtEdInput.h"
#include "KtUiFrame.h"
#include "KtUiOem.h"
#include "QmNoticeChoice.h"
#include "QmResourceIds.h"
#include "frame/QmLayerAppsModule.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString qText(const std::string& s) {
    return QString::fromStdString(s);
}

// The resource library may not hold the string; the built-in wording is used then.
QString textOr(int id, const char* builtIn) {
    std::string s = LoadModuleString(id);
    return s.empty() ? QString::fromUtf8(builtIn) : qText(s);
}

} // namespace

QmLayerMsgbox::QmLayerMsgbox(QWidget* parent)
    : CKtUiDialog(QStringLiteral("QmLayerMsgboxDialog"), parent) {
    setObjectName(QString::number(QmRes::kDlgNotice));
    auto* layout = new QVBoxLayout(this);
    message_ = new QLabel(this);
    message_->setObjectName(QString::number(QmRes::kNoticeMessage));
    message_->setWordWrap(true);
    // The message can be selected with the mouse to copy it, but it cannot be edited.
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(message_);
    dontShowAgain_ =
        new QCheckBox(textOr(QmRes::kNoticeDontShowAgain, "Do not show this message again"), this);
    dontShowAgain_->setObjectName(QString::number(QmRes::kNoticeDontShowAgain));
    layout->addWidget(dontShowAgain_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The buttons carry the host's OK and Cancel ids as object names, like the label and check box
    // carry theirs.
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QString::number(kKtUiIdOk));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QString::number(kKtUiIdCancel));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void QmLayerMsgbox::setMessageText(const std::string& text) {
    message_->setText(qText(text));
}

void QmLayerMsgbox::setChecked(bool checked) {
    dontShowAgain_->setChecked(checked);
}

bool QmLayerMsgbox::isChecked() const {
    return dontShowAgain_->isChecked();
}

void QmLayerMsgbox::showEvent(QShowEvent* event) {
    // The title is set when the box is shown, so a caption given after construction still applies.
    setWindowTitle(qText(caption_.empty() ? std::string(GetOemProductName()) : caption_));
    CKtUiDialog::showEvent(event);
}

std::uint32_t qmShowNotice(int messageId, const std::string& caption) {
    QmNoticeChoice choice(messageId);
    // Only a nonzero stored choice counts as suppressed; zero goes on to show the notice. In that
    // case the message text is never loaded.
    if (std::uint32_t stored = choice.suppressed())
        return stored;
    const std::string text = LoadModuleString(messageId);
    // Without windows, or under a console-only core application, nothing is stored and 0 is
    // returned.
    if (!briskoUiService()->showsWindows() ||
        !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        ktutPrintf("\n%s\n", text.c_str());
        return 0;
    }
    QmLayerMsgbox box(ktedGetMorvFrame());
    box.setCaptionText(caption);
    box.setMessageText(text);
    // The box always opens unchecked; an earlier OK without the check leaves no state that would
    // preselect it.
    box.setChecked(false);
    const bool ok = box.DoModal() == kKtUiIdOk;
    // A cancel passes ok as false, together with whatever the check box held.
    return choice.close(ok, box.isChecked());
}
