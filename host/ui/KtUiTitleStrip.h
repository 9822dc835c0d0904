#pragma once

// The title strip of a palette set: its name in the palette set's UI style, with buttons to
// float or dock it, to switch auto-rollup while it floats, and to hide it. Docked at the top
// or bottom it stands upright at the palette set's left edge and its caption reads upwards.

#include <QWidget>

class CJdUiPaletteSet;
class QToolButton;

class KtUiTitleStrip : public QWidget {
    Q_OBJECT
public:
    explicit KtUiTitleStrip(CJdUiPaletteSet* paletteSet);

    void setVertical(bool vertical);
    bool isVertical() const { return vertical_; }
    // Shows the auto-rollup button (floating only) and its state.
    void updateButtons();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int thickness() const;
    void placeButtons();

    CJdUiPaletteSet* paletteSet_;
    QToolButton* rollupButton_;
    QToolButton* floatButton_;
    QToolButton* closeButton_;
    bool vertical_ = false;
};
