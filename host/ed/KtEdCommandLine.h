#pragma once

#include "KtEdInput.h"
#include "KtEdKeywordList.h"

#include <string>
#include <string_view>
#include <vector>

// The editor's command line: the stack of input sources, the output, and what the next
// prompt was set up with. Prompts read through it; the dispatcher runs commands on it.
class KtEdCommandLine {
public:
    static KtEdCommandLine& instance();

    void push(KtEdInputSource* source);
    void pop();
    std::size_t depth() const { return sources_.size(); }

    // Reads the answer to a prompt from the top source, echoing the prompt and the answer
    // while echo is on. End is remembered: the input ran out inside a command. "'NAME"
    // runs a transparent command and asks again.
    KtEdInputResult read(const KtEdPrompt& prompt, std::string& item);
    // The same for a text prompt without keywords.
    KtEdInputResult read(std::string_view prompt, std::string& item);
    // Reads a command name from the top source; nothing is echoed but the name.
    KtEdInputResult readCommand(std::string& item);
    // The pick aperture the source gave with the item read last, if it gave one.
    bool itemPickAperture(double& drawingUnits) const;
    bool ranOut() const { return ranOut_; }
    void clearRanOut() { ranOut_ = false; }
    // Escape was given to a prompt of the running command.
    bool cancelled() const { return cancelled_; }
    void setCancelled(bool on) { cancelled_ = on; }

    // What a command tells along the way; held back while the command line is quiet.
    void write(std::string_view text);
    // A refusal or an error: told even while the command line is quiet.
    void writeError(std::string_view text);
    KtEdOutputSink* setSink(KtEdOutputSink* sink);
    // Whether prompts and answers are echoed (CMDECHO of the running command).
    bool echo() const { return echo_; }
    void setEcho(bool on) { echo_ = on; }
    // Whether what commands tell is held back: while ktedCommand runs a command with
    // CMDECHO 0, only refusals and errors reach the output.
    bool quiet() const { return quiet_; }
    void setQuiet(bool on) { quiet_ = on; }

    // ktedInitGet's setup, taken by the next prompt.
    void initGet(int flags, KtEdKeywordList keywords);
    void takeInitGet(int& flags, KtEdKeywordList& keywords);

    // The text of the last keyword or arbitrary input.
    std::string lastInput;

private:
    KtEdInputResult next(const KtEdPrompt& prompt, std::string& item);
    bool runTransparent(const std::string& item);
    std::vector<KtEdInputSource*> sources_;
    KtEdOutputSink* sink_ = nullptr;
    bool echo_ = true;
    bool quiet_ = false;
    bool ranOut_ = false;
    bool cancelled_ = false;
    bool hasItemAperture_ = false;
    double itemAperture_ = 0;
    int initFlags_ = 0;
    KtEdKeywordList keywords_;
};
