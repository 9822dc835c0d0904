#pragma once

// The decisions of the editable grid, free of any window: the cells, the focused cell,
// what a click or a key does, which rows an edited value goes to, and the type-ahead
// search. The grid widget (QmGridCtrlBase) shows a core and forwards the user's input to
// it; a derived core answers what kind each cell is and what a combo offers.

#include <optional>
#include <string>
#include <vector>

// One cell: its text and the image shown before it (-1: none).
struct QmGridCell {
    std::string text;
    int image = -1;

    bool operator==(const QmGridCell&) const = default;
};
using QmGridRow = std::vector<QmGridCell>;

// What a cell does when it is edited.
enum QmGridCellKind : int {
    kQmGridNotEditable = 0,
    kQmGridButton = 1,         // a click runs buttonPressed
    kQmGridEditBox = 2,        // an edit box over the cell
    kQmGridComboList = 3,      // a combo to choose from
    kQmGridComboEditable = 4,  // a combo whose field can be typed into
    kQmGridToggle = 5,         // two-state values: a click toggles them
    kQmGridToggleOther = 6,    //   (two kinds, so that columns of toggles can differ)
    kQmGridEditWithButton = 7, // an edit box with a picker button at the right end
};

// Width of the picker button of an edit-with-button cell, at the cell's right end.
inline constexpr int kQmGridButtonWidth = 14;
// Longest type-ahead text.
inline constexpr std::size_t kQmGridTypeAheadLimit = 255;
// How long typed characters count as one search.
inline constexpr int kQmGridTypeAheadTimeoutMs = 2500;

// The entries a combo cell offers, in order; images parallel to texts (-1: none).
struct QmGridComboEntries {
    std::vector<std::string> texts;
    std::vector<int> images;
};

// The keys the grid handles itself.
enum class QmGridKey { kSpace, kPageUp, kPageDown, kEnd, kHome, kLeft, kRight, kUp, kDown, kF2 };

// What the widget has to do after the core decided.
enum class QmGridAction {
    kNone,
    kMoved,         // the focused cell moved: redraw, scroll it into view
    kSelectOnly,    // Ctrl or Shift click: the selection changes, nothing is edited
    kOpenEditBox,   // open the edit box over the cell (kind 2, or 7 outside its button)
    kOpenCombo,     // open the combo, choose only (kind 3)
    kOpenComboEdit, // open the combo with an editable field (kind 4)
    kButtonPressed, // buttonPressed has run (kind 1, or the button area of kind 7)
    kToggled,       // toggle has run on the cell or the selected rows of its kind
    kBeep,          // the type-ahead text is full
    kTypeAhead,     // the type-ahead text grew; show it and restart the timer
};

// Told of every change of the cells, so that a model can signal exactly what changed.
class QmGridObserver {
public:
    virtual ~QmGridObserver() = default;
    virtual void gridAboutToReset() = 0;
    virtual void gridReset() = 0;
    virtual void gridRowChanged(int row) = 0;
    virtual void gridAboutToAppendRow(int row) = 0;
    virtual void gridRowAppended() = 0;
};

class QmGridCtrlCore {
public:
    explicit QmGridCtrlCore(int columnCount = 0);
    virtual ~QmGridCtrlCore() = default;
    QmGridCtrlCore(const QmGridCtrlCore&) = delete;
    QmGridCtrlCore& operator=(const QmGridCtrlCore&) = delete;

    void setObserver(QmGridObserver* observer) { observer_ = observer; }

    // ---- Cells --------------------------------------------------------------------------
    int rowCount() const { return static_cast<int>(rows_.size()); }
    int columnCount() const { return columns_; }
    // Changes the number of columns; every row is reset to empty cells.
    void setColumnCount(int columns);
    const QmGridCell& cell(int row, int column) const;
    const std::vector<QmGridRow>& rows() const { return rows_; }
    // Replaces all rows (each padded or cut to the column count).
    void setRows(std::vector<QmGridRow> rows);
    void appendRow(QmGridRow row = {});
    // Writes one cell as it is, without asking anyone.
    void putCell(int row, int column, QmGridCell cell);

    // ---- Focus and selection --------------------------------------------------------------
    int focusedRow() const { return focusedRow_; }
    int focusedColumn() const { return focusedColumn_; }
    // Clamped to the grid; -1 for the row when the grid has no rows.
    void setFocusedCell(int row, int column);
    // The rows the view shows selected, kept in step by the widget.
    void setSelectedRows(std::vector<int> rows);
    const std::vector<int>& selectedRows() const { return selected_; }
    bool isSelected(int row) const;

    // ---- What a derived grid answers --------------------------------------------------------
    virtual int cellKind(int row, int column) const;
    virtual QmGridComboEntries comboEntries(int row, int column) const;
    // A two-state cell was clicked. The base changes nothing: the cell's row is redrawn.
    virtual void toggle(int row, int column);
    // An editor closed. When not cancelled, the text and image go to the cell and, when
    // several rows are selected, to every selected row whose cell in that column is of the
    // same kind. True lets the editor close.
    virtual bool setCell(int row, int column, bool cancelled, const std::string& text, int image);

    // The kind, with anything outside 0..7 read as not editable.
    int kind(int row, int column) const;
    // The selected rows (row among them) whose cell in that column has row's kind; just
    // row when it is not selected or is the only selected one.
    std::vector<int> rowsForValue(int row, int column) const;

    // ---- Decisions --------------------------------------------------------------------------
    // Starting to edit a cell. clickX is the click's distance from the cell's left edge,
    // when the edit starts with a click; cellWidth is the cell's width in pixels.
    QmGridAction beginEdit(int row, int column, std::optional<int> clickX, int cellWidth);
    // A left press on a cell: the focused cell moves there; with Ctrl or Shift held only
    // the selection changes, otherwise the cell is edited.
    QmGridAction leftPress(int row, int column, bool ctrlOrShift, int clickX, int cellWidth);
    // A right press moves the focused cell without editing.
    void rightPress(int row, int column);
    // A key on the grid. visibleRows is the number of rows a page holds; the focused cell's
    // width is needed for an edit that the key starts.
    QmGridAction key(QmGridKey key, bool ctrl, int visibleRows, int cellWidth);
    // A printable character typed on the grid (never a space by itself, see key()).
    QmGridAction character(const std::string& utf8, int cellWidth);

    // ---- Type-ahead ---------------------------------------------------------------------------
    bool typeToEdit() const { return typeToEdit_; }
    void setTypeToEdit(bool on) { typeToEdit_ = on; }
    // Appends a character and moves the focused row to the first row, from the focused one
    // on and then from the top, whose text in the focused column begins with the typed text
    // (without regard to case). kBeep when the text is full.
    QmGridAction typeAhead(const std::string& utf8);
    const std::string& typeAheadText() const { return typeAhead_; }
    // The timer ran out.
    void clearTypeAhead() { typeAhead_.clear(); }

private:
    void rowChanged(int row);
    bool startsWithNoCase(const std::string& text, const std::string& folded) const;

    int columns_;
    std::vector<QmGridRow> rows_;
    int focusedRow_ = -1;
    int focusedColumn_ = 0;
    std::vector<int> selected_;
    bool typeToEdit_ = true;
    std::string typeAhead_;
    QmGridObserver* observer_ = nullptr;
};
