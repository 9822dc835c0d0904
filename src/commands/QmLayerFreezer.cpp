/*
 * Freezes a named layer either across the whole drawing or only in the current viewport, choosing
 * by the TILEMODE and CVPORT system variables and the module-wide LAYFRZ settings. qmFreezeLayer
 * reads those variables and sends the name to freezeEverywhere, which drives the host's -LAYER
 * command, or to freezeInViewport, which looks the layer up in the layer table and freezes it in
 * the open viewport object. Freezing the current layer in a viewport first passes through a Yes/No
 * prompt in confirmCurrentInViewport. Messages come from module string resources, formatted with
 * the layer name.
 */
#include "QmLayerFreezer.h"

#include "KtApDocManager.h"
#include "KtDbDatabase.h"
#include "KtDbEntity.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbNames.h"
#include "KtDbObject.h"
#include "KtEdInput.h"
#include "KtEdRedraw.h"
#include "KtEdSysVar.h"
#include "KtEdWildcard.h"
#include "QmResourceIds.h"
#include "frame/QmLayerAppsModule.h"
#include "ktds.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr int kUnknownKeyword = QmRes::kFrzUnknownKeyword;
constexpr int kCurrentLayerRefused = QmRes::kFrzCurrentLayerRefused;
constexpr int kLayerFrozen = QmRes::kFrzLayerFrozen;
constexpr int kLayerFrozenInViewport = QmRes::kFrzLayerFrozenInViewport;
constexpr int kAskCurrentInViewport = QmRes::kFrzAskCurrentInViewport;
constexpr int kAskCurrentKeywords = QmRes::kFrzAskCurrentKeywords;

// Returns the variable's value only when the host read reports kRtNorm, else the fallback; e.g.
// readIntVar("CVPORT", 2) yields 2 if the read fails.
int readIntVar(const char* name, int fallback) {
    int value = fallback;
    return ktedGetVarInt(name, value) == kRtNorm ? value : fallback;
}

// Falls back to "0" when CLAYER cannot be read or is empty, so qmFreezeLayer always has a name to
// compare against.
std::string currentLayer() {
    std::string name;
    if (ktedGetVarString("CLAYER", name) != kRtNorm || name.empty())
        return "0";
    return name;
}

// A missing resource string prints nothing; the format takes the layer name as its string
// argument.
void printWithName(int id, const std::string& name) {
    std::string format = LoadModuleString(id);
    if (!format.empty())
        ktutPrintf(format.c_str(), name.c_str());
}

// The host's own layer command freezes in the whole drawing; it is run with command echo
// off, and the user's echo setting comes back whatever the command did. It takes a
// wildcard list, so the name goes to it escaped: "A#1" must not freeze "A21".
int freezeEverywhere(const std::string& name) {
    // Unreadable CMDECHO counts as 1, so echo is restored to on in that case.
    int echo = readIntVar("CMDECHO", 1);
    ktedSetVarInt("CMDECHO", 0);
    if (ktedCommandItems({"_-LAYER", "_Freeze", ktedEscapeWildcards(name), ""}) == kRtNorm)
        printWithName(kLayerFrozen, name);
    ktedSetVarInt("CMDECHO", echo);
    // The success message depends on the command's result, but the function returns kRtNorm either
    // way.
    return kRtNorm;
}

// Asks whether the current layer may be frozen in the viewport.
int confirmCurrentInViewport(const std::string& name) {
    std::string format = LoadModuleString(kAskCurrentInViewport);
    // Sized for the format plus the name and a terminator; the format's own conversion characters
    // add slack, so snprintf has room for the whole text.
    std::vector<char> prompt(format.size() + name.size() + 1);
    std::snprintf(prompt.data(), prompt.size(), format.c_str(), name.c_str());
    // Asks until the answer is Yes, No, an empty reply or a cancel; any other failed read asks
    // again.
    for (;;) {
        // The keyword list is set before each ask; if setting it fails the whole question ends
        // with kRtError.
        if (ktedInitGet(kKtedArbitrary, LoadModuleString(kAskCurrentKeywords).c_str()) != kRtNorm)
            return kRtError;
        std::string answer;
        int rc = ktedGetKword(prompt.data(), answer);
        // kRtNone is answered like No: -1, nothing frozen.
        if (rc == kRtNone)
            return -1;
        if (rc == kRtCan)
            return kRtCan;
        if (rc != kRtNorm)
            continue;
        if (ktdbEqualNoCase(answer, "Yes"))
            return kRtNorm;
        if (ktdbEqualNoCase(answer, "No"))
            return -1;
        // An unrecognised keyword prints the resource text, or the built-in wording when the
        // resource is empty, then asks again.
        std::string unknown = LoadModuleString(kUnknownKeyword);
        ktutPrintf("%s", unknown.empty() ? kQmInvalidKeywordText : unknown.c_str());
    }
}

int freezeInViewport(const std::string& name) {
    // With no current viewport, or one that cannot be opened for write, nothing is frozen and
    // kRtNorm is still returned.
    KtDbObjectId viewportId = ktedGetCurViewportObjectId();
    if (viewportId.isNull())
        return kRtNorm;
    KtDbViewport* viewport = nullptr;
    if (ktdbOpenObject(viewport, viewportId, KtDb::kForWrite) != Morv::eOk)
        return kRtNorm;

    KtDbObjectId layerId;
    KtDbDatabase* db = qmCurrentDatabase();
    KtDbLayerTable* table = nullptr;
    // The viewport stays open for write while the layer table and record are read; each object
    // opened here is closed on every path.
    if (db && ktdbOpenObject(table, db->layerTableId(), KtDb::kForRead) == Morv::eOk) {
        KtDbLayerTableRecord* record = nullptr;
        if (table->getAt(name, record, KtDb::kForRead) == Morv::eOk) {
            layerId = record->objectId();
            record->close();
        }
        table->close();
    }
    // A name not found in the layer table, or no current database, gives -1 after closing the
    // viewport.
    if (layerId.isNull()) {
        viewport->close();
        return -1;
    }
    bool frozen = viewport->freezeLayersInViewport({layerId}) == Morv::eOk;
    if (frozen)
        printWithName(kLayerFrozenInViewport, name);
    viewport->close();
    // The redraw comes only after a successful freeze and after the viewport has been closed.
    if (frozen)
        ktedRedraw(nullptr, kKtedRedrawShow);
    return kRtNorm;
}

} // namespace

// Function-local static: one settings object, built on first call, lasting as long as the module
// stays loaded.
QmLayFrzSettings& qmLayFrzSettings() {
    static QmLayFrzSettings settings;
    return settings;
}

int qmFreezeLayer(const std::string& layerName) {
    // Defaults used when a variable cannot be read: TILEMODE 1 and CVPORT 2.
    int tilemode = readIntVar("TILEMODE", 1);
    int cvport = readIntVar("CVPORT", 2);
    bool isCurrent = ktdbEqualNoCase(layerName, currentLayer());

    // When TILEMODE or CVPORT is 1 the layer can only be frozen drawing-wide, and the current
    // layer is refused with a message and -1.
    if (tilemode == 1 || cvport == 1) {
        if (isCurrent) {
            printWithName(kCurrentLayerRefused, layerName);
            return -1;
        }
        return freezeEverywhere(layerName);
    }
    // Any Viewports setting other than Vpfreeze, compared without case, freezes drawing-wide.
    if (!ktdbEqualNoCase(qmLayFrzSettings().viewports, "Vpfreeze"))
        return freezeEverywhere(layerName);
    if (isCurrent) {
        // Declining or cancelling returns that code without freezing; e.g. answering No gives -1.
        int rc = confirmCurrentInViewport(layerName);
        if (rc != kRtNorm)
            return rc;
    }
    return freezeInViewport(layerName);
}
