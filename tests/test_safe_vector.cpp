/*
 * Checks that a vector keeps its base, the index of its first element, when built empty, appended
 * to, cleared or copied, also when nested.
 */
#include <gtest/gtest.h>

#include "core/safe_vector.h"

namespace trirefine {

TEST(SafeVector, KeepsItsBaseThroughBuildAppendClearAndCopy) {
    SafeVector<int> empty(0, 0, -1);
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.base(), -1);

    SafeVector<int> v(0, 0, 5);
    v.push_back(7);
    EXPECT_EQ(v[5], 7);
    v.clear();
    EXPECT_EQ(v.base(), 5);
    v.push_back(9);
    EXPECT_EQ(v[5], 9);

    // Assignment replaces base, size and contents together: three ones become two fours at -1 and
    // 0.
    SafeVector<int> target(3, 1);
    SafeVector<int> shell(2, 4, -1);
    target = shell;
    EXPECT_EQ(target.base(), -1);
    EXPECT_EQ(target.size(), 2u);
    EXPECT_EQ(target[-1], 4);
    EXPECT_EQ(target[0], 4);

    SafeVector<SafeVector<int>> block(2, SafeVector<int>(1, 3, -1));
    const SafeVector<SafeVector<int>> copy = block;
    EXPECT_EQ(copy[1].base(), -1);
    EXPECT_EQ(copy[1][-1], 3);
}

}  // namespace trirefine
