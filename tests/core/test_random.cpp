/*
 * Checks the shared generator: each RandomInt(n) advances the 32-bit state by S * 134775813 + 1
 * mod 2^32 and returns the top 32 bits of S * n. Draws therefore stay below n, and RandomInt(1)
 * gives 0.
 */
#include "foundation/Random.h"

#include <gtest/gtest.h>

using namespace lmd;

TEST(Random, FollowsTheLinearCongruentialSequence) {
    SetRandomState(0);
    // S1 = 1: (1 * 10) >> 32 = 0; S2 = 134775814: (134775814 * 10) >> 32 = 0
    EXPECT_EQ(RandomInt(10), 0u);
    EXPECT_EQ(RandomState(), 1u);
    EXPECT_EQ(RandomInt(10), 0u);
    EXPECT_EQ(RandomState(), 134775814u);
    SetRandomState(0xFFFFFFFFu);
    // S = 0xFFFFFFFF * 134775813 + 1 mod 2^32 = -134775813 + 1 mod 2^32 = 4160191484
    EXPECT_EQ(RandomInt(1000), static_cast<uint32_t>((uint64_t(4160191484u) * 1000) >> 32));
    EXPECT_EQ(RandomState(), 4160191484u);
}

TEST(Random, DrawsStayBelowN) {
    SetRandomState(12345);
    for (int i = 0; i < 10000; ++i) EXPECT_LT(RandomInt(7), 7u);
    EXPECT_EQ(RandomInt(1), 0u);
}
