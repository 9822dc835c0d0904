#include "KtDbDatabase.h"
#include "KtDbDatabaseReactor.h"
#include "KtEdLayerTableChanges.h"

#include <gtest/gtest.h>

namespace {

struct TableEvents : KtDbDatabaseReactor {
    int heard = 0;
    const KtDbDatabase* from = nullptr;
    void layerTableChanged(const KtDbDatabase* db) override {
        ++heard;
        from = db;
    }
};

// Each announcement reaches the reactors of the database it names once, and no other
// database's; a reactor that was removed hears nothing more.
TEST(LayerTableChanges, EachAnnouncementIsHeardOnceByTheReactorsOfThatDrawing) {
    KtDbDatabase db, other;
    TableEvents first, second, elsewhere;
    db.addReactor(&first);
    db.addReactor(&second);
    db.addReactor(&second); // kept once
    other.addReactor(&elsewhere);

    ktedAnnounceLayerTableChanged(&db);
    EXPECT_EQ(first.heard, 1);
    EXPECT_EQ(second.heard, 1);
    EXPECT_EQ(first.from, &db);
    ktedAnnounceLayerTableChanged(&db);
    EXPECT_EQ(first.heard, 2);
    EXPECT_EQ(elsewhere.heard, 0);

    db.removeReactor(&first);
    ktedAnnounceLayerTableChanged(&db);
    EXPECT_EQ(first.heard, 2);
    EXPECT_EQ(second.heard, 3);
    db.removeReactor(&second);
    other.removeReactor(&elsewhere);
}

} // namespace
