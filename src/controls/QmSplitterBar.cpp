/*
 * A divider widget the user drags with the left button. The press records where in the bar it
 * happened. Each move lays a half-tone tracker at the wanted edge, held inside rules_'s limits.
 * The release moves the bar and every attached window by the distance from the bar to the tracker.
 * The calls come as press, moves, release: dragging_, grabOffset_ and trackedEdge_ carry the drag
 * between them, and one tracker widget is made once and reused.
 */
#include "controls/QmSplitterBar.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// The tracking line: a half-tone strip laid over the panes while the bar is dragged.
class SplitterTracker : public QWidget {
public:
    explicit SplitterTracker(QWidget* parent) : QWidget(parent) {
        // Mouse events pass through the strip to whatever lies below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName("SplitterTracker");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Dense4Pattern paints every other pixel, so the panes stay visible through the line.
        p.fillRect(rect(), QBrush(palette().color(QPalette::WindowText), Qt::Dense4Pattern));
    }
};

} // namespace

QmSplitterBar::QmSplitterBar(QWidget* parent) : QWidget(parent) {
    setOrientation(kVertical);
}

void QmSplitterBar::create(QWidget* parent, int minimumBefore, int minimumAfter) {
    setParent(parent);
    setObjectName(QString::number(kControlId));
    rules_.minimumBefore = minimumBefore;
    rules_.minimumAfter = minimumAfter;
    // From here on each pane keeps 120 pixels beyond its margin, not the 30 a bar gets at
    // construction.
    rules_.paneMinimum = QmSplitterGeometry::kPaneMinimumCreated;
    rules_.thickness = QmSplitterGeometry::kThickness;
    setOrientation(kVertical);
    if (parent)
        setGeometry(parent->rect());
    show();
}

void QmSplitterBar::setOrientation(int orientation) {
    vertical_ = orientation == kVertical;
    // Any value other than kVertical makes the bar horizontal; the cursor shows the direction the
    // bar moves in.
    setCursor(vertical_ ? Qt::SplitHCursor : Qt::SplitVCursor);
}

void QmSplitterBar::attach(QWidget* window, int flags) {
    if (!window)
        return;
    // A window attached twice keeps one entry with the newer flags, so a drag moves it once.
    for (Attached& a : attached_) {
        if (a.window == window) {
            a.flags = flags;
            return;
        }
    }
    attached_.push_back({window, flags});
}

int QmSplitterBar::flagsOf(const QWidget* window) const {
    for (const Attached& a : attached_)
        if (a.window == window)
            return a.flags;
    return 0;
}

int QmSplitterBar::parentExtent() const {
    const QWidget* p = parentWidget();
    // Without a parent the extent is 0, and clamp then holds the edge at the low limit,
    // minimumBefore plus paneMinimum.
    if (!p)
        return 0;
    return vertical_ ? p->width() : p->height();
}

void QmSplitterBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
}

void QmSplitterBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !parentWidget()) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The press grabs the mouse for the bar until the release (Qt's implicit grab).
    dragging_ = true;
    // The grab offset keeps the bar's edge the same distance from the mouse. Showing the tracker
    // at the current edge makes a release without moves an offset of 0.
    grabOffset_ = along(event->position().toPoint());
    showTracker(along(pos()));
}

void QmSplitterBar::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_)
        return;
    // Example: pressed 1 pixel into the bar, mouse at parent x 251 gives 250; in a 600-wide parent
    // with 30 margins and pane minimum 120 the limits are 150 to 447, so 250 stands.
    const int wanted = along(mapToParent(event->position().toPoint())) - grabOffset_;
    showTracker(rules_.clamp(wanted, parentExtent()));
}

void QmSplitterBar::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton)
        return;
    dragging_ = false;
    if (tracker_)
        tracker_->hide();
    // A drag back to where it began changes nothing and emits no signal.
    const int offset = trackedEdge_ - along(pos());
    if (offset == 0)
        return;
    move(vertical_ ? QPoint(x() + offset, y()) : QPoint(x(), y() + offset));
    moveAttached(offset);
    if (parentWidget())
        parentWidget()->update();
    emit moved(offset);
}

void QmSplitterBar::showTracker(int leadingEdge) {
    trackedEdge_ = leadingEdge;
    // Made as a child of the parent, not of the bar, so it can show outside the bar's rectangle.
    if (!tracker_)
        tracker_ = new SplitterTracker(parentWidget());
    const QRect bar = geometry();
    tracker_->setGeometry(vertical_ ? QRect(leadingEdge, bar.y(), bar.width(), bar.height())
                                    : QRect(bar.x(), leadingEdge, bar.width(), bar.height()));
    tracker_->raise();
    tracker_->show();
}

void QmSplitterBar::moveAttached(int offset) {
    for (const Attached& a : attached_) {
        QWidget* w = a.window;
        // QPointer becomes null when an attached window is deleted, so such entries are skipped.
        if (!w)
            continue;
        QRect g = w->geometry();
        const QmSplitterSpan from = vertical_ ? QmSplitterSpan{g.left(), g.left() + g.width()}
                                              : QmSplitterSpan{g.top(), g.top() + g.height()};
        const QmSplitterSpan to = QmSplitterGeometry::moved(from, a.flags, offset);
        // The size is held at 0 or more when a following edge passes the window's other edge.
        if (vertical_)
            g = QRect(to.start, g.top(), std::max(0, to.end - to.start), g.height());
        else
            g = QRect(g.left(), to.start, g.width(), std::max(0, to.end - to.start));
        w->setGeometry(g);
    }
}
