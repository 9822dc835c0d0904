/*
 * Keeps the Layer State Manager's states in two maps, listed_ for the rows shown and hidden_ for
 * the rest, and carries out what the window's buttons ask for. The selection is held both as a
 * single row (selectedRow_) and as a row list (selectedRows_), and selectedRows() reconciles the
 * two. Any operation that removes or reorders rows follows one order: capture the selected
 * entries, change listed_, renumber the rows, then select the same entries again by address. One
 * process-wide session remembers the last restored state, the drawing it belongs to and whether
 * states of external references are hidden. States of external references are read from their own
 * drawing files, renamed with the file's stem, and listed but never saved. On close, the layers
 * they name are created when the drawing lacks them.
 */
#include "CQmLayerStateManDlg.h"

#include "BriskoUiService.h"
#include "KtDbBlockTableRecord.h"
#include "KtDbDatabase.h"
#include "KtDbNames.h"
#include "KtDbReservedString.h"
#include "KtDbXref.h"
#include "QmResourceIds.h"
#include "frame/QmLayerAppsModule.h"
#include "frame/QmMessageBox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>

namespace {

// The characters a state name may not hold.
constexpr std::string_view kForbiddenNameChars = "<,>/?'\"\\|;:=*";

bool linetypeExists(const std::string& name) {
    // Only whether the returned pointer is null is used, and the pointer is never read after the
    // buffer is released.
    resbuf* found = ktdbTblSearch("LTYPE", name.c_str(), 0);
    ktutRelRb(found);
    return found != nullptr;
}

} // namespace

bool CQmLayerStateManDlg::refusesNameCharacters(std::string_view name) {
    // An empty name holds no forbidden character and passes. On refusal the message is shown here,
    // so callers only stop.
    if (name.find_first_of(kForbiddenNameChars) == std::string_view::npos)
        return false;
    qmMessageBox(LoadModuleString(QmRes::kStateNameCharsStart) +
                     LoadModuleString(QmRes::kStateNameCharsList) +
                     LoadModuleString(QmRes::kStateNameCharsEnd),
                 MB_OK | MB_ICONEXCLAMATION);
    return true;
}

QmLayerStateSession& qmLayerStateSession() {
    // This is a function-local static, so one session is made on first use and outlives every
    // manager window.
    static QmLayerStateSession session;
    return session;
}

CQmLayerStateManDlg::CQmLayerStateManDlg() = default;
CQmLayerStateManDlg::~CQmLayerStateManDlg() = default;

bool CQmLayerStateManDlg::colorDependentPlotStyles() const {
    // With no database, plot styles count as not colour-dependent.
    return db_ && db_->plotStyleMode();
}

std::string CQmLayerStateManDlg::colorPlotStyleName(int colorIndex) const {
    const std::string format = LoadModuleString(QmRes::kStateColorPlotStyle);
    char text[64];
    // The absolute value is formatted, so colour index -7 and 7 both give "Color_7" when the
    // resource string is empty. Longer results are cut to 63 characters.
    std::snprintf(text, sizeof text, format.empty() ? "Color_%d" : format.c_str(),
                  std::abs(colorIndex));
    return text;
}

std::string CQmLayerStateManDlg::initialPlotStyleName() const {
    if (colorDependentPlotStyles())
        return colorPlotStyleName(7);
    // When plot styles are not colour-dependent, the name is the reserved string, or "Normal" when
    // that lookup returns null.
    const char* normal = ktdbGetReservedString(5, true);
    return normal ? normal : "Normal";
}

int CQmLayerStateManDlg::findStateRow(std::string_view name) const {
    return listed_.indexOf(name);
}

bool CQmLayerStateManDlg::deleteStateByName(std::string_view name) {
    const int row = listed_.indexOf(name);
    // A name that is not listed is removed from the hidden states instead, and that removal's
    // result is returned.
    if (row < 0)
        return hidden_.remove(name);
    // The selection stays on the same states.
    std::vector<const Entry*> selected = selectedEntries();
    // The deleted entry is dropped from the captured selection. The other captured addresses are
    // reused after the removal, so this relies on listed_.remove leaving the other entries where
    // they are.
    std::erase(selected, &listed_.at(static_cast<std::size_t>(row)));
    listed_.remove(name);
    renumberRows();
    selectEntries(selected);
    return true;
}

CQmLayerStateManDlg::Entry* CQmLayerStateManDlg::selectedEntry() {
    if (selectedRow_ < 0 || static_cast<std::size_t>(selectedRow_) >= listed_.size())
        return nullptr;
    return &listed_.at(static_cast<std::size_t>(selectedRow_));
}

void CQmLayerStateManDlg::setSelectedRows(std::vector<int> rows) {
    // The list is cleaned before it is stored. For example, {3, 1, 3, 9} with five listed rows
    // becomes {1, 3} with selectedRow_ -1, and {2} becomes {2} with selectedRow_ 2.
    std::erase_if(rows,
                  [this](int r) { return r < 0 || static_cast<std::size_t>(r) >= listed_.size(); });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    selectedRow_ = rows.size() == 1 ? rows.front() : -1;
    selectedRows_ = std::move(rows);
}

std::vector<int> CQmLayerStateManDlg::selectedRows() const {
    // An operation that picked one row by itself (an import selects the imported state)
    // set selectedRow_ alone: it wins.
    const bool agree = selectedRow_ >= 0
                           ? selectedRows_.size() == 1 && selectedRows_.front() == selectedRow_
                           : selectedRows_.size() != 1;
    if (!agree)
        return selectedRow_ >= 0 ? std::vector<int>{selectedRow_} : std::vector<int>{};
    std::vector<int> rows = selectedRows_;
    std::erase_if(rows,
                  [this](int r) { return r < 0 || static_cast<std::size_t>(r) >= listed_.size(); });
    return rows;
}

std::vector<const CQmLayerStateManDlg::Entry*> CQmLayerStateManDlg::selectedEntries() const {
    std::vector<const Entry*> entries;
    // Each row here is already within range, so at() is given valid positions.
    for (int row : selectedRows())
        entries.push_back(&listed_.at(static_cast<std::size_t>(row)));
    return entries;
}

void CQmLayerStateManDlg::selectEntries(const std::vector<const Entry*>& entries) {
    std::vector<int> rows;
    for (const Entry* e : entries)
        rows.push_back(listed_.indexOf(e));
    setSelectedRows(std::move(rows));
}

void CQmLayerStateManDlg::renumberRows() {
    int row = 0;
    // Row indices are written in list order from 0, so they match the rows after any add, remove
    // or reorder.
    for (auto& entry : listed_)
        entry->state->setRowIndex(row++);
}

CQmLayerStateManDlg::Entry* CQmLayerStateManDlg::saveStateByName(std::string_view name,
                                                                 std::string_view description,
                                                                 bool* created) {
    // Cleared first so that every early return leaves it false.
    if (created)
        *created = false;
    std::unique_ptr<CQmLayerState> state = newState(name, description);
    // The name is checked as newState stored it. An empty name fails silently, while forbidden
    // characters show a message.
    if (state->name().empty())
        return nullptr;
    if (refusesNameCharacters(state->name()))
        return nullptr;
    // An existing name is overwritten in place: created stays false and the rows need no
    // renumbering.
    if (Entry* existing = listed_.find(state->name())) {
        // The state keeps its name and place; its records and description are new.
        existing->infos = captureLayers();
        existing->state->setDescription(state->description());
        // The match flag is 1 because the records were just captured from the drawing.
        existing->state->setMatchesDrawing(1);
        return existing;
    }
    QmLayerStateInfos infos = captureLayers();
    Entry& added = listed_.add(std::move(state), std::move(infos));
    renumberRows();
    if (created)
        *created = true;
    return &added;
}

// ---- What the window's buttons do -------------------------------------------------------------

void CQmLayerStateManDlg::openManager() {
    QmLayerStateSession& session = qmLayerStateSession();
    // The last restored state is one of the drawing the manager last showed.
    if (session.lastDatabase && session.lastDatabase != db_) {
        // The remembered restore belongs to another drawing, so it is forgotten.
        session.restored = false;
        session.lastRestoredRow = -1;
        session.lastRestoredName.clear();
    }
    session.lastDatabase = db_;
    loadStates();
    if (session.hideXrefStates)
        removeXrefStates();
    else
        listXrefStates();

    // The row to select is the last restored state if it is still listed, then the first row, then
    // -1 when nothing is listed.
    int row = -1;
    if (session.restored && !session.lastRestoredName.empty()) {
        row = findStateRow(session.lastRestoredName);
        if (row < 0)
            session.lastRestoredName.clear();
    }
    if (row < 0 && !listed_.empty())
        row = 0;
    setSelectedRow(row);
}

std::string CQmLayerStateManDlg::lastRestoredLabel() const {
    const QmLayerStateSession& session = qmLayerStateSession();
    const std::string name = session.lastRestoredName.empty()
                                 ? LoadModuleString(QmRes::kStateNoneRestored)
                                 : session.lastRestoredName;
    return LoadModuleStringFormatted(QmRes::kStateLastRestored, name);
}

bool CQmLayerStateManDlg::saveSelected() {
    Entry* entry = selectedEntry();
    // States of external references are never saved. No selection, or one that does not resolve to
    // a single row, also returns false.
    if (!entry || entry->state->spaceKind() == QmSpaceKind::kXref)
        return false;
    if (qmMessageBoxId(QmRes::kStateAskSave, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return false;
    CQmLayerState& state = *entry->state;
    entry->infos = captureLayers();
    state.setSpaceKind(modelSpace_ ? QmSpaceKind::kModel : QmSpaceKind::kLayout);
    state.setMatchesDrawing(1);
    // The bits in kCarried are kept from the state's old mask, and every other bit comes from the
    // current restore options within kAll.
    state.setRestoreMask((state.restoreMask() & QmRestoreMask::kCarried) |
                         (restoreOptions_ & QmRestoreMask::kAll));
    return true;
}

bool CQmLayerStateManDlg::renameState(int row, std::string_view newName) {
    if (row < 0 || static_cast<std::size_t>(row) >= listed_.size())
        return false;
    Entry& entry = listed_.at(static_cast<std::size_t>(row));
    // A name of only spaces trims to empty, so it passes the character check and gets the
    // empty-name message.
    const std::string name(qmTrimmed(newName));
    if (refusesNameCharacters(name))
        return false;
    if (name.empty()) {
        qmMessageBoxId(QmRes::kStateNameEmpty, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // A hidden state holds its name as firmly as a listed one: both are written under their
    // names, and one would overwrite the other in the drawing.
    const Entry* holder = listed_.find(name);
    // Finding the entry being renamed does not block the rename. Any other listed or hidden holder
    // does.
    if ((holder && holder != &entry) || hidden_.find(name)) {
        qmMessageBoxId(QmRes::kStateNameInUse, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    const std::string oldName = entry.state->name();
    // An unchanged name succeeds without touching listed_.
    if (name == oldName)
        return true;
    if (!listed_.rename(entry, name))
        return false;
    QmLayerStateSession& session = qmLayerStateSession();
    // The session's last restored name follows the rename when it matched the old name, compared
    // without regard to case.
    if (!session.lastRestoredName.empty() && ktdbEqualNoCase(session.lastRestoredName, oldName))
        session.lastRestoredName = name;
    return true;
}

int CQmLayerStateManDlg::deleteSelected(const DeleteAsker& ask) {
    const std::vector<const Entry*> asked = selectedEntries();
    std::vector<std::string> doomed;
    std::vector<const Entry*> kept;
    bool all = false;
    std::size_t i = 0;
    // For each entry: All also makes every later one deleted without asking, Skip keeps it, and
    // any other answer stops. For example, with A, B, C selected, This for A and Cancel for B
    // deletes A, keeps B and C selected, and returns 1.
    for (; i < asked.size(); ++i) {
        const std::string name = asked[i]->state->name();
        const int answer =
            all ? kQmDeleteThis : ask(LoadModuleStringFormatted(QmRes::kStateAskDelete, name));
        if (answer == kQmDeleteAll)
            all = true;
        if (answer == kQmDeleteThis || answer == kQmDeleteAll)
            doomed.push_back(name);
        else if (answer == kQmDeleteSkip)
            kept.push_back(asked[i]);
        else
            break; // Cancel, or the dialog closed
    }
    // What was not asked about any more stays selected, with what the user kept.
    for (; i < asked.size(); ++i)
        kept.push_back(asked[i]);
    // Nothing is removed until all the asking is done, so the captured entry pointers stay valid
    // during the loop.
    for (const std::string& name : doomed)
        listed_.remove(name);
    renumberRows();
    selectEntries(kept);
    return static_cast<int>(doomed.size());
}

std::string CQmLayerStateManDlg::cellText(const CQmLayerState& state, int column) const {
    switch (column) {
    case QmStateColumn::kName:
        return state.name();
    case QmStateColumn::kSpace:
        return LoadModuleString(state.spaceKind() == QmSpaceKind::kModel ? QmRes::kStateSpaceModel
                                : state.spaceKind() == QmSpaceKind::kLayout
                                    ? QmRes::kStateSpaceLayout
                                    : QmRes::kStateSpaceOther);
    case QmStateColumn::kMatches:
        // Any match value other than 1 shows as not matching.
        return LoadModuleString(state.matchesDrawing() == 1 ? QmRes::kStateMatchesYes
                                                            : QmRes::kStateMatchesNo);
    case QmStateColumn::kDescription:
        return state.description();
    default:
        return {};
    }
}

void CQmLayerStateManDlg::sortRows(int column, bool ascending) {
    if (column < 0 || column >= QmStateColumn::kCount)
        return;
    const std::vector<const Entry*> selected = selectedEntries();
    // The space and match columns compare their numbers written as decimal text.
    std::vector<std::string> keys;
    keys.reserve(listed_.size());
    for (const auto& entry : listed_) {
        const CQmLayerState& state = *entry->state;
        // Numbers are compared as text, character by character, so a state matching (1) sorts
        // after one that does not (0) in ascending order.
        if (column == QmStateColumn::kSpace)
            keys.push_back(std::to_string(state.spaceKind()));
        else if (column == QmStateColumn::kMatches)
            keys.push_back(std::to_string(state.matchesDrawing()));
        else
            keys.push_back(ktdbFoldCase(cellText(state, column)));
    }
    std::vector<std::size_t> order(listed_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The positions are sorted rather than the entries. The stable sort keeps rows with equal keys
    // in their current order in both directions, because descending only swaps the operands.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return ascending ? keys[a] < keys[b] : keys[b] < keys[a];
    });
    listed_.reorder(order);
    renumberRows();
    selectEntries(selected);
}

bool CQmLayerStateManDlg::nextSortAscending(int column) {
    // The first call ever gives ascending. After that the direction flips on every call, even for
    // a different column: clicking Name and then Space gives ascending, then descending.
    sortAscending_ = sortColumn_ < 0 ? true : !sortAscending_;
    sortColumn_ = column;
    return sortAscending_;
}

bool CQmLayerStateManDlg::sortByHeaderClick(int column) {
    const bool ascending = nextSortAscending(column);
    sortRows(column, ascending);
    return ascending;
}

void CQmLayerStateManDlg::setXrefStatesHidden(bool hidden) {
    // The choice is kept in the session, so the next openManager follows it.
    qmLayerStateSession().hideXrefStates = hidden;
    if (hidden)
        removeXrefStates();
    else
        listXrefStates();
}

void CQmLayerStateManDlg::removeXrefStates() {
    std::vector<const Entry*> selected = selectedEntries();
    // States of external references leave the selection before they leave the list.
    std::erase_if(selected,
                  [](const Entry* e) { return e->state->spaceKind() == QmSpaceKind::kXref; });
    // The names are gathered first and removed afterwards, so listed_ is not changed while it is
    // being iterated.
    std::vector<std::string> names;
    for (const auto& entry : listed_)
        if (entry->state->spaceKind() == QmSpaceKind::kXref)
            names.push_back(entry->state->name());
    for (const std::string& name : names)
        listed_.remove(name);
    renumberRows();
    selectEntries(selected);
}

int CQmLayerStateManDlg::listXrefStates() {
    // Old reference states are removed first, so calling this again does not list them twice.
    removeXrefStates();
    if (!db_)
        return 0;
    // The external references: block records whose BLOCK entity has flag 4.
    std::vector<std::string> paths;
    KtDbBlockTable* blocks = nullptr;
    // On failure no reference states remain listed and 0 is returned.
    if (ktdbOpenObject(blocks, db_->blockTableId(), KtDb::kForRead) != Morv::eOk)
        return 0;
    KtDbSymbolTableIterator* rawIt = nullptr;
    const Morv::ErrorStatus es = blocks->newIterator(rawIt, true, true);
    // The table is closed as soon as the iterator exists; the iterator is then owned by the
    // unique_ptr.
    blocks->close();
    std::unique_ptr<KtDbSymbolTableIterator> it(rawIt);
    for (; es == Morv::eOk && it && !it->done(); it->step()) {
        KtDbBlockTableRecord* block = nullptr;
        if (ktdbOpenObject(block, it->getRecordId(), KtDb::kForRead) != Morv::eOk)
            continue;
        if (block->blockFlags() & 4)
            paths.push_back(block->pathName());
        block->close();
    }

    const std::vector<const Entry*> selected = selectedEntries();
    int listed = 0;
    for (const std::string& path : paths) {
        std::string found;
        // A reference whose file cannot be found or read is skipped without notice.
        if (path.empty() || ktedFindFile(path, found) != kRtNorm)
            continue;
        KtDbDatabase other(false);
        if (other.readDwgFile(found, 64, false, nullptr) != Morv::eOk)
            continue;
        QmLayerStateMap states, hidden;
        if (!readStatesOf(&other, states, hidden))
            continue;
        // For example, a reference path ".../Site.dwg" with state "Night" lists "Site_Night", and
        // its layer "Walls" becomes "Site|Walls".
        const std::string file = std::filesystem::path(path).stem().string();
        for (auto& entry : states) {
            const std::string name = file + "_" + entry->state->name();
            // A state of the drawing's own keeps its name: the state of the reference, never
            // written, would take its place and the drawing would lose it.
            if (listed_.find(name) || hidden_.find(name))
                continue;
            entry->state->setStateName(name);
            entry->state->setSpaceKind(QmSpaceKind::kXref);
            for (auto& info : entry->infos)
                info->setLayerName(file + "|" + info->name());
            listed_.add(std::move(entry->state), std::move(entry->infos));
            ++listed;
        }
    }
    renumberRows();
    selectEntries(selected);
    // Matches are computed only for reference states, after the rows have been renumbered.
    for (auto& entry : listed_)
        if (entry->state->spaceKind() == QmSpaceKind::kXref)
            computeMatches(*entry);
    // Returns the number of reference states added; a skipped name is not counted.
    return listed;
}

void CQmLayerStateManDlg::closeManager() {
    qmStoreTurnOffMissingOption(qmLayerStateSession().turnOffMissing);
    // The layers the states of external references name are made, as a restore makes a
    // layer the drawing lacks: colour 7, the recorded linetype when the state restores
    // linetypes and the drawing has it, lineweight default, plottable.
    std::vector<CQmLayerStateInfo> missing;
    // Only reference states are scanned. Each layer they name that the drawing lacks is prepared
    // with the initial plot style name.
    for (const auto& entry : listed_) {
        if (entry->state->spaceKind() != QmSpaceKind::kXref)
            continue;
        const bool linetypes = (entry->state->restoreMask() & QmRestoreMask::kLinetype) != 0;
        for (const auto& info : entry->infos) {
            if (layers_.contains(info->name()))
                continue;
            CQmLayerStateInfo layer(initialPlotStyleName());
            layer.setLayerName(info->name());
            layer.setColorIndex(7);
            // "Continuous" is used unless the state restores linetypes and the recorded linetype
            // exists in the drawing.
            layer.setLinetypeName(linetypes && linetypeExists(info->linetype()) ? info->linetype()
                                                                                : "Continuous");
            missing.push_back(std::move(layer));
        }
    }
    // The second check skips any layer that layers_ holds by the time it is reached, including one
    // named by two states.
    for (const CQmLayerStateInfo& layer : missing)
        if (!layers_.contains(layer.name()))
            restoreLayerRecord(layer, 0, false);
}
