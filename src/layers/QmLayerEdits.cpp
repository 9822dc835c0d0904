/*
 * Carries out the layer list's edits on the manager's drawing. Each public edit opens a
 * QmLayerEditScope and reads the clicked layer's value through readLayer. It then asks the user
 * through a picker, a host dialog or a message box. Finally it passes a setter to write, which
 * hands the setter to qmWriteLayerProperty for the targets and records in the scope each layer
 * whose setter returned eOk. When the scope ends, its destructor closes the transaction and
 * reports the recorded layers for repainting.
 */
#include "layers/QmLayerEdits.h"

#include "BriskoSettings.h"
#include "BriskoUiService.h"
#include "KtCmColor.h"
#include "KtDbDatabase.h"
#include "KtDbEntity.h"
#include "KtDbLayerTableRecord.h"
#include "KtEdColorDialog.h"
#include "KtEdPickFirst.h"
#include "KtEdSysVar.h"
#include "QmResourceIds.h"
#include "frame/QmLayerAppsModule.h"
#include "frame/QmMessageBox.h"
#include "layers/QmAutoLayerRecordPtr.h"
#include "layers/QmLayerEntry.h"
#include "layers/QmNameCheck.h"
#include "manager/QmLayerPropManager.h"

#include <algorithm>
#include <optional>

namespace {

using Entries = QmLayerEdits::Entries;

constexpr int kRefusal = MB_OK | MB_ICONEXCLAMATION;

// The rows an edit writes to: the selection, or the clicked row alone when none is given.
Entries targets(const QmLayerEntry& clicked, const Entries& selected) {
    // An empty selection gives {&clicked}. A non-empty selection is used as it is, even when it
    // does not hold the clicked row.
    return selected.empty() ? Entries{&clicked} : selected;
}

// A value of the clicked layer; none when its record cannot be opened. In direct mode the
// record is opened by itself and closed again (not kept by the edit's transaction), so that
// it is free while a dialog is open.
template <class F>
auto readLayer(const QmLayerEditScope& scope, const QmLayerEntry& entry, F&& read)
    -> std::optional<decltype(read(static_cast<const KtDbLayerTableRecord*>(nullptr)))> {
    QmAutoLayerRecordPtr layer(&entry, scope.openNow());
    if (layer.status() != Morv::eOk)
        return std::nullopt;
    // The record is passed as const so the reader cannot write through it. The reader's result
    // type, such as bool or KtCmColor, becomes the optional's.
    return read(static_cast<const KtDbLayerTableRecord*>(layer.record()));
}

// Writes through the record accessor and notes every layer that took the value.
int write(QmLayerEditScope& scope, const Entries& layers,
          const std::function<Morv::ErrorStatus(KtDbLayerTableRecord*)>& set) {
    // Returns whatever qmWriteLayerProperty returns. Only layers whose setter returned eOk are
    // recorded in the scope, so a refused layer is not reported for repainting.
    return qmWriteLayerProperty(scope.transactionManager(), layers, scope.openNow(),
                                [&](KtDbLayerTableRecord* layer) {
                                    const Morv::ErrorStatus es = set(layer);
                                    if (es == Morv::eOk)
                                        scope.changed(layer->objectId());
                                    return es;
                                });
}

// Gives each column's flag in the sense the column shows. kOn reads the inverse of isOff, so a
// layer that is on yields true and toggle then writes false.
bool toggleState(QmLayerToggle column, const KtDbLayerTableRecord* layer) {
    switch (column) {
    case QmLayerToggle::kOn:
        return !layer->isOff();
    case QmLayerToggle::kFreeze:
        return layer->isFrozen();
    case QmLayerToggle::kLock:
        return layer->isLocked();
    case QmLayerToggle::kPlot:
        return layer->isPlottable();
    case QmLayerToggle::kNewViewportFreeze:
        return layer->VPDFLT();
    }
    return false;
}

std::string trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    // Input that is empty or all white space yields an empty string, which rename passes on to the
    // name check.
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(kSpace);
    // Example: "  ab " gives first 2 and last 3, so the substring has length 2 and is "ab".
    return std::string(text.substr(first, last - first + 1));
}

// Characters, not bytes: the limits count what the user sees.
std::size_t characterCount(std::string_view utf8) {
    std::size_t n = 0;
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). A two-byte "é" therefore
    // counts once.
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// The string with that id with its "%d" replaced by the number (texts come from the
// resource library and are not used as a format).
std::string withNumber(int textId, int number) {
    std::string text = LoadModuleString(textId);
    const std::size_t at = text.find("%d");
    // Only the first "%d" is replaced; a text without one comes back unchanged.
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(number));
    return text;
}

int extNames() {
    int value = -1;
    // Gives -1 when the variable cannot be read, and qmLayerNameLengthLimit turns -1 into no
    // limit.
    return ktedGetVarInt("EXTNAMES", value) == kRtNorm ? value : -1;
}

// Layer 0 and the layers of external references keep their names.
bool keepsItsName(const KtDbDatabase* db, const QmLayerEntry& entry,
                  const KtDbLayerTableRecord* layer) {
    // The entry's id is compared with the drawing's layer zero. The dependent flag is read from
    // the opened record.
    return entry.objectId == db->layerZero() || layer->isDependent();
}

} // namespace

// Example: EXTNAMES 0 gives 31, so rename refuses a 32-character name. A result of 0 makes rename
// skip the length check.
int qmLayerNameLengthLimit(int extnames) {
    switch (extnames) {
    case 0:
        return 31;
    case 1:
        return 255;
    default:
        return 0;
    }
}

QmLayerEdits::QmLayerEdits(QmLayerPropManager* manager, QmLayerEditPickers* pickers,
                           QmLayerEditHooks hooks)
    : manager_(manager), pickers_(pickers), hooks_(std::move(hooks)) {}

int QmLayerEdits::toggle(QmLayerToggle column, const QmLayerEntry& clicked,
                         const Entries& selected) {
    // The scope is built first, so a refused scope (busy document, no drawing, another drawing)
    // ends the edit before any record is read.
    QmLayerEditScope scope(manager_, hooks_);
    if (!scope.isOpen())
        return 0;
    const auto state = readLayer(scope, clicked, [column](const KtDbLayerTableRecord* layer) {
        return toggleState(column, layer);
    });
    if (!state)
        return 0;
    // The new value is the opposite of the clicked layer's state and goes to every target. If the
    // clicked layer is on and the selection is mixed, every target goes off.
    return writeToggle(scope, column, !*state, targets(clicked, selected));
}

int QmLayerEdits::writeToggle(QmLayerEditScope& scope, QmLayerToggle column, bool value,
                              const Entries& layers) {
    // The current layer's question or refusal comes before any record is opened for the
    // change, so that no record is held while the box is up.
    const KtDbObjectId current = scope.database()->clayer();
    const bool offOrFreeze =
        (column == QmLayerToggle::kOn && !value) || (column == QmLayerToggle::kFreeze && value);
    const bool hasCurrent =
        offOrFreeze && std::any_of(layers.begin(), layers.end(), [&](const QmLayerEntry* e) {
            // Entries that are null or not valid never count as the current layer.
            return e && e->valid && e->objectId == current;
        });
    bool skipCurrent = false;
    if (hasCurrent && column == QmLayerToggle::kOn)
        skipCurrent =
            qmMessageBoxId(QmRes::kEditTurnOffCurrent, MB_YESNO | MB_ICONEXCLAMATION) != IDYES;
    else if (hasCurrent) {
        qmMessageBoxId(QmRes::kEditFreezeCurrent, kRefusal);
        skipCurrent = true;
    }

    std::vector<KtDbObjectId> hidden;
    // When skipCurrent is set, the setter refuses the current layer alone, so write does not
    // record it as changed.
    const int written = write(scope, layers, [&](KtDbLayerTableRecord* layer) {
        if (skipCurrent && layer->objectId() == current)
            return Morv::eRefused;
        Morv::ErrorStatus es = Morv::eOk;
        switch (column) {
        case QmLayerToggle::kOn:
            es = layer->setIsOff(!value);
            break;
        case QmLayerToggle::kFreeze:
            es = layer->setIsFrozen(value);
            break;
        case QmLayerToggle::kLock:
            es = layer->setIsLocked(value);
            break;
        case QmLayerToggle::kPlot:
            es = layer->setIsPlottable(value);
            break;
        case QmLayerToggle::kNewViewportFreeze:
            es = layer->setVPDFLT(value);
            break;
        }
        // Only layers whose setter succeeded are collected for the pick-first removal.
        if (es == Morv::eOk && offOrFreeze)
            hidden.push_back(layer->objectId());
        return es;
    });
    // The pick-first service reads the layer, so it runs once the record is back to read.
    for (KtDbObjectId id : hidden)
        ktedPickFirstAction(kKtEdPickFirstDropHiddenLayer, id);
    return written;
}

int QmLayerEdits::setColor(const QmLayerEntry& clicked, const Entries& selected) {
    QmLayerEditScope scope(manager_, hooks_);
    if (!scope.isOpen())
        return 0;
    const auto color =
        readLayer(scope, clicked, [](const KtDbLayerTableRecord* layer) { return layer->color(); });
    if (!color)
        return 0;
    KtCmColor chosen = *color;
    // The dialog opens on the clicked layer's colour. chosen holds both the start value and the
    // result, and a false return ends the edit with nothing written.
    if (!ktedSetColorDialogTrueColor(chosen, false, *color, kKtedColorTabAll))
        return 0;
    const Entries layers = targets(clicked, selected);
    const int written =
        write(scope, layers, [&](KtDbLayerTableRecord* layer) { return layer->setColor(chosen); });
    // Runs after write so that the current layer is set again with its new colour already stored.
    reapplyCurrentLayer(scope, layers);
    return written;
}

int QmLayerEdits::setLinetype(const QmLayerEntry& clicked, const Entries& selected) {
    QmLayerEditScope scope(manager_, hooks_);
    if (!scope.isOpen())
        return 0;
    const auto linetype = readLayer(scope, clicked, [](const KtDbLayerTableRecord* layer) {
        return layer->linetypeObjectId();
    });
    if (!linetype)
        return 0;
    KtDbObjectId chosen;
    // Any result other than kRtNorm ends the edit with nothing written.
    if (briskoMainAppService()->chooseLinetype(scope.database(), *linetype, chosen) != kRtNorm)
        return 0;
    return write(scope, targets(clicked, selected),
                 [&](KtDbLayerTableRecord* layer) { return layer->setLinetypeObjectId(chosen); });
}

int QmLayerEdits::setLineWeight(const QmLayerEntry& clicked, const Entries& selected) {
    // Checked before the scope opens, so a missing picker takes no lock and starts no transaction.
    if (!pickers_)
        return 0;
    QmLayerEditScope scope(manager_, hooks_);
    if (!scope.isOpen())
        return 0;
    const auto weight = readLayer(
        scope, clicked, [](const KtDbLayerTableRecord* layer) { return layer->lineWeight(); });
    if (!weight)
        return 0;
    int chosen = *weight;
    if (!pickers_->pickLineWeight(chosen))
        return 0;
    const Entries layers = targets(clicked, selected);
    const int written = write(
        scope, layers, [&](KtDbLayerTableRecord* layer) { return layer->setLineWeight(chosen); });
    reapplyCurrentLayer(scope, layers);
    return written;
}

int QmLayerEdits::setPlotStyle(const QmLayerEntry& clicked, const Entries& selected) {
    // With colour-dependent plot styles a layer's plot style follows its colour.
    const KtDbDatabase* db = qmCurrentDatabase();
    // A true plotStyleMode ends the click before a scope opens, so no lock or transaction is
    // taken.
    if (!pickers_ || !db || db->plotStyleMode())
        return 0;
    QmLayerEditScope scope(manager_, hooks_);
    if (!scope.isOpen())
        return 0;
    const auto name = readLayer(
        scope, clicked, [](const KtDbLayerTableRecord* layer) { return layer->plotStyleName(); });
    if (!name)
        return 0;
    std::string chosen = *name;
    // An empty choice is treated like a cancel, even when the picker returned true.
    if (!pickers_->pickPlotStyle(chosen) || chosen.empty())
        return 0;
    return write(scope, targets(clicked, selected),
                 [&](KtDbLayerTableRecord* layer) { return layer->setPlotStyleName(chosen); });
}

int QmLayerEdits::toggleViewportFreeze(const QmLayerEntry& clicked, const Entries& selected) {
    QmLayerEditScope scope(manager_, hooks_);
    if (!scope.isOpen())
        return 0;
    KtDbViewport* viewport = manager_->GetCurrentViewport();
    if (!viewport)
        return 0;
    std::vector<KtDbObjectId> ids;
    // Null, invalid and null-id entries are dropped, so ids can be shorter than the targets. The
    // returned count follows ids.
    for (const QmLayerEntry* entry : targets(clicked, selected))
        if (entry && entry->valid && !entry->objectId.isNull())
            ids.push_back(entry->objectId);
    // The clicked layer alone decides: if it is frozen in the viewport every id is thawed,
    // otherwise every id is frozen.
    const bool thaw = viewport->isLayerFrozenInViewport(clicked.objectId);
    const bool upgraded = !viewport->isWriteEnabled();
    // The viewport is upgraded only when it is not already write-enabled, and downgraded back
    // after the change. This leaves it in the open state it came in.
    Morv::ErrorStatus es = upgraded ? viewport->upgradeOpen() : Morv::eOk;
    if (es == Morv::eOk) {
        es = thaw ? viewport->thawLayersInViewport(ids) : viewport->freezeLayersInViewport(ids);
        if (upgraded)
            viewport->downgradeOpen();
    }
    // Direct mode: the manager opened the viewport for this edit alone.
    if (scope.openNow())
        viewport->close();
    // On failure nothing is recorded in the scope, so the list is not told of these layers.
    if (es != Morv::eOk)
        return 0;
    scope.changed(ids);
    return static_cast<int>(ids.size());
}

bool QmLayerEdits::setDescription(const QmLayerEntry& entry, std::string_view text) {
    QmLayerEditScope scope(manager_, hooks_);
    if (!scope.isOpen())
        return false;
    // True only when exactly one layer was written.
    return write(scope, {&entry},
                 [&](KtDbLayerTableRecord* layer) { return layer->setDescription(text); }) == 1;
}

bool QmLayerEdits::canRename(const QmLayerEntry& entry) {
    const KtDbDatabase* db = qmCurrentDatabase();
    if (!db || !manager_)
        return false;
    // Opened outside any scope, so this check takes no lock and starts no transaction.
    QmAutoLayerRecordPtr layer(&entry, manager_->OpenNow());
    if (layer.status() != Morv::eOk)
        return false;
    if (keepsItsName(db, entry, layer.record())) {
        // The record is closed before the message box so it is not held while the box is up.
        layer.close();
        qmMessageBoxId(QmRes::kEditRenameRefusedLayer, kRefusal);
        return false;
    }
    return true;
}

bool QmLayerEdits::rename(const QmLayerEntry& entry, std::string_view typed) {
    // Trimmed before the scope opens, so the length count and the name check both see the text
    // that will be stored.
    const std::string name = trimmed(typed);
    QmLayerEditScope scope(manager_, hooks_);
    if (!scope.isOpen())
        return false;
    // The list starts no rename of these (canRename); a caller that skipped the check must
    // not rename them either.
    const auto keeps = readLayer(scope, entry, [&](const KtDbLayerTableRecord* layer) {
        return keepsItsName(scope.database(), entry, layer);
    });
    if (!keeps)
        return false;
    if (*keeps) {
        qmMessageBoxId(QmRes::kEditRenameRefusedLayer, kRefusal);
        return false;
    }
    // Example: EXTNAMES 1 sets the limit to 255 characters. A 256-character name shows the
    // too-long text with 255 in place of its %d.
    const int limit = qmLayerNameLengthLimit(extNames());
    if (limit > 0 && characterCount(name) > static_cast<std::size_t>(limit)) {
        qmMessageBox(withNumber(QmRes::kEditNameTooLong, limit), kRefusal,
                     LoadModuleString(QmRes::kEditNameTooLongCaption));
        return false;
    }
    if (!qmIsValidSymbolName(name)) {
        qmMessageBoxId(QmRes::kEditInvalidLayerName, kRefusal);
        return false;
    }
    // Stays empty when write never called the setter (the record could not be opened). Then no
    // failure message is shown and the method returns false.
    std::optional<Morv::ErrorStatus> stored;
    write(scope, {&entry}, [&](KtDbLayerTableRecord* layer) {
        stored = layer->setName(name);
        return *stored;
    });
    if (stored && *stored != Morv::eOk)
        qmMessageBox(LoadModuleStringFormatted(QmRes::kEditRenameFailed, name), kRefusal);
    // Comparing the optional with eOk gives false when it is empty or when setName failed.
    return stored == Morv::eOk;
}

Morv::ErrorStatus QmLayerEdits::setCurrentLayer(KtDbObjectId layerId) {
    if (!qmCurrentDatabase())
        return Morv::eNoDatabase;
    QmLayerEditScope scope(manager_, hooks_);
    if (!scope.isOpen())
        return Morv::eRefused;
    // Read before the change so that both the old and the new current layer are reported for
    // repainting.
    const KtDbObjectId previous = scope.database()->clayer();
    // Read through the edit's transaction in either mode: only the id is known here.
    QmLayerEntry entry;
    entry.objectId = layerId;
    entry.valid = 1;
    Morv::ErrorStatus es = Morv::eOk;
    {
        // The inner block closes the record before SetCurrentLayer runs.
        QmAutoLayerRecordPtr layer(scope.transactionManager(), &entry, true);
        es = layer.status();
        if (es == Morv::eOk && (layer.record()->isFrozen() || layer.record()->isDependent()))
            es = Morv::eRefused;
    }
    // A layer that cannot be opened is passed over without a word, as in every edit.
    const bool opened =
        es != Morv::eNullObjectId && es != Morv::eInvalidId && es != Morv::eNotThatKindOfClass;
    if (es == Morv::eOk)
        es = manager_->SetCurrentLayer(layerId);
    if (es == Morv::eOk)
        scope.changed({previous, layerId});
    else if (opened)
        qmMessageBoxId(QmRes::kEditCannotMakeCurrent, kRefusal);
    // Called on success and failure alike, so the window always shows whichever layer is current.
    if (hooks_.currentLayerShown)
        hooks_.currentLayerShown();
    return es;
}

void QmLayerEdits::reapplyCurrentLayer(QmLayerEditScope& scope, const Entries& layers) {
    if (!scope.openNow())
        return;
    const KtDbObjectId current = scope.database()->clayer();
    for (const QmLayerEntry* entry : layers)
        if (entry && entry->objectId == current) {
            manager_->SetCurrentLayer(current);
            return;
        }
}
