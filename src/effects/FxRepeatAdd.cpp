#include "FxRepeatAdd.h"

#include <cmath>

namespace lmd {

namespace {

constexpr double kTop = 0x1p24; // the mantissas of one binade are the integers 2^23 ... 2^24 - 1

// While acc and every exact sum stay within one binade [2^23 U, 2^24 U) of unit U, each
// addition rounds to the nearest multiple of U, so it adds the same integer multiple d of U.
// A step of exactly (m + 1/2) U is a tie, rounded to the even multiple: from an even
// mantissa every addition adds the even one of m and m + 1. Returns false where this does not
// apply (zero, subnormal or the top binade, a tie from an odd mantissa); otherwise the
// number of additions from here that add d U, and the value after `take` of them (at most
// `count`) through `after`.
bool Run(float acc, float step, uint64_t count, uint64_t& take, float& after) {
    if (acc == 0.0f || step == 0.0f || !std::isfinite(acc) || !std::isfinite(step)) return false;
    const double mag = std::fabs(static_cast<double>(acc));
    if (mag < 0x1p-100) return false;
    int e;
    std::frexp(mag, &e); // mag in [2^(e-1), 2^e)
    if (e >= 128) return false;
    const double unit = std::ldexp(1.0, e - 24);
    const double a = mag / unit;                                  // integer mantissa
    const double r = std::fabs(static_cast<double>(step)) / unit; // exact: unit is a power of 2
    const double m = std::floor(r);
    double d;
    if (r - m == 0.5) {
        if (std::fmod(a, 2.0) != 0.0) return false;
        d = std::fmod(m, 2.0) == 0.0 ? m : m + 1.0;
    } else {
        d = r - m < 0.5 ? m : m + 1.0;
    }
    const bool grows = (step > 0.0f) == (acc > 0.0f);
    // Addition i (from 1) starts at a ± (i - 1) d; its exact sum must stay in the binade, with
    // a unit to spare at the top (below the binade the grid is finer). Where d >= 1, r >= 1/2
    // and a ± r is exact in double.
    const double room = grows ? ((kTop - 1.0) - a) - r : (a - kTop / 2) - r;
    if (room < 0.0) return false;
    uint64_t steps = count; // d = 0: every addition rounds back to acc
    if (d != 0.0) {
        const double more = std::floor(room / d);
        if (more < static_cast<double>(count)) steps = static_cast<uint64_t>(more) + 1;
    }
    take = steps < count ? steps : count;
    const double moved = static_cast<double>(take) * d;
    const double result = (grows ? a + moved : a - moved) * unit;
    after = static_cast<float>(acc > 0.0f ? result : -result);
    return true;
}

} // namespace

float RepeatAdd(float acc, float step, uint64_t count) {
    while (count > 0) {
        uint64_t take;
        float after;
        if (Run(acc, step, count, take, after) && take > 1) {
            acc = after;
            count -= take;
        } else {
            acc = acc + step;
            --count;
        }
    }
    return acc;
}

} // namespace lmd
