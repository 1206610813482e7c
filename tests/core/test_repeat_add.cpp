// Fast-forwarded float additions against the additions made one by one.
#include "effects/FxRepeatAdd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace lmd;

namespace {

uint32_t Bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Compares after every power of two, every 997th addition and the last.
void ExpectSame(float acc, float step, uint64_t count) {
    float slow = acc;
    for (uint64_t i = 1; i <= count; ++i) {
        slow = slow + step;
        if (i != count && (i & (i - 1)) != 0 && i % 997 != 0) continue;
        ASSERT_EQ(Bits(RepeatAdd(acc, step, i)), Bits(slow))
            << "acc " << acc << " step " << step << " count " << i;
    }
}

} // namespace

TEST(RepeatAdd, MatchesAdditionsOneByOne) {
    const float ulp1 = std::ldexp(1.0f, -23); // the unit of [1, 2)
    struct tCase {
        float acc, step;
        uint64_t count;
    } cases[] = {
        {0.0f, 1.0f / 3, 100000},             // a star ramp from zero
        {0.0f, 0.7f / 10000, 30000},          // past its top
        {0.7f, -0.7f / 10000, 30000},         // coming down, and below zero
        {0.0f, 1e-7f, 300000},                // steps that stop adding once the sum grows
        {1.0f, -0.4f * ulp1, 10},             // below 1 the grid is finer: not a stall
        {1.0f, 0.4f * ulp1, 10},              // a stall
        {1.0f, 0.5f * ulp1, 10},              // a tie from an even mantissa
        {1.0f + ulp1, 0.5f * ulp1, 10},       // a tie from an odd mantissa
        {1.0f + ulp1, 1.5f * ulp1, 100},      // ties of odd multiples
        {1.0f + 2 * ulp1, 2.5f * ulp1, 100},  // ties of even multiples
        {1.0f + 2 * ulp1, -2.5f * ulp1, 100}, // the same going down
        {-1.5f, -1.5f * ulp1, 5000},          // negative sums grow the same way
        {-1.5f, 3.0f * ulp1, 5000},
        {1.0f - ulp1 / 2, 0.75f * ulp1, 100}, // across a power of two
        {3 * ulp1, -ulp1, 10},                // to zero and past it
        {1e-40f, 1e-41f, 1000},               // subnormals
        {0x1.fffffcp127f, 1e37f, 10},         // to infinity
        {1.0f, std::numeric_limits<float>::quiet_NaN(), 3},
        {std::numeric_limits<float>::infinity(), -1.0f, 3},
        {5.0f, 0.0f, 7},
        {5.0f, 1.0f, 0},
    };
    for (const tCase& c : cases) ExpectSame(c.acc, c.step, c.count);
}

TEST(RepeatAdd, MatchesOnRandomSumsAndSteps) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int n = 0; n < 400; ++n) {
        const float acc =
            n % 5 == 0 ? 0.0f
                       : static_cast<float>((unit(rng) - 0.5) *
                                            std::ldexp(1.0, static_cast<int>(rng() % 60) - 30));
        // Steps from far below the unit of the sum to above the sum, either sign.
        float step = static_cast<float>(std::ldexp(unit(rng) + 0.5, -static_cast<int>(rng() % 40)));
        if (acc != 0.0f) step *= std::fabs(acc);
        if (rng() % 4 == 0) { // an exact tie: an odd number of half units of the sum
            int e;
            std::frexp(std::fabs(acc) + 1e-30f, &e);
            step = static_cast<float>(std::ldexp(2.0 * (rng() % 8) + 1.0, e - 25));
        }
        if (rng() % 2) step = -step;
        ExpectSame(acc, step, 1 + rng() % 20000);
    }
}
