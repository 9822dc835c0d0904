#pragma once

// The thin bar between the filter tree and the layer list. The user drags it to share the
// width (or height) between the panes; a tracking line follows the mouse inside the limits
// and the attached windows are moved or resized only when the button is released.

#include "controls/QmSplitterGeometry.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QmSplitterBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kControlId = 59648;
    enum Orientation { kVertical = 1, kHorizontal = 0 };

    explicit QmSplitterBar(QWidget* parent = nullptr);

    // Makes the bar a visible vertical child of parent over its client area with the given
    // margins; the pane minimum becomes 120.
    void create(QWidget* parent, int minimumBefore, int minimumAfter);
    void setOrientation(int orientation);
    bool isVertical() const { return vertical_; }
    // Adds the window with its flags (QmSplitterAttach), or changes the flags it has.
    void attach(QWidget* window, int flags);
    int flagsOf(const QWidget* window) const;
    const QmSplitterGeometry& geometryRules() const { return rules_; }

    // Between the press that grabbed the bar and the release.
    bool isDragging() const { return dragging_; }

signals:
    // After a drag that moved the bar: the offset it moved by.
    void moved(int offset);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int along(QPoint p) const { return vertical_ ? p.x() : p.y(); }
    int parentExtent() const;
    void showTracker(int leadingEdge);
    void moveAttached(int offset);

    struct Attached {
        QPointer<QWidget> window;
        int flags = 0;
    };
    QmSplitterGeometry rules_;
    bool vertical_ = true;
    std::vector<Attached> attached_;
    bool dragging_ = false;
    int grabOffset_ = 0;  // where in the bar the press happened
    int trackedEdge_ = 0; // the tracking line's leading edge, in the parent
    QWidget* tracker_ = nullptr;
};
