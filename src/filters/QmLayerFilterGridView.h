#pragma once

// The definition grid of the filter properties dialog: one row per row of the filter
// expression and an input row, one column per layer property. Image choices pick a state,
// the name is typed, and colour, linetype, lineweight and plot style cells have a picker
// button (colour dialog, linetype chooser, lineweight dialog, plot style dialog). A right
// click on a defined row offers to duplicate or delete it.

#include "controls/QmGridCtrlBase.h"
#include "filters/QmLayerFilterGridCore.h"

#include <QHash>

class KtDbDatabase;
class QMenu;

class QmLayerFilterGridView : public QmGridCtrlBase {
    Q_OBJECT
public:
    // Commands of the row menu.
    enum : int { kCmdDuplicateRow = 1001, kCmdDeleteRow = 1002 };

    // db: the drawing whose space, plot style mode and linetypes the grid uses (may be null).
    explicit QmLayerFilterGridView(KtDbDatabase* db, QWidget* parent = nullptr);

    QmLayerFilterGridCore& filterCore() { return static_cast<QmLayerFilterGridCore&>(core()); }
    const QmLayerFilterGridCore& filterCore() const {
        return static_cast<const QmLayerFilterGridCore&>(core());
    }
    KtDbDatabase* database() const { return db_; }

    // The row the last right click was on (-1: none).
    int menuRow() const { return menuRow_; }
    // Runs a row menu command on the row of the last right click.
    void runRowCommand(int command);
    // The row menu of the last right click, while it is shown (for tests).
    QMenu* rowMenu() const { return menu_; }

    // Runs the picker of a cell as its button does.
    void pick(int row, int column) { buttonPressed(row, column); }

    QIcon cellIcon(int image) const override;
    bool paintCellImage(QPainter* painter, const QRect& rect, int row, int column,
                        int image) const override;

protected:
    void buttonPressed(int row, int column) override;
    void cellRightRelease(int row, int column, const QPoint& globalPos) override;

private:
    void pickColor(int row);
    void pickLinetype(int row);
    void pickLineweight(int row);
    void pickPlotStyle(int row);
    void fitColumnToTitle(int column);

    KtDbDatabase* db_;
    int menuRow_ = -1;
    QMenu* menu_ = nullptr;
    mutable QHash<int, QIcon> icons_;
};
