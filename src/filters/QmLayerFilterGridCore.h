#pragma once

// The decisions of the filter definition grid, free of windows: the kind of each cell and
// the entries of its image choices, the filter expression behind the rows, and what every
// change of a cell brings with it (the colour and lineweight markers, a new input row, the
// preview's refresh).

#include "controls/QmGridCtrlCore.h"
#include "filters/QmFilterExpression.h"

#include <functional>
#include <string>

class QmLayerFilterGridCore : public QmGridCtrlCore {
public:
    // namedPlotStyles: the drawing uses named plot styles, so the plot style column can be
    // edited (a colour-dependent drawing's cannot).
    QmLayerFilterGridCore(QmFilterExpressionSettings settings, bool namedPlotStyles);

    QmFilterExpression& expression() { return expression_; }
    const QmFilterExpression& expression() const { return expression_; }
    bool namedPlotStyles() const { return namedPlotStyles_; }

    // Called after every change of a cell (the dialog refreshes its preview then).
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

    // Shows an expression: one row per row of it and the empty input row.
    void readExpression(std::string_view text);
    // The expression of the rows shown (the input row is never part of it).
    std::string writeExpression();
    // Duplicates or deletes a row of the expression and shows the rows again; false for the
    // input row or a row that does not exist.
    bool duplicateRow(int row);
    bool deleteRow(int row);

    // A picker's value for one cell.
    void changeCell(int row, int column, const std::string& text, int image);

    int cellKind(int row, int column) const override;
    QmGridComboEntries comboEntries(int row, int column) const override;
    bool setCell(int row, int column, bool cancelled, const std::string& text, int image) override;

    // The images of a two-state column: none, then those for TRUE and FALSE as the column
    // offers them; empty for other columns.
    static std::vector<int> choiceImages(int column);

private:
    void afterChange(const std::vector<int>& rows, int column);

    QmFilterExpression expression_;
    bool namedPlotStyles_;
    std::function<void()> changed_;
};
