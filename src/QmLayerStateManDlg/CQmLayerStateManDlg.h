#pragma once

// The Layer State Manager object: it owns the states of one drawing (the listed and the
// hidden map), the layers as cached data lists, the current layer name, the restore options
// and the viewport freeze list, and does every layer state operation on them. It works
// fully without a window: the commands, the isolate functions and the tests use it as a
// plain object; its window, when one is shown, only shows it and forwards input.
//
// Its operations live in these files: this class's core (set-up, plot style names, save,
// find and delete by name, and what the window's buttons do to the states), capture and
// comparison, storage in the drawing, restore, the state file with import from another
// drawing, and the window (CQmLayerStateManWindow), which DoModal shows.

#include "KtDbObjectId.h"
#include "QmResourceIds.h"
#include "states/QmLayerDataMap.h"
#include "states/QmLayerState.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class KtDbDatabase;
class QWidget;

// Values kept while the module is loaded, shared by every manager object.
struct QmLayerStateSession {
    bool collapsed = false;
    bool viewportOverride = false;
    bool turnOffMissing = false;
    bool hideXrefStates = false;
    bool restored = false;
    int lastRestoredRow = -1;
    std::string lastRestoredName;
    KtDbDatabase* lastDatabase = nullptr;
    // "*.<extension>" of the last imported file.
    std::string importPattern;
};
QmLayerStateSession& qmLayerStateSession();

// The turn-off-missing option as the host's configuration keeps it ("LAYSTATEOPTIONS", a
// 16-bit value), so that it survives the module. Reading gives false when none is stored.
bool qmReadTurnOffMissingOption();
bool qmStoreTurnOffMissingOption(bool turnOffMissing);

// The answers of the delete question (the delete dialog's buttons).
inline constexpr int kQmDeleteThis = 3071;
inline constexpr int kQmDeleteAll = 3070; // this and every remaining one without asking
inline constexpr int kQmDeleteSkip = 3069;

// The columns of the state list.
namespace QmStateColumn {
inline constexpr int kName = 0;
inline constexpr int kSpace = 1;
inline constexpr int kMatches = 2;
inline constexpr int kDescription = 3;
inline constexpr int kCount = 4;
} // namespace QmStateColumn

// What a dialog of the manager ends with.
inline constexpr int kQmLayerStateRestored = QmRes::kStateButtonRestore; // a state was restored
inline constexpr int kQmLayerStateImported =
    QmRes::kStateButtonImport; // an imported state was applied
inline constexpr int kQmLayerStateClosed = 2;

class CQmLayerStateManDlg {
public:
    using Entry = QmLayerStateMap::Entry;
    // Lets the user tick the states to take over from another drawing (the import
    // selection dialog); false when cancelled. Without one, every state is taken.
    using ImportChooser = std::function<bool(QmLayerStateMap& candidates)>;

    CQmLayerStateManDlg();
    ~CQmLayerStateManDlg();
    CQmLayerStateManDlg(const CQmLayerStateManDlg&) = delete;
    CQmLayerStateManDlg& operator=(const CQmLayerStateManDlg&) = delete;

    // Shows the Layer State Manager window on this object and returns what it closed with:
    // kQmLayerStateRestored, kQmLayerStateImported or kQmLayerStateClosed (-1 when no
    // window can be shown). Without a parent the host's main frame is the parent.
    int DoModal(QWidget* parent = nullptr);

    // ---- Set-up by the caller ----------------------------------------------------------
    void setDatabase(KtDbDatabase* db) { db_ = db; }
    KtDbDatabase* database() const { return db_; }
    // "TILEMODE" was 1 when the operation started.
    void setModelSpace(bool modelSpace) { modelSpace_ = modelSpace; }
    bool isModelSpace() const { return modelSpace_; }
    // The layer that is current; a restore changes it, and the caller makes it current.
    void setCurrentLayerName(std::string name) { currentLayer_ = std::move(name); }
    const std::string& currentLayerName() const { return currentLayer_; }
    // The viewport a restore freezes layers in (the isolate feature gives one); null: the
    // current viewport.
    void setViewportId(KtDbObjectId id) { viewportId_ = id; }
    KtDbObjectId viewportId() const { return viewportId_; }

    QmLayerDataMap& layerMap() { return layers_; }
    const QmLayerDataMap& layerMap() const { return layers_; }
    QmLayerStateMap& listedStates() { return listed_; }
    const QmLayerStateMap& listedStates() const { return listed_; }
    QmLayerStateMap& hiddenStates() { return hidden_; }
    const QmLayerStateMap& hiddenStates() const { return hidden_; }

    // ---- Plot style names of recorded layers ---------------------------------------------
    // What a new layer record starts with: the colour-dependent style of colour 7, or the
    // local name of "Normal" in named plot style drawings.
    std::string initialPlotStyleName() const;
    // The colour-dependent plot style of a colour index (its absolute value).
    std::string colorPlotStyleName(int colorIndex) const;
    // Whether the drawing uses colour-dependent plot styles.
    bool colorDependentPlotStyles() const;

    // ---- Capture and comparison -----------------------------------------------------------
    // A new state as the user saves it now: mask 1023, the current layer, the space, the
    // name and description trimmed, and one record per layer of the layer map.
    std::unique_ptr<CQmLayerState> newState(std::string_view name,
                                            std::string_view description) const;
    QmLayerStateInfos captureLayers() const;
    // Sets the state's matchesDrawing from the layers as they are now.
    void computeMatches(Entry& entry) const;
    void computeAllMatches();

    // ---- Operations by name (no window) ---------------------------------------------------
    // True, with the user told, when the name holds a character a state name may not hold.
    static bool refusesNameCharacters(std::string_view name);
    // The listed row of the state of that name, -1 when none.
    int findStateRow(std::string_view name) const;
    // Frees the state of that name from the listed or the hidden map.
    bool deleteStateByName(std::string_view name);
    // Saves the present layers under the name (replacing a state of that name without
    // asking); null with a refusal told when the name holds a character a state name may
    // not hold. created tells whether a new state was made.
    Entry* saveStateByName(std::string_view name, std::string_view description,
                           bool* created = nullptr);
    // The row the window has selected, -1 unless exactly one row is.
    int selectedRow() const { return selectedRow_; }
    void setSelectedRow(int row) {
        setSelectedRows(row >= 0 ? std::vector<int>{row} : std::vector<int>{});
    }
    Entry* selectedEntry();
    // Every selected row, ascending.
    void setSelectedRows(std::vector<int> rows);
    std::vector<int> selectedRows() const;
    // The selected states, and selecting states again after the rows moved.
    std::vector<const Entry*> selectedEntries() const;
    void selectEntries(const std::vector<const Entry*>& entries);
    // Renumbers the rows of the listed states from 0.
    void renumberRows();

    // ---- Storage in the drawing -----------------------------------------------------------
    // 1 when the states were read (or were already), 0 without a database or dictionary.
    int loadStates();
    // Rewrites the drawing's states from both maps; 1 when written, 0 on a failure, which
    // leaves the drawing's states as they were and is told to the user.
    int writeStates();
    // The states stored in another drawing, read as loadStates reads (for import).
    bool readStatesOf(KtDbDatabase* db, QmLayerStateMap& listed, QmLayerStateMap& hidden) const;

    // ---- Restore --------------------------------------------------------------------------
    // The ticked restore options as mask bits 0x1..0x200.
    void setRestoreOptions(int optionMask) { restoreOptions_ = optionMask; }
    int restoreOptions() const { return restoreOptions_; }
    // Restores the selected listed state with the ticked options; the result the window
    // closes with (kQmLayerStateRestored), or 0 when nothing was restored.
    int restoreSelected();
    // Applies a state to the cached layer lists and the viewport; gated: each property
    // also needs its option ticked. 1 when every record was applied.
    int restoreState(Entry& entry, int mask, bool gated);
    int restoreLayerRecord(const CQmLayerStateInfo& info, int mask, bool gated);
    void applyViewportFreezeList();
    void turnOffLayersNotIn(const QmLayerStateInfos& infos);
    const std::vector<std::string>& viewportFreezeList() const { return viewportFreeze_; }

    // ---- State files and other drawings ----------------------------------------------------
    // Writes one state as a layer state file (safely: the old file stays on a failure).
    int writeStateFile(const std::string& path, const Entry& entry) const;
    // Reads a layer state file into the maps; 1 when a state was imported.
    int readStateFile(const std::string& path);
    // The Export and Import buttons: file dialogs through the host's service. Import gives
    // kQmLayerStateImported when the imported state was applied, 1 when it was only taken.
    int exportSelected();
    int importState();
    // What Import lets the user tick the states of another drawing with.
    void setImportChooser(ImportChooser choose) { importChooser_ = std::move(choose); }
    // Reads the states of another drawing, lets the chooser tick them and takes over the
    // ticked ones (asking before replacing a state of the same name).
    int importFromDrawing(const std::string& path, const ImportChooser& choose = {});
    // Takes over the ticked states of candidates (the import selection's OK).
    int takeOverStates(QmLayerStateMap& candidates);
    bool replaceFlag() const { return replace_; }
    bool importedFromDrawing() const { return importedFromDrawing_; }

    // ---- What the window's buttons do (also without the window) ----------------------------
    // Opening: loads the states, lists or leaves out the states of external references as
    // the session says, and selects the last restored state (else row 0). The label falls
    // back to "none" when that state is gone.
    void openManager();
    // The label naming the last restored state.
    std::string lastRestoredLabel() const;
    // Save: after the user confirms, the selected state records the present layers, the
    // present space and the ticked options. True when it was saved.
    bool saveSelected();
    // Rename: the refusal (a character a state name may not hold, an empty name, the name of
    // another state) is told and the state keeps its name. True when renamed.
    bool renameState(int row, std::string_view newName);
    // Delete: asks for each selected state in turn (the delete dialog's answers:
    // kQmDeleteThis, kQmDeleteAll, kQmDeleteSkip, or 2 to stop). The number deleted.
    using DeleteAsker = std::function<int(const std::string& question)>;
    int deleteSelected(const DeleteAsker& ask);
    // Sorts the listed states by a column's text without regard to case (space and match by
    // their numbers), keeping the selection on the same states.
    void sortRows(int column, bool ascending);
    // A header click: the column becomes the sort column and the direction flips (the first
    // click sorts ascending). nextSortAscending only decides; sortByHeaderClick also sorts.
    // The direction used.
    bool nextSortAscending(int column);
    bool sortByHeaderClick(int column);
    // The text of a cell of the list.
    std::string cellText(const CQmLayerState& state, int column) const;
    // The external-references option: ticked, the states of external references leave the
    // list; unticked, those of every attached external reference are listed.
    void setXrefStatesHidden(bool hidden);
    // Lists the states of every attached external reference (spaceKind 2); the number listed.
    int listXrefStates();
    void removeXrefStates();
    // Close: stores the turn-off-missing option and makes the layers that the listed states
    // of external references name and the drawing lacks.
    void closeManager();

private:
    // Legacy states kept as extended data of layers, converted after the first load.
    void convertLegacyStates();
    // Makes sure a linetype exists (may change the name to "Continuous"); false when it
    // could not be made.
    bool ensureLinetype(std::string& name);
    // Reads a state file into the maps: the state taken, or null.
    Entry* importStateFile(const std::string& path);
    // Linetypes and plot styles the drawing lacks, and layer names no layer may carry.
    void checkImportedLayers(int mask, QmLayerStateInfos& infos) const;
    // What one restore looks up once for all its layer records (the viewport and its frozen
    // layers, linetypes known to exist, plot style ids); set while a restore runs.
    struct RestoreContext;
    RestoreContext* restoreCtx_ = nullptr;

    KtDbDatabase* db_ = nullptr;
    bool modelSpace_ = true;
    std::string currentLayer_ = "0";
    KtDbObjectId viewportId_;
    QmLayerStateMap listed_;
    QmLayerStateMap hidden_;
    QmLayerDataMap layers_;
    bool loaded_ = false;
    bool replace_ = false;
    bool importedFromDrawing_ = false;
    ImportChooser importChooser_;
    std::vector<std::string> convertedLayers_;
    std::vector<std::string> viewportFreeze_;
    int restoreOptions_ = 0;
    int selectedRow_ = -1;
    // The whole selection; selectedRow_ is its one row when it has exactly one. Code that
    // sets selectedRow_ alone (an import) is followed when the two disagree.
    std::vector<int> selectedRows_;
    int sortColumn_ = -1;
    bool sortAscending_ = false;
};
