/*
 * Builds the layer search field as a frameless QLineEdit that paints its own background, border
 * and right-end glyph, with a disabled QLabel laid over it as the cue text. The cue label is
 * created lazily by updateCue the first time the text is empty, shown only while it stays empty,
 * and restyled through setLook. searchChanged is emitted for typed edits and for a click on the
 * clear glyph, which sets the text to "*"; leaving the field with "*" in it empties it so the cue
 * returns. holdsSearch picks the glyph and whether a click on it acts.
 */
#include "controls/CSearchEdit.h"

#include "statedialogs/QmResourceIcon.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

CSearchEdit::CSearchEdit(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setMouseTracking(true);
    // Typed text never runs under the glyph.
    setTextMargins(4, 2, kGlyphWidth, 0);
    // textEdited fires only for user typing, so only typing and the clear click emit
    // searchChanged; textChanged also covers setText and clear, which only refresh the cue.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        updateCue();
        emit searchChanged(text);
    });
    connect(this, &QLineEdit::textChanged, this, [this] { updateCue(); });
    updateCue();
}

void CSearchEdit::setGlyphs(int searchImageId, int clearImageId) {
    const QSize size(kGlyphWidth, kGlyphWidth);
    const QIcon search = qmResourceIcon(searchImageId);
    const QIcon clear = qmResourceIcon(clearImageId);
    // An image number with no icon gives a null pixmap, which paintGlyph answers by drawing the
    // glyph itself.
    searchGlyph_ = search.isNull() ? QPixmap() : search.pixmap(size);
    clearGlyph_ = clear.isNull() ? QPixmap() : clear.pixmap(size);
    update();
}

void CSearchEdit::setLook(std::optional<KtUiStyle> style) {
    look_ = std::move(style);
    // Before the cue exists only look_ is stored; updateCue applies it by calling setLook when it
    // creates the label.
    if (cue_) {
        cue_->setFont(cueFont());
        QPalette pal = cue_->palette();
        // The cue label is disabled, so its text uses the Disabled WindowText colour: the style's
        // text colour when valid, else the field's disabled text colour.
        pal.setColor(QPalette::Disabled, QPalette::WindowText,
                     look_ && look_->textColor.isValid()
                         ? look_->textColor
                         : palette().color(QPalette::Disabled, QPalette::Text));
        cue_->setPalette(pal);
    }
    update();
}

QRect CSearchEdit::glyphRect() const {
    // Width comes from the search pixmap when there is one, else 16; e.g. a 200-pixel-wide field
    // places a 16-pixel glyph at x = 200 - 16 - 1 = 183.
    const int w = searchGlyph_.isNull() ? kGlyphWidth : searchGlyph_.width();
    return QRect(width() - w - 1, 0, w, height());
}

bool CSearchEdit::holdsSearch() const {
    return !text().isEmpty() && text() != QStringLiteral("*");
}

QFont CSearchEdit::cueFont() const {
    // Starts from the application font for QMenu; a zero fontHeight keeps that size and the family
    // name SystemFont keeps that family.
    QFont f = QApplication::font("QMenu");
    if (look_) {
        f.setItalic(look_->italic);
        f.setUnderline(look_->underline);
        if (look_->fontHeight != 0)
            f.setPixelSize(look_->fontHeight);
        if (!look_->fontFamily.isEmpty() && look_->fontFamily != QStringLiteral("SystemFont"))
            f.setFamily(look_->fontFamily);
    }
    return f;
}

void CSearchEdit::updateCue() {
    if (!text().isEmpty()) {
        if (cue_)
            cue_->hide();
        return;
    }
    if (!cue_) {
        // Parented to the field so Qt deletes it with the field; mouse transparency lets clicks
        // reach the edit underneath.
        cue_ = new QLabel(QString::fromUtf8(cueText()), this);
        cue_->setObjectName(QString::number(kCueControlId));
        cue_->setEnabled(false);
        cue_->setAttribute(Qt::WA_TransparentForMouseEvents);
        setLook(look_);
    }
    layoutCue();
    cue_->show();
}

void CSearchEdit::layoutCue() {
    if (cue_)
        cue_->setGeometry(QRect(4, 2, std::max(0, width() - kGlyphWidth - 4), height() - 2));
}

void CSearchEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    layoutCue();
}

void CSearchEdit::paintGlyph(QPainter& p, const QRect& r, bool clear) const {
    const QPixmap& pm = clear ? clearGlyph_ : searchGlyph_;
    if (!pm.isNull()) {
        // Pixmaps are left-aligned in the rect and centred vertically.
        p.drawPixmap(r.left(), r.top() + (r.height() - pm.height()) / 2, pm);
        return;
    }
    // Drawn glyphs when the resource library has none.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::Dark), 1.5));
    const QPointF c(r.center().x() + 0.5, r.center().y() + 0.5);
    // The drawn clear mark is an 8-pixel X; the drawn magnifier is a radius-4 ring up and left of
    // centre with a handle to the lower right.
    if (clear) {
        p.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
        p.drawLine(c + QPointF(-4, 4), c + QPointF(4, -4));
    } else {
        p.drawEllipse(c + QPointF(-1.5, -1.5), 4, 4);
        p.drawLine(c + QPointF(1.5, 1.5), c + QPointF(5, 5));
    }
}

void CSearchEdit::paintEvent(QPaintEvent* event) {
    {
        // Scoped so this painter ends before QLineEdit::paintEvent opens its own on the same
        // widget.
        QPainter p(this);
        const QColor field = look_ && look_->backgroundColor.isValid()
                                 ? look_->backgroundColor
                                 : palette().color(QPalette::Base);
        p.fillRect(rect(), field);
    }
    QLineEdit::paintEvent(event);
    QPainter p(this);
    // Border and glyph are drawn after the base paint so they lie on top of it.
    const QColor border = look_ && look_->scrollBarColor.isValid()
                              ? look_->scrollBarColor
                              : palette().color(QPalette::Dark);
    p.setPen(border);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    paintGlyph(p, glyphRect(), holdsSearch());
}

void CSearchEdit::mouseMoveEvent(QMouseEvent* event) {
    setCursor(glyphRect().contains(event->position().toPoint()) ? Qt::ArrowCursor
                                                                : Qt::IBeamCursor);
    QLineEdit::mouseMoveEvent(event);
}

void CSearchEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    // The base handles the release first; only a left click on the glyph while a search is held
    // acts.
    if (event->button() != Qt::LeftButton || !glyphRect().contains(event->position().toPoint()))
        return;
    if (!holdsSearch())
        return;
    // setText does not emit textEdited, so searchChanged is emitted here explicitly.
    setText(QStringLiteral("*"));
    emit searchChanged(text());
}

void CSearchEdit::focusOutEvent(QFocusEvent* event) {
    // A "*" left by the clear click is emptied on leaving so the cue shows again; any other text
    // is kept.
    if (text() == QStringLiteral("*"))
        clear();
    QLineEdit::focusOutEvent(event);
    updateCue();
}

void CSearchEdit::keyPressEvent(QKeyEvent* event) {
    QLineEdit::keyPressEvent(event);
    // Repaints after each key so the glyph follows holdsSearch as the text changes.
    update();
}
