#pragma once

#include "KtEdInput.h"

#include <QDockWidget>
#include <QStringList>

#include <vector>

class BriskoGuiInput;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The docked command line: the history of what the editor printed, the current prompt with
// its keywords as buttons, and the line the user types into. Everything it takes goes to the
// application's input; everything the editor prints comes here while it exists (command
// lines that overlap in time must go in the reverse order of their making).
class BriskoCommandLine : public QDockWidget, public KtEdOutputSink {
    Q_OBJECT
public:
    explicit BriskoCommandLine(BriskoGuiInput* input, QWidget* parent = nullptr);
    ~BriskoCommandLine() override;

    void write(std::string_view text) override;

    QLineEdit* inputLine() const { return line_; }
    QString historyText() const;
    QString promptText() const;
    // One button for each keyword of the current prompt, in the prompt's order; these are
    // the only keyword buttons shown.
    const std::vector<QPushButton*>& keywordButtons() const { return keywordButtons_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updatePrompt();
    QPushButton* makeKeywordButton();
    void submitLine();
    void browseHistory(int step);

    BriskoGuiInput* input_;
    KtEdOutputSink* previousSink_ = nullptr;
    QPlainTextEdit* history_;
    QLabel* prompt_;
    QHBoxLayout* keywordRow_;
    std::vector<QPushButton*> keywordButtons_; // those of the current prompt
    std::vector<QPushButton*> buttonPool_;     // every keyword button made, shown or not
    QLineEdit* line_;
    QStringList typed_; // what was entered, oldest first
    int browse_ = -1;   // the entry of typed_ shown while browsing, -1 when not
    QString unsent_;    // the text that was on the line when browsing started
};
