// "LAYISO" and "LAYUNISO": isolating the layers of picked objects and putting the layers
// back. The record of how the layers stood before isolating (a layer state and the layout
// and viewport that were current) is the layer manager module's: the commands call its
// exports LayIso, LayUnisoNew and LayUniso, found in the modules the host loaded.

#include "BriskoSettings.h"
#include "KtDbBlockTableRecord.h"
#include "KtDbDatabase.h"
#include "KtDbEntity.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbLayoutManager.h"
#include "KtDbSymbolTable.h"
#include "KtEdHostCommands.h"
#include "KtEdInput.h"
#include "KtEdRedraw.h"
#include "KtEdSysVar.h"
#include "KtRxModule.h"
#include "ktds.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using LayIsoFunction = void (*)();
using LayUnisoFunction = int (*)();

constexpr const char* kModuleNeeded =
    "This command needs the layer manager module; load it (APPLOAD or --load) and try again.";

// How the layers that are not isolated are treated, kept for the user.
struct IsolateSettings {
    bool lock = false;          // lock (drawn faded) instead of turning off
    bool viewportFreeze = true; // in a floating viewport: freeze there instead of off
};

std::string settingsKey() {
    return briskoHostServices()->userRegistryProductRootKey() + "\\LayerIsolate";
}

IsolateSettings readSettings() {
    IsolateSettings s;
    BriskoRegKey key;
    std::uint32_t v = 0;
    if (key.open(settingsKey()) == Morv::eOk) {
        if (key.getDword("Lock", v) == Morv::eOk)
            s.lock = v != 0;
        if (key.getDword("ViewportFreeze", v) == Morv::eOk)
            s.viewportFreeze = v != 0;
    }
    return s;
}

void storeSettings(const IsolateSettings& s) {
    BriskoRegKey key;
    if (key.create(settingsKey()) != Morv::eOk)
        return;
    key.setDword("Lock", s.lock ? 1 : 0);
    key.setDword("ViewportFreeze", s.viewportFreeze ? 1 : 0);
}

// The floating viewport that is current, or null in model space and on a sheet.
KtDbObjectId floatingViewport(KtDbDatabase* db) {
    return db->tilemode() ? KtDbObjectId() : KtDbLayoutManager(db).currentViewportId();
}

void saySettings(const IsolateSettings& s, bool inViewport) {
    std::string line = "Current setting: ";
    if (s.lock) {
        int fade = 50;
        ktedGetVarInt("LAYLOCKFADECTL", fade);
        line += "Lock layers, Fade=" + std::to_string(fade);
    } else {
        line += "Hide layers";
        if (inViewport)
            line += s.viewportFreeze ? ", Viewports=Vpfreeze" : ", Viewports=Off";
    }
    ktedCommandSay(line);
}

// The settings prompts; false when cancelled.
bool askSettings(IsolateSettings& s) {
    std::string answer;
    ktedInitGet(0, "Off Lock");
    std::string prompt =
        std::string("Enter setting for layers not isolated [Off/Lock and fade] <") +
        (s.lock ? "Lock" : "Off") + ">: ";
    int rc = ktedGetKword(prompt.c_str(), answer);
    if (rc == kRtCan || rc == kRtError)
        return false;
    if (rc == kRtNorm)
        s.lock = answer == "Lock";
    if (s.lock) {
        int fade = 50;
        ktedGetVarInt("LAYLOCKFADECTL", fade);
        ktedInitGet(kKtedNoNegative, nullptr);
        prompt = "Enter fade value (0-90) <" + std::to_string(fade) + ">: ";
        for (;;) {
            rc = ktedGetInt(prompt.c_str(), &fade);
            if (rc == kRtCan || rc == kRtError)
                return false;
            if (rc == kRtNone)
                break;
            if (ktedSetVarInt("LAYLOCKFADECTL", fade) == kRtNorm)
                break;
            ktedCommandSay("Requires an integer between 0 and 90.");
        }
    } else {
        ktedInitGet(0, "Vpfreeze Off");
        prompt = std::string("In paper space viewport use [Vpfreeze/Off] <") +
                 (s.viewportFreeze ? "Vpfreeze" : "Off") + ">: ";
        rc = ktedGetKword(prompt.c_str(), answer);
        if (rc == kRtCan || rc == kRtError)
            return false;
        if (rc == kRtNorm)
            s.viewportFreeze = answer == "Vpfreeze";
    }
    storeSettings(s);
    return true;
}

// The layers that keep a picked entity in sight: its own and those of the block references
// that hold it, outermost first. Inside an external reference a layer is the drawing's
// "XREF|NAME" layer of the reference that holds it.
void pickedLayers(KtDbDatabase* db, const ktds_name entity, const resbuf* containers,
                  std::vector<KtDbObjectId>& layers) {
    std::vector<KtDbObjectId> chain;
    KtDbObjectId id;
    if (ktdbGetObjectId(id, entity) == Morv::eOk)
        chain.push_back(id);
    for (const resbuf* rb = containers; rb; rb = rb->rbnext)
        if (rb->restype == kRtEname && ktdbGetObjectId(id, rb->resval.rlname) == Morv::eOk &&
            !id.isNull())
            chain.push_back(id);
    KtDbLayerTable* table = nullptr;
    if (ktdbOpenObject(table, db->layerTableId(), KtDb::kForRead) != Morv::eOk)
        return;
    std::string prefix; // "XREF|" inside an external reference
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        KtDbEntity* ent = nullptr;
        if (ktdbOpenObject(ent, *it, KtDb::kForRead) != Morv::eOk || !ent)
            continue;
        KtDbObjectId layer;
        if (table->getAt(prefix + ent->layer(), layer) == Morv::eOk && !layer.isNull() &&
            std::find(layers.begin(), layers.end(), layer) == layers.end())
            layers.push_back(layer);
        KtDbObjectId blockId;
        if (const auto* ref = KtDbBlockReference::cast(ent); ref && prefix.empty())
            blockId = ref->blockTableRecord();
        ent->close();
        KtDbBlockTableRecord* block = nullptr;
        if (!blockId.isNull() && ktdbOpenObject(block, blockId, KtDb::kForRead) == Morv::eOk &&
            block) {
            if (block->isFromExternalReference())
                prefix = block->name() + "|";
            block->close();
        }
    }
    table->close();
}

// Picks objects until Enter; the layers in the order first picked. False when cancelled.
bool pickLayers(IsolateSettings& settings, bool inViewport, std::vector<KtDbObjectId>& layers) {
    for (;;) {
        ktedInitGet(0, "Settings");
        ktds_name entity{0, 0};
        ktds_point point{0, 0, 0};
        ktds_matrix xform{};
        resbuf* containers = nullptr;
        const char* prompt = layers.empty()
                                 ? "Select objects on the layer(s) to be isolated or [Settings]: "
                                 : "Select objects or [Settings] <done>: ";
        const int rc = ktedNEntSelP(prompt, entity, point, 0, xform, &containers);
        if (rc == kRtCan)
            return false;
        if (rc == kRtNone)
            return true;
        if (rc == kRtKword) {
            if (!askSettings(settings))
                return false;
            saySettings(settings, inViewport);
            continue;
        }
        if (rc != kRtNorm) {
            ktedCommandSay("No object found there.");
            continue;
        }
        pickedLayers(ktedCommandDatabase(), entity, containers, layers);
        ktutRelRb(containers);
    }
}

} // namespace

void ktedLayIsoCommand() {
    KtDbDatabase* db = ktedCommandDatabase();
    if (!db) {
        ktedCommandRefuse("No drawing is open.");
        return;
    }
    auto record = reinterpret_cast<LayIsoFunction>(ktrxModuleSymbol("LayIso"));
    if (!record) {
        ktedCommandRefuse(kModuleNeeded);
        return;
    }
    IsolateSettings settings = readSettings();
    const KtDbObjectId viewport = floatingViewport(db);
    saySettings(settings, !viewport.isNull());
    std::vector<KtDbObjectId> isolated;
    if (!pickLayers(settings, !viewport.isNull(), isolated) || isolated.empty())
        return;

    // How every layer stood goes on record before anything changes.
    record();

    const bool freezeInViewport = !viewport.isNull() && !settings.lock && settings.viewportFreeze;
    std::vector<KtDbObjectId> others;
    KtDbLayerTable* table = nullptr;
    if (ktdbOpenObject(table, db->layerTableId(), KtDb::kForRead) != Morv::eOk) {
        ktedCommandRefuse("The layer table cannot be read.");
        return;
    }
    KtDbSymbolTableIterator* raw = nullptr;
    table->newIterator(raw, true, true);
    table->close();
    std::unique_ptr<KtDbSymbolTableIterator> it(raw);
    for (; it && !it->done(); it->step()) {
        const KtDbObjectId id = it->getRecordId();
        const bool keep = std::find(isolated.begin(), isolated.end(), id) != isolated.end();
        if (!keep && freezeInViewport) {
            others.push_back(id);
            continue;
        }
        // Opened for reading first: only a layer that changes is opened for writing (and
        // recorded for undo).
        KtDbLayerTableRecord* layer = nullptr;
        if (ktdbOpenObject(layer, id, KtDb::kForRead) != Morv::eOk || !layer)
            continue;
        const bool off = keep ? false : !settings.lock || layer->isOff();
        const bool locked = keep ? false : settings.lock || layer->isLocked();
        if ((layer->isOff() != off || layer->isLocked() != locked) &&
            layer->upgradeOpen() == Morv::eOk) {
            layer->setIsOff(off);
            layer->setIsLocked(locked);
        }
        layer->close();
    }
    if (freezeInViewport) {
        KtDbViewport* vp = nullptr;
        if (ktdbOpenObject(vp, viewport, KtDb::kForWrite) == Morv::eOk && vp) {
            vp->thawLayersInViewport(isolated);
            vp->freezeLayersInViewport(others);
            vp->close();
        }
    }

    KtDbLayerTableRecord* first = nullptr;
    if (ktdbOpenObject(first, isolated.front(), KtDb::kForRead) == Morv::eOk && first) {
        const std::string name = first->name();
        first->close();
        ktedSetVarString("CLAYER", name);
    }
    ktedRedraw(nullptr, kKtedRedrawShow);
    const std::size_t n = isolated.size();
    ktedCommandSay(n == 1 ? "1 layer isolated." : std::to_string(n) + " layers isolated.");
}

void ktedLayUnisoCommand() {
    if (!ktedCommandDatabase()) {
        ktedCommandRefuse("No drawing is open.");
        return;
    }
    auto throughHost = reinterpret_cast<LayUnisoFunction>(ktrxModuleSymbol("LayUnisoNew"));
    auto throughModule = reinterpret_cast<LayUnisoFunction>(ktrxModuleSymbol("LayUniso"));
    if (!throughHost || !throughModule) {
        ktedCommandRefuse(kModuleNeeded);
        return;
    }
    const bool restored = throughHost() != 0 || throughModule() != 0;
    ktedRedraw(nullptr, kKtedRedrawShow);
    ktedCommandSay(restored ? "Layers isolated by LAYISO have been restored."
                            : "No isolation was recorded: LAYISO has not been used, or the layers "
                              "were restored already.");
}
