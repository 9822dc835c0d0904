#pragma once

// Drives an editor session in widget tests: the session runs ktedRunInput on the
// application's input, and each time the input waits for the user the next step acts, as
// a user would; after the last step the session ends.

#include "BriskoGuiInput.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <functional>
#include <vector>

using UiStep = std::function<void()>;

inline KtEdRunReport runUiSession(BriskoGuiInput& input, std::vector<UiStep> steps) {
    std::size_t next = 0;
    // A step that gives nothing (a look, a key that only edits the line) goes on to the next.
    auto conn = QObject::connect(&input, &BriskoGuiInput::waitingForInput, [&] {
        while (next < steps.size()) {
            steps[next++]();
            if (input.hasQueuedInput())
                return;
        }
        input.end();
    });
    KtEdRunReport report = ktedRunInput(input);
    QObject::disconnect(conn);
    return report;
}

inline void pressKey(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

// Types text on the line and presses Enter.
inline void typeLine(QLineEdit* line, const QString& text) {
    line->setText(text);
    pressKey(line, Qt::Key_Return);
}
