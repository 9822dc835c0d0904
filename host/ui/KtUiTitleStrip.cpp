/*
 * A palette set's caption bar, drawn in the palette set's UI style, with auto-hide, float-or-dock
 * and close buttons that call straight back into the palette set. Its thickness is the larger of
 * the style font's height and the button size, plus padding on both sides; when upright, the size
 * hints swap width and height and the caption is rotated. placeButtons packs the visible buttons
 * from the far end, and paintEvent reserves the same space before it elides the caption, so the
 * two loops must stay in step. The rollup button's visibility and check state come from the
 * palette set only in updateButtons.
 */
#include "KtUiTitleStrip.h"

#include "KtUiPaletteSet.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace {

// The button side in pixels; icons are 4 pixels smaller than the button.
constexpr int kButtonSize = 16;
constexpr int kPadding = 3;

QToolButton* makeButton(QWidget* parent, QStyle::StandardPixmap icon, const QString& tip) {
    // Flat buttons with no focus, so clicking one leaves keyboard focus where it was.
    auto* button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setIconSize(QSize(kButtonSize - 4, kButtonSize - 4));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

KtUiTitleStrip::KtUiTitleStrip(CJdUiPaletteSet* paletteSet)
    : QWidget(paletteSet), paletteSet_(paletteSet),
      rollupButton_(makeButton(this, QStyle::SP_TitleBarShadeButton, tr("Auto-hide"))),
      floatButton_(makeButton(this, QStyle::SP_TitleBarNormalButton, tr("Float or dock"))),
      closeButton_(makeButton(this, QStyle::SP_TitleBarCloseButton, tr("Close"))) {
    // The buttons are children of the strip, so Qt deletes them with it.
    rollupButton_->setCheckable(true);
    // Using the palette set as context drops these connections once the palette set is destroyed.
    connect(rollupButton_, &QToolButton::toggled, paletteSet_,
            [this](bool on) { paletteSet_->setAutoRollup(on); });
    connect(floatButton_, &QToolButton::clicked, paletteSet_,
            [this] { paletteSet_->setFloating(!paletteSet_->isFloating()); });
    connect(closeButton_, &QToolButton::clicked, paletteSet_,
            [this] { paletteSet_->ShowControlBar(false); });
    updateButtons();
}

void KtUiTitleStrip::setVertical(bool vertical) {
    // Nothing happens when the orientation is unchanged. Otherwise updateGeometry lets the layout
    // read the swapped size hints.
    if (vertical_ == vertical)
        return;
    vertical_ = vertical;
    updateGeometry();
    placeButtons();
    update();
}

void KtUiTitleStrip::updateButtons() {
    rollupButton_->setVisible(paletteSet_->isFloating());
    // The signal blocker stops this sync of the check state from calling setAutoRollup back.
    QSignalBlocker block(rollupButton_);
    rollupButton_->setChecked(paletteSet_->autoRollup());
    // A hidden rollup button gives up its slot, so the remaining buttons are packed again.
    placeButtons();
}

int KtUiTitleStrip::thickness() const {
    QFontMetrics metrics(paletteSet_->uiStyle().font());
    // Example: a 14-pixel font gives max(14, 16) + 6 = 22.
    return std::max(metrics.height(), kButtonSize) + 2 * kPadding;
}

// The dock widget reads the strip's thickness from the width of its hint when the strip
// stands upright.
QSize KtUiTitleStrip::sizeHint() const {
    QFontMetrics metrics(paletteSet_->uiStyle().font());
    // Leaves room for the title plus four buttons. Example: a 100-pixel title gives a length of
    // 164.
    int length = metrics.horizontalAdvance(paletteSet_->windowTitle()) + 4 * kButtonSize;
    return vertical_ ? QSize(thickness(), length) : QSize(length, thickness());
}

QSize KtUiTitleStrip::minimumSizeHint() const {
    // Three buttons plus padding: 3 * 16 + 6 = 54.
    int length = 3 * kButtonSize + 2 * kPadding;
    return vertical_ ? QSize(thickness(), length) : QSize(length, thickness());
}

void KtUiTitleStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeButtons();
}

// Buttons sit at the far end of the caption: the right end when level, the top when upright.
void KtUiTitleStrip::placeButtons() {
    // Centres the buttons across the strip; a thickness of 22 gives an offset of 3.
    int offset = (thickness() - kButtonSize) / 2;
    int along = kPadding;
    // Close is placed first, nearest the end, then float, then rollup, each 17 pixels further in.
    // Example when level and 200 wide: close at x = 181 and float at x = 164.
    for (QToolButton* button : {closeButton_, floatButton_, rollupButton_}) {
        if (button->isHidden())
            continue;
        if (vertical_)
            button->move(offset, along);
        else
            button->move(width() - along - kButtonSize, offset);
        along += kButtonSize + 1;
    }
}

void KtUiTitleStrip::paintEvent(QPaintEvent*) {
    const KtUiStyle& style = paletteSet_->uiStyle();
    QPainter painter(this);
    painter.fillRect(rect(), style.backgroundColor);
    // Counts the hidden buttons exactly as placeButtons does, so the caption stops where the
    // buttons begin.
    int buttons = 0;
    for (QToolButton* button : {closeButton_, floatButton_, rollupButton_})
        if (!button->isHidden())
            buttons += kButtonSize + 1;
    QRect text;
    if (vertical_) {
        // Upright: turn the painter so that the caption runs from the bottom edge upwards.
        painter.translate(0, height());
        // After the translate and rotate, x runs up from the bottom edge and y runs across the
        // strip. That is why the caption rectangle takes its length from height() and its
        // thickness from width().
        painter.rotate(-90);
        text = QRect(kPadding, 0, height() - buttons - 2 * kPadding, width());
    } else {
        text = QRect(kPadding, 0, width() - buttons - 2 * kPadding, height());
    }
    painter.setFont(style.font());
    painter.setPen(style.textColor);
    // The width is clamped to 0 for a strip narrower than its buttons, which gives an empty
    // caption.
    QString caption = painter.fontMetrics().elidedText(paletteSet_->windowTitle(), Qt::ElideRight,
                                                       std::max(text.width(), 0));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, caption);
}
