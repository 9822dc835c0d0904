/*
 * Builds a question dialog with four buttons, each ending the modal loop with its own id, which
 * the caller reads as the answer. The question text sits beside the style's standard question
 * icon, sized to the style's message box icon size.
 */
#include "statedialogs/CQmDeleteLayerStateDlg.h"

#include "QmResourceIds.h"
#include "pickers/QmDialogParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

CQmDeleteLayerStateDlg::CQmDeleteLayerStateDlg(const QString& question, QWidget* parent)
    : CKtUiDialog(parent) {
    SetDialogName(QStringLiteral("QmDeleteLayerStateDialog"));
    setWindowTitle(qmModuleText(QmRes::kStateDeleteTitle));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(size, size));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QLabel(question, this);
    text->setObjectName(QString::number(kQuestionId));
    text->setWordWrap(true);
    // Plain text, so a layer state name containing markup is shown literally.
    text->setTextFormat(Qt::PlainText);
    top->addWidget(text, 1);
    layout->addLayout(top);

    auto* row = new QHBoxLayout();
    row->addStretch(1);
    // Each button ends the dialog with its own id; Cancel with 2.
    for (const auto& [id, textId] : {std::pair{kDeleteThis, QmRes::kStateDeleteThis},
                                     {kDeleteAll, QmRes::kStateDeleteAll},
                                     {kSkipThis, QmRes::kStateDeleteSkip}}) {
        auto* button = new QPushButton(qmModuleText(textId), this);
        button->setObjectName(QString::number(id));
        // With auto-default off on every button, Enter presses only the explicit default, Delete
        // this.
        button->setAutoDefault(false);
        // The init-capture copies id, since a structured binding cannot be captured by name before
        // C++20.
        connect(button, &QPushButton::clicked, this, [this, id = id] { EndDialog(id); });
        row->addWidget(button);
        if (id == kDeleteThis)
            button->setDefault(true);
    }
    auto* cancel = new QPushButton(qmModuleText(QmRes::kStateDeleteCancel), this);
    cancel->setObjectName(QString::number(kCancel));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] { EndDialog(kCancel); });
    row->addWidget(cancel);
    layout->addLayout(row);
}
