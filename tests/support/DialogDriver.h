#pragma once

// Drives modal dialogs from a test: the action runs once a modal window of the wanted type
// is up (the dialog's own event loop runs it), and key presses reach widgets as typing.

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QString>
#include <QTimer>

#include <functional>

// Runs action on the first modal window of type T that shows within a few seconds. With a
// context, the wait ends when the context goes (a test fixture whose box never came up).
template <class T>
void whenModal(std::function<void(T*)> action, int triesLeft = 300, QObject* context = nullptr) {
    QTimer::singleShot(10, context ? context : qApp, [action, triesLeft, context] {
        if (T* w = qobject_cast<T*>(QApplication::activeModalWidget()))
            action(w);
        else if (triesLeft > 0)
            whenModal<T>(action, triesLeft - 1, context);
    });
}

// Replaces the text of an edit box as typing does (so that it counts as the user's edit).
inline void typeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(edit, &erase);
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
}

// The control of a dialog whose object name is its id (module dialogs name their controls
// by the ids of their templates); null when there is none of that type.
template <class T> T* control(QWidget* dialog, int id) {
    return dialog->findChild<T*>(QString::number(id));
}
