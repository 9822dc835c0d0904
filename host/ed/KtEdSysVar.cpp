/*
 * Keeps a fixed table of sixteen system variables, each stored in one of three places: the working
 * drawing's header or layouts, the current profile's settings store, or an in-memory map that
 * lasts for the session. Every read goes through findDef and readValue. Every write goes through
 * findDef, then acceptable, then writeValue, with editor reactors told before and after the write.
 * The public calls only convert between resbuf, typed and text forms and these two paths. Values
 * travel as a variant whose alternative must match the table's type; an int offered for a real
 * variable is refused, not converted.
 */
#include "KtEdSysVar.h"

#include "BriskoSettings.h"
#include "BriskoSettingsStore.h"
#include "KtDbDatabase.h"
#include "KtDbLayerTableRecord.h"
#include "KtDbLayoutManager.h"
#include "KtDbNames.h"
#include "KtDbTagList.h"
#include "KtEdEditorReactor.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <variant>

namespace {

// Each variable with where it lives and its value in a fresh drawing or settings store.
struct SysVarDef {
    // The fields are name, value type, store, read-only flag, then the integer range's minimum and
    // maximum. acceptable checks the range only for integer variables, so string, real and point
    // entries carry 0, 0.
    KtEdSysVarInfo info;
    const char* headerName; // the drawing header variable, for kDrawing
    int headerCode;         // its group code (the first one of a point)
    int defaultValue;       // of an integer variable
    double defaultReal;     // of a real variable, which must also be greater than zero
};

// This is the largest value a short holds. ktedGetVar hands integers back as kRtShort, so ERRNO
// and CVPORT must stay within it.
constexpr int kShortMax = 32767;

// clang-format off
const std::array<SysVarDef, 16> kSysVars = {{
    {{"CLAYER", kRtStr, KtEdSysVarStore::kDrawing, false, 0, 0}, "$CLAYER", 8, 0, 0},
    {{"CMDECHO", kRtShort, KtEdSysVarStore::kSession, false, 0, 1}, nullptr, 0, 1, 0},
    {{"CVPORT", kRtShort, KtEdSysVarStore::kDrawing, false, 1, kShortMax}, nullptr, 0, 2, 0},
    {{"ERRNO", kRtShort, KtEdSysVarStore::kSession, false, 0, kShortMax}, nullptr, 0, 0, 0},
    {{"EXTNAMES", kRtShort, KtEdSysVarStore::kDrawing, false, 0, 1}, "$EXTNAMES", 290, 1, 0},
    {{"INSBASE", kRt3dPoint, KtEdSysVarStore::kDrawing, false, 0, 0}, "$INSBASE", 10, 0, 0},
    {{"LAYERFILTERALERT", kRtShort, KtEdSysVarStore::kUser, false, 0, 3}, nullptr, 0, 2, 0},
    {{"LayerDlgMode", kRtShort, KtEdSysVarStore::kUser, false, 0, 1}, nullptr, 0, 1, 0},
    {{"LAYLOCKFADECTL", kRtShort, KtEdSysVarStore::kUser, false, 0, 90}, nullptr, 0, 50, 0},
    {{"LTSCALE", kRtReal, KtEdSysVarStore::kDrawing, false, 0, 0}, "$LTSCALE", 40, 0, 1.0},
    {{"LWDISPLAY", kRtShort, KtEdSysVarStore::kDrawing, false, 0, 1}, "$LWDISPLAY", 290, 0, 0},
    {{"LWUNITS", kRtShort, KtEdSysVarStore::kUser, false, 0, 1}, nullptr, 0, 1, 0},
    {{"PSTYLEMODE", kRtShort, KtEdSysVarStore::kDrawing, true, 0, 1}, "$PSTYLEMODE", 290, 1, 0},
    {{"REGENMODE", kRtShort, KtEdSysVarStore::kDrawing, false, 0, 1}, "$REGENMODE", 70, 1, 0},
    {{"SHOWLAYERUSAGE", kRtShort, KtEdSysVarStore::kUser, false, 0, 1}, nullptr, 0, 0, 0},
    {{"TILEMODE", kRtShort, KtEdSysVarStore::kDrawing, false, 0, 1}, "$TILEMODE", 70, 1, 0},
}};
// clang-format on

// A variable's value, of the type the table gives it.
using Value = std::variant<int, double, KtGePoint3d, std::string>;

// The search is linear and ignores case, so "layerdlgmode" finds the mixed-case entry. A null name
// finds nothing, and every public call then returns kRtError.
const SysVarDef* findDef(const char* name) {
    if (!name)
        return nullptr;
    for (const SysVarDef& d : kSysVars)
        if (ktdbEqualNoCase(d.info.name, name))
            return &d;
    return nullptr;
}

// The map holds only session variables set since the program started; any other name reads as its
// table default. It is shared by all drawings.
std::map<std::string, int>& sessionValues() {
    static std::map<std::string, int> values;
    return values;
}

// The key depends on the current profile, so switching profiles changes where preferences are read
// and written.
std::string userVariablesKey() {
    BriskoHostServices* host = briskoHostServices();
    return host->userRegistryProductRootKey() + "\\Profiles\\" + host->currentProfileName() +
           "\\Variables";
}

// The current layer's own spelling; the header's text while the record is open for write.
std::string currentLayerName(KtDbDatabase* db) {
    KtDbLayerTableRecord* layer = nullptr;
    // The record's own name is preferred, because the header text may differ in case from the
    // layer's spelling.
    if (ktdbOpenObject(layer, db->clayer(), KtDb::kForRead) == Morv::eOk) {
        std::string name = layer->name();
        layer->close();
        return name;
    }
    // If the record cannot be opened, the header's text is used, or "0" when the header has none.
    return db->headerVar("$CLAYER").value_or("0");
}

// The current layer may only be a layer that exists and is not frozen: a frozen current
// layer would swallow everything the user draws.
KtDbObjectId acceptableClayer(KtDbDatabase* db, const std::string& name) {
    // Every failure below returns a null id, which acceptable treats as a refused CLAYER value.
    if (name.empty())
        return {};
    KtDbLayerTable* table = nullptr;
    if (ktdbOpenObject(table, db->layerTableId(), KtDb::kForRead) != Morv::eOk)
        return {};
    KtDbObjectId id;
    Morv::ErrorStatus es = table->getAt(name, id);
    // The table is closed before the lookup result is checked, so it is closed on the failing path
    // too.
    table->close();
    KtDbLayerTableRecord* layer = nullptr;
    if (es != Morv::eOk || ktdbOpenObject(layer, id, KtDb::kForRead) != Morv::eOk)
        return {};
    bool frozen = layer->isFrozen();
    layer->close();
    return frozen ? KtDbObjectId() : id;
}

// Preferences are read while windows paint (a lineweight cell reads LWUNITS), so what was
// read is kept until the settings store changes.
int readPreference(const SysVarDef& d) {
    // The cache is keyed by variable name and stays valid only for one settings generation.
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
    // If the key or the value is missing, the default stands.
    if (key.open(userVariablesKey()) == Morv::eOk && key.getDword(d.info.name, v) == Morv::eOk) {
        // The stored DWORD is read as signed, so a stored 0xFFFFFFFF becomes -1, fails the 0..3
        // range of LAYERFILTERALERT, and reads as its default of 2.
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

// Returns nullopt only for a drawing variable when there is no working database.
std::optional<Value> readValue(const SysVarDef& d) {
    switch (d.info.store) {
    case KtEdSysVarStore::kDrawing: {
        KtDbDatabase* db = ktdbWorkingDatabase();
        if (!db)
            return std::nullopt;
        switch (d.info.type) {
        case kRtStr:
            // CLAYER is the only string variable, and it is read from the layer record, not from
            // its header entry.
            return currentLayerName(db);
        case kRtReal: {
            // A damaged file's value reads as the default, as a write would refuse it.
            double v = db->headerReal(d.headerName, d.defaultReal);
            // For example, an LTSCALE stored as 0, a negative number or NaN reads as 1.0.
            return std::isfinite(v) && v > 0 ? v : d.defaultReal;
        }
        case kRt3dPoint:
            // A drawing without $INSBASE reads as a default-constructed point.
            return db->headerPoint(d.headerName).value_or(KtGePoint3d{});
        default:
            break;
        }
        if (!d.headerName) // CVPORT: kept by each layout, not in the header
            return KtDbLayoutManager(db).currentViewportNumber();
        // Missing header entries read as the table's defaultValue.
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

// Writes a value that acceptable() passed.
bool writeValue(const SysVarDef& d, const Value& value, KtDbObjectId layer) {
    switch (d.info.store) {
    case KtEdSysVarStore::kDrawing: {
        KtDbDatabase* db = ktdbWorkingDatabase();
        if (!db)
            return false;
        if (d.info.type == kRtStr)
            return db->setClayer(layer) == Morv::eOk;
        if (d.info.type == kRtReal) {
            // Reals are written as formatted text under the variable's group code.
            db->setHeaderVar(d.headerName, d.headerCode, ktdbFormatReal(std::get<double>(value)));
            return true;
        }
        if (d.info.type == kRt3dPoint) {
            db->setHeaderPoint(d.headerName, std::get<KtGePoint3d>(value));
            return true;
        }
        int v = std::get<int>(value);
        if (!d.headerName) {
            // Model space has one tiled viewport, number 2; the sheet and the floating
            // viewports belong to a paper layout.
            KtDbLayoutManager layouts(db);
            // With TILEMODE on, the only number accepted is the one already current, so the write
            // changes nothing and any other number fails.
            if (db->tilemode())
                return v == layouts.currentViewportNumber();
            return layouts.setCurrentViewportNumber(v) == Morv::eOk;
        }
        db->setHeaderVar(d.headerName, d.headerCode, std::to_string(v));
        return true;
    }
    case KtEdSysVarStore::kUser: {
        BriskoRegKey key;
        // The cast cannot wrap, because every user variable's range starts at 0.
        return key.create(userVariablesKey()) == Morv::eOk &&
               key.setDword(d.info.name, static_cast<std::uint32_t>(std::get<int>(value))) ==
                   Morv::eOk;
    }
    case KtEdSysVarStore::kSession:
        sessionValues()[d.info.name] = std::get<int>(value);
        return true;
    }
    return false;
}

// Checks a value against the variable before any reactor hears of it; for "CLAYER" finds
// the layer it names.
bool acceptable(const SysVarDef& d, const Value& value, KtDbObjectId& layer) {
    // PSTYLEMODE is marked read-only, so every attempt to set it fails here.
    if (d.info.readOnly)
        return false;
    switch (d.info.type) {
    case kRtStr: {
        KtDbDatabase* db = ktdbWorkingDatabase();
        const auto* name = std::get_if<std::string>(&value);
        // The assignment inside the condition hands the found layer id back to setValue. A missing
        // or frozen layer yields a null id and the value is refused.
        return db && name && !(layer = acceptableClayer(db, *name)).isNull();
    }
    case kRtReal: {
        const auto* v = std::get_if<double>(&value);
        // For LTSCALE, 0, -2 and infinity are all refused.
        return v && std::isfinite(*v) && *v > 0;
    }
    case kRt3dPoint: {
        const auto* p = std::get_if<KtGePoint3d>(&value);
        return p && std::isfinite(p->x) && std::isfinite(p->y) && std::isfinite(p->z);
    }
    default: {
        const auto* v = std::get_if<int>(&value);
        // For example, LAYLOCKFADECTL accepts 0..90, so 91 fails. An int offered for a real, point
        // or string variable fails earlier, because get_if finds no matching alternative.
        return v && *v >= d.info.minValue && *v <= d.info.maxValue;
    }
    }
}

int getValue(const char* varName, Value& value) {
    const SysVarDef* d = findDef(varName);
    if (!d)
        return kRtError;
    std::optional<Value> v = readValue(*d);
    if (!v)
        return kRtError;
    value = std::move(*v);
    return kRtNorm;
}

// The order matters. The value is checked, and a drawing variable's database is required, before
// reactors are told anything, so they never hear of a change that cannot start. sysVarChanged is
// still fired when the write fails, carrying ok as false.
int setValue(const char* varName, const Value& value) {
    const SysVarDef* d = findDef(varName);
    KtDbObjectId layer;
    if (!d || !acceptable(*d, value, layer))
        return kRtError;
    // acceptable already needs a database for CLAYER, but not for the drawing's integer, real or
    // point variables.
    if (d->info.store == KtEdSysVarStore::kDrawing && !ktdbWorkingDatabase())
        return kRtError;
    KtEdEditor* editor = ktedEditor();
    editor->fireSysVarWillChange(d->info.name);
    bool ok = writeValue(*d, value, layer);
    editor->fireSysVarChanged(d->info.name, ok);
    return ok ? kRtNorm : kRtError;
}

// The stored type must match T exactly, so reading LTSCALE through ktedGetVarInt returns kRtError
// rather than a rounded value.
template <class T> int getTyped(const char* varName, T& out) {
    Value v;
    int rc = getValue(varName, v);
    if (rc != kRtNorm)
        return rc;
    const T* typed = std::get_if<T>(&v);
    if (!typed)
        return kRtError;
    out = *typed;
    return kRtNorm;
}

// Reads "x,y" or "x,y,z" as the command line types a point.
bool parsePoint(const std::string& text, KtGePoint3d& p) {
    // A missing z stays 0, so "1,2" gives the point (1, 2, 0).
    double xyz[3] = {0, 0, 0};
    const char* at = text.data();
    const char* end = at + text.size();
    int n = 0;
    // n ends as the index of the last coordinate read. "1,2" leaves n at 1 and "1,2,3" leaves it
    // at 2. For "1,2,3,4" the loop runs out with n at 3, which the test below refuses.
    for (; n < 3; ++n) {
        auto [ptr, ec] = std::from_chars(at, end, xyz[n]);
        if (ec != std::errc())
            return false;
        at = ptr;
        if (at == end)
            break;
        if (*at != ',')
            return false;
        ++at;
    }
    // A single number gives n = 0 and is refused. A trailing comma such as "1,2," fails earlier,
    // because from_chars cannot parse the empty rest. Infinite coordinates parse, but acceptable
    // later refuses them.
    if (n < 1 || n > 2 || at != end)
        return false;
    p = {xyz[0], xyz[1], xyz[2]};
    return true;
}

} // namespace

// Integers are narrowed to short. A string result is allocated with new[], and the caller must
// free it with delete[].
int ktedGetVar(const char* varName, resbuf* result) {
    Value v;
    if (!result || getValue(varName, v) != kRtNorm)
        return kRtError;
    if (const auto* i = std::get_if<int>(&v)) {
        result->restype = kRtShort;
        result->resval.rint = static_cast<short>(*i);
    } else if (const auto* r = std::get_if<double>(&v)) {
        result->restype = kRtReal;
        result->resval.rreal = *r;
    } else if (const auto* p = std::get_if<KtGePoint3d>(&v)) {
        result->restype = kRt3dPoint;
        result->resval.rpoint[0] = p->x;
        result->resval.rpoint[1] = p->y;
        result->resval.rpoint[2] = p->z;
    } else {
        const std::string& text = std::get<std::string>(v);
        result->restype = kRtStr;
        result->resval.rstring = new char[text.size() + 1];
        std::memcpy(result->resval.rstring, text.c_str(), text.size() + 1);
    }
    return kRtNorm;
}

int ktedSetVar(const char* varName, const resbuf* value) {
    if (!value)
        return kRtError;
    switch (value->restype) {
    case kRtShort:
        // Both integer result types become the same int, so either one is accepted for an integer
        // variable, but neither is accepted for LTSCALE.
        return setValue(varName, int{value->resval.rint});
    case kRtLong:
        return setValue(varName, int{value->resval.rlong});
    case kRtReal:
        return setValue(varName, value->resval.rreal);
    case kRtPoint:
    case kRt3dPoint: {
        const double* p = value->resval.rpoint;
        // A 2D point is widened with z set to 0.
        return setValue(varName, KtGePoint3d{p[0], p[1], value->restype == kRtPoint ? 0 : p[2]});
    }
    case kRtStr:
        if (!value->resval.rstring)
            return kRtError;
        return setValue(varName, std::string(value->resval.rstring));
    default:
        return kRtError;
    }
}

int ktedGetVarInt(const char* varName, int& value) {
    return getTyped(varName, value);
}
int ktedGetVarReal(const char* varName, double& value) {
    return getTyped(varName, value);
}
int ktedGetVarString(const char* varName, std::string& value) {
    return getTyped(varName, value);
}
int ktedGetVarPoint(const char* varName, KtGePoint3d& value) {
    return getTyped(varName, value);
}
int ktedSetVarInt(const char* varName, int value) {
    return setValue(varName, value);
}
int ktedSetVarReal(const char* varName, double value) {
    return setValue(varName, value);
}
int ktedSetVarString(const char* varName, const std::string& value) {
    return setValue(varName, value);
}
int ktedSetVarPoint(const char* varName, const KtGePoint3d& value) {
    return setValue(varName, value);
}

const KtEdSysVarInfo* ktedFindSysVar(const char* varName) {
    const SysVarDef* d = findDef(varName);
    return d ? &d->info : nullptr;
}

// The pointers point into the static table and stay valid for the program's lifetime. Sorting on
// the folded name puts LayerDlgMode among the L entries, not after all the capitals.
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
    Value v;
    int rc = getValue(varName, v);
    if (rc != kRtNorm)
        return rc;
    if (const auto* i = std::get_if<int>(&v))
        text = std::to_string(*i);
    else if (const auto* r = std::get_if<double>(&v))
        text = ktdbFormatReal(*r);
    else if (const auto* p = std::get_if<KtGePoint3d>(&v))
        text = ktdbFormatReal(p->x) + "," + ktdbFormatReal(p->y) + "," + ktdbFormatReal(p->z);
    else
        text = std::get<std::string>(v);
    return kRtNorm;
}

// The whole text must parse, with no surrounding spaces and no leading '+'. "12 " and "+1" both
// return kRtError.
int ktedSetVarText(const char* varName, const std::string& text) {
    const SysVarDef* d = findDef(varName);
    if (!d)
        return kRtError;
    const char* end = text.data() + text.size();
    switch (d->info.type) {
    case kRtStr:
        return setValue(varName, text);
    case kRtReal: {
        double v = 0;
        auto [ptr, ec] = std::from_chars(text.data(), end, v);
        return ec == std::errc() && ptr == end ? setValue(varName, v) : kRtError;
    }
    case kRt3dPoint: {
        KtGePoint3d p;
        return parsePoint(text, p) ? setValue(varName, p) : kRtError;
    }
    default: {
        std::int32_t v = 0;
        auto [ptr, ec] = std::from_chars(text.data(), end, v);
        // Text beyond the range of int32, such as "9999999999", fails in from_chars. Text like
        // "99999" parses and is then refused by the variable's range in acceptable.
        return ec == std::errc() && ptr == end ? setValue(varName, int{v}) : kRtError;
    }
    }
}

// Returns a null id when there is no working database.
KtDbObjectId ktedGetCurViewportObjectId() {
    KtDbDatabase* db = ktdbWorkingDatabase();
    return db ? KtDbLayoutManager(db).currentViewportId() : KtDbObjectId();
}
