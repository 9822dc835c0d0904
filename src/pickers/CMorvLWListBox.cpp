/*
 * A single-selection list of lineweights, drawn entirely by its delegate. Each row stores only its
 * lineweight in Qt::UserRole plus an accessible text. The delegate asks the list for the row's
 * text and bar thickness at paint time, so setMillimetres only has to rewrite the accessible texts
 * and repaint. Uniform item sizes let the view size every row from one size hint.
 */
#include "pickers/CMorvLWListBox.h"

#include "QmResourceIds.h"
#include "frame/QmLayerAppsModule.h"
#include "layers/QmPropertyText.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace {

// Black and white are the bar's and the text's colours whatever the style says: the bar is
// a sample of a printed line.
QColor inkColor(bool selected) {
    return selected ? QColor(Qt::white) : QColor(Qt::black);
}

} // namespace

CMorvLWListBox::CMorvLWListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new QmLineweightItemDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
}

void CMorvLWListBox::addValue(int value) {
    auto* item = new QListWidgetItem(this);
    item->setData(Qt::UserRole, value);
    // Read by accessibility tools; the delegate paints its own text.
    item->setData(Qt::AccessibleTextRole, rowText(value));
}

int CMorvLWListBox::valueAt(int row) const {
    const QListWidgetItem* it = item(row);
    // A row out of range reads as the default lineweight, the same value selectedValue gives when
    // nothing is selected.
    return it ? it->data(Qt::UserRole).toInt() : kQmLineweightDefault;
}

int CMorvLWListBox::selectedValue() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? kQmLineweightDefault : selected.first()->data(Qt::UserRole).toInt();
}

void CMorvLWListBox::setMillimetres(bool millimetres) {
    millimetres_ = millimetres;
    for (int row = 0; row < count(); ++row)
        item(row)->setData(Qt::AccessibleTextRole, rowText(valueAt(row)));
    viewport()->update();
}

QString CMorvLWListBox::rowText(int value) const {
    return QString::fromStdString(
        qmLineweightItemText(value, millimetres_, LoadModuleString(QmRes::kLineweightDefault)));
}

int CMorvLWListBox::barThickness(int value) const {
    // The default (-3) and 0 draw no bar.
    if (value <= 0)
        return 0;
    // The line as thick as it prints at the sample scale, in the screen's 29 pixels for
    // every 42 points.
    const double thickness = (sampleScale_ * value / 100.0 + 0.5) * 29.0 / 42.0;
    // With sample scale 2, a lineweight of 100 gives (2 + 0.5) × 29/42 ≈ 1.73, truncated to 1, and
    // 211 gives about 3.26, so 3. A thin 25 gives 0.69, which is raised to the one-pixel minimum
    // so every positive lineweight shows a bar.
    return std::max(1, static_cast<int>(thickness));
}

QmLineweightItemDelegate::QmLineweightItemDelegate(CMorvLWListBox* list)
    : QStyledItemDelegate(list), list_(list) {}

void QmLineweightItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    const QRect r = option.rect;
    painter->save();
    // The Active colour group is used, so the selected row keeps its highlight colours when the
    // list loses focus.
    painter->fillRect(
        r, option.palette.color(QPalette::Active, selected ? QPalette::Highlight : QPalette::Base));
    const int value = index.data(Qt::UserRole).toInt();
    const QColor ink = inkColor(selected);
    if (const int thickness = list_->barThickness(value)) {
        // The bar is centred vertically; in a row 16 pixels high, a 3-pixel bar starts 6 pixels
        // down.
        const int top = r.top() + (r.height() - thickness) / 2;
        painter->fillRect(QRect(r.left() + kBarLeft, top, kBarRight - kBarLeft, thickness), ink);
    }
    painter->setPen(ink);
    // The width is clamped at zero for rows narrower than the text's start.
    const QRect textRect(r.left() + kTextLeft, r.top(), std::max(0, r.width() - kTextLeft),
                         r.height());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      list_->rowText(value));
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Only the QStyleOption part is copied, which gives the focus frame the row's rect, state
        // and palette.
        focus.QStyleOption::operator=(option);
        focus.backgroundColor =
            option.palette.color(selected ? QPalette::Highlight : QPalette::Base);
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
    }
    painter->restore();
}

QSize QmLineweightItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    const QFontMetrics fm(option.font);
    const QString text = list_->rowText(index.data(Qt::UserRole).toInt());
    // Tall enough for the thickest bar with a pixel above and below.
    const int height = std::max(fm.height() + 4, list_->barThickness(211) + 2);
    // The width holds the text from its left offset plus a margin of 6 pixels.
    return {kTextLeft + fm.horizontalAdvance(text) + 6, height};
}
