/*
 * Implements the VIEWPORT entity over its group list, inside the AcDbViewport subclass. A new
 * viewport is filled with default groups, and an existing one is built from the groups it was read
 * with. Reads use ktdbIntIn within the subclass, with a fallback value, and writes go through
 * setIn with VIEWPORT_ORDER. A viewport is on only when group 68 is nonzero and bit 0x20000 of
 * group 90 is clear. Frozen layers are the handle groups 331 and 341; freezing adds 331 groups,
 * and thawing removes either code.
 */
#include "KtDbDatabaseImpl.h"
#include "KtDbEntity.h"
#include "KtDbGroups.h"

#include <algorithm>

KTRX_DEFINE_MEMBERS(KtDbViewport, KtDbEntity)

namespace {
constexpr std::string_view kMarker = "AcDbViewport";
constexpr std::int64_t kOffBit = 0x20000; // status flag (90): the viewport is off
// In freezeLayersInViewport, the codes listed before 331 mark groups that frozen layers are placed
// after.
#define VIEWPORT_ORDER                                                                             \
    {                                                                                              \
        10, 20, 30, 40, 41, 68, 69, 12, 22, 13, 23, 14, 24, 15, 25, 16, 26, 36, 17, 27, 37, 42,    \
            43, 44, 45, 50, 51, 72, 331, 341, 90                                                   \
    }
} // namespace

// Defaults are appended in the listed order. The status 32864 is below 0x20000, so a new viewport
// starts with the off bit clear.
KtDbViewport::KtDbViewport() : KtDbEntity("VIEWPORT", kMarker) {
    KtDbTagList& t = tagsForWrite();
    const std::pair<int, const char*> defaults[] = {
        {10, "0.0"},  {20, "0.0"},  {30, "0.0"},  {40, "1.0"},  {41, "1.0"},   {68, "1"},
        {69, "0"},    {12, "0.0"},  {22, "0.0"},  {13, "0.0"},  {23, "0.0"},   {14, "10.0"},
        {24, "10.0"}, {15, "10.0"}, {25, "10.0"}, {16, "0.0"},  {26, "0.0"},   {36, "1.0"},
        {17, "0.0"},  {27, "0.0"},  {37, "0.0"},  {42, "50.0"}, {43, "0.0"},   {44, "0.0"},
        {45, "1.0"},  {50, "0.0"},  {51, "0.0"},  {72, "1000"}, {90, "32864"}, {1, ""},
        {281, "0"},   {71, "1"},    {74, "0"},    {110, "0.0"}, {120, "0.0"},  {130, "0.0"},
        {111, "1.0"}, {121, "0.0"}, {131, "0.0"}, {112, "0.0"}, {122, "1.0"},  {132, "0.0"},
        {79, "0"},    {146, "0.0"}, {170, "0"}};
    for (const auto& [code, value] : defaults)
        t.append(code, value);
}

KtDbViewport::KtDbViewport(KtDbTagList&& groups) : KtDbEntity("VIEWPORT", std::move(groups)) {}

int KtDbViewport::number() const {
    return static_cast<int>(ktdbIntIn(tags(), kMarker, 69, 0));
}

// A missing 68 counts as 1 and a missing 90 as 0, so a viewport without either group reads as on.
bool KtDbViewport::isOn() const {
    return ktdbIntIn(tags(), kMarker, 68, 1) != 0 &&
           (ktdbIntIn(tags(), kMarker, 90, 0) & kOffBit) == 0;
}

// Clears the off bit, then writes 68 as "1" if it reads as 0, which includes when it is missing.
// It returns eOk whatever setIn returns.
Morv::ErrorStatus KtDbViewport::setOn() {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    std::int64_t status = ktdbIntIn(tags(), kMarker, 90, 0) & ~kOffBit;
    setIn(kMarker, VIEWPORT_ORDER, 90, ktdbFormatInt(status));
    if (ktdbIntIn(tags(), kMarker, 68, 0) == 0)
        setIn(kMarker, VIEWPORT_ORDER, 68, "1");
    return Morv::eOk;
}

// Sets the off bit and writes 68 as "0"; setIn's result for 68 is returned.
Morv::ErrorStatus KtDbViewport::setOff() {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    std::int64_t status = ktdbIntIn(tags(), kMarker, 90, 0) | kOffBit;
    setIn(kMarker, VIEWPORT_ORDER, 90, ktdbFormatInt(status));
    return setIn(kMarker, VIEWPORT_ORDER, 68, "0");
}

// Collects both 331 and 341 handles within the subclass, in order, skipping null ids and
// duplicates.
Morv::ErrorStatus KtDbViewport::getFrozenLayerList(std::vector<KtDbObjectId>& ids) const {
    ids.clear();
    KtDbGroupRange r = ktdbSubclassRange(tags(), kMarker);
    for (std::size_t i = r.begin; i < r.end; ++i) {
        if (tags().code(i) != 331 && tags().code(i) != 341)
            continue;
        KtDbObjectId id = idFromHandleText(tags().value(i));
        if (!id.isNull() && std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    }
    return Morv::eOk;
}

bool KtDbViewport::isLayerFrozenInViewport(KtDbObjectId layer) const {
    std::vector<KtDbObjectId> ids;
    getFrozenLayerList(ids);
    return std::find(ids.begin(), ids.end(), layer) != ids.end();
}

// Every id is checked before any change, so one bad layer leaves the viewport untouched. Layers
// already frozen are skipped, which also drops duplicates within layers.
Morv::ErrorStatus KtDbViewport::freezeLayersInViewport(const std::vector<KtDbObjectId>& layers) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    for (KtDbObjectId id : layers) {
        KtDbSlot* s = id.slot();
        if (!s || !s->object || s->object->dxfName() != "LAYER")
            return Morv::eInvalidInput;
        if (database() && s->db != database())
            return Morv::eInvalidId;
    }
    std::vector<KtDbObjectId> frozen;
    getFrozenLayerList(frozen);
    KtDbTagList& t = tagsForWrite();
    for (KtDbObjectId id : layers) {
        if (std::find(frozen.begin(), frozen.end(), id) != frozen.end())
            continue;
        frozen.push_back(id);
        // After the frozen layers already there, else where the standard layout has them.
        KtDbGroupRange r = ktdbSubclassRange(t, kMarker);
        std::size_t at = r.begin;
        bool seen = false;
        for (std::size_t i = r.begin; i < r.end; ++i) {
            int c = t.code(i);
            if (c == 331 || c == 341) {
                at = i + 1;
                seen = true;
            } else if (!seen) {
                // Before any frozen group is seen, a group whose code precedes 331 in
                // VIEWPORT_ORDER moves the spot after it. With ..., 72, 90 and no frozen layers,
                // the new 331 goes right after 72, because 90 follows 331 in the order. With none
                // of these, it goes at r.begin.
                for (int o : VIEWPORT_ORDER) {
                    if (o == 331)
                        break;
                    if (o == c) {
                        at = i + 1;
                        break;
                    }
                }
            }
        }
        t.insert(at, 331, handleText(id));
    }
    return Morv::eOk;
}

Morv::ErrorStatus KtDbViewport::thawLayersInViewport(const std::vector<KtDbObjectId>& layers) {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    KtDbTagList& t = tagsForWrite();
    KtDbGroupRange r = ktdbSubclassRange(t, kMarker);
    // Walks backwards, so erasing one group never shifts groups not yet visited, and the range
    // found once stays valid.
    for (std::size_t i = r.end; i-- > r.begin;) {
        if (t.code(i) != 331 && t.code(i) != 341)
            continue;
        KtDbObjectId id = idFromHandleText(t.value(i));
        if (std::find(layers.begin(), layers.end(), id) != layers.end())
            t.erase(i);
    }
    return Morv::eOk;
}

Morv::ErrorStatus KtDbViewport::thawAllLayersInViewport() {
    if (!assertWriteEnabled())
        return Morv::eNotOpenForWrite;
    ktdbRemoveIn(tagsForWrite(), kMarker, 331);
    ktdbRemoveIn(tagsForWrite(), kMarker, 341);
    return Morv::eOk;
}
