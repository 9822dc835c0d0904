#include "KtEdSysVar.h"

#include "BriskoSettings.h"
#include "BriskoSettingsStore.h"
#include "KtDbDatabaseImpl.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbLayoutManager.h"
#include "KtEdEditorReactor.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <map>

namespace {

// Each variable with where it lives and its value in a fresh drawing or settings store.
struct SysVarDef {
    KtEdSysVarInfo info;
    const char* headerName; // the drawing header variable, for kDrawing
    int headerCode;         // its group code
    int defaultValue;
};

constexpr int kShortMax = 32767;

// clang-format off
const std::array<SysVarDef, 13> kSysVars = {{
    {{"CLAYER", kRtStr, KtEdSysVarStore::kDrawing, false, 0, 0}, "$CLAYER", 8, 0},
    {{"CMDECHO", kRtShort, KtEdSysVarStore::kSession, false, 0, 1}, nullptr, 0, 1},
    {{"CVPORT", kRtShort, KtEdSysVarStore::kDrawing, false, 1, kShortMax}, nullptr, 0, 2},
    {{"ERRNO", kRtShort, KtEdSysVarStore::kSession, false, 0, kShortMax}, nullptr, 0, 0},
    {{"EXTNAMES", kRtShort, KtEdSysVarStore::kDrawing, false, 0, 1}, "$EXTNAMES", 290, 1},
    {{"LAYERFILTERALERT", kRtShort, KtEdSysVarStore::kUser, false, 0, 3}, nullptr, 0, 2},
    {{"LayerDlgMode", kRtShort, KtEdSysVarStore::kUser, false, 0, 1}, nullptr, 0, 1},
    {{"LWDISPLAY", kRtShort, KtEdSysVarStore::kDrawing, false, 0, 1}, "$LWDISPLAY", 290, 0},
    {{"LWUNITS", kRtShort, KtEdSysVarStore::kUser, false, 0, 1}, nullptr, 0, 1},
    {{"PSTYLEMODE", kRtShort, KtEdSysVarStore::kDrawing, true, 0, 1}, "$PSTYLEMODE", 290, 1},
    {{"REGENMODE", kRtShort, KtEdSysVarStore::kDrawing, false, 0, 1}, "$REGENMODE", 70, 1},
    {{"SHOWLAYERUSAGE", kRtShort, KtEdSysVarStore::kUser, false, 0, 1}, nullptr, 0, 0},
    {{"TILEMODE", kRtShort, KtEdSysVarStore::kDrawing, false, 0, 1}, "$TILEMODE", 70, 1},
}};
// clang-format on

const SysVarDef* findDef(const char* name) {
    if (!name)
        return nullptr;
    for (const SysVarDef& d : kSysVars)
        if (ktdbEqualNoCase(d.info.name, name))
            return &d;
    return nullptr;
}

std::map<std::string, int>& sessionValues() {
    static std::map<std::string, int> values;
    return values;
}

std::string userVariablesKey() {
    BriskoHostServices* host = briskoHostServices();
    return host->userRegistryProductRootKey() + "\\Profiles\\" + host->currentProfileName() +
           "\\Variables";
}

KtDbLayerTableRecord* layerNamed(KtDbDatabase* db, std::string_view name) {
    KtDbSlot* s = db->impl().recordByName("LAYER", name);
    return s && !s->erased ? KtDbLayerTableRecord::cast(s->object.get()) : nullptr;
}

void putString(resbuf* rb, const std::string& text) {
    rb->restype = kRtStr;
    rb->resval.rstring = new char[text.size() + 1];
    std::memcpy(rb->resval.rstring, text.c_str(), text.size() + 1);
}

// Preferences are read while windows paint (a lineweight cell reads LWUNITS), so what was
// read is kept until the settings store changes.
int readPreference(const SysVarDef& d) {
    static std::map<std::string, int> cache;
    static std::uint64_t cacheGeneration = 0;
    std::uint64_t generation = briskoSettingsGeneration();
    if (generation != cacheGeneration) {
        cache.clear();
        cacheGeneration = generation;
    }
    if (auto it = cache.find(d.info.name); it != cache.end())
        return it->second;
    int result = d.defaultValue;
    // A value edited by hand outside the range reads as the default, never as a value
    // that ktedSetVar would have refused.
    BriskoRegKey key;
    std::uint32_t v = 0;
    if (key.open(userVariablesKey()) == Morv::eOk && key.getDword(d.info.name, v) == Morv::eOk) {
        auto value = static_cast<std::int32_t>(v);
        if (value >= d.info.minValue && value <= d.info.maxValue)
            result = value;
    }
    // Reading may have created the profile's keys: the generation moves on, so take it now.
    if (std::uint64_t after = briskoSettingsGeneration(); after != cacheGeneration) {
        cache.clear();
        cacheGeneration = after;
    }
    cache[d.info.name] = result;
    return result;
}

std::optional<int> readInt(const SysVarDef& d) {
    switch (d.info.store) {
    case KtEdSysVarStore::kDrawing: {
        KtDbDatabase* db = ktdbWorkingDatabase();
        if (!db)
            return std::nullopt;
        if (!d.headerName) // CVPORT: kept by each layout, not in the header
            return KtDbLayoutManager(db).currentViewportNumber();
        return static_cast<int>(db->headerInt(d.headerName, d.defaultValue));
    }
    case KtEdSysVarStore::kUser:
        return readPreference(d);
    case KtEdSysVarStore::kSession: {
        auto it = sessionValues().find(d.info.name);
        return it == sessionValues().end() ? d.defaultValue : it->second;
    }
    }
    return std::nullopt;
}

bool writeInt(const SysVarDef& d, int value) {
    switch (d.info.store) {
    case KtEdSysVarStore::kDrawing: {
        KtDbDatabase* db = ktdbWorkingDatabase();
        if (!db)
            return false;
        if (!d.headerName) {
            // Model space has one tiled viewport, number 2; the sheet and the floating
            // viewports belong to a paper layout.
            KtDbLayoutManager layouts(db);
            if (db->tilemode())
                return value == layouts.currentViewportNumber();
            return layouts.setCurrentViewportNumber(value) == Morv::eOk;
        }
        db->setHeaderVar(d.headerName, d.headerCode, std::to_string(value));
        return true;
    }
    case KtEdSysVarStore::kUser: {
        BriskoRegKey key;
        return key.create(userVariablesKey()) == Morv::eOk &&
               key.setDword(d.info.name, static_cast<std::uint32_t>(value)) == Morv::eOk;
    }
    case KtEdSysVarStore::kSession:
        sessionValues()[d.info.name] = value;
        return true;
    }
    return false;
}

// Checks a value against the variable before any reactor hears of it.
bool acceptable(const SysVarDef& d, const resbuf& value, int& intValue) {
    if (d.info.readOnly)
        return false;
    if (d.info.type == kRtStr)
        return value.restype == kRtStr && value.resval.rstring;
    std::int64_t v = 0;
    if (value.restype == kRtShort)
        v = value.resval.rint;
    else if (value.restype == kRtLong)
        v = value.resval.rlong;
    else
        return false;
    if (v < d.info.minValue || v > d.info.maxValue)
        return false;
    intValue = static_cast<int>(v);
    return true;
}

// The current layer may only be a layer that exists and is not frozen: a frozen current
// layer would swallow everything the user draws.
KtDbLayerTableRecord* acceptableClayer(const char* name) {
    KtDbDatabase* db = ktdbWorkingDatabase();
    if (!db || !name || !*name)
        return nullptr;
    KtDbLayerTableRecord* layer = layerNamed(db, name);
    return layer && !layer->isFrozen() ? layer : nullptr;
}

} // namespace

int ktedGetVar(const char* varName, resbuf* result) {
    const SysVarDef* d = findDef(varName);
    if (!d || !result)
        return kRtError;
    if (d->info.type == kRtStr) {
        KtDbDatabase* db = ktdbWorkingDatabase();
        if (!db)
            return kRtError;
        KtDbSlot* s = db->clayer().slot();
        auto* layer = s ? KtDbLayerTableRecord::cast(s->object.get()) : nullptr;
        putString(result, layer ? layer->name() : std::string("0"));
        return kRtNorm;
    }
    std::optional<int> v = readInt(*d);
    if (!v)
        return kRtError;
    result->restype = kRtShort;
    result->resval.rint = static_cast<short>(*v);
    return kRtNorm;
}

int ktedSetVar(const char* varName, const resbuf* value) {
    const SysVarDef* d = findDef(varName);
    int intValue = 0;
    if (!d || !value || !acceptable(*d, *value, intValue))
        return kRtError;
    KtDbLayerTableRecord* layer = nullptr;
    if (d->info.type == kRtStr && !(layer = acceptableClayer(value->resval.rstring)))
        return kRtError;
    if (d->info.store == KtEdSysVarStore::kDrawing && !ktdbWorkingDatabase())
        return kRtError;
    KtEdEditor* editor = ktedEditor();
    editor->fireSysVarWillChange(d->info.name);
    bool ok = layer ? ktdbWorkingDatabase()->setClayer(layer->objectId()) == Morv::eOk
                    : writeInt(*d, intValue);
    editor->fireSysVarChanged(d->info.name, ok);
    return ok ? kRtNorm : kRtError;
}

const KtEdSysVarInfo* ktedFindSysVar(const char* varName) {
    const SysVarDef* d = findDef(varName);
    return d ? &d->info : nullptr;
}

std::vector<const KtEdSysVarInfo*> ktedSysVars() {
    std::vector<const KtEdSysVarInfo*> all;
    for (const SysVarDef& d : kSysVars)
        all.push_back(&d.info);
    std::sort(all.begin(), all.end(), [](const KtEdSysVarInfo* a, const KtEdSysVarInfo* b) {
        return ktdbFoldCase(a->name) < ktdbFoldCase(b->name);
    });
    return all;
}

int ktedGetVarText(const char* varName, std::string& text) {
    resbuf rb{};
    int rc = ktedGetVar(varName, &rb);
    if (rc != kRtNorm)
        return rc;
    if (rb.restype == kRtStr) {
        text = rb.resval.rstring;
        delete[] rb.resval.rstring;
    } else {
        text = std::to_string(rb.resval.rint);
    }
    return kRtNorm;
}

int ktedSetVarText(const char* varName, const std::string& text) {
    const SysVarDef* d = findDef(varName);
    if (!d)
        return kRtError;
    resbuf rb{};
    if (d->info.type == kRtStr) {
        rb.restype = kRtStr;
        rb.resval.rstring = const_cast<char*>(text.c_str());
        return ktedSetVar(varName, &rb);
    }
    std::int32_t v = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end)
        return kRtError;
    rb.restype = kRtLong;
    rb.resval.rlong = v;
    return ktedSetVar(varName, &rb);
}

KtDbObjectId ktedGetCurViewportObjectId() {
    KtDbDatabase* db = ktdbWorkingDatabase();
    return db ? KtDbLayoutManager(db).currentViewportId() : KtDbObjectId();
}
