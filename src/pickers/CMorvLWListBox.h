#pragma once

// The owner-drawn lineweight list: one row per lineweight, each with a bar as thick as the
// lineweight looks on screen and its text. The rows are painted by QmLineweightItemDelegate.

#include <QListWidget>
#include <QStyledItemDelegate>

class CMorvLWListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CMorvLWListBox(QWidget* parent = nullptr);

    // Appends a row for a lineweight (hundredths of a millimetre, -3 the default); the row
    // has no text of its own, the delegate writes it.
    void addValue(int value);
    // The lineweight of the selected row; -3 (the default) when none is selected.
    int selectedValue() const;
    // The lineweight of a row.
    int valueAt(int row) const;

    // Millimetres or inches in the row texts.
    void setMillimetres(bool millimetres);
    bool millimetres() const { return millimetres_; }
    // How much thicker than its plotted width a bar is drawn.
    int sampleScale() const { return sampleScale_; }

    // The text of the row of a lineweight, and the thickness in pixels of its bar (0: no
    // bar, for the default and 0).
    QString rowText(int value) const;
    int barThickness(int value) const;

private:
    int sampleScale_ = 2;
    bool millimetres_ = true;
};

// Paints a row of the lineweight list: the window or highlight background, a focus frame
// on the focused row, the bar from x 3 to 42 and the text from x 46, white on the selected
// row and black otherwise.
class QmLineweightItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit QmLineweightItemDelegate(CMorvLWListBox* list);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the bar and the text of a row start and end, from the row's left edge.
    static constexpr int kBarLeft = 3;
    static constexpr int kBarRight = 42;
    static constexpr int kTextLeft = 46;

private:
    CMorvLWListBox* list_;
};
