/*
 * Brings a drawing just loaded from an R12 file up to the R2000 structure, in place, inside the
 * database's Impl. One R12Upgrade object runs its steps in a fixed order. Handles are settled
 * first, so that every later hexOf and freshSlot sees final handles. Slots for the new objects are
 * reserved before the tables and records that point at them, and those objects are only filled in
 * near the end. Block records must exist before dimension styles are upgraded, and space records
 * before entities get owners. Each problem becomes a warning in both the caller's report and the
 * database, and the upgrade itself never fails.
 */
#include "DxfFiler.h"
#include "KtDbDatabaseImpl.h"
#include "KtDbObjectFactory.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

// An R12 drawing has no owners, no subclass markers, no block records and no objects
// section, and its handles are optional. Layer states, plot style names and dictionaries
// all live in objects, so a drawing read from R12 is brought up to R2000 right after
// loading and is saved as R2000 from then on.

namespace {

using Impl = KtDbDatabase::Impl;

// Mutable access to a slot's group list; the slot and its object must be non-null, which callers
// check first or know from how the slot was found.
KtDbTagList& groupsOf(KtDbSlot* s) {
    return KtDbObjectAccess::groups(s->object.get());
}

// The handle as the text stored in handle and pointer groups, via KtDbHandle::ascii.
std::string hexOf(std::uint64_t h) {
    return KtDbHandle(h).ascii();
}

// A slot counts as live only when it exists, holds an object and is not erased; table counts and
// the DIMSTYLE pointer list count only live records.
bool live(const KtDbSlot* s) {
    return s && s->object && !s->erased;
}

// The handle group of a table record or entity: DIMSTYLE uses 105 because its group 5 was a
// dimension variable (the arrow block name) in R12.
// Where a subclass layout puts a group: in the entity part, or in one of the subclasses.
constexpr std::size_t kEntityPart = static_cast<std::size_t>(-1);

// The subclasses of an entity type, outermost first, and which groups go to which.
struct EntityLayout {
    // Subclass markers written after AcDbEntity, in this order; upgradeEntity writes each one
    // followed by the groups whose part is its index.
    std::vector<std::string_view> markers;
    // Index into markers that takes every group not listed in moved and not shared by all
    // entities.
    std::size_t defaultPart = 0;
    std::vector<std::pair<int, std::size_t>> moved; // group code -> part other than default

    // The four shared codes are checked before moved, so they always land in the entity part. For
    // example, with the ARC layout, code 8 goes to the entity part, 50 and 51 to part 1 (AcDbArc),
    // and 10 to part 0 (AcDbCircle).
    std::size_t partOf(int code) const {
        // The groups that R12 entities share and that now belong to the entity subclass.
        if (code == 6 || code == 8 || code == 62 || code == 67)
            return kEntityPart;
        for (const auto& [c, p] : moved)
            if (c == code)
                return p;
        return defaultPart;
    }
};

// Pairs every code with the same part, giving the moved list of an EntityLayout.
std::vector<std::pair<int, std::size_t>> codesTo(std::initializer_list<int> codes,
                                                 std::size_t part) {
    std::vector<std::pair<int, std::size_t>> out;
    for (int c : codes)
        out.emplace_back(c, part);
    return out;
}

// The kind comes from the low four bits of group 70, so higher flag bits do not change it. For
// example, 70 = 33 gives 33 & 0x0F = 1, an aligned dimension: AcDbDimension, then
// AcDbAlignedDimension holding the specific points and values.
EntityLayout dimensionLayout(const KtDbTagList& t) {
    EntityLayout l{{"AcDbDimension"}, 0, {}};
    // The points and values that belong to the kind of dimension rather than to all of them.
    auto specific =
        codesTo({12, 22, 32, 13, 23, 33, 14, 24, 34, 15, 25, 35, 16, 26, 36, 40, 50, 52}, 1);
    switch (t.intOr(70, 0) & 0x0F) {
    case 0:
        // A rotated dimension keeps the aligned subclass for the specific groups (part 1), and
        // AcDbRotatedDimension is written with no groups under it, since nothing is moved to part
        // 2.
        l.markers = {"AcDbDimension", "AcDbAlignedDimension", "AcDbRotatedDimension"};
        break;
    case 1:
        l.markers.push_back("AcDbAlignedDimension");
        break;
    case 2:
        l.markers.push_back("AcDb2LineAngularDimension");
        break;
    case 3:
        l.markers.push_back("AcDbDiametricDimension");
        break;
    case 4:
        l.markers.push_back("AcDbRadialDimension");
        break;
    case 5:
        l.markers.push_back("AcDb3PointAngularDimension");
        break;
    case 6:
        l.markers.push_back("AcDbOrdinateDimension");
        break;
    default:
        return l; // an unknown kind keeps its groups in the common part
    }
    // Only a known kind gets the specific groups moved; the default case has already returned with
    // moved empty.
    l.moved = std::move(specific);
    return l;
}

// The layout is chosen by DXF name, and for INSERT, POLYLINE and VERTEX also by flags in groups 70
// and 71. TEXT gets two AcDbText markers, with 73 alone under the second one.
EntityLayout entityLayout(const KtDbObject& o) {
    const std::string& type = o.dxfName();
    const KtDbTagList& t = o.tags();
    if (type == "LINE")
        return {{"AcDbLine"}};
    if (type == "POINT")
        return {{"AcDbPoint"}};
    if (type == "CIRCLE")
        return {{"AcDbCircle"}};
    if (type == "ARC")
        return {{"AcDbCircle", "AcDbArc"}, 0, codesTo({50, 51}, 1)};
    if (type == "TEXT")
        return {{"AcDbText", "AcDbText"}, 0, codesTo({73}, 1)};
    if (type == "ATTDEF")
        return {{"AcDbText", "AcDbAttributeDefinition"}, 0, codesTo({2, 3, 70, 73, 74, 280}, 1)};
    if (type == "ATTRIB")
        return {{"AcDbText", "AcDbAttribute"}, 0, codesTo({2, 70, 73, 74, 280}, 1)};
    if (type == "SHAPE")
        return {{"AcDbShape"}};
    if (type == "SOLID" || type == "TRACE")
        return {{"AcDbTrace"}};
    if (type == "3DFACE")
        return {{"AcDbFace"}};
    if (type == "INSERT") {
        // Rows or columns make it a multiple insert, which has its own subclass.
        bool multiple = t.intOr(70, 1) > 1 || t.intOr(71, 1) > 1;
        return {{multiple ? "AcDbMInsertBlock" : "AcDbBlockReference"}};
    }
    if (type == "POLYLINE") {
        // The flags are tested in the order 64, 16, 8, so the first one set wins. For example, 70
        // = 72 (64 + 8) gives a polyface mesh.
        std::int64_t f = t.intOr(70, 0);
        if (f & 64)
            return {{"AcDbPolyFaceMesh"}};
        if (f & 16)
            return {{"AcDbPolygonMesh"}};
        if (f & 8)
            return {{"AcDb3dPolyline"}};
        return {{"AcDb2dPolyline"}};
    }
    if (type == "VERTEX") {
        // Flag 128 without 64 marks a face record, and 128 with 64 a polyface mesh vertex.
        // Otherwise 64 alone is a polygon mesh vertex and 32 a 3D polyline vertex. For example, 70
        // = 192 gives AcDbPolyFaceMeshVertex.
        std::int64_t f = t.intOr(70, 0);
        std::string_view kind = "AcDb2dVertex";
        if ((f & 128) && !(f & 64))
            kind = "AcDbFaceRecord";
        else if (f & 128)
            kind = "AcDbPolyFaceMeshVertex";
        else if (f & 64)
            kind = "AcDbPolygonMeshVertex";
        else if (f & 32)
            kind = "AcDb3dPolylineVertex";
        // The default part is 1, so every non-shared group goes under the kind's marker and
        // AcDbVertex is written with no groups of its own.
        return {{"AcDbVertex", kind}, 1, {}};
    }
    if (type == "DIMENSION")
        return dimensionLayout(t);
    if (type == "VIEWPORT")
        return {{"AcDbViewport"}};
    if (type == "BLOCK")
        return {{"AcDbBlockBegin"}};
    if (type == "ENDBLK")
        return {{"AcDbBlockEnd"}};
    return {}; // SEQEND and types we do not know carry only the entity subclass
}

// Returns an empty view for any table name outside these nine.
std::string_view recordMarkerOf(std::string_view table) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kMarkers{{
        {"VPORT", "AcDbViewportTableRecord"},
        {"LTYPE", "AcDbLinetypeTableRecord"},
        {"LAYER", "AcDbLayerTableRecord"},
        {"STYLE", "AcDbTextStyleTableRecord"},
        {"VIEW", "AcDbViewTableRecord"},
        {"UCS", "AcDbUCSTableRecord"},
        {"APPID", "AcDbRegAppTableRecord"},
        {"DIMSTYLE", "AcDbDimStyleTableRecord"},
        {"BLOCK_RECORD", "AcDbBlockTableRecord"},
    }};
    for (const auto& [name, marker] : kMarkers)
        if (name == table)
            return marker;
    return {};
}

// The order of the symbol tables in an R2000 file.
constexpr std::array<std::string_view, 9> kTableOrder{
    "VPORT", "LTYPE", "LAYER", "STYLE", "VIEW", "UCS", "APPID", "DIMSTYLE", "BLOCK_RECORD"};

// Index just past the handle group and any 102 groups at the start of an object's groups.
std::size_t afterHandleAndControls(const KtDbTagList& t) {
    // Skips one leading handle group (5, or 105 for dimension styles) and then whole 102 lists.
    // For example, 5 "1A", 102 "{ACAD_REACTORS", 330 "2", 102 "}", 8 "0" returns 4, the index of
    // the layer group.
    std::size_t at = 0;
    if (at < t.size() && (t.code(at) == 5 || t.code(at) == 105))
        ++at;
    while (at < t.size() && t.code(at) == 102 && !t.value(at).empty() &&
           t.value(at).front() == '{') {
        // A list without its closing "}" runs the index to the end of the groups.
        while (at < t.size() && !(t.code(at) == 102 && t.value(at) == "}"))
            ++at;
        if (at < t.size())
            ++at;
    }
    return at;
}

bool hasCode(const KtDbTagList& t, int code) {
    // Only groups before the extended data count, so a 100 or 331 inside extended data does not
    // make an object look already upgraded.
    std::size_t end = t.xdataStart();
    for (std::size_t i = 0; i < end; ++i)
        if (t.code(i) == code)
            return true;
    return false;
}

// Used once per drawing: constructed and run by ktdxfUpgradeFromR12, with its state living only
// for that run.
class R12Upgrade {
public:
    R12Upgrade(KtDbDatabase& db, KtDbFileReport* report)
        : db_(db), impl_(db.impl()), report_(report) {}

    // The order matters. ensureTables needs blockTable_ from reserveNewHandles. Block records
    // point at the reserved layouts. upgradeDimStyle looks up block records by name. Entities need
    // the two space records, and viewports need layer records. finish then records the handle seed
    // after all new slots exist.
    void run() {
        assignHandles();
        ensureSections();
        upgradeHeader();
        reserveNewHandles();
        ensureTables();
        buildBlockRecords();
        upgradeTablesAndRecords();
        upgradeBlocks();
        upgradeEntities();
        buildObjects();
        buildClasses();
        finish();
    }

private:
    KtDbDatabase& db_;
    Impl& impl_;
    KtDbFileReport* report_;

    // Either the existing BLOCK_RECORD table head or a reserved slot; ensureTables places the
    // table object in it when the table was missing.
    KtDbSlot* blockTable_ = nullptr;
    // Set by buildBlockRecords to the records of the first two blocks after reordering; owners of
    // top-level entities by their group 67.
    KtDbSlot* modelRecord_ = nullptr;
    KtDbSlot* paperRecord_ = nullptr;
    // The slots from root_ on receive their handles in reserveNewHandles but their objects only in
    // buildObjects. Records and layers may point at them before then.
    KtDbSlot* root_ = nullptr;
    KtDbSlot* groupDict_ = nullptr;
    KtDbSlot* layoutDict_ = nullptr;
    KtDbSlot* plotStyleDict_ = nullptr;
    KtDbSlot* normal_ = nullptr;
    KtDbSlot* modelLayout_ = nullptr;
    KtDbSlot* paperLayout_ = nullptr;

    // Each warning is copied into the report, if one was given, and moved into the database's own
    // list.
    void warn(std::string text) {
        if (report_)
            report_->warnings.push_back(text);
        impl_.warnings.push_back(std::move(text));
    }

    // ---- Handles ----------------------------------------------------------------------

    // Every object the file structure holds, in file order.
    template <class F> void forEachObject(F&& f) {
        // Order: each table head then its records, each block's BLOCK, entities and ENDBLK, then
        // the top-level entities and objects. Slots may be null or empty, and each callback
        // checks.
        for (KtDbTableInfo& t : impl_.tables) {
            f(t.table);
            for (KtDbSlot* r : t.records)
                f(r);
        }
        for (KtDbBlockInfo& b : impl_.blocks) {
            f(b.begin);
            for (KtDbSlot* e : b.entities)
                f(e);
            f(b.end);
        }
        for (KtDbSlot* e : impl_.entities)
            f(e);
        for (KtDbSlot* o : impl_.objects)
            f(o);
    }

    // A slot for a new object with a handle no object uses yet.
    KtDbSlot* freshSlot() {
        // Moves nextHandle past handles already in use before asking for a new slot.
        while (impl_.slotOf(impl_.nextHandle))
            ++impl_.nextHandle;
        return impl_.newSlot(0);
    }

    void rekey(KtDbSlot* s, std::uint64_t handle) {
        // The old map entry is dropped only when it points at this slot, so another slot with the
        // same old handle keeps its entry.
        auto it = impl_.byHandle.find(s->handle);
        if (it != impl_.byHandle.end() && it->second == s)
            impl_.byHandle.erase(it);
        s->handle = handle;
        impl_.byHandle.assign(s);
        // Keeps nextHandle above every handle handed out, so later fresh slots cannot collide with
        // it.
        impl_.nextHandle = std::max(impl_.nextHandle, handle + 1);
    }

    // Objects that came with handles (R12 with $HANDLING on) keep them; the rest get new ones
    // above every handle in the file. Where an object stands decides how it carries its
    // handle: a table's head has its name before it, a dimension style record keeps it in
    // 105; an entity of the same type name (a damaged file may have one) does neither.
    void assignHandles() {
        // Two passes over all objects. The first collects the handles whose text matches the
        // slot's own handle. The second strips each handle group and writes it back in its
        // standard place, giving a new handle wherever the old one cannot stand.
        std::unordered_set<const KtDbSlot*> heads, dimStyles;
        for (const KtDbTableInfo& table : impl_.tables) {
            heads.insert(table.table);
            if (table.name == "DIMSTYLE")
                dimStyles.insert(table.records.begin(), table.records.end());
        }
        auto handleCode = [&](const KtDbSlot* s) { return dimStyles.count(s) ? 105 : 5; };
        auto handleIndex = [&](const KtDbSlot* s) {
            return s->object->tags().findData(handleCode(s));
        };
        std::unordered_set<std::uint64_t> kept;
        std::vector<KtDbSlot*> all;
        forEachObject([&](KtDbSlot* s) {
            if (!s || !s->object)
                return;
            all.push_back(s);
            long i = handleIndex(s);
            std::uint64_t h = 0;
            // Handle text that fails to parse, is zero, or disagrees with the slot's handle is not
            // kept.
            if (i >= 0 && KtDbHandle::parse(groupsOf(s).value(static_cast<std::size_t>(i)), h) &&
                h != 0 && h == s->handle)
                kept.insert(h);
        });
        std::unordered_set<std::uint64_t> placed;
        for (KtDbSlot* s : all) {
            KtDbTagList& t = groupsOf(s);
            long i = handleIndex(s);
            std::uint64_t h = 0;
            // Only the first object claiming a kept handle owns it. For example, two objects both
            // written with 5 "2A" in slots of handle 2A: the first keeps 2A, and the second is
            // found in placed and gets a new handle.
            bool own = i >= 0 && KtDbHandle::parse(t.value(static_cast<std::size_t>(i)), h) &&
                       h != 0 && h == s->handle && placed.insert(h).second;
            if (i >= 0)
                t.erase(static_cast<std::size_t>(i));
            // Without a handle of its own, a slot still keeps its current handle unless that
            // handle is zero, reserved by a kept object, already given out, or mapped to another
            // slot.
            if (!own && (s->handle == 0 || kept.count(s->handle) || placed.count(s->handle) ||
                         impl_.slotOf(s->handle) != s)) {
                // The new handle skips both the handles in use and the ones still reserved for
                // kept objects that come later.
                while (impl_.slotOf(impl_.nextHandle) || kept.count(impl_.nextHandle))
                    ++impl_.nextHandle;
                rekey(s, impl_.nextHandle);
            }
            placed.insert(s->handle);
            // A table head carries its name first, so its handle goes after the 2 group; every
            // other object gets it at index 0.
            std::size_t at = heads.count(s) && !t.empty() && t.code(0) == 2 ? 1 : 0;
            t.insert(at, handleCode(s), hexOf(s->handle));
        }
    }

    // ---- Sections and header -----------------------------------------------------------

    void ensureSections() {
        // Existing sections keep their order, and each missing one goes right after the last found
        // one before it. For example, HEADER, ENTITIES becomes HEADER, CLASSES, TABLES, BLOCKS,
        // ENTITIES, OBJECTS.
        static constexpr std::array<std::string_view, 6> kOrder{"HEADER", "CLASSES",  "TABLES",
                                                                "BLOCKS", "ENTITIES", "OBJECTS"};
        auto& secs = impl_.sections;
        std::size_t insertAt = 0;
        for (std::string_view name : kOrder) {
            auto it = std::find_if(secs.begin(), secs.end(),
                                   [&](const KtDbSectionInfo& s) { return s.name == name; });
            if (it != secs.end()) {
                insertAt = static_cast<std::size_t>(it - secs.begin()) + 1;
                continue;
            }
            KtDbSectionInfo s;
            s.name = std::string(name);
            secs.insert(secs.begin() + static_cast<long>(insertAt), std::move(s));
            ++insertAt;
        }
    }

    // The new variable goes after all of after's value groups, up to the next 9 group. An empty
    // after means the very start of the header, and an after that is absent means its end.
    void insertHeaderVarAfter(std::string_view after, std::string_view name, int code,
                              std::string_view value) {
        KtDbTagList& h = impl_.header;
        long i = impl_.headerVarIndex(after);
        std::size_t at = after.empty() ? 0 : h.size();
        if (i >= 0) {
            at = static_cast<std::size_t>(i) + 1;
            while (at < h.size() && h.code(at) != 9)
                ++at;
        }
        h.insert(at, 9, name);
        h.insert(at + 1, code, value);
    }

    void upgradeHeader() {
        // A missing $ACADVER is placed first; setHeaderVar then overwrites any R12 version value
        // with AC1015.
        if (impl_.headerVarIndex("$ACADVER") < 0)
            insertHeaderVarAfter("", "$ACADVER", 1, "AC1015");
        db_.setHeaderVar("$ACADVER", 1, "AC1015");
        // The reader decoded the text from this code page; keep it, or name the one a file
        // without it is read with, so that the save encodes the same way.
        if (impl_.headerVarIndex("$DWGCODEPAGE") < 0)
            insertHeaderVarAfter("$ACADVER", "$DWGCODEPAGE", 3, "ANSI_1252");
        // Handles are always on from R13; the switch that made them optional is gone.
        long i = impl_.headerVarIndex("$HANDLING");
        // Removes $HANDLING with every value group up to the next variable.
        if (i >= 0) {
            std::size_t end = static_cast<std::size_t>(i) + 1;
            while (end < impl_.header.size() && impl_.header.code(end) != 9)
                ++end;
            impl_.header.erase(static_cast<std::size_t>(i), end - static_cast<std::size_t>(i));
        }
        impl_.version = "AC1015";
    }

    // ---- Building objects ---------------------------------------------------------------

    void reserveNewHandles() {
        // An existing BLOCK_RECORD table head is reused, so the table keeps its handle.
        blockTable_ = impl_.table("BLOCK_RECORD") ? impl_.table("BLOCK_RECORD")->table : nullptr;
        if (!blockTable_)
            blockTable_ = freshSlot();
        root_ = freshSlot();
        groupDict_ = freshSlot();
        layoutDict_ = freshSlot();
        plotStyleDict_ = freshSlot();
        normal_ = freshSlot();
        modelLayout_ = freshSlot();
        paperLayout_ = freshSlot();
    }

    // Creates the object with ktdbCreateObject from the given groups and puts it into the reserved
    // slot; entity selects an entity object rather than a table object.
    KtDbSlot* place(KtDbSlot* slot, std::string_view type, KtDbTagList&& groups, bool entity) {
        return impl_.adopt(ktdbCreateObject(type, std::move(groups), entity), slot);
    }

    // The count in 70 starts at 0; upgradeTable sets it to the number of live records.
    static KtDbTagList tableGroups(std::string_view name, const KtDbSlot* s) {
        KtDbTagList t;
        t.append(2, name);
        t.append(5, hexOf(s->handle));
        t.append(330, "0");
        t.append(100, "AcDbSymbolTable");
        t.append(70, "0");
        return t;
    }

    // New records already carry owner and both markers, so upgradeTable's addOwnerAndMarkers
    // leaves them as they are. Layers still get their lineweight and plot style there. indexDirty
    // makes the name lookups that follow see the new record.
    KtDbSlot* addRecord(KtDbTableInfo& table, KtDbTagList&& data, bool atFront = false) {
        KtDbSlot* s = freshSlot();
        KtDbTagList t;
        t.append(table.name == "DIMSTYLE" ? 105 : 5, hexOf(s->handle));
        t.append(330, hexOf(table.table->handle));
        t.append(100, "AcDbSymbolTableRecord");
        t.append(100, recordMarkerOf(table.name));
        for (std::size_t i = 0; i < data.size(); ++i)
            t.append(data.code(i), data.value(i));
        place(s, table.name, std::move(t), false);
        table.records.insert(atFront ? table.records.begin() : table.records.end(), s);
        table.indexDirty = true;
        return s;
    }

    static KtDbTagList groups(std::initializer_list<std::pair<int, std::string_view>> list) {
        KtDbTagList t;
        for (const auto& [c, v] : list)
            t.append(c, v);
        return t;
    }

    bool hasRecord(std::string_view table, std::string_view name) {
        return impl_.recordByName(table, name) != nullptr;
    }

    // Missing tables are made empty, in the standard order; then the records that every
    // drawing needs and that R12 files often lack (the ByBlock and ByLayer linetypes).
    void ensureTables() {
        // The nine standard tables are moved, or made, into kTableOrder. Any other table read from
        // the file keeps its relative order after them.
        std::vector<KtDbTableInfo> ordered;
        for (std::string_view name : kTableOrder) {
            auto it = std::find_if(impl_.tables.begin(), impl_.tables.end(),
                                   [&](const KtDbTableInfo& t) { return t.name == name; });
            if (it != impl_.tables.end()) {
                ordered.push_back(std::move(*it));
                impl_.tables.erase(it);
                continue;
            }
            KtDbTableInfo t;
            t.name = std::string(name);
            // A missing BLOCK_RECORD table takes the slot reserved for it, which blockTable_
            // already names.
            t.table = name == "BLOCK_RECORD" ? blockTable_ : freshSlot();
            place(t.table, "TABLE", tableGroups(name, t.table), false);
            ordered.push_back(std::move(t));
        }
        for (KtDbTableInfo& rest : impl_.tables)
            ordered.push_back(std::move(rest));
        impl_.tables = std::move(ordered);

        KtDbTableInfo& ltypes = *impl_.table("LTYPE");
        // Each of these three goes to the front, so inserting Continuous, then ByLayer, then
        // ByBlock leaves them in the order ByBlock, ByLayer, Continuous.
        if (!hasRecord("LTYPE", "Continuous"))
            addRecord(ltypes,
                      groups({{2, "Continuous"},
                              {70, "0"},
                              {3, "Solid line"},
                              {72, "65"},
                              {73, "0"},
                              {40, "0.0"}}),
                      true);
        if (!hasRecord("LTYPE", "ByLayer"))
            addRecord(
                ltypes,
                groups({{2, "ByLayer"}, {70, "0"}, {3, ""}, {72, "65"}, {73, "0"}, {40, "0.0"}}),
                true);
        if (!hasRecord("LTYPE", "ByBlock"))
            addRecord(
                ltypes,
                groups({{2, "ByBlock"}, {70, "0"}, {3, ""}, {72, "65"}, {73, "0"}, {40, "0.0"}}),
                true);
        if (!hasRecord("LAYER", "0"))
            addRecord(*impl_.table("LAYER"),
                      groups({{2, "0"}, {70, "0"}, {62, "7"}, {6, "Continuous"}}), true);
        KtDbTableInfo& styles = *impl_.table("STYLE");
        // A Standard style is added only when neither the style named by $TEXTSTYLE nor one named
        // Standard exists. It is appended after the file's styles.
        if (!hasRecord("STYLE", db_.headerVar("$TEXTSTYLE").value_or("Standard")) &&
            !hasRecord("STYLE", "Standard"))
            addRecord(styles, groups({{2, "Standard"},
                                      {70, "0"},
                                      {40, "0.0"},
                                      {41, "1.0"},
                                      {50, "0.0"},
                                      {71, "0"},
                                      {42, "0.2"},
                                      {3, "txt"},
                                      {4, ""}}));
        if (!hasRecord("APPID", "ACAD"))
            addRecord(*impl_.table("APPID"), groups({{2, "ACAD"}, {70, "0"}}), true);
        // The same rule for dimension styles, keyed by $DIMSTYLE.
        if (!hasRecord("DIMSTYLE", db_.headerVar("$DIMSTYLE").value_or("Standard")) &&
            !hasRecord("DIMSTYLE", "Standard"))
            addRecord(*impl_.table("DIMSTYLE"), groups({{2, "Standard"}, {70, "0"}}));
    }

    // ---- Blocks and their records -------------------------------------------------------

    static std::string_view blockName(const KtDbSlot* begin) {
        // Empty for a dead slot or a BLOCK without a 2 group.
        return live(begin) ? begin->object->tags().stringOr(2, "") : std::string_view();
    }

    // R12 files name the two spaces' blocks with '$' (or '*' from some writers).
    static bool isSpaceBlock(const KtDbSlot* begin, std::string_view space) {
        std::string_view n = blockName(begin);
        // The length test guarantees a first character before front is read. The name after the
        // prefix compares without case, so "$MODEL_SPACE" and "*Model_Space" both match.
        return n.size() == space.size() + 1 && (n.front() == '$' || n.front() == '*') &&
               ktdbEqualNoCase(n.substr(1), space);
    }

    static void renameBlock(KtDbSlot* begin, std::string_view name) {
        // Sets the first data group 2 and the first data group 3, whichever exist.
        KtDbTagList& t = groupsOf(begin);
        for (int code : {2, 3}) {
            long i = t.findData(code);
            if (i >= 0)
                t.set(static_cast<std::size_t>(i), name);
        }
    }

    // Builds a BLOCK and ENDBLK pair in fresh slots for a space the file lacks. The paper space
    // pair carries 67 "1", and the handle goes in front of the BLOCK's groups.
    KtDbBlockInfo makeSpaceBlock(std::string_view name, bool paper) {
        KtDbBlockInfo b;
        b.begin = freshSlot();
        b.end = freshSlot();
        KtDbTagList begin;
        if (paper)
            begin.append(67, "1");
        begin.append(8, "0");
        begin.append(2, name);
        begin.append(70, "0");
        begin.append(10, "0.0");
        begin.append(20, "0.0");
        begin.append(30, "0.0");
        begin.append(3, name);
        begin.append(1, "");
        begin.insert(0, 5, hexOf(b.begin->handle));
        place(b.begin, "BLOCK", std::move(begin), true);
        KtDbTagList end;
        end.append(5, hexOf(b.end->handle));
        if (paper)
            end.append(67, "1");
        end.append(8, "0");
        place(b.end, "ENDBLK", std::move(end), true);
        return b;
    }

    // One BLOCK_RECORD per block, the two spaces first; R12 has no block table at all.
    void buildBlockRecords() {
        KtDbTableInfo& table = *impl_.table("BLOCK_RECORD");
        std::vector<KtDbBlockInfo> others;
        KtDbBlockInfo model, paper;
        for (KtDbBlockInfo& b : impl_.blocks) {
            // Only the first block matching each space is taken as that space; a later match stays
            // among the others under its original name.
            if (!model.begin && isSpaceBlock(b.begin, "MODEL_SPACE")) {
                model = std::move(b);
                renameBlock(model.begin, "*Model_Space");
            } else if (!paper.begin && isSpaceBlock(b.begin, "PAPER_SPACE")) {
                paper = std::move(b);
                renameBlock(paper.begin, "*Paper_Space");
            } else {
                others.push_back(std::move(b));
            }
        }
        if (!model.begin)
            model = makeSpaceBlock("*Model_Space", false);
        if (!paper.begin)
            paper = makeSpaceBlock("*Paper_Space", true);
        // After this, index 0 is model space and index 1 paper space; both the 340 pointers below
        // and the two record fields rely on this.
        impl_.blocks.clear();
        impl_.blocks.push_back(std::move(model));
        impl_.blocks.push_back(std::move(paper));
        for (KtDbBlockInfo& b : others)
            impl_.blocks.push_back(std::move(b));

        std::unordered_set<std::string> names;
        for (KtDbBlockInfo& b : impl_.blocks) {
            // A block that already has a record is skipped.
            if (b.record)
                continue;
            std::string name(blockName(b.begin));
            // A nameless block gets a record named "*B" followed by its handle, or by "0" when it
            // has no BLOCK slot.
            if (name.empty()) {
                warn("block without a name at handle " + hexOf(b.begin ? b.begin->handle : 0) +
                     " given a record named after its handle");
                name = "*B" + hexOf(b.begin ? b.begin->handle : 0);
            } else if (!names.insert(ktdbFoldCase(name)).second) {
                warn("block \"" + name + "\" is defined twice; the later definition is kept " +
                     "under its own record");
            }
            KtDbTagList data;
            data.append(2, name);
            // Only the two space records point at their layouts, which buildObjects fills in
            // later.
            if (&b == &impl_.blocks[0])
                data.append(340, hexOf(modelLayout_->handle));
            else if (&b == &impl_.blocks[1])
                data.append(340, hexOf(paperLayout_->handle));
            b.record = addRecord(table, std::move(data));
        }
        modelRecord_ = impl_.blocks[0].record;
        paperRecord_ = impl_.blocks[1].record;
    }

    // ---- Tables and records -------------------------------------------------------------

    // Puts the owner and subclass markers after the handle (and any 102 groups), unless the
    // object already has its markers.
    static void addOwnerAndMarkers(KtDbTagList& t, const KtDbSlot* owner,
                                   std::initializer_list<std::string_view> markers) {
        // An object with any 100 group before its extended data is taken as already upgraded and
        // left alone.
        if (hasCode(t, 100))
            return;
        std::size_t at = afterHandleAndControls(t);
        // An owner group already right after the handle and controls is kept, otherwise one is
        // inserted. Either way ++at then steps past it, so the markers follow the owner.
        if (at >= t.size() || t.code(at) != 330)
            t.insert(at, 330, hexOf(owner ? owner->handle : 0));
        ++at;
        for (std::string_view m : markers)
            t.insert(at++, 100, m);
    }

    void upgradeTable(KtDbTableInfo& table) {
        KtDbTagList& t = groupsOf(table.table);
        if (!hasCode(t, 100)) {
            // "2 NAME" and "5 handle" come first in a TABLE, then the owner and the marker.
            std::size_t at = std::min<std::size_t>(2, t.size());
            t.insert(at, 330, "0");
            t.insert(at + 1, 100, "AcDbSymbolTable");
        }
        for (KtDbSlot* r : table.records) {
            // Empty slots are skipped here but also left out of the counts below, which use live.
            if (!r->object)
                continue;
            addOwnerAndMarkers(groupsOf(r), table.table,
                               {"AcDbSymbolTableRecord", recordMarkerOf(table.name)});
            if (table.name == "LAYER")
                upgradeLayer(groupsOf(r));
            else if (table.name == "DIMSTYLE")
                upgradeDimStyle(groupsOf(r));
            r->object->groupsReplaced();
        }
        // The DIMSTYLE head also gets its own subclass, its count in 71 and a 340 pointer to each
        // live record, all at the end of its data.
        if (table.name == "DIMSTYLE" && !hasCode(t, 71)) {
            std::int64_t n = std::count_if(table.records.begin(), table.records.end(), live);
            std::size_t at = t.xdataStart();
            t.insert(at++, 100, "AcDbDimStyleTable");
            t.insert(at++, 71, ktdbFormatInt(n));
            for (KtDbSlot* r : table.records)
                if (live(r))
                    t.insert(at++, 340, hexOf(r->handle));
        }
        // The 70 group becomes the live record count, replacing whatever the file stated.
        long count = t.findData(70);
        if (count >= 0)
            t.set(static_cast<std::size_t>(count),
                  ktdbFormatInt(static_cast<std::int64_t>(
                      std::count_if(table.records.begin(), table.records.end(), live))));
        table.table->object->groupsReplaced();
        table.indexDirty = true;
    }

    // Lineweight and plot style came with R2000; a layer takes the defaults.
    void upgradeLayer(KtDbTagList& t) {
        // Both groups go just before the extended data; the plot style points at the Normal
        // placeholder reserved earlier.
        std::size_t end = t.xdataStart();
        if (!hasCode(t, 370))
            t.insert(end++, 370, "-3");
        if (!hasCode(t, 390))
            t.insert(end, 390, hexOf(normal_->handle));
    }

    // R12 named the arrow blocks in groups 5, 6 and 7; from R2000 they are pointers to block
    // records (342, 343, 344), and 5 is no longer a name.
    void upgradeDimStyle(KtDbTagList& t) {
        std::vector<std::pair<int, std::string>> arrows;
        // xdataStart is read again on each pass because erase shrinks the list. A record's handle
        // was already moved to 105 by assignHandles, so erasing 5 here removes only the R12
        // variable.
        for (std::size_t i = 0; i < t.xdataStart();) {
            int c = t.code(i);
            if (c == 5 || c == 6 || c == 7) {
                arrows.emplace_back(c, std::string(t.value(i)));
                t.erase(i);
            } else {
                ++i;
            }
        }
        std::size_t at = t.xdataStart();
        for (const auto& [code, name] : arrows) {
            // An empty arrow name just drops the group, without a warning.
            if (name.empty())
                continue;
            // Needs the block records from buildBlockRecords, which runs before this step.
            KtDbSlot* rec = impl_.recordByName("BLOCK_RECORD", name);
            if (!rec) {
                warn("dimension style " + std::string(t.stringOr(2, "")) + " names arrow block \"" +
                     name + "\", which the drawing does not define; the arrow is dropped");
                continue;
            }
            // Maps 5 to 342, 6 to 343 and 7 to 344, written in the order the names were found.
            t.insert(at++, 342 + (code - 5), hexOf(rec->handle));
        }
    }

    void upgradeTablesAndRecords() {
        for (KtDbTableInfo& table : impl_.tables)
            upgradeTable(table);
    }

    // ---- Entities -----------------------------------------------------------------------

    static void upgradeEntity(KtDbSlot* s, const KtDbSlot* owner) {
        // Rebuilds the groups as head (handle and controls), the owner, AcDbEntity with the shared
        // groups, then each marker with its groups in their original order, then the extended data
        // unchanged. For example, 5, 8 "0", 10, 11 on a LINE becomes 5, 330, 100 AcDbEntity, 8
        // "0", 100 AcDbLine, 10, 11.
        if (!s || !s->object)
            return;
        KtDbTagList& t = groupsOf(s);
        if (hasCode(t, 100))
            return;
        EntityLayout layout = entityLayout(*s->object);
        std::size_t body = afterHandleAndControls(t);
        std::size_t xdata = t.xdataStart();
        KtDbTagList out;
        out.reserve(t.size() + layout.markers.size() + 2, 0);
        for (std::size_t i = 0; i < body; ++i)
            out.append(t.code(i), t.value(i));
        out.append(330, hexOf(owner ? owner->handle : 0));
        out.append(100, "AcDbEntity");
        for (std::size_t i = body; i < xdata; ++i)
            if (layout.partOf(t.code(i)) == kEntityPart)
                out.append(t.code(i), t.value(i));
        for (std::size_t p = 0; p < layout.markers.size(); ++p) {
            out.append(100, layout.markers[p]);
            for (std::size_t i = body; i < xdata; ++i)
                if (layout.partOf(t.code(i)) == p)
                    out.append(t.code(i), t.value(i));
        }
        for (std::size_t i = xdata; i < t.size(); ++i)
            out.append(t.code(i), t.value(i));
        t = std::move(out);
        s->object->groupsReplaced();
    }

    // An R12 viewport keeps its settings in the "MVIEW" extended data of ACAD, the layers
    // frozen in it as names in the second nested list. From R2000 a viewport names them as
    // pointers (331), which is what the layer commands read and write. The extended data
    // stays as it was.
    void addFrozenLayers(KtDbSlot* s) {
        // A viewport that already has 331 pointers is left alone.
        KtDbTagList& t = groupsOf(s);
        if (hasCode(t, 331))
            return;
        std::vector<std::string> names;
        bool inAcad = false, mview = false;
        int depth = 0;
        // A 1001 group starts another application's data and resets the state. For example, 1001
        // ACAD, 1000 MVIEW, 1002 {, …, 1002 {, 1003 A, 1002 }, reads A at depth 2.
        for (std::size_t i = t.xdataStart(); i < t.size(); ++i) {
            int c = t.code(i);
            std::string_view v = t.value(i);
            if (c == 1001) {
                inAcad = v == "ACAD";
                mview = false;
                depth = 0;
            } else if (!inAcad) {
                continue;
            } else if (c == 1000 && depth == 0) {
                mview = v == "MVIEW";
            } else if (c == 1002) {
                depth += !v.empty() && v.front() == '{' ? 1 : -1;
            } else if (c == 1003 && mview && depth == 2) {
                names.emplace_back(v);
            }
        }
        std::size_t at = t.xdataStart();
        for (const std::string& name : names) {
            // Names are looked up in the LAYER table, so every layer record must already exist;
            // unknown names only produce a warning.
            KtDbSlot* layer = impl_.recordByName("LAYER", name);
            if (!layer) {
                warn("viewport " + hexOf(s->handle) + " freezes layer \"" + name +
                     "\", which the drawing does not define; it is left out");
                continue;
            }
            // The pointers go before the extended data, in the order the names appeared.
            t.insert(at++, 331, hexOf(layer->handle));
        }
        s->object->groupsReplaced();
    }

    // Entities of one container in order: vertices, attributes and the closing SEQEND
    // belong to the polyline or insert they follow.
    void upgradeSequence(const std::vector<KtDbSlot*>& list, KtDbSlot* fixedOwner) {
        KtDbSlot* parent = nullptr;
        for (KtDbSlot* s : list) {
            if (!s || !s->object)
                continue;
            const std::string& type = s->object->dxfName();
            // Inside a block the owner is the block record. At top level, 67 = 1 selects the paper
            // space record and anything else the model space record.
            KtDbSlot* owner = fixedOwner;
            if (!owner)
                owner = s->object->tags().intOr(67, 0) == 1 ? paperRecord_ : modelRecord_;
            if (type == "VERTEX" || type == "ATTRIB" || type == "SEQEND") {
                // For example, INSERT with 66 = 1, ATTRIB, ATTRIB, SEQEND, LINE: the attributes
                // and SEQEND are owned by the insert, and the LINE by its space.
                if (parent)
                    owner = parent;
                else
                    warn(type + " at handle " + hexOf(s->handle) +
                         " follows no polyline or insert; it is kept in its space");
                upgradeEntity(s, owner);
                // SEQEND closes the sequence; consecutive vertices or attributes keep the same
                // parent until then.
                if (type == "SEQEND")
                    parent = nullptr;
                continue;
            }
            upgradeEntity(s, owner);
            if (type == "VIEWPORT")
                addFrozenLayers(s);
            // Any other entity ends the current sequence; only a POLYLINE, or an INSERT whose 66
            // is 1, starts a new one.
            parent = nullptr;
            if (type == "POLYLINE" || (type == "INSERT" && s->object->tags().intOr(66, 0) == 1))
                parent = s;
        }
    }

    void upgradeBlocks() {
        for (KtDbBlockInfo& b : impl_.blocks) {
            // BLOCK and ENDBLK are owned by the block's record, like the entities between them.
            upgradeEntity(b.begin, b.record);
            upgradeSequence(b.entities, b.record);
            upgradeEntity(b.end, b.record);
        }
    }

    // Top-level entities have no fixed owner, so each takes its space from group 67.
    void upgradeEntities() { upgradeSequence(impl_.entities, nullptr); }

    // ---- Objects ------------------------------------------------------------------------

    KtDbTagList
    dictionaryGroups(const KtDbSlot* self, const KtDbSlot* owner,
                     std::initializer_list<std::pair<std::string_view, KtDbSlot*>> entries) {
        // Only a dictionary with an owner gets a reactor list naming it; the root's owner group is
        // "0". Each entry is a 3 name followed by a 350 pointer.
        KtDbTagList t;
        t.append(5, hexOf(self->handle));
        if (owner) {
            t.append(102, "{ACAD_REACTORS");
            t.append(330, hexOf(owner->handle));
            t.append(102, "}");
        }
        t.append(330, hexOf(owner ? owner->handle : 0));
        t.append(100, "AcDbDictionary");
        t.append(281, "1");
        for (const auto& [name, slot] : entries) {
            t.append(3, name);
            t.append(350, hexOf(slot->handle));
        }
        return t;
    }

    // The header's pair of coordinates, or the fallback text.
    std::pair<std::string, std::string> headerPoint(std::string_view name, std::string_view x,
                                                    std::string_view y) const {
        // Reads the 10 and 20 groups up to the next variable, falling back per coordinate. For
        // example, $LIMMAX with 10 "420.0", 20 "297.0" gives ("420.0", "297.0"), and an absent
        // $LIMMAX gives ("12.0", "9.0").
        long i = impl_.headerVarIndex(name);
        std::string px(x), py(y);
        if (i < 0)
            return {px, py};
        for (std::size_t k = static_cast<std::size_t>(i) + 1;
             k < impl_.header.size() && impl_.header.code(k) != 9; ++k) {
            if (impl_.header.code(k) == 10)
                px = impl_.header.value(k);
            else if (impl_.header.code(k) == 20)
                py = impl_.header.value(k);
        }
        return {px, py};
    }

    KtDbTagList layoutGroups(const KtDbSlot* self, std::string_view name, int tab,
                             const KtDbSlot* record, bool model) {
        // $MEASUREMENT = 1 sets the plot settings' 72 group to 1 (metric); any other value sets 0.
        bool metric = db_.headerInt("$MEASUREMENT", 0) == 1;
        // The model layout takes the drawing limits and the paper layout the paper space limits.
        auto lo = headerPoint(model ? "$LIMMIN" : "$PLIMMIN", "0.0", "0.0");
        auto hi = headerPoint(model ? "$LIMMAX" : "$PLIMMAX", "12.0", "9.0");
        KtDbTagList t;
        t.append(5, hexOf(self->handle));
        t.append(102, "{ACAD_REACTORS");
        t.append(330, hexOf(layoutDict_->handle));
        t.append(102, "}");
        t.append(330, hexOf(layoutDict_->handle));
        t.append(100, "AcDbPlotSettings");
        for (int c : {1, 2, 4, 6})
            t.append(c, c == 2 ? "none_device" : "");
        for (int c : {40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 140, 141})
            t.append(c, "0.0");
        t.append(142, "1.0");
        t.append(143, "1.0");
        t.append(70, model ? "1712" : "688");
        t.append(72, metric ? "1" : "0");
        t.append(73, "0");
        t.append(74, model ? "0" : "5");
        t.append(7, "");
        t.append(75, model ? "0" : "16");
        t.append(147, "1.0");
        t.append(148, "0.0");
        t.append(149, "0.0");
        t.append(100, "AcDbLayout");
        t.append(1, name);
        t.append(70, "1");
        t.append(71, ktdbFormatInt(tab));
        t.append(10, lo.first);
        t.append(20, lo.second);
        t.append(11, hi.first);
        t.append(21, hi.second);
        for (int c : {12, 22, 32})
            t.append(c, "0.0");
        for (int c : {14, 24, 34})
            t.append(c, "1e+20");
        for (int c : {15, 25, 35})
            t.append(c, "-1e+20");
        t.append(146, "0.0");
        for (int c : {13, 23, 33})
            t.append(c, "0.0");
        t.append(16, "1.0");
        t.append(26, "0.0");
        t.append(36, "0.0");
        t.append(17, "0.0");
        t.append(27, "1.0");
        t.append(37, "0.0");
        t.append(76, "0");
        // The layout points back at its block record, which points at it through its 340 group.
        t.append(330, hexOf(record->handle));
        // Only the model layout names the "*Active" viewport record, and only if the file has one.
        if (model)
            if (KtDbSlot* active = impl_.recordByName("VPORT", "*Active"))
                t.append(331, hexOf(active->handle));
        return t;
    }

    // The root dictionary with the groups, the two layouts and the plot style names ("Normal"
    // the default), placed before any objects the file had.
    void buildObjects() {
        // The root has no owner. Each dictionary below it lists the root as reactor and owner, so
        // the tree is complete once every slot is placed.
        place(root_, "DICTIONARY",
              dictionaryGroups(root_, nullptr,
                               {{"ACAD_GROUP", groupDict_},
                                {"ACAD_LAYOUT", layoutDict_},
                                {"ACAD_PLOTSTYLENAME", plotStyleDict_}}),
              false);
        place(groupDict_, "DICTIONARY", dictionaryGroups(groupDict_, root_, {}), false);
        place(layoutDict_, "DICTIONARY",
              dictionaryGroups(layoutDict_, root_,
                               {{"Layout1", paperLayout_}, {"Model", modelLayout_}}),
              false);
        // The dictionary with default keeps the plain dictionary groups, then its own subclass
        // with Normal as the default.
        KtDbTagList ps = dictionaryGroups(plotStyleDict_, root_, {{"Normal", normal_}});
        ps.append(100, "AcDbDictionaryWithDefault");
        ps.append(340, hexOf(normal_->handle));
        place(plotStyleDict_, "ACDBDICTIONARYWDFLT", std::move(ps), false);
        KtDbTagList normal;
        normal.append(5, hexOf(normal_->handle));
        normal.append(102, "{ACAD_REACTORS");
        normal.append(330, hexOf(plotStyleDict_->handle));
        normal.append(102, "}");
        normal.append(330, hexOf(plotStyleDict_->handle));
        place(normal_, "ACDBPLACEHOLDER", std::move(normal), false);
        place(modelLayout_, "LAYOUT", layoutGroups(modelLayout_, "Model", 0, modelRecord_, true),
              false);
        place(paperLayout_, "LAYOUT", layoutGroups(paperLayout_, "Layout1", 1, paperRecord_, false),
              false);

        // The new objects come first, the root leading, and the file's own objects follow in their
        // order.
        std::vector<KtDbSlot*> objects{root_,   groupDict_,   layoutDict_, plotStyleDict_,
                                       normal_, modelLayout_, paperLayout_};
        objects.insert(objects.end(), impl_.objects.begin(), impl_.objects.end());
        impl_.objects = std::move(objects);
    }

    // The classes of the object types the upgrade brought in.
    void buildClasses() {
        static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kClasses{{
            {"ACDBDICTIONARYWDFLT", "AcDbDictionaryWithDefault"},
            {"ACDBPLACEHOLDER", "AcDbPlaceHolder"},
            {"LAYOUT", "AcDbLayout"},
        }};
        for (const auto& [dxf, cls] : kClasses) {
            bool present = false;
            // A class counts as present when any 1 group in the class list names its DXF name, so
            // a rerun adds none twice.
            for (std::size_t i = 0; i + 1 < impl_.classes.size(); ++i)
                if (impl_.classes.code(i) == 1 && impl_.classes.value(i) == dxf)
                    present = true;
            if (present)
                continue;
            impl_.classes.append(0, "CLASS");
            impl_.classes.append(1, dxf);
            impl_.classes.append(2, cls);
            impl_.classes.append(3, "Brisko Database Classes");
            impl_.classes.append(90, "0");
            impl_.classes.append(280, "0");
            impl_.classes.append(281, "0");
        }
    }

    void finish() {
        // The header's seed becomes the first handle no slot uses, after all the handles this
        // upgrade gave out.
        while (impl_.slotOf(impl_.nextHandle))
            ++impl_.nextHandle;
        db_.setHeaderVar("$HANDSEED", 5, hexOf(impl_.nextHandle));
        // Tables, records and handles have all changed, so every lookup index is rebuilt on next
        // use.
        impl_.markIndexesDirty();
    }
};

} // namespace

// Runs the whole upgrade in one call; nothing is returned, and problems arrive only as warnings.
void ktdxfUpgradeFromR12(KtDbDatabase& db, KtDbFileReport* report) {
    R12Upgrade(db, report).run();
}
