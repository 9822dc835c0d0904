#pragma once

// The layer data object of one layer state operation (LAYERSTATE, LAYERSTATESAVE, the
// isolate functions, the manager's save-state action): it reads every layer of the drawing
// as a host data list, holds the Layer State Manager object that saves and restores states
// against those lists, and after a restore writes the changed lists back into the drawing.
//
// One owner for each list: the Layer State Manager object's layer map owns the data lists.
// The arrays here are views into that map, in layer table order after loading and in the
// map's order after a reload; they stay valid until the map replaces or drops a list, which
// is why callers reload after a restore (new layers join the map then).

#include "QmLayerStateManDlg/CQmLayerStateManDlg.h"
#include "ktds.h"

#include <cstdint>
#include <string>
#include <vector>

class KtDbDatabase;

class CMorvLayerP {
public:
    CMorvLayerP() = default;
    CMorvLayerP(const CMorvLayerP&) = delete;
    CMorvLayerP& operator=(const CMorvLayerP&) = delete;

    // Set by the caller before loading.
    void setDatabase(KtDbDatabase* db) { db_ = db; }
    KtDbDatabase* database() const { return db_; }
    // "TILEMODE" was 1; handed to the Layer State Manager object as well.
    void setModelSpace(bool modelSpace);
    bool isModelSpace() const { return modelSpace_; }
    // The layer the caller makes current after a restore.
    void setCurrentLayerName(std::string name) { currentLayer_ = std::move(name); }
    const std::string& currentLayerName() const { return currentLayer_; }

    CQmLayerStateManDlg& stateManager() { return manager_; }
    const CQmLayerStateManDlg& stateManager() const { return manager_; }

    const std::vector<resbuf*>& layerLists() const { return lists_; }
    const std::vector<std::string>& layerNames() const { return names_; }
    // Layers frozen in the current viewport (only outside model space).
    const std::vector<std::string>& viewportFrozenNames() const { return viewportFrozen_; }

    // What every layer state operation starts with: the database, the space ("TILEMODE" 1
    // or unreadable: model space), every layer loaded and the current layer ("CLAYER", "0"
    // when it cannot be read), all handed to the Layer State Manager object as well.
    void prepare(KtDbDatabase* db);
    // Reads every layer: 1 when the layer table was reached (also when some layers were
    // skipped), 0 without a current document or database, or in a layout whose current
    // viewport cannot be opened (then nothing is loaded).
    int loadLayers();
    // Takes the lists of the Layer State Manager object's layer map (after a restore).
    void reloadFromStateManager();
    // Writes the result of a restore into the drawing: takes the manager's current layer
    // name, reloads, writes every list that differs from its layer with ktdbEntMod (a list
    // without an entity name is made with ktdbEntMake) and sets "CLAYER" to that name. The
    // number of lists that could not be written (0: all were).
    int writeChangedLayers();

    // What the drawing held of a layer when it was loaded: the groups a write compares.
    struct Drawn {
        const resbuf* list = nullptr; // the list it was read into
        short flags = 0, color = 7, lineWeight = -3, plot = 1;
        bool hasLineWeight = false, hasTrueColor = false, hasBook = false, hasPlotStyle = false;
        std::int32_t trueColor = 0;
        std::int64_t plotStyle = 0;
        std::string name, linetype, book;
    };

private:
    void clearViews();
    static Drawn drawnOf(const resbuf* list);
    static resbuf* changesOf(const resbuf* list, const Drawn& wanted, const Drawn& was,
                             bool namedPlotStyles);

    KtDbDatabase* db_ = nullptr;
    bool modelSpace_ = true;
    std::string currentLayer_ = "0";
    std::vector<resbuf*> lists_;
    std::vector<std::string> names_;
    std::vector<std::string> viewportFrozen_;
    // The layers as loaded, in load order, so that a write finds what changed without
    // reading every layer of the drawing again.
    std::vector<Drawn> drawn_;
    CQmLayerStateManDlg manager_;
};
