// The plain versions of the effects' hot loops: one value at a time, in the order of the
// definitions. The vector versions must give exactly these bits.
#include "FxKernels.h"

#include "FxPixel.h"

#include "../foundation/Random.h"

#include <cmath>

namespace lmd {

namespace {

// nearbyint in the default rounding mode for |x| < 2^52, NaN and the sign of zero kept, in a
// form the compiler vectorises: adding and removing 2^52 drops the fraction, rounding halves
// to even.
inline double NearestEven(double x) {
    return std::copysign((std::fabs(x) + 0x1p52) - 0x1p52, x);
}

// x / 9 rounded to float equals x * (1 / 9) rounded to float for every float x (checked for
// all 2^32 bit patterns): the double product never lands on the other side of a float
// rounding boundary.
constexpr double kNinth = 1.0 / 9.0;

} // namespace

// For the integers 0 ... n (n at most 255) the product with 1 / n rounds to the same float as
// the quotient (the tests check every pair), and multiplies are much cheaper than divides.
void PosterizeValuesPlain(float* p, size_t count, double levels) {
    const double inverse = 1.0 / levels;
    for (size_t i = 0; i < count; ++i) {
        const double c = ClampKeepNaN(p[i], 0.0f, 1.0f);
        p[i] = Store(NearestEven(c * levels) * inverse);
    }
}

void RootValuesPlain(float* p, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const float v = p[i];
        p[i] = v >= 0.0f ? Store(std::sqrt(static_cast<double>(v))) : 0.0f;
    }
}

void SharpenRowPlain(const float* s, float* out, size_t w) {
    for (size_t x = 1; x + 1 < w; ++x)
        out[x] = Store((s[x] - (static_cast<double>(s[x - 1]) + s[x + 1]) * 0.25) / 0.5);
}

void NoiseValuesPlain(float* p, size_t count, uint32_t state) {
    for (size_t i = 0; i < count; ++i) {
        const int k = static_cast<int>(RandomIntFrom(state, 10));
        p[i] = Store(p[i] + (k - 5) / 100.0);
    }
}

float LargestAboveZeroPlain(const float* p, size_t count) {
    float m = 0.0f;
    for (size_t i = 0; i < count; ++i)
        if (p[i] > m) m = p[i];
    return m;
}

void BoxMeanRowsPlain(const float* const* in, float* const* out, int g, size_t w, float* cols) {
    for (int r = 0; r < g; ++r) {
        float* c = cols + static_cast<size_t>(r) * w;
        for (size_t x = 0; x < w; ++x)
            c[x] = Store(static_cast<double>(in[r][x]) + in[r + 1][x] + in[r + 2][x]);
    }
    for (int r = 0; r < g; ++r) {
        const float* c = cols + static_cast<size_t>(r) * w;
        double sum = Store(static_cast<double>(c[0]) + c[1] + c[2]);
        out[r][1] = Store(sum * kNinth);
        for (size_t x = 2; x + 1 < w; ++x) {
            sum = Store(sum - c[x - 2] + c[x + 1]);
            out[r][x] = Store(sum * kNinth);
        }
    }
}

} // namespace lmd
