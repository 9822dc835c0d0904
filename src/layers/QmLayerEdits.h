#pragma once

#include "KtDbObjectId.h"
#include "MorvErrorStatus.h"
#include "layers/QmLayerEditScope.h"

#include <string>
#include <string_view>
#include <vector>

class KtDbLayerTableRecord;
class QmLayerPropManager;
struct QmLayerEntry;

// The on/off columns of the layer list.
enum class QmLayerToggle { kOn, kFreeze, kLock, kPlot, kNewViewportFreeze };

// The lineweight and plot style pickers are windows; the list's window supplies them
// (QmLayerEditDialogs), tests answer in their place. Colours and linetypes are chosen in
// the host's own dialogs, which go through the host's user-interface service.
class QmLayerEditPickers {
public:
    virtual ~QmLayerEditPickers() = default;
    // The lineweight dialog opened on weight; true with weight set to the choice on OK.
    virtual bool pickLineWeight(int& weight) = 0;
    // The plot style dialog opened on name; true with name set to the choice on OK.
    virtual bool pickPlotStyle(std::string& name) = 0;
};

// The edits that the user makes in the layer list, on the drawing of the list's manager.
// A click on one row (the clicked entry) decides the new value once: the toggles write
// the opposite of the clicked layer's state, the pickers open on the clicked layer's value.
// That value is then written to every selected entry (in list order), so a mixed selection
// becomes uniform; an empty selection stands for the clicked entry alone. Each operation
// runs inside a QmLayerEditScope; a layer that cannot be opened or made writable is passed
// over without a word, refusals the user must know of are told in message boxes.
class QmLayerEdits {
public:
    using Entries = std::vector<const QmLayerEntry*>;

    // manager null: the list is not attached to a manager and no edit does anything.
    // pickers null: lineweight and plot style cannot be chosen (those clicks do nothing).
    explicit QmLayerEdits(QmLayerPropManager* manager, QmLayerEditPickers* pickers = nullptr,
                          QmLayerEditHooks hooks = {});

    void setManager(QmLayerPropManager* manager) { manager_ = manager; }
    void setPickers(QmLayerEditPickers* pickers) { pickers_ = pickers; }
    QmLayerEditHooks& hooks() { return hooks_; }

    // The number of layers written by each operation below (0 when cancelled or refused).

    // Turning off the current layer asks first (string 27): No keeps it on, the others
    // still go off. Freezing the current layer is refused (string 28) while the others
    // freeze. Every layer that went off or frozen leaves the pick-first selection.
    int toggle(QmLayerToggle column, const QmLayerEntry& clicked, const Entries& selected);
    // The host's colour dialog on the clicked layer's colour (no ByLayer or ByBlock, every
    // tab).
    int setColor(const QmLayerEntry& clicked, const Entries& selected);
    // The host's linetype chooser on the clicked layer's linetype.
    int setLinetype(const QmLayerEntry& clicked, const Entries& selected);
    int setLineWeight(const QmLayerEntry& clicked, const Entries& selected);
    // Only in a drawing with named plot styles; elsewhere the click does nothing.
    int setPlotStyle(const QmLayerEntry& clicked, const Entries& selected);
    // Freezes every selected layer in the current viewport, or thaws them all when the
    // clicked layer is frozen there. Nothing without a current viewport.
    int toggleViewportFreeze(const QmLayerEntry& clicked, const Entries& selected);
    // Stored as typed.
    bool setDescription(const QmLayerEntry& entry, std::string_view text);

    // Whether in-place renaming may start: never for layer 0 or a layer of an external
    // reference (string 9 is shown).
    bool canRename(const QmLayerEntry& entry);
    // Stores the typed name trimmed of white space at both ends. Refused with a message: a
    // name longer than EXTNAMES allows (string 10120, caption 32), a name that fails the
    // name check (11), a name the drawing does not take, such as one in use (10). True when
    // stored; the list rejects its own label edit in either case and shows the record's
    // name.
    bool rename(const QmLayerEntry& entry, std::string_view typed);

    // Makes the layer current. A frozen layer or one of an external reference is refused
    // with string 69 (eRefused), as is a layer the drawing will not take (the host's
    // status). eNoDatabase without a drawing.
    Morv::ErrorStatus setCurrentLayer(KtDbObjectId layer);

private:
    int writeToggle(QmLayerEditScope& scope, QmLayerToggle column, bool value,
                    const Entries& layers);
    // Sets the current layer again after its colour or lineweight changed (direct mode), so
    // that the host shows the new current-layer properties.
    void reapplyCurrentLayer(QmLayerEditScope& scope, const Entries& layers);

    QmLayerPropManager* manager_;
    QmLayerEditPickers* pickers_;
    QmLayerEditHooks hooks_;
};

// The longest layer name that EXTNAMES allows: 31 for 0, 255 for 1, and no limit (0) for
// any other value.
int qmLayerNameLengthLimit(int extnames);
