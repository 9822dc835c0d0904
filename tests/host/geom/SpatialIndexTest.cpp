// The pick index kept up to date entity by entity: an index handed over by a caller (as the
// drawing view does) or built by a walk answers for the drawing as it is after changes,
// erases and their undoing, keeps the drawing order, and stays right when so many entities
// changed that it makes its grid anew.

#include "DrawingBuilders.h"
#include "GeomDrawing.h"
#include "KtDbDatabase.h"
#include "KtDbEntity.h"
#include "KtGePicker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace geomtest;

void edit(KtDbObjectId id, const std::function<void(KtDbEntity&)>& change) {
    KtDbEntity* e = nullptr;
    ASSERT_EQ(ktdbOpenObject(e, id, KtDb::kForWrite, true), Morv::eOk);
    change(*e);
    e->close();
}

// Moves an upright line to another x.
void moveTo(KtDbEntity& e, double x) {
    e.tagsForWrite().set(static_cast<std::size_t>(e.tags().find(10)), std::to_string(x));
    e.tagsForWrite().set(static_cast<std::size_t>(e.tags().find(11)), std::to_string(x));
}

// The index's candidates at a point, as the walk of the block would give them.
std::vector<KtDbObjectId> at(const KtGeSpatialIndex& index, double x, double y) {
    std::vector<KtDbObjectId> out;
    index.query({x, y, 0}, 0.1, out);
    return out;
}

// Lines i from (i, 0) to (i, 1), and a wide one along y = 0.5 drawn last.
std::unique_ptr<KtDbDatabase> lines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
        text += line("0", i, 0, i, 1);
    text += line("0", -1, 0.5, n, 0.5);
    return load(drawing("", "", text));
}

TEST(SpatialIndex, AHandedOverIndexFollowsChangesErasesAndTheirUndoing) {
    auto db = lines(10);
    ASSERT_TRUE(db);
    const KtDbObjectId ms = db->modelSpaceId();
    const std::vector<KtDbObjectId> ids = KtGeDrawWalker::topLevelEntities(ms);
    const KtDbObjectId wide = ids.back();
    KtGeDrawWalker all;
    all.setLayerRules(false);

    KtGeSpatialIndex built;
    ASSERT_EQ(built.build(ms, all), Morv::eOk);
    // The same entries handed over: the index answers as the one it built itself.
    std::vector<KtGeSpatialIndex::Entry> entries;
    all.walk(ms, [&](const KtGeDrawItem& item) {
        entries.push_back({item.entity, item.shape.extents()});
        return true;
    });
    KtGeSpatialIndex index;
    index.assign(entries);
    EXPECT_EQ(at(index, 3, 0.5), at(built, 3, 0.5));
    EXPECT_EQ(at(index, 3, 0.5), (std::vector<KtDbObjectId>{ids[3], wide}));

    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<KtDbObjectId> changed; // a null id stands for the added line
        double x, y;
        std::vector<KtDbObjectId> expected; // the same
    };
    KtDbObjectId added;
    const Step steps[] = {
        {"erased",
         [&] { edit(ids[3], [](KtDbEntity& e) { e.erase(); }); },
         {ids[3]},
         3,
         0.5,
         {wide}},
        {"back from the erase: in its place, under the wide line",
         [&] { edit(ids[3], [](KtDbEntity& e) { e.erase(false); }); },
         {ids[3]},
         3,
         0.5,
         {ids[3], wide}},
        {"moved away",
         [&] { edit(ids[4], [](KtDbEntity& e) { moveTo(e, 100); }); },
         {ids[4]},
         4,
         0.5,
         {wide}},
        {"where it went", [] {}, {}, 100, 0.5, {ids[4]}},
        {"added: drawn last",
         [&] {
             added = addLine(ms, db->layerZero(), {3, -1, 0}, {3, 2, 0});
         },
         {},
         3,
         0.5,
         {ids[3], wide}},
        {"once the index hears of it", [] {}, {KtDbObjectId()}, 3, 0.5, {ids[3], wide, {}}},
    };
    for (const Step& step : steps) {
        step.change();
        std::vector<KtDbObjectId> changed = step.changed;
        for (KtDbObjectId& id : changed)
            if (id.isNull())
                id = added;
        index.update(changed, all);
        std::vector<KtDbObjectId> expected = step.expected;
        for (KtDbObjectId& id : expected)
            if (id.isNull())
                id = added;
        EXPECT_EQ(at(index, step.x, step.y), expected) << step.what;
    }
}

TEST(SpatialIndex, ManyChangesMakeTheGridAnewAndKeepTheAnswers) {
    constexpr int kLines = 10000;
    auto db = lines(kLines);
    ASSERT_TRUE(db);
    const KtDbObjectId ms = db->modelSpaceId();
    const std::vector<KtDbObjectId> ids = KtGeDrawWalker::topLevelEntities(ms);
    KtGeDrawWalker all;
    all.setLayerRules(false);
    KtGeSpatialIndex index;
    ASSERT_EQ(index.build(ms, all), Morv::eOk);

    // Half the lines change places with the other end of the row, in batches, past the
    // point where the grid is made anew.
    auto placeOf = [&](int i) { return i % 2 == 0 ? kLines - 1 - i + 0.5 : double(i); };
    std::vector<KtDbObjectId> moved;
    for (int i = 0; i < kLines; i += 2) {
        edit(ids[static_cast<std::size_t>(i)], [&](KtDbEntity& e) { moveTo(e, placeOf(i)); });
        moved.push_back(ids[static_cast<std::size_t>(i)]);
        if (moved.size() == 1000) {
            index.update(moved, all);
            moved.clear();
        }
    }
    index.update(moved, all);
    for (int i : {0, 1, 2, 4998, 4999, kLines - 2, kLines - 1}) {
        const KtDbObjectId id = ids[static_cast<std::size_t>(i)];
        std::vector<KtDbObjectId> found = at(index, placeOf(i), 0.25);
        EXPECT_NE(std::find(found.begin(), found.end(), id), found.end()) << "line " << i;
        if (i % 2 == 0) {
            found = at(index, i, 0.25);
            EXPECT_EQ(std::find(found.begin(), found.end(), id), found.end()) << "line " << i;
        }
    }
}

} // namespace
