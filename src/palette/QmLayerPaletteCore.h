#pragma once

#include "KtDbObjectId.h"

#include <string_view>
#include <unordered_set>
#include <vector>

class KtDbDatabase;

// What the palette's idle update asks of the manager window.
class QmLayerPaletteTarget {
public:
    virtual ~QmLayerPaletteTarget() = default;
    // Binds the window to db (null: none) and reads everything again: layers, filters, tree
    // and list. modelSpace chooses the column set.
    virtual void rebind(KtDbDatabase* db, bool modelSpace) = 0;
    // Reads the filters again and refills the tree, keeping its expansion.
    virtual void reloadFilters() = 0;
    // Reads these layers again: rows are updated, added or removed as the layer and the
    // current filter say; then the current-layer and status lines.
    virtual void refreshLayers(const std::vector<KtDbObjectId>& layers) = 0;
    // The same for the rows the list shows now (the current viewport changed).
    virtual void refreshVisibleRows() = 0;
    // The current layer changed: its line, no selection, its row in view.
    virtual void showCurrentLayer() = 0;
};

// Where an object that a reactor heard of stands for the palette.
enum class QmPaletteObjectKind {
    kOther,
    kLayer,            // a layer record
    kLayerTable,       // the layer table itself
    kViewport,         // a viewport entity
    kFilterDictionary, // a dictionary of the layer filters (or what it holds)
};

// What the reactors know of the palette when an event arrives.
struct QmPaletteVisibility {
    bool paletteVisible = false; // the palette set's window
    bool windowVisible = false;  // the manager window inside it
};

// The palette's pending refresh: reactors never touch a window, they leave requests here
// and the palette set's idle update applies them in one batch. The decisions of which
// event asks for what are made here too, so that they are tested without windows.
class QmLayerPaletteCore {
public:
    enum Refresh : unsigned {
        kRebind = 1,       // bind to the pending database (a full reload)
        kViewport = 2,     // the current viewport changed: the visible rows
        kLayers = 4,       // the changed layers
        kFilters = 8,      // the filters and the tree
        kCurrentLayer = 16 // the current layer changed
    };

    unsigned pending() const { return pending_; }
    KtDbDatabase* pendingDatabase() const { return pendingDb_; }
    // In the order they were first recorded, each once.
    const std::vector<KtDbObjectId>& changedLayers() const { return changed_; }

    void requestRebind(KtDbDatabase* db);
    void recordChangedLayer(KtDbObjectId layer);
    void request(Refresh what) { pending_ |= what; }

    // Cleared while someone has the layer table open for write: rows read then could be
    // half-changed, so the update waits until it is closed again.
    bool layerTableIdle() const { return layerTableIdle_; }
    void setLayerTableIdle(bool idle) { layerTableIdle_ = idle; }
    // Whether model space is active ("TILEMODE" not 0): the column set of the next binding.
    bool modelSpace() const { return modelSpace_; }
    void setModelSpace(bool on) { modelSpace_ = on; }

    // A drawing is going away: nothing pending may point into it.
    void forgetDatabase(const KtDbDatabase* db);

    // ---- Events ---------------------------------------------------------------------------
    // shown: the database the window shows; current: the current document's database.
    void sysVarChanged(std::string_view name, const QmPaletteVisibility& v, KtDbDatabase* current,
                       bool tilemode);
    void documentActivated(KtDbDatabase* db, const QmPaletteVisibility& v, KtDbDatabase* shown);
    void layerTableChanged(KtDbDatabase* db, const QmPaletteVisibility& v, KtDbDatabase* shown);
    // An object joined (appended), came back (re-appended, unerased) or went (un-appended,
    // erased); or was modified.
    void objectAppeared(QmPaletteObjectKind kind, KtDbObjectId id, const QmPaletteVisibility& v);
    void objectWent(QmPaletteObjectKind kind, KtDbObjectId id, const QmPaletteVisibility& v);
    void objectModified(QmPaletteObjectKind kind, KtDbObjectId id, const QmPaletteVisibility& v);
    void openedForModify(QmPaletteObjectKind kind, const QmPaletteVisibility& v);
    void objectClosed(QmPaletteObjectKind kind, const QmPaletteVisibility& v);

    // ---- The idle update ------------------------------------------------------------------
    // Applies what is pending when the palette is shown and the layer table is idle: a
    // rebind alone, or else filters, changed layers, visible rows and the current layer in
    // that order; then nothing is pending. Otherwise everything stays pending. Whether it
    // applied anything.
    bool apply(QmLayerPaletteTarget& target, bool shown);

private:
    unsigned pending_ = 0;
    KtDbDatabase* pendingDb_ = nullptr;
    std::vector<KtDbObjectId> changed_;
    std::unordered_set<KtDbObjectId> changedSet_;
    bool layerTableIdle_ = true;
    bool modelSpace_ = true;
};
