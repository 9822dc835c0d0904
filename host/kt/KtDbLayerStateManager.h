#pragma once

#include "KtDbObjectId.h"
#include "MorvErrorStatus.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class KtDbDatabase;

// One layer as a layer state recorded it.
struct KtDbLayerStateLayer {
    // The layer; null (and the name empty) when the recorded layer is no longer in the
    // drawing.
    KtDbObjectId layerId;
    std::string layerName;
    // 0x1 off, 0x2 frozen, 0x4 locked, 0x8 plottable, 0x10 frozen in new viewports, 0x20
    // frozen in the current viewport.
    int flags = 0x8;
    int colorIndex = 7;
    std::optional<std::uint32_t> trueColor; // 0x00RRGGBB, as a layer record has it
    std::string colorBookName;              // "BOOK$NAME"
    KtDbObjectId linetypeId;                // null when recorded by name only, or gone
    std::string linetypeName;
    int lineWeight = -3;
    KtDbObjectId plotStyleId; // the plot style name's placeholder (named plot styles)
    std::string plotStyleName;
    std::optional<int> transparency; // alpha 0..255, when the record carries one
};

// A layer state as the drawing records it.
struct KtDbLayerState {
    std::string name;
    std::string description;
    std::string currentLayer;
    int mask = 1023; // KtDbLayerStateManager::Mask bits
    int space = 0;   // 0 saved in model space, 1 in a layout
    std::vector<KtDbLayerStateLayer> layers;
};

// The drawing's layer states: one xrecord per state in the dictionary "ACAD_LAYERSTATES" of
// the layer table's extension dictionary. A record holds, after its marker, 91 the mask, 301
// the description, 290 the space, 302 the current layer, and then per layer: 330 the layer,
// 90 the flags, 62 the colour index, 370 the lineweight, 331 the linetype (6 its name when
// the drawing has neither it nor "Continuous"), the plot style (1 its name in colour-
// dependent drawings, 390 its placeholder otherwise), 92 a true colour as 0x00BBGGRR and 300
// its colour book entry. This is the layout the layer manager module reads and writes too;
// records that other programs wrote are also read with true colours in 420 (0x00RRGGBB),
// book entries in 430 and transparency in 440. Whatever a record holds beyond that stays.
//
// Each call that changes the drawing opens what it changes through a transaction nested in
// the caller's (one of its own when there is none), so that it is one change that the
// caller's abort, or an undo, takes back whole; a call that fails leaves nothing changed.
class KtDbLayerStateManager {
public:
    // What a restore puts back.
    enum Mask : int {
        kOn = 0x1,
        kFrozen = 0x2,
        kLocked = 0x4,
        kPlot = 0x8,
        kNewViewportFrozen = 0x10,
        kColor = 0x20,
        kLinetype = 0x40,
        kLineWeight = 0x80,
        kPlotStyle = 0x100,
        kCurrentViewportFrozen = 0x200,
        kTransparency = 0x400, // applied only where the record carries a transparency
        kAll = 0x3FF,
        kHidden = 0x8000, // not offered in lists; no property
    };
    // How a restore treats the layers of the drawing that the state does not name.
    enum RestoreFlags : int {
        kUndefDoNothing = 0,
        // They are turned off; with a viewport, frozen in that viewport instead.
        kUndefTurnOff = 0x1,
    };
    // As the mask of restoreLayerState: the one stored with the state.
    static constexpr int kUseStateMask = -1;

    explicit KtDbLayerStateManager(KtDbDatabase* db) : db_(db) {}
    KtDbDatabase* database() const { return db_; }
    // The layer states dictionary; with create, it (and the extension dictionary holding it)
    // is made when missing. Null when it does not exist and create is false.
    KtDbObjectId layerStatesDictionaryId(bool createIfNotPresent = false);

    // Names compare without regard to case.
    bool hasLayerState(std::string_view name);
    // The states' names in dictionary order.
    std::vector<std::string> layerStateNames();
    Morv::ErrorStatus getLayerState(std::string_view name, KtDbLayerState& state);
    // Every state in dictionary order, read in one pass.
    Morv::ErrorStatus getLayerStates(std::vector<KtDbLayerState>& states);
    // The names of the state's layers that the drawing still has, in the record's order.
    Morv::ErrorStatus getLayerStateLayers(std::string_view name, std::vector<std::string>& layers);

    // Records every layer of the drawing as it stands, with the current layer, the space
    // (a layout when TILEMODE is 0) and the layers frozen in the current viewport. A state
    // of that name is replaced and takes the name as given. Name and description are
    // trimmed; eInvalidInput for an empty name or a line break in either.
    Morv::ErrorStatus saveLayerState(std::string_view name, std::string_view description = {},
                                     int mask = kAll);
    // Puts back the masked properties of the state on each recorded layer that the drawing
    // still has, and makes the state's current layer current when it exists. Without a
    // viewport, on/off and frozen are the layers' own, and kCurrentViewportFrozen applies to
    // the current floating viewport (when a layout with one is current). With a viewport
    // (a floating VIEWPORT), the layers recorded off or frozen (as masked, and those frozen
    // in the viewport under kCurrentViewportFrozen) are frozen in that viewport instead, the
    // other recorded layers are thawed there, and a recorded layer that was on and thawed is
    // turned on and thawed where it is off or frozen now. The layer that will be current is
    // never frozen: it is left thawed. flags are RestoreFlags. eKeyNotFound for no such
    // state.
    Morv::ErrorStatus restoreLayerState(std::string_view name, KtDbObjectId viewportId = {},
                                        int flags = kUndefDoNothing, int mask = kUseStateMask);
    // Removes the entry and erases its record.
    Morv::ErrorStatus deleteLayerState(std::string_view name);
    // eDuplicateKey when another state has the new name (another spelling of the same name
    // only respells it).
    Morv::ErrorStatus renameLayerState(std::string_view oldName, std::string_view newName);

private:
    KtDbDatabase* db_;
};
