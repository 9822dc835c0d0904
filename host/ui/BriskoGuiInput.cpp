/*
 * Feeds the editor its answers from two queues, blocking in a nested QEventLoop until one of them
 * has something. Typed items, clicks and cancels go into the answer queue; menu commands and
 * between-command actions go into the pending queue, which is taken only at the command prompt.
 * next() checks, in order: the end flag, the answer queue, a cancel requested for the running
 * command, and then the pending queue. Producers push onto a queue and call wake(), which quits
 * the nested loop so that next() looks again. prompt() stores the prompt that inCommand() and
 * submitPoint() judge by.
 */
#include "BriskoGuiInput.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>

BriskoGuiInput::BriskoGuiInput(QObject* parent) : QObject(parent) {
    // Quitting leaves every event loop, the one in next() too; the editor must then stop
    // asking.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &BriskoGuiInput::end);
}

BriskoGuiInput::~BriskoGuiInput() {
    end();
}

void BriskoGuiInput::prompt(const KtEdPrompt& prompt) {
    prompt_ = prompt;
    emit promptChanged();
}

KtEdInputResult BriskoGuiInput::next(std::string& item) {
    // The aperture belongs only to the item this call returns, so a typed item or a cancel leaves
    // none and pickAperture() reports false.
    itemAperture_.reset();
    for (;;) {
        if (ended_)
            return KtEdInputResult::End;
        if (!answers_.empty()) {
            Answer a = std::move(answers_.front());
            answers_.pop_front();
            item = std::move(a.item);
            itemAperture_ = a.aperture;
            // An item taken at the command prompt is a command name: it is remembered for Enter
            // and announced, but an empty one (plain Enter) is not.
            if (a.result == KtEdInputResult::Item && !inCommand() && !item.empty()) {
                lastCommand_ = item;
                emit commandTaken(QString::fromStdString(item));
            }
            return a.result;
        }
        // runCommand sets this while a command runs; the running command gets one Cancel first,
        // and the queued command is taken later, once the prompt is back to the command prompt.
        if (inCommand() && cancelRunning_) {
            cancelRunning_ = false;
            return KtEdInputResult::Cancel;
        }
        if (!inCommand() && !pending_.empty()) {
            cancelRunning_ = false;
            Pending p = std::move(pending_.front());
            pending_.pop_front();
            if (p.action) {
                p.action();
                continue;
            }
            // The command's own answers come before anything the user types later.
            for (std::size_t i = p.command.size(); i-- > 1;)
                answers_.push_front({KtEdInputResult::Item, p.command[i], std::nullopt});
            item = p.command.front();
            lastCommand_ = item;
            emit commandTaken(QString::fromStdString(item));
            return KtEdInputResult::Item;
        }
        // A listener may submit from this signal, so the queues are checked again; otherwise the
        // loop could wait for a wake() that has already happened.
        emit waitingForInput();
        if (ended_ || hasQueuedInput())
            continue;
        QEventLoop loop;
        // wake() quits the loop through this pointer, and isWaiting() reads it, so it is set only
        // for the time exec() runs.
        loop_ = &loop;
        loop.exec();
        loop_ = nullptr;
    }
}

bool BriskoGuiInput::hasQueuedInput() const {
    return !answers_.empty() || (!inCommand() && !pending_.empty()) ||
           (inCommand() && cancelRunning_);
}

bool BriskoGuiInput::pickAperture(double& drawingUnits) const {
    if (itemAperture_)
        drawingUnits = *itemAperture_;
    return itemAperture_.has_value();
}

void BriskoGuiInput::submit(const std::string& item) {
    answers_.push_back({KtEdInputResult::Item, item, std::nullopt});
    wake();
}

bool BriskoGuiInput::submitPoint(double x, double y, double aperture) {
    if (prompt_.kind != KtEdPromptKind::Point && prompt_.kind != KtEdPromptKind::Object)
        return false;
    char text[80];
    // Seventeen significant digits let each double come back unchanged when the editor parses the
    // text.
    std::snprintf(text, sizeof text, "%.17g,%.17g", x, y);
    answers_.push_back({KtEdInputResult::Item, text, aperture});
    wake();
    return true;
}

void BriskoGuiInput::cancel() {
    answers_.push_back({KtEdInputResult::Cancel, {}, std::nullopt});
    wake();
}

void BriskoGuiInput::runCommand(std::vector<std::string> items) {
    if (items.empty() || items.front().empty())
        return;
    if (inCommand())
        cancelRunning_ = true;
    pending_.push_back({std::move(items), {}});
    wake();
}

void BriskoGuiInput::runBetweenCommands(std::function<void()> action) {
    if (!action)
        return;
    pending_.push_back({{}, std::move(action)});
    wake();
}

void BriskoGuiInput::end() {
    ended_ = true;
    wake();
}

void BriskoGuiInput::wake() {
    if (loop_)
        loop_->quit();
}
