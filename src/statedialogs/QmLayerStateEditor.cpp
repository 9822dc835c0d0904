/*
 * Holds an editable copy of one listed layer state's layer records and applies each dialog action
 * to that copy: flag toggles, colour, linetype, lineweight and plot style changes, added layers
 * and removed rows. The constructor finds the state among the manager's listed entries by address
 * and deep-copies its records. Every later call changes only the copy, so Cancel needs no undo.
 * applyToState deep-copies the records back into the same entry and has the manager recompute its
 * match. Rows are indexes into the copy, and out-of-range rows are skipped.
 */
#include "statedialogs/QmLayerStateEditor.h"

#include "BriskoUiService.h"
#include "KtCmColor.h"
#include "KtDbDatabase.h"
#include "KtDbDictionary.h"
#include "KtDbNames.h"
#include "QmResourceIds.h"
#include "frame/QmMessageBox.h"

#include <algorithm>
#include <unordered_set>

namespace {

// The flag bit a flag column shows (the frozen column shows two, see shownFrozen).
int flagOf(QmStateEditColumn column) {
    switch (column) {
    case QmStateEditColumn::kOn:
        return QmLayerFlag::kOff;
    case QmStateEditColumn::kFrozen:
        return QmLayerFlag::kFrozen;
    case QmStateEditColumn::kLocked:
        return QmLayerFlag::kLocked;
    case QmStateEditColumn::kPlot:
        return QmLayerFlag::kPlottable;
    case QmStateEditColumn::kNewViewportFrozen:
        return QmLayerFlag::kNewViewportFrozen;
    // Returning 0 for non-flag columns is what isFlagColumn tests, so a new flag column needs a
    // case here and in shownFlag.
    default:
        return 0;
    }
}

// A deep copy, so the editor's records and the state's records never share an object.
std::unique_ptr<CQmLayerStateInfo> copyOf(const CQmLayerStateInfo& info) {
    return std::make_unique<CQmLayerStateInfo>(info);
}

} // namespace

QmLayerStateEditor::QmLayerStateEditor(CQmLayerStateManDlg& manager, CQmLayerState& state)
    : manager_(manager), state_(state) {
    // The state is found by address, not by name; when no entry holds it, records_ stays empty.
    for (const auto& entry : manager_.listedStates()) {
        if (entry->state.get() != &state_)
            continue;
        records_.reserve(entry->infos.size());
        for (const auto& info : entry->infos)
            records_.push_back(copyOf(*info));
        break;
    }
}

// Null for a row past the end; every setter skips such rows instead of failing.
CQmLayerStateInfo* QmLayerStateEditor::at(std::size_t row) {
    return row < records_.size() ? records_[row].get() : nullptr;
}

bool QmLayerStateEditor::shownOn(const CQmLayerStateInfo& info) {
    return !(info.flags() & QmLayerFlag::kOff);
}

// Either freeze bit shows as frozen, but a record marked wasCurrent always shows thawed.
bool QmLayerStateEditor::shownFrozen(const CQmLayerStateInfo& info) {
    return (info.flags() & (QmLayerFlag::kFrozen | QmLayerFlag::kViewportFrozen)) &&
           !info.wasCurrent();
}

bool QmLayerStateEditor::shownLocked(const CQmLayerStateInfo& info) {
    return info.flags() & QmLayerFlag::kLocked;
}

bool QmLayerStateEditor::shownPlottable(const CQmLayerStateInfo& info) {
    return info.flags() & QmLayerFlag::kPlottable;
}

bool QmLayerStateEditor::shownNewViewportFrozen(const CQmLayerStateInfo& info) {
    return info.flags() & QmLayerFlag::kNewViewportFrozen;
}

bool QmLayerStateEditor::isFlagColumn(QmStateEditColumn column) {
    return flagOf(column) != 0;
}

bool QmLayerStateEditor::shownFlag(const CQmLayerStateInfo& info, QmStateEditColumn column) {
    switch (column) {
    case QmStateEditColumn::kOn:
        return shownOn(info);
    case QmStateEditColumn::kFrozen:
        return shownFrozen(info);
    case QmStateEditColumn::kLocked:
        return shownLocked(info);
    case QmStateEditColumn::kPlot:
        return shownPlottable(info);
    case QmStateEditColumn::kNewViewportFrozen:
        return shownNewViewportFrozen(info);
    default:
        return false;
    }
}

// The new value comes from the clicked row alone, so a mixed selection becomes uniform; for
// example, if the clicked row shows locked, every selected row is unlocked.
bool QmLayerStateEditor::toggle(QmStateEditColumn column, std::size_t clickedRow,
                                const std::vector<std::size_t>& rows) {
    const CQmLayerStateInfo* clicked = at(clickedRow);
    if (!clicked || !isFlagColumn(column))
        return false;
    // A clickedRow that is out of range or a column without a flag returns false before any row is
    // touched.
    const bool turnOn = !shownFlag(*clicked, column);
    bool changed = false;
    bool refusedCurrent = false;
    for (std::size_t row : rows) {
        CQmLayerStateInfo* info = at(row);
        if (!info)
            continue;
        int flags = info->flags();
        // Only freezing is refused for a wasCurrent row; thawing it still clears its bits.
        if (column == QmStateEditColumn::kFrozen) {
            // Thawing clears the viewport freeze as well: the row then shows thawed.
            if (turnOn && info->wasCurrent()) {
                refusedCurrent = true;
                continue;
            }
            // Freezing sets only kFrozen, but thawing must clear kViewportFrozen too, because
            // shownFrozen reports either bit as frozen.
            flags = turnOn ? flags | QmLayerFlag::kFrozen
                           : flags & ~(QmLayerFlag::kFrozen | QmLayerFlag::kViewportFrozen);
        } else {
            const int bit = flagOf(column);
            // The on column shows the opposite of its bit (the bit says off).
            const bool setBit = column == QmStateEditColumn::kOn ? !turnOn : turnOn;
            flags = setBit ? flags | bit : flags & ~bit;
        }
        // Only a real change of the flag word counts, so re-applying a value the rows already have
        // returns false.
        if (flags != info->flags()) {
            info->setFlags(flags);
            changed = true;
        }
    }
    // One message after the loop, however many rows were refused; the other rows are still
    // changed.
    if (refusedCurrent)
        qmMessageBoxId(QmRes::kStateFreezeCurrentRefused, MB_OK | MB_ICONEXCLAMATION);
    return changed;
}

// A row past the end returns a default-constructed colour.
KtCmColor QmLayerStateEditor::color(std::size_t row) const {
    KtCmColor color;
    if (row >= records_.size())
        return color;
    const CQmLayerStateInfo& info = *records_[row];
    // A state that does not restore colours keeps no true colours: its records hold a
    // stand-in (0xFFFFFF) that says nothing about the layer, whose colour is its index.
    if (info.trueColor() != -1 && (state_.restoreMask() & QmRestoreMask::kColor)) {
        // Example: stored 0x000000FF (red in the low byte) swaps to 0x00FF0000, which gives red
        // 0xFF, green 0 and blue 0.
        const auto rgb = static_cast<std::uint32_t>(qmSwapRedBlue(info.trueColor())) & 0xFFFFFFu;
        color.setRGB(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                     static_cast<std::uint8_t>(rgb));
        if (!info.colorBook().empty())
            color.setNamesFromDictionaryKey(info.colorBook());
    } else {
        // abs accepts a negative stored index; anything outside 1..255 shows as index 7.
        const int index = std::abs(info.colorIndex());
        color.setColorIndex(index >= 1 && index <= 255 ? index : 7);
    }
    return color;
}

void QmLayerStateEditor::setColor(const std::vector<std::size_t>& rows, const KtCmColor& color) {
    // A layer's colour is an index or a true colour; by layer and by block mean nothing here.
    int index = color.colorIndex();
    if (index < 1 || index > 255)
        index = 7;
    const bool trueColor = color.isByColor();
    // A non-true colour stores -1, which clears any true colour the records held before.
    const int packed = trueColor ? qmSwapRedBlue(static_cast<int>(color.color() & 0xFFFFFFu)) : -1;
    // The book name is cleared unless the new colour is a true colour with a book.
    const std::string book = trueColor && color.hasBookName() ? color.getDictionaryKey() : "";
    // Read once before the loop; when true, each row's plot style is replaced by the one named for
    // its new index.
    const bool plotStyleFollows = manager_.colorDependentPlotStyles();
    for (std::size_t row : rows) {
        CQmLayerStateInfo* info = at(row);
        if (!info)
            continue;
        info->setColorIndex(index);
        info->setTrueColor(packed);
        info->setColorBookName(book);
        if (plotStyleFollows)
            info->setPlotStyleName(manager_.colorPlotStyleName(index));
    }
}

void QmLayerStateEditor::setLinetype(const std::vector<std::size_t>& rows,
                                     const std::string& name) {
    // An empty name leaves the records unchanged.
    if (name.empty())
        return;
    for (std::size_t row : rows)
        if (CQmLayerStateInfo* info = at(row))
            info->setLinetypeName(name);
}

// The value is stored as given, without range checks.
void QmLayerStateEditor::setLineweight(const std::vector<std::size_t>& rows, int lineweight) {
    for (std::size_t row : rows)
        if (CQmLayerStateInfo* info = at(row))
            info->setLineWeight(lineweight);
}

bool QmLayerStateEditor::plotStyleEditable() const {
    return !manager_.colorDependentPlotStyles();
}

void QmLayerStateEditor::setPlotStyle(const std::vector<std::size_t>& rows,
                                      const std::string& name) {
    // The name is trimmed first, so a name of only spaces is ignored like an empty one.
    const std::string style(qmTrimmed(name));
    if (!plotStyleEditable() || style.empty())
        return;
    for (std::size_t row : rows)
        if (CQmLayerStateInfo* info = at(row))
            info->setPlotStyleName(style);
}

std::vector<std::string> QmLayerStateEditor::plotStyleNames() const {
    std::vector<std::string> names;
    // The list is empty when there is no database, when plot styles follow colour, or when the
    // dictionary cannot be opened.
    KtDbDatabase* db = manager_.database();
    if (!db || !plotStyleEditable())
        return names;
    KtDbDictionary* dict = nullptr;
    if (ktdbOpenObject(dict, db->plotStyleNameDictionaryId(), KtDb::kForRead) != Morv::eOk)
        return names;
    for (const KtDbDictionary::Entry& e : dict->entries())
        if (!e.id.isErased())
            names.push_back(e.key);
    // The dictionary is closed only on the success path; the failed open returned earlier.
    dict->close();
    return names;
}

// Names are compared case-folded, so a record that differs from a layer only in case still counts
// as present.
std::vector<std::string> QmLayerStateEditor::missingLayerNames() const {
    std::unordered_set<std::string> recorded;
    recorded.reserve(records_.size());
    for (const auto& info : records_)
        recorded.insert(ktdbFoldCase(info->name()));
    std::vector<std::string> missing;
    for (const QmLayerDataMap::Layer& layer : manager_.layerMap())
        if (!recorded.count(ktdbFoldCase(layer.name)))
            missing.push_back(layer.name);
    return missing;
}

// Duplicate names, names that differ only in case, and layers already recorded are each added at
// most once; names the capture does not return are dropped silently.
std::size_t QmLayerStateEditor::addLayers(const std::vector<std::string>& names) {
    if (names.empty())
        return 0;
    std::unordered_set<std::string> wanted;
    for (const std::string& name : names)
        wanted.insert(ktdbFoldCase(name));
    for (const auto& info : records_)
        wanted.erase(ktdbFoldCase(info->name()));
    // Captured as a new state captures them, so that they record the layers as they are.
    std::size_t added = 0;
    // Records come in capture order, not in the order of names, and captured records that are not
    // wanted are discarded.
    for (auto& info : manager_.captureLayers()) {
        if (!wanted.erase(ktdbFoldCase(info->name())))
            continue;
        records_.push_back(std::move(info));
        ++added;
    }
    return added;
}

// Example: rows {1, 3, 3, 9} of five records keep rows 0, 2 and 4 in their order; the duplicate
// and the out-of-range row are ignored.
void QmLayerStateEditor::removeRows(std::vector<std::size_t> rows) {
    // One pass over the records, however many rows go.
    std::vector<bool> gone(records_.size(), false);
    for (std::size_t row : rows)
        if (row < gone.size())
            gone[row] = true;
    std::size_t kept = 0;
    for (std::size_t row = 0; row < records_.size(); ++row)
        if (!gone[row])
            records_[kept++] = std::move(records_[row]);
    records_.resize(kept);
}

// If the state is no longer listed, nothing is written; otherwise the editor keeps its own records
// and can go on editing.
void QmLayerStateEditor::applyToState() {
    for (auto& entry : manager_.listedStates()) {
        if (entry->state.get() != &state_)
            continue;
        QmLayerStateInfos copy;
        copy.reserve(records_.size());
        for (const auto& info : records_)
            copy.push_back(copyOf(*info));
        entry->infos = std::move(copy);
        // The entry's infos must already be replaced, because the match is computed from them.
        manager_.computeMatches(*entry);
        return;
    }
}
