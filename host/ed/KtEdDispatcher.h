#pragma once

#include <string>
#include <string_view>
#include <vector>

class KtApDocument;
class KtEdCommand;

enum class KtEdCommandOutcome {
    Completed,
    Cancelled,  // the user pressed Escape
    InputEnded, // the input ran out while the command was asking
    Failed,     // the command said it failed
    Unknown,    // no command or variable of that name
};

// Runs what is typed at the command line: commands, each as one undo group inside the
// current document's lock, with the editor reactor's command events; and variables typed
// by name.
class KtEdDispatcher {
public:
    static KtEdDispatcher& instance();

    // Runs one typed name, reading the command's answers from the command line.
    KtEdCommandOutcome run(std::string_view typed);
    // The running command (innermost), or null.
    const KtEdCommand* active() const;
    // The running command failed; the reason is printed. Outside a command nothing but the
    // message happens.
    void fail(const std::string& why);
    // QUIT: the session ends after the running input.
    void requestQuit() { quit_ = true; }
    bool quitRequested() const { return quit_; }
    void clearQuit() { quit_ = false; }

    // A variable typed by name: shows it and asks for a new value.
    KtEdCommandOutcome runVariable(std::string_view name);

private:
    struct Frame {
        const KtEdCommand* command;
        bool failed = false;
    };
    std::vector<Frame> frames_;
    bool quit_ = false;
};

// The host's own commands, registered in the command stack once (further calls do nothing).
void ktedRegisterHostCommands();
