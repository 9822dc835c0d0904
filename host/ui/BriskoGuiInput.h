#pragma once

#include "KtEdInput.h"

#include <QObject>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QEventLoop;

// The desktop application's input to the editor: what the command line submits, clicks in
// the drawing view, and commands that menus queue. The application runs
// ktedRunInput(input) for the whole session; next() waits in a nested event loop, so the
// windows stay alive while the editor waits for the user.
class BriskoGuiInput : public QObject, public KtEdInputSource {
    Q_OBJECT
public:
    explicit BriskoGuiInput(QObject* parent = nullptr);
    ~BriskoGuiInput() override;

    void prompt(const KtEdPrompt& prompt) override;
    KtEdInputResult next(std::string& item) override;
    bool pickAperture(double& drawingUnits) const override;

    // What is being asked now (a command name between commands).
    const KtEdPrompt& currentPrompt() const { return prompt_; }
    bool inCommand() const { return prompt_.kind != KtEdPromptKind::Command; }
    // next() is waiting for the user.
    bool isWaiting() const { return loop_ != nullptr; }
    // Something was given that next() has not taken yet.
    bool hasQueuedInput() const;
    // The name of the command started last, for Enter on an empty command line.
    const std::string& lastCommand() const { return lastCommand_; }

    // An answer typed at the command line (empty: Enter).
    void submit(const std::string& item);
    // A click in a view at a drawing point with the view's pick box (drawing units). Taken
    // only while a point or an object is asked for; false otherwise.
    bool submitPoint(double x, double y, double aperture);
    // Escape: the running command's prompt is cancelled.
    void cancel();
    // A command from a menu or a button: the first item is its name, the others answer its
    // prompts. A running command is cancelled first, as when the user presses Escape.
    void runCommand(std::vector<std::string> items);
    // Runs a function between commands, after what is queued before it; it does not cancel
    // the running command.
    void runBetweenCommands(std::function<void()> action);
    // The session ends: next() gives End from now on.
    void end();
    bool ended() const { return ended_; }

signals:
    // The prompt changed (a new prompt, or back to the command prompt).
    void promptChanged();
    // next() is about to wait for the user: everything queued has been taken.
    void waitingForInput();
    // A command name was given to the editor between commands (typed or from a menu).
    void commandTaken(const QString& name);

private:
    struct Answer {
        KtEdInputResult result;
        std::string item;
        std::optional<double> aperture;
    };
    struct Pending {
        std::vector<std::string> command; // empty for an action
        std::function<void()> action;
    };
    void wake();

    KtEdPrompt prompt_;
    std::deque<Answer> answers_;
    std::deque<Pending> pending_;
    bool cancelRunning_ = false;
    bool ended_ = false;
    std::optional<double> itemAperture_;
    std::string lastCommand_;
    QEventLoop* loop_ = nullptr;
};
