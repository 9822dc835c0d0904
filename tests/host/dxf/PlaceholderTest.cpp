/*
 * A test that always passes; it only shows that this file compiles and links into the test runner.
 */
#include <gtest/gtest.h>
TEST(DxfPlaceholder, Builds) {
    SUCCEED();
}
