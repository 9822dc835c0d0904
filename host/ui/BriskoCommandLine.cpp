/*
 * Builds the docked command line and connects it to the editor. Lines typed and keyword buttons
 * clicked go to the input object's submit(), and prompt changes refresh the prompt label and the
 * keyword row. Editor output arrives through write(), because the constructor installs this widget
 * as the output sink and the destructor gives that role back. Entered lines are kept in typed_,
 * browsed with Up and Down, and Escape clears the line and cancels through the input.
 */
#include "BriskoCommandLine.h"

#include "BriskoGuiInput.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// setMaximumBlockCount drops the oldest history lines once there are more than this, which keeps a
// long session's history bounded.
constexpr int kHistoryLines = 2000;
// Dynamic property holding the text a keyword button submits, so a pooled button can take a new
// keyword without reconnecting its clicked signal.
constexpr const char* kKeywordProperty = "briskoKeyword";

} // namespace

BriskoCommandLine::BriskoCommandLine(BriskoGuiInput* input, QWidget* parent)
    : QDockWidget(tr("Command Line"), parent), input_(input) {
    setObjectName("BriskoCommandLine");
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);

    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);

    history_ = new QPlainTextEdit(body);
    history_->setObjectName("history");
    history_->setReadOnly(true);
    history_->setMaximumBlockCount(kHistoryLines);
    // Without focus, clicking the history leaves the keyboard on the input line.
    history_->setFocusPolicy(Qt::NoFocus);
    history_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont mono = history_->font();
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily("DejaVu Sans Mono");
    history_->setFont(mono);
    column->addWidget(history_, 1);

    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    prompt_ = new QLabel(body);
    prompt_->setObjectName("prompt");
    prompt_->setFont(mono);
    // A long prompt is cut rather than widening the window past the screen.
    prompt_->setMinimumWidth(1);
    row->addWidget(prompt_);
    keywordRow_ = new QHBoxLayout;
    keywordRow_->setSpacing(2);
    row->addLayout(keywordRow_);
    line_ = new QLineEdit(body);
    line_->setObjectName("input");
    line_->setFont(mono);
    // The filter lets eventFilter take Escape, Up and Down before the line edit handles them.
    line_->installEventFilter(this);
    row->addWidget(line_, 1);
    column->addLayout(row);
    setWidget(body);

    connect(line_, &QLineEdit::returnPressed, this, &BriskoCommandLine::submitLine);
    connect(input_, &BriskoGuiInput::promptChanged, this, &BriskoCommandLine::updatePrompt);
    connect(input_, &BriskoGuiInput::commandTaken, this,
            [this](const QString& name) { write("Command: " + name.toStdString() + "\n"); });
    // From here on, editor output goes to write(); the sink that was active is kept for the
    // destructor.
    previousSink_ = ktedSetOutputSink(this);
    // Shows the prompt that is already pending, since promptChanged only reports later changes.
    updatePrompt();
}

BriskoCommandLine::~BriskoCommandLine() {
    // Output goes back where it went before, unless another sink has taken over since.
    KtEdOutputSink* current = ktedSetOutputSink(previousSink_);
    if (current != this)
        ktedSetOutputSink(current);
}

void BriskoCommandLine::write(std::string_view text) {
    QTextCursor end(history_->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    // Scrolling to the maximum after each insert keeps the newest output in view.
    history_->verticalScrollBar()->setValue(history_->verticalScrollBar()->maximum());
}

QString BriskoCommandLine::historyText() const {
    return history_->toPlainText();
}

QString BriskoCommandLine::promptText() const {
    return prompt_->text();
}

void BriskoCommandLine::updatePrompt() {
    const KtEdPrompt& p = input_->currentPrompt();
    QString text = p.kind == KtEdPromptKind::Command ? tr("Command:")
                                                     : QString::fromStdString(p.text).trimmed();
    prompt_->setText(text);
    // The buttons are made once and used again by later prompts. The editor asks from inside
    // nested event loops, where deleteLater() would only take a button away once the whole
    // session ends: the buttons of every earlier prompt would stay on the line.
    const std::vector<KtEdPromptKeyword>& keywords = p.keywords;
    // The pool only grows. For example, with 5 buttons made and a prompt of 3 keywords, buttons 0
    // to 2 are reused and 3 and 4 are hidden.
    while (buttonPool_.size() < keywords.size())
        buttonPool_.push_back(makeKeywordButton());
    keywordButtons_.clear();
    for (std::size_t i = 0; i < buttonPool_.size(); ++i) {
        QPushButton* b = buttonPool_[i];
        if (i >= keywords.size()) {
            b->hide();
            continue;
        }
        const KtEdPromptKeyword& kw = keywords[i];
        b->setText(QString::fromStdString(kw.keyword));
        b->setToolTip(tr("Type %1").arg(QString::fromStdString(kw.shortcut)));
        // The keyword as the command spelt it answers the prompt as if typed.
        b->setProperty(kKeywordProperty, QString::fromStdString(kw.keyword));
        b->show();
        keywordButtons_.push_back(b);
    }
}

QPushButton* BriskoCommandLine::makeKeywordButton() {
    auto* b = new QPushButton(widget());
    b->setFlat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->hide();
    connect(b, &QPushButton::clicked, this,
            [this, b] { input_->submit(b->property(kKeywordProperty).toString().toStdString()); });
    keywordRow_->addWidget(b);
    return b;
}

void BriskoCommandLine::submitLine() {
    QString text = line_->text().trimmed();
    line_->clear();
    // Any entry ends browsing, so the next Up starts again from the newest line.
    browse_ = -1;
    std::string item = text.toStdString();
    // Enter on an empty line between commands starts the last command again.
    if (item.empty() && !input_->inCommand()) {
        item = input_->lastCommand();
        if (item.empty())
            return;
    }
    // A line equal to the last entry is not added again, and an empty Enter that repeats the last
    // command adds nothing.
    if (!text.isEmpty() && (typed_.isEmpty() || typed_.back() != text))
        typed_.push_back(text);
    input_->submit(item);
}

// Step -1 goes to an older entry and +1 to a newer one. With 2 entries, the first Up saves the
// line in unsent_ and sets browse_ to 2, then 1 (the newest). Down then reaches 2, which restores
// unsent_ and sets browse_ back to -1.
void BriskoCommandLine::browseHistory(int step) {
    if (typed_.isEmpty())
        return;
    if (browse_ < 0) {
        // Down before any Up does nothing.
        if (step > 0)
            return;
        unsent_ = line_->text();
        browse_ = static_cast<int>(typed_.size());
    }
    browse_ += step;
    // Up at the oldest entry stays there.
    if (browse_ < 0)
        browse_ = 0;
    if (browse_ >= typed_.size()) {
        browse_ = -1;
        line_->setText(unsent_);
        return;
    }
    line_->setText(typed_[browse_]);
}

bool BriskoCommandLine::eventFilter(QObject* watched, QEvent* event) {
    if (watched == line_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Escape:
            line_->clear();
            browse_ = -1;
            input_->cancel();
            // Returning true keeps the line edit from also handling these keys.
            return true;
        case Qt::Key_Up:
            browseHistory(-1);
            return true;
        case Qt::Key_Down:
            browseHistory(1);
            return true;
        default:
            break;
        }
    }
    return QDockWidget::eventFilter(watched, event);
}
