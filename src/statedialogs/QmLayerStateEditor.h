#pragma once

// What the layer state edit dialog does to a state's layer records, without a window: the
// dialog edits a copy of the records, and OK copies them back into the state. Each cell
// change, added layer and removed row is one call here; the dialog's list only shows the
// records and forwards clicks.

#include "QmLayerStateManDlg/CQmLayerStateManDlg.h"

#include <cstddef>
#include <string>
#include <vector>

class KtCmColor;

// The columns of the edit list, in their order.
enum class QmStateEditColumn : int {
    kName = 0,
    kOn,
    kFrozen,
    kLocked,
    kColor,
    kLinetype,
    kLineweight,
    kPlotStyle,
    kPlot,
    kNewViewportFrozen,
};
inline constexpr int kQmStateEditColumnCount = 10;

class QmLayerStateEditor {
public:
    // Works on a copy of the records of state, which must be one of the manager's listed
    // states (else the copy is empty and applyToState changes nothing).
    QmLayerStateEditor(CQmLayerStateManDlg& manager, CQmLayerState& state);

    const CQmLayerState& state() const { return state_; }
    std::size_t size() const { return records_.size(); }
    const CQmLayerStateInfo& record(std::size_t row) const { return *records_[row]; }
    const QmLayerStateInfos& records() const { return records_; }

    // How a record shows: frozen when frozen or frozen in the viewport, unless it was the
    // current layer (which a restore never freezes).
    static bool shownOn(const CQmLayerStateInfo& info);
    static bool shownFrozen(const CQmLayerStateInfo& info);
    static bool shownLocked(const CQmLayerStateInfo& info);
    static bool shownPlottable(const CQmLayerStateInfo& info);
    static bool shownNewViewportFrozen(const CQmLayerStateInfo& info);
    // The state of a flag column (On, Frozen, Locked, Plot, NewViewportFrozen).
    static bool shownFlag(const CQmLayerStateInfo& info, QmStateEditColumn column);
    static bool isFlagColumn(QmStateEditColumn column);

    // A click on a flag cell: every row of rows takes the opposite of what the clicked row
    // shows. Freezing the current layer's record is refused and told. False when nothing
    // changed.
    bool toggle(QmStateEditColumn column, std::size_t clickedRow,
                const std::vector<std::size_t>& rows);
    // The colour of a record as a colour object, and setting one (index, true colour and
    // book). In colour-dependent plot style drawings the plot style follows the colour.
    KtCmColor color(std::size_t row) const;
    void setColor(const std::vector<std::size_t>& rows, const KtCmColor& color);
    void setLinetype(const std::vector<std::size_t>& rows, const std::string& name);
    void setLineweight(const std::vector<std::size_t>& rows, int lineweight);
    // Plot style names can be chosen only in named plot style drawings.
    bool plotStyleEditable() const;
    void setPlotStyle(const std::vector<std::size_t>& rows, const std::string& name);
    // The drawing's plot style names (named plot style drawings), for the user to choose.
    std::vector<std::string> plotStyleNames() const;

    // The drawing's layers that the state has no record of, in layer order.
    std::vector<std::string> missingLayerNames() const;
    // Records of those layers captured as they are now, appended; the number added.
    std::size_t addLayers(const std::vector<std::string>& names);
    // Removes the records of those rows.
    void removeRows(std::vector<std::size_t> rows);

    // Copies the edited records into the state (OK).
    void applyToState();

private:
    CQmLayerStateInfo* at(std::size_t row);

    CQmLayerStateManDlg& manager_;
    CQmLayerState& state_;
    QmLayerStateInfos records_;
};
