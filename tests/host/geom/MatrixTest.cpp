#include "KtGeMatrix3d.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

void expectPoint(const KtGePoint3d& p, double x, double y, double z) {
    EXPECT_NEAR(p.x, x, 1e-9);
    EXPECT_NEAR(p.y, y, 1e-9);
    EXPECT_NEAR(p.z, z, 1e-9);
}

TEST(Matrix, ComposesRightToLeftAndInverts) {
    // Scale by 2, then turn a quarter, then move by (10, 0).
    KtGeMatrix3d m = KtGeMatrix3d::translation(10, 0, 0) *
                     KtGeMatrix3d::rotationZ(std::numbers::pi / 2) * KtGeMatrix3d::scaling(2, 2, 2);
    expectPoint(m.transform({1, 0, 0}), 10, 2, 0);
    KtGeMatrix3d inv;
    ASSERT_TRUE(m.inverse(inv));
    expectPoint(inv.transform({10, 2, 0}), 1, 0, 0);
    EXPECT_TRUE((m * inv).isIdentity(1e-9));
    KtGeMatrix3d flat = KtGeMatrix3d::scaling(1, 0, 1);
    EXPECT_FALSE(flat.inverse(inv));
}

TEST(Matrix, PlaneToWorldFollowsTheArbitraryAxisRule) {
    EXPECT_TRUE(KtGeMatrix3d::planeToWorld({0, 0, 1}).isIdentity());
    // Facing down: x turns to -x, y stays.
    KtGeMatrix3d down = KtGeMatrix3d::planeToWorld({0, 0, -1});
    expectPoint(down.transform({1, 2, 3}), -1, 2, -3);
    // Facing along world x: the plane's x axis is world y, its y axis world z.
    KtGeMatrix3d side = KtGeMatrix3d::planeToWorld({1, 0, 0});
    expectPoint(side.transform({1, 2, 3}), 3, 1, 2);
}

} // namespace
