#pragma once

// Whole-drawing consistency checks shared by the new-drawing and R12 upgrade tests.

#include "DxfTestSupport.h"
#include "KtDbDatabase.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace drawing_checks {

// Every live object of the file structure, in file order.
inline std::vector<KtDbSlot*> liveObjects(KtDbDatabase& db) {
    std::vector<KtDbSlot*> out;
    auto add = [&](KtDbSlot* s) {
        if (s && s->object && !s->erased)
            out.push_back(s);
    };
    KtDbDatabase::Impl& impl = db.impl();
    for (KtDbTableInfo& t : impl.tables) {
        add(t.table);
        for (KtDbSlot* r : t.records)
            add(r);
    }
    for (KtDbBlockInfo& b : impl.blocks) {
        add(b.begin);
        for (KtDbSlot* e : b.entities)
            add(e);
        add(b.end);
    }
    for (KtDbSlot* e : impl.entities)
        add(e);
    for (KtDbSlot* o : impl.objects)
        add(o);
    return out;
}

inline std::string describe(const KtDbSlot* s) {
    return s->object->dxfName() + " " + KtDbHandle(s->handle).ascii();
}

// Faults of handles: an object whose handle group is missing or differs from its slot, a
// handle used twice, or one not below $HANDSEED.
inline std::vector<std::string> handleFaults(KtDbDatabase& db) {
    std::vector<std::string> faults;
    std::unordered_set<std::uint64_t> seen;
    std::uint64_t seed = KtDbHandle(db.headerVar("$HANDSEED").value_or("")).value();
    for (KtDbSlot* s : liveObjects(db)) {
        const KtDbTagList& t = s->object->tags();
        long i = t.findData(s->object->dxfName() == "DIMSTYLE" ? 105 : 5);
        if (i < 0 || KtDbHandle(t.value(static_cast<std::size_t>(i))).value() != s->handle)
            faults.push_back(describe(s) + ": handle group missing or different");
        if (!seen.insert(s->handle).second)
            faults.push_back(describe(s) + ": handle used twice");
        if (s->handle >= seed)
            faults.push_back(describe(s) + ": handle not below $HANDSEED");
    }
    return faults;
}

// Pointer groups that name no live object.
inline std::vector<std::string> danglingPointers(KtDbDatabase& db) {
    std::vector<std::string> faults;
    for (KtDbSlot* s : liveObjects(db)) {
        const KtDbTagList& t = s->object->tags();
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (!ktdbIsPointerCode(t.code(i)) || t.value(i) == "0")
                continue;
            KtDbObjectId id = s->object->idFromHandleText(t.value(i));
            if (!id.isValid() || id.isErased())
                faults.push_back(describe(s) + ": group " + std::to_string(t.code(i)) + " " +
                                 std::string(t.value(i)));
        }
    }
    return faults;
}

// The subclass markers of an object in order.
inline std::vector<std::string> markersOf(const KtDbSlot* s) {
    std::vector<std::string> out;
    const KtDbTagList& t = s->object->tags();
    for (std::size_t i = 0; i < t.xdataStart(); ++i)
        if (t.code(i) == 100)
            out.emplace_back(t.value(i));
    return out;
}

// The id a dictionary keeps under a name (the pointer that follows "3 name").
inline KtDbObjectId dictionaryEntry(KtDbObjectId dict, std::string_view name) {
    if (!dict.isValid())
        return {};
    const KtDbTagList& t = dict.slot()->object->tags();
    for (std::size_t i = 0; i + 1 < t.size(); ++i)
        if (t.code(i) == 3 && t.value(i) == name)
            return dict.slot()->object->idFromHandleText(t.value(i + 1));
    return {};
}

// The value of the first group with this code after the given subclass marker.
inline std::string valueAfterMarker(KtDbObjectId id, std::string_view marker, int code) {
    const KtDbTagList& t = id.slot()->object->tags();
    long m = -1;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t.code(i) == 100 && t.value(i) == marker)
            m = static_cast<long>(i);
    if (m < 0)
        return "<no " + std::string(marker) + ">";
    long i = t.find(code, static_cast<std::size_t>(m));
    return i < 0 ? "<none>" : std::string(t.value(static_cast<std::size_t>(i)));
}

inline KtDbObjectId ownerOf(KtDbObjectId id) {
    return id.slot()->object->ownerId();
}

// The object that the first group with this code after the marker points at.
inline KtDbObjectId pointerAfterMarker(KtDbObjectId id, std::string_view marker, int code) {
    return id.slot()->object->idFromHandleText(valueAfterMarker(id, marker, code));
}

// Model and paper space: each block record names its layout (340), the layout names it back
// (330 of AcDbLayout) and belongs to ACAD_LAYOUT in the root dictionary; BLOCK and ENDBLK
// belong to the record.
inline void expectSpacesLinkedToLayouts(KtDbDatabase& db) {
    KtDbObjectId root = db.namedObjectsDictionaryId();
    KtDbObjectId layouts = dictionaryEntry(root, "ACAD_LAYOUT");
    ASSERT_TRUE(layouts.isValid());
    EXPECT_EQ(ownerOf(layouts), root);
    EXPECT_TRUE(dictionaryEntry(root, "ACAD_GROUP").isValid());
    struct Space {
        KtDbObjectId record;
        const char* layout;
    };
    for (Space sp : {Space{db.modelSpaceId(), "Model"}, Space{db.paperSpaceId(), "Layout1"}}) {
        ASSERT_TRUE(sp.record.isValid()) << sp.layout;
        KtDbObjectId layout = dictionaryEntry(layouts, sp.layout);
        ASSERT_TRUE(layout.isValid()) << sp.layout;
        EXPECT_EQ(layout.slot()->object->dxfName(), "LAYOUT");
        EXPECT_EQ(ownerOf(layout), layouts);
        EXPECT_EQ(pointerAfterMarker(sp.record, "AcDbBlockTableRecord", 340), layout) << sp.layout;
        EXPECT_EQ(pointerAfterMarker(layout, "AcDbLayout", 330), sp.record) << sp.layout;
        KtDbBlockInfo* block = db.impl().blockOf(sp.record.slot());
        ASSERT_NE(block, nullptr) << sp.layout;
        EXPECT_EQ(ownerOf(KtDbObjectId(block->begin)), sp.record);
        EXPECT_EQ(ownerOf(KtDbObjectId(block->end)), sp.record);
    }
}

// The plot style name dictionary holds placeholders, "Normal" its default, and every layer
// names Normal as its plot style.
inline void expectNormalPlotStyle(KtDbDatabase& db) {
    KtDbObjectId dict = db.plotStyleNameDictionaryId();
    ASSERT_TRUE(dict.isValid());
    EXPECT_EQ(dict.slot()->object->dxfName(), "ACDBDICTIONARYWDFLT");
    KtDbObjectId normal = dictionaryEntry(dict, "Normal");
    ASSERT_TRUE(normal.isValid());
    EXPECT_EQ(normal.slot()->object->dxfName(), "ACDBPLACEHOLDER");
    EXPECT_EQ(ownerOf(normal), dict);
    EXPECT_EQ(pointerAfterMarker(dict, "AcDbDictionaryWithDefault", 340), normal);
    for (KtDbSlot* layer : db.impl().table("LAYER")->records)
        EXPECT_EQ(pointerAfterMarker(KtDbObjectId(layer), "AcDbLayerTableRecord", 390), normal)
            << describe(layer);
}

// Saves, loads the text into a fresh database and checks that it holds the same groups in
// the same structure, and that saving again gives the same text.
inline void expectRoundTrip(KtDbDatabase& db) {
    std::string first = saveDxf(db);
    KtDbFileReport report;
    std::unique_ptr<KtDbDatabase> again = loadDxf(first, &report);
    ASSERT_TRUE(again) << report.error;
    EXPECT_EQ(report.warnings, std::vector<std::string>{});
    EXPECT_EQ(dumpGroups(*again), dumpGroups(db));
    EXPECT_EQ(saveDxf(*again), first);
}

} // namespace drawing_checks
