#pragma once

// The search field above the layer list: a one-line edit with a glyph at its right end (a
// magnifier while the field searches for nothing, a clear mark while it holds a search) and
// a grey cue text while it is empty. "*" stands for no search; clicking the clear mark sets
// it and tells the owner, which then lists all layers again.

#include "KtUiStyle.h"

#include <QLineEdit>
#include <QPixmap>

#include <optional>

class QLabel;

class CSearchEdit : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kCueControlId = 1002;
    static constexpr int kGlyphWidth = 16;
    static const char* cueText() { return "Search for layer"; }

    explicit CSearchEdit(QWidget* parent = nullptr);

    // The two glyphs by their image numbers in the module's resource library; a number
    // the library lacks leaves the drawn glyph of that kind.
    void setGlyphs(int searchImageId, int clearImageId);
    // The look of a user-interface style entry: its background colours the field, its
    // scroll bar colour the border, its text colour and font the cue. None: the system's
    // window colour and a border in the button-shadow colour.
    void setLook(std::optional<KtUiStyle> style);

    // The area of the glyph, at the field's right end.
    QRect glyphRect() const;
    // Whether the text is a search (not empty and not "*").
    bool holdsSearch() const;
    // The cue window, once it was needed (null before).
    QLabel* cueWindow() const { return cue_; }

signals:
    // The text changed by typing or by the clear mark: the owner narrows the list with it.
    void searchChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateCue();
    void layoutCue();
    QFont cueFont() const;
    void paintGlyph(QPainter& p, const QRect& r, bool clear) const;

    QPixmap searchGlyph_;
    QPixmap clearGlyph_;
    std::optional<KtUiStyle> look_;
    QLabel* cue_ = nullptr;
};
