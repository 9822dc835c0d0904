#pragma once

// The drawing view: shows a drawing's current layout (model space, or a paper layout with
// its sheet and its floating viewports looking into model space), lets the user zoom and
// pan, and reports the cursor and clicks in drawing coordinates.
//
// Coordinates are those of the current space: model space in the model tab; on a paper
// layout, model space when a floating viewport is current (seen through it) and paper
// space otherwise. toWorld, toWidget, pickBoxWorldSize and the signals all use them, so a
// clicked point answers a prompt in the space the editor picks in.

#include "KtGePoint3d.h"

#include <QMetaType>
#include <QWidget>

#include <memory>

class KtDbDatabase;

class BriskoDrawingView : public QWidget {
    Q_OBJECT
public:
    explicit BriskoDrawingView(QWidget* parent = nullptr);
    ~BriskoDrawingView() override;

    // Shows db's current layout (TILEMODE and the active layout), listens to it and
    // repaints on changes. Null shows nothing. The view forgets a database that goes away.
    void setDatabase(KtDbDatabase* db);
    KtDbDatabase* database() const;

    // Fit everything that shows; a window picked by two clicks or a drag; panning with the
    // left button (until Escape or the right button). ZOOM and PAN reach the view through
    // the editor (ktedCurrentView()); every change keeps the view it leaves for ZOOM Previous.
    void zoomExtents();
    void startZoomWindow();
    void startPan();
    // Zooms to the window between two corners in the current space's coordinates.
    void zoomWindow(const KtGePoint3d& corner1, const KtGePoint3d& corner2);

    enum class PickMode { None, Point, Object };
    // Object shows a pick box at the cursor, Point a crosshair.
    void setPickMode(PickMode mode);
    PickMode pickMode() const;

    KtGePoint3d toWorld(QPointF widgetPos) const;
    QPointF toWidget(const KtGePoint3d& world) const;
    // Half the pick box, in drawing units of the current space.
    double pickBoxWorldSize() const;
    // Pixels per drawing unit of the current space.
    double pixelsPerUnit() const;

    // Black background with colour 7 white, or white background with colour 7 black.
    void setDarkScheme(bool dark);
    bool darkScheme() const;

    // Rebuilds the caches from the drawing (to the end, before it returns).
    void regen();
    // True while a large drawing is still being walked: the view shows the part walked so
    // far and walks on between events, each time it paints.
    bool isBuilding() const;
    // How many times a cache of geometry was built: turning layers off, freezing them or
    // changing their colours repaints without building one.
    int cacheBuilds() const;

signals:
    void cursorMoved(KtGePoint3d world);
    // A left click outside zoom window and pan modes.
    void pointClicked(KtGePoint3d world);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

Q_DECLARE_METATYPE(KtGePoint3d)
