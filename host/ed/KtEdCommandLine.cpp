/*
 * Routes all prompt input and command output through one process-wide object. Input comes from a
 * stack of sources, and only the top one is read, so pushing a source redirects every prompt until
 * it is popped. read records End and Cancel in flags that the dispatcher saves and restores around
 * each command. It also hands a quote-prefixed answer to the dispatcher before asking again.
 * Output goes to a replaceable sink, or to standard output when none is set.
 */
#include "KtEdCommandLine.h"

#include "KtEdCommandStack.h"
#include "KtEdDispatcher.h"

#include <cstdio>

KtEdCommandLine& KtEdCommandLine::instance() {
    static KtEdCommandLine line;
    return line;
}

// The source is not owned: the caller keeps it alive until the matching pop, as ktedRunInput does
// with its local source.
void KtEdCommandLine::push(KtEdInputSource* source) {
    sources_.push_back(source);
}

void KtEdCommandLine::pop() {
    if (!sources_.empty())
        sources_.pop_back();
}

KtEdInputResult KtEdCommandLine::read(std::string_view prompt, std::string& item) {
    return read(KtEdPrompt{KtEdPromptKind::String, std::string(prompt), {}}, item);
}

KtEdInputResult KtEdCommandLine::read(const KtEdPrompt& prompt, std::string& item) {
    for (;;) {
        if (echo_ && !prompt.text.empty())
            write(prompt.text);
        KtEdInputResult r = next(prompt, item);
        // These flags are only set here and never cleared, so one End or Cancel anywhere in a
        // command stays visible after later prompts succeed.
        if (r == KtEdInputResult::End)
            ranOut_ = true;
        else if (r == KtEdInputResult::Cancel)
            cancelled_ = true;
        if (echo_) {
            if (r == KtEdInputResult::Item)
                write(item + "\n");
            else
                write(r == KtEdInputResult::Cancel ? "*Cancel*\n" : "\n");
        }
        // For example, answering "'ZOOM" to a point prompt runs ZOOM and then shows the point
        // prompt once more.
        if (r != KtEdInputResult::Item || !runTransparent(item))
            return r;
        // The prompt is asked again once the transparent command is done.
    }
}

// "'NAME" at a prompt runs a transparent command in the middle of the one that asks.
bool KtEdCommandLine::runTransparent(const std::string& item) {
    // A lone quote, or a quoted name that no command matches, is returned as an ordinary answer.
    if (item.size() < 2 || item.front() != '\'')
        return false;
    KtEdCommandStack* stack = ktedRegCmds();
    const KtEdCommand* cmd = stack ? stack->lookupTyped(item).command : nullptr;
    if (!cmd)
        return false;
    // A command that refuses to run transparently still counts as handled, so the text is not
    // taken as the answer and the prompt repeats.
    if (!cmd->isTransparent()) {
        writeError("** That command may not be invoked transparently **\n");
        return true;
    }
    KtEdDispatcher::instance().run(item);
    return true;
}

KtEdInputResult KtEdCommandLine::readCommand(std::string& item) {
    return next(KtEdPrompt{}, item);
}

KtEdInputResult KtEdCommandLine::next(const KtEdPrompt& prompt, std::string& item) {
    // Cleared first so that an aperture from an earlier item never outlives it, even when no
    // source is left.
    hasItemAperture_ = false;
    if (sources_.empty())
        return KtEdInputResult::End;
    KtEdInputSource* source = sources_.back();
    source->prompt(prompt);
    KtEdInputResult r = source->next(item);
    if (r == KtEdInputResult::Item)
        hasItemAperture_ = source->pickAperture(itemAperture_);
    return r;
}

bool KtEdCommandLine::itemPickAperture(double& drawingUnits) const {
    if (hasItemAperture_)
        drawingUnits = itemAperture_;
    return hasItemAperture_;
}

void KtEdCommandLine::write(std::string_view text) {
    if (!quiet_)
        writeError(text);
}

void KtEdCommandLine::writeError(std::string_view text) {
    if (sink_) {
        sink_->write(text);
        return;
    }
    // With no sink, the text is flushed at once so that it appears before the next read waits.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

KtEdOutputSink* KtEdCommandLine::setSink(KtEdOutputSink* sink) {
    KtEdOutputSink* old = sink_;
    sink_ = sink;
    return old;
}

void KtEdCommandLine::initGet(int flags, KtEdKeywordList keywords) {
    initFlags_ = flags;
    keywords_ = std::move(keywords);
}

// Hands over the pending setup and resets it, so each initGet reaches one prompt only.
void KtEdCommandLine::takeInitGet(int& flags, KtEdKeywordList& keywords) {
    flags = initFlags_;
    keywords = std::move(keywords_);
    initFlags_ = 0;
    keywords_ = KtEdKeywordList();
}

void ktedPushInputSource(KtEdInputSource* source) {
    KtEdCommandLine::instance().push(source);
}

void ktedPopInputSource() {
    KtEdCommandLine::instance().pop();
}

KtEdOutputSink* ktedSetOutputSink(KtEdOutputSink* sink) {
    return KtEdCommandLine::instance().setSink(sink);
}
