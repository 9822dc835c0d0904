#include "KtUiFrame.h"

#include "KtUiIdle.h"
#include "KtUiPaletteSet.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QScreen>

#include <algorithm>
#include <vector>

namespace {

QPointer<QMainWindow>& frameSlot() {
    static QPointer<QMainWindow> frame;
    return frame;
}

// Runs the idle pass once after each burst of events. The dispatcher announces each wait;
// the first announcement after some work queues one pass, and the announcement that follows
// the pass itself is let by, so a quiet application waits without waking again.
class IdleProcessor {
public:
    void add(CJdUiPaletteSet* set) {
        clients_.push_back(set);
        hook();
    }
    void remove(CJdUiPaletteSet* set) {
        clients_.erase(std::remove(clients_.begin(), clients_.end(), set), clients_.end());
    }

    void run() {
        // A palette set may create or destroy others during its update; work on a copy and
        // skip those that went away meanwhile.
        std::vector<CJdUiPaletteSet*> snapshot = clients_;
        for (CJdUiPaletteSet* set : snapshot)
            if (std::find(clients_.begin(), clients_.end(), set) != clients_.end())
                set->onIdleUpdate();
    }

private:
    void hook() {
        if (hooked_)
            return;
        QCoreApplication* app = QCoreApplication::instance();
        QAbstractEventDispatcher* dispatcher =
            app ? QAbstractEventDispatcher::instance(app->thread()) : nullptr;
        if (!dispatcher)
            return;
        hooked_ = true;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, app, [this, app] {
            if (passJustRan_) {
                passJustRan_ = false;
                return;
            }
            if (queued_ || clients_.empty())
                return;
            queued_ = true;
            QMetaObject::invokeMethod(
                app,
                [this] {
                    queued_ = false;
                    passJustRan_ = true;
                    run();
                },
                Qt::QueuedConnection);
        });
        QObject::connect(app, &QObject::destroyed, [this] { hooked_ = false; });
    }

    std::vector<CJdUiPaletteSet*> clients_;
    bool hooked_ = false;
    bool queued_ = false;
    bool passJustRan_ = false;
};

IdleProcessor& idle() {
    static IdleProcessor processor;
    return processor;
}

} // namespace

QMainWindow* ktedGetMorvFrame() {
    return frameSlot().data();
}

void ktedSetMorvFrame(QMainWindow* frame) {
    frameSlot() = frame;
}

void ktuiRunIdle() {
    idle().run();
}

void ktuiAddIdleClient(CJdUiPaletteSet* paletteSet) {
    idle().add(paletteSet);
}

void ktuiRemoveIdleClient(CJdUiPaletteSet* paletteSet) {
    idle().remove(paletteSet);
}

QRect ktuiOnVisibleScreen(const QRect& rect) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return rect;
    QScreen* screen = QGuiApplication::screenAt(rect.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return rect;
    QRect area = screen->availableGeometry();
    if (area.contains(rect))
        return rect;
    QRect r(rect.topLeft(), rect.size().boundedTo(area.size()));
    r.moveLeft(std::clamp(r.left(), area.left(), area.right() - r.width() + 1));
    r.moveTop(std::clamp(r.top(), area.top(), area.bottom() - r.height() + 1));
    return r;
}
