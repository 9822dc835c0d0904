#pragma once

// The property filter expression and the definition grid's rows. An expression is rows
// joined by " OR ", a row is terms joined by " AND ", a term is KEY=="value". In memory a
// row is a map from key to value; the grid shows one row per map and a last, empty row for
// new input. The separators are plain text: a value that holds " OR " or " AND " is cut
// there when read back, quotes or not, as every reader of stored filters does.

#include "controls/QmGridCtrlCore.h"

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class KtDbDatabase;

using QmFilterRowMap = std::map<std::string, std::string>;

// Columns of the definition grid; the viewport freeze column exists only in a layout.
enum QmFilterColumn : int {
    kQmFilterColStatus = 0,
    kQmFilterColName,
    kQmFilterColOn,
    kQmFilterColFreeze,
    kQmFilterColLock,
    kQmFilterColColor,
    kQmFilterColLinetype,
    kQmFilterColLineweight,
    kQmFilterColPlotStyle,
    kQmFilterColPlot,
    kQmFilterColNewVpFreeze,
    kQmFilterColVpFreeze,
};
inline constexpr int kQmFilterColumnsModel = 11;
inline constexpr int kQmFilterColumnsLayout = 12;

// Marker images of the colour and lineweight cells: the grid paints a swatch or a line
// sample for them instead of an image.
inline constexpr int kQmFilterImageColor = 10000;
inline constexpr int kQmFilterImageLineweight = 10001;

// What the expression's texts depend on besides the grid.
struct QmFilterExpressionSettings {
    // In model space the viewport freeze column and its key do not exist.
    bool modelSpace = true;
    // Lineweights are shown in millimetres ("LWUNITS" 1 or unreadable), else in inches.
    bool millimetres = true;
    // The names of the standard colours 1..7 as the user sees them (entry 0 unused).
    std::array<std::string, 8> colorNames;
    // The word shown for the default lineweight.
    std::string defaultLineweight;
};

// The settings of the current drawing: its space, "LWUNITS", the host's colour names and
// the module's default lineweight word.
QmFilterExpressionSettings qmFilterExpressionSettings(KtDbDatabase* db);

// One key of the expression and where the grid shows it.
struct QmFilterKey {
    const char* key;
    int column;
    int trueImage; // for a two-state key: its images for TRUE and FALSE; else -1
    int falseImage;
};
// The keys in the order a row is written.
extern const std::array<QmFilterKey, 12> kQmFilterKeys;

class QmFilterExpression {
public:
    explicit QmFilterExpression(QmFilterExpressionSettings settings);

    const QmFilterExpressionSettings& settings() const { return settings_; }
    void setSettings(QmFilterExpressionSettings settings) { settings_ = std::move(settings); }
    int columnCount() const;

    // The grid's rows (the last, the input row, is left out) into row maps and an
    // expression. A row's map keeps the keys the grid does not show.
    std::string write(const std::vector<QmGridRow>& gridRows);
    // An expression into row maps; the old maps are dropped.
    void read(std::string_view expression);
    // One grid row per map, and the empty input row.
    std::vector<QmGridRow> gridRows() const;

    const std::vector<QmFilterRowMap>& rowMaps() const { return maps_; }
    // Appends a copy of a row's map; false for a row that has none.
    bool duplicateRow(std::size_t row);
    bool deleteRow(std::size_t row);

    // The texts of single values, shared with the grid's pickers.
    // What a cell's text stands for in the expression; empty for any value.
    std::string colorValue(const std::string& cellText) const;
    std::string lineweightValue(const std::string& cellText) const;
    std::string colorCellText(const std::string& value) const;
    // A value in millimetres as the cell shows it; a negative one is the default word.
    std::string lineweightCellText(double millimetres) const;
    // The cell text of a lineweight in hundredths of a millimetre from the lineweight
    // dialog (-3 default, -2 by block, -1 by layer).
    std::string lineweightCellTextFromDialog(int hundredths) const;
    // The dialog's starting value for a cell text: the number before the unit suffix in
    // hundredths of a millimetre, or -3 (default) when the text has no suffix.
    int lineweightDialogValue(const std::string& cellText) const;

private:
    std::string cellValue(const QmFilterKey& key, const QmGridCell& cell) const;
    QmGridCell valueCell(const QmFilterKey& key, const std::string& value) const;
    bool keyShown(const QmFilterKey& key) const;

    QmFilterExpressionSettings settings_;
    std::vector<QmFilterRowMap> maps_;
};
