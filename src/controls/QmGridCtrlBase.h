#pragma once

// The editable grid: a table of whole-row selection with a focused cell of its own, moved
// by the keyboard, and small editors over a cell (an edit box, a combo with images, an edit
// box with a picker button at its right end). What a click or a key does is decided by the
// grid's core (QmGridCtrlCore); this view shows the core's cells and forwards input to it.
// A derived grid answers the pickers (buttonPressed), the context menu (cellRightRelease)
// and how its images look.

#include "controls/QmGridCtrlCore.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

#include <memory>

class QmGridCtrlBase;

// The rows of a grid core; data() reads only the core's cells.
class QmGridCtrlModel : public QAbstractTableModel, private QmGridObserver {
    Q_OBJECT
public:
    // The image number of a cell (-1: none).
    static constexpr int kImageRole = Qt::UserRole;
    // The cell kind the core answers.
    static constexpr int kKindRole = Qt::UserRole + 1;

    QmGridCtrlModel(QmGridCtrlCore& core, QmGridCtrlBase& view, QObject* parent = nullptr);
    ~QmGridCtrlModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setColumnTitles(QStringList titles);
    // After the core's column count changed.
    void columnsChanged();

private:
    void gridAboutToReset() override;
    void gridReset() override;
    void gridRowChanged(int row) override;
    void gridAboutToAppendRow(int row) override;
    void gridRowAppended() override;

    QmGridCtrlCore& core_;
    QmGridCtrlBase& view_;
    QStringList titles_;
};

// Opens the editor the cell's kind asks for and hands the edited value to the core.
class QmGridCtrlDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    QmGridCtrlDelegate(QmGridCtrlCore& core, QmGridCtrlBase& view);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The longest text an editable combo takes.
    void setTypingLimit(int limit) { typingLimit_ = limit; }

private:
    QmGridCtrlCore& core_;
    QmGridCtrlBase& view_;
    int typingLimit_ = 100;
};

class QmGridCtrlBase : public QTableView {
    Q_OBJECT
public:
    // Object names of the editors, for their owners and tests.
    static constexpr const char* kEditBoxName = "QmGridEditBox";
    static constexpr const char* kComboName = "QmGridCombo";

    // The grid owns its core.
    explicit QmGridCtrlBase(std::unique_ptr<QmGridCtrlCore> core, QWidget* parent = nullptr);
    ~QmGridCtrlBase() override;

    QmGridCtrlCore& core() { return *corePtr_; }
    const QmGridCtrlCore& core() const { return *corePtr_; }
    QmGridCtrlModel& gridModel() { return model_; }
    void setColumnTitles(const QStringList& titles);
    // After the core's columns changed.
    void columnsChanged();
    // Selects exactly these rows (the core follows).
    void selectRows(const std::vector<int>& rows);

    // The icon of an image number; none by default.
    virtual QIcon cellIcon(int image) const;
    // Paints a cell's image when it is one the derived grid draws itself (a swatch); false
    // to let the icon be drawn.
    virtual bool paintCellImage(QPainter* painter, const QRect& rect, int row, int column,
                                int image) const;

    // The editor open over a cell, or null.
    QWidget* openEditor() const { return editor_; }
    // The type-ahead tooltip's text ("typed_"), empty when it is hidden.
    const QString& typeAheadTip() const { return tip_; }
    QTimer& typeAheadTimer() { return typeAheadTimer_; }

signals:
    // A cell's value was set from one of its editors (after the core's setCell).
    void cellEdited(int row, int column);

protected:
    // A picker button (kind 7) or a button cell (kind 1) was pressed.
    virtual void buttonPressed(int row, int column);
    // The right mouse button was released over a cell; the point is global.
    virtual void cellRightRelease(int row, int column, const QPoint& globalPos);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class QmGridCtrlDelegate;
    void perform(QmGridAction action);
    void beginEditFocused();
    void showFocusedCell();
    void showTypeAhead();
    void hideTypeAhead();
    void syncSelection();
    int cellWidth(int row, int column) const;

    std::unique_ptr<QmGridCtrlCore> corePtr_;
    QmGridCtrlCore& core_;
    QmGridCtrlModel model_;
    QmGridCtrlDelegate delegate_;
    QWidget* editor_ = nullptr;
    QTimer typeAheadTimer_;
    QString tip_;
};
