// A sparkle on every pixel, added row by row instead of star by star.
//
// A star centred on row y adds to row y + d only at three places: its first diagonal at
// column cx + d, its second diagonal at cx - d and (for |d| <= h) its vertical arm at cx;
// on row y itself its horizontal arm adds from cx - h to cx + h. So for one centre row and
// one target row, every star contributes at the same offset from its own column, and the
// contributions of all the stars of the row form a few shifted copies of one row of ramp
// values, which vector loops add. Each value of the plane still receives exactly the
// additions of the star-by-star loop, in the same order: centre rows one after the other,
// and within a centre row the stars from left to right (the passes below follow that order
// for every pixel). Threads take strips of target columns; a strip reads the stars up to
// one arm length beyond its edges, so strips never write the same value.
#include "FxPackUtils.h"

#include "../foundation/Parallel.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace lmd {

namespace {

// The ramp values of the stars of one row, index-major: Diag(m)[j] is the value the
// diagonals of star j add at step m (0 ... 2R), Hor(k) and Ver(k) those of the horizontal
// and vertical arm at step k (0 ... 2h).
class tRamps {
public:
    // Room for `stars` stars with arms `arm` and `half` (0: no cross); keeps its memory.
    void Shape(int arm, int half, size_t stars) {
        arm_ = arm;
        half_ = half;
        n_ = stars;
        const size_t need =
            stars * static_cast<size_t>(2 * arm + 1 + (half > 0 ? 2 * (2 * half + 1) : 0));
        if (values_.size() < need) values_.resize(need);
    }

    const float* Diag(int m) const { return values_.data() + static_cast<size_t>(m) * n_; }
    const float* Hor(int k) const { return Diag(2 * arm_ + 1 + k); }
    const float* Ver(int k) const { return Diag(2 * arm_ + 1 + 2 * half_ + 1 + k); }

    // The ramps for `count` stars of the given intensities. A star that draws nothing gets
    // zero ramps: adding +0 leaves every value of a star plane as it was (they are never -0).
    void Fill(const float* intensity, size_t count) {
        diagStep_.resize(count + 8);
        armStep_.resize(count + 8);
        for (size_t j = 0; j < count; ++j) {
            float in = intensity[j];
            if (in > 1.0f) in = 1.0f;
            const bool drawn = !(static_cast<double>(in) < 0.0001);
            diagStep_[j] = drawn ? Store(static_cast<double>(in) / arm_) : 0.0f;
            armStep_[j] = drawn && half_ > 0 ? Store(static_cast<double>(in) / half_ * 0.5) : 0.0f;
        }
        float* diag = values_.data();
        float* hor = diag + static_cast<size_t>(2 * arm_ + 1) * n_;
        float* ver = hor + static_cast<size_t>(2 * half_ + 1) * n_;
        size_t j = 0;
#if defined(__SSE2__)
        // Eight stars side by side: their accumulators are independent chains.
        for (; j + 8 <= count; j += 8) {
            __m128 a[2];
            auto ramp = [&](const float* steps, float* out, int half) {
                const __m128 s0 = _mm_loadu_ps(steps + j), s1 = _mm_loadu_ps(steps + j + 4);
                for (int k = 0; k <= 2 * half; ++k) {
                    if (k <= half) {
                        a[0] = _mm_add_ps(a[0], s0);
                        a[1] = _mm_add_ps(a[1], s1);
                    } else {
                        a[0] = _mm_sub_ps(a[0], s0);
                        a[1] = _mm_sub_ps(a[1], s1);
                    }
                    float* o = out + static_cast<size_t>(k) * n_ + j;
                    _mm_storeu_ps(o, a[0]);
                    _mm_storeu_ps(o + 4, a[1]);
                }
            };
            a[0] = a[1] = _mm_setzero_ps();
            ramp(diagStep_.data(), diag, arm_);
            if (half_ < 1) continue;
            a[0] = a[1] = _mm_setzero_ps();
            ramp(armStep_.data(), hor, half_);
            // The vertical arm continues from what the horizontal arm left.
            ramp(armStep_.data(), ver, half_);
        }
#endif
        // One ramp: grows by the step before each value up to the centre, then shrinks.
        auto ramp = [&](float& acc, float step, float* out, int half) {
            for (int k = 0; k <= 2 * half; ++k) {
                if (k <= half)
                    acc += step;
                else
                    acc -= step;
                out[static_cast<size_t>(k) * n_ + j] = acc;
            }
        };
        for (; j < count; ++j) {
            float acc = 0.0f;
            ramp(acc, diagStep_[j], diag, arm_);
            if (half_ < 1) continue;
            acc = 0.0f;
            ramp(acc, armStep_[j], hor, half_);
            ramp(acc, armStep_[j], ver, half_);
        }
    }

private:
    int arm_ = 1, half_ = 0;
    size_t n_ = 0;
    std::vector<float> values_;
    std::vector<float> diagStep_, armStep_;
};

// One shifted row of ramp values to add: the value for target column u is ramp[u + offset -
// first], from the star at column u + offset.
struct tPass {
    const float* ramp;
    long offset;
};

// row[u] += p[u], then q[u], then r[u] (as many as given), for a <= u < b.
void Add1(float* __restrict row, const float* __restrict p, long a, long b) {
    for (long u = a; u < b; ++u) row[u] = row[u] + p[u];
}
void Add2(float* __restrict row, const float* __restrict p, const float* __restrict q, long a,
          long b) {
    for (long u = a; u < b; ++u) row[u] = (row[u] + p[u]) + q[u];
}
void Add3(float* __restrict row, const float* __restrict p, const float* __restrict q,
          const float* __restrict r, long a, long b) {
    for (long u = a; u < b; ++u) row[u] = ((row[u] + p[u]) + q[u]) + r[u];
}

// row[u] += each pass in turn, for the target columns a <= u < b; every star reached exists.
// Up to three passes go in one loop over the row: each pixel still adds them in order.
void AddInOrder(float* row, const tPass* passes, int count, long a, long b, long first) {
    auto at = [&](int i) { return passes[i].ramp + (passes[i].offset - first); };
    int i = 0;
    for (; i + 3 <= count; i += 3) Add3(row, at(i), at(i + 1), at(i + 2), a, b);
    if (count - i == 2) Add2(row, at(i), at(i + 1), a, b);
    if (count - i == 1) Add1(row, at(i), a, b);
}

// Adds the passes, in order, to the target columns u0 <= u < u1; a pass reaches a column only
// when its star lies in [first, last). Where all of them reach (everywhere but near the
// image's sides) they are added together.
void AddPasses(float* row, const tPass* passes, int count, long u0, long u1, long first,
               long last) {
    long from = u0, to = u1;
    for (int i = 0; i < count; ++i) {
        from = std::max(from, first - passes[i].offset);
        to = std::min(to, last - passes[i].offset);
    }
    if (from >= to) from = to = u1;
    for (long edge : {0L, 1L}) {
        const long a = edge ? to : u0, b = edge ? u1 : from;
        for (int i = 0; i < count; ++i) {
            const long lo = std::max(a, first - passes[i].offset);
            const long hi = std::min(b, last - passes[i].offset);
            if (lo < hi) AddInOrder(row, passes + i, 1, lo, hi, first);
        }
    }
    if (from < to) AddInOrder(row, passes, count, from, to, first);
}

} // namespace

void AddStarField(float* plane, int width, int height, int size, const tRowIntensities& intensities,
                  const std::function<void(int)>& onRow) {
    if (width <= 0 || height <= 0 || size <= 0) return;
    const int arm = size;
    const int half = size / 2 >= 1 ? size / 2 : 0;
    const long w = width;
    // Strips of target columns; each reads the stars up to one arm beyond its edges.
    const long strip = std::max<long>(512, 8L * arm);
    const size_t strips = static_cast<size_t>((w + strip - 1) / strip);
    const size_t rows = static_cast<size_t>(height);
    std::exception_ptr failure;
    std::mutex failureLock;
    ParallelPiecesCallerFirst(
        strips, rows * static_cast<size_t>(strip) * static_cast<size_t>(3 * arm),
        [&](size_t k, bool caller) {
            try {
                std::vector<float> intensity;
                tRamps ramps;
                std::vector<tPass> passes;
                passes.reserve(static_cast<size_t>(2 * half + 5));
                // The calling thread reports the rows of its first strip.
                const bool report = caller && onRow;
                {
                    const long u0 = static_cast<long>(k) * strip;
                    const long u1 = std::min(w, u0 + strip);
                    const long first = std::max(0L, u0 - arm);
                    const long last = std::min(w, u1 + arm);
                    const size_t n = static_cast<size_t>(last - first);
                    if (intensity.size() < n) intensity.resize(n);
                    ramps.Shape(arm, half, n);
                    for (int y = 0; y < height; ++y) {
                        if (report) onRow(y);
                        intensities(y, static_cast<int>(first), static_cast<int>(last),
                                    intensity.data());
                        ramps.Fill(intensity.data(), n);
                        const int dFirst = std::max(-arm, -y);
                        const int dLast = std::min(arm, height - 1 - y);
                        for (int d = dFirst; d <= dLast; ++d) {
                            passes.clear();
                            const bool vertical = d != 0 && d <= half && -d <= half;
                            if (d > 0) {
                                // Stars left to right: first diagonal (u - d), vertical
                                // arm (u), second diagonal (u + d).
                                passes.push_back({ramps.Diag(arm + d), -d});
                                if (vertical) passes.push_back({ramps.Ver(half + d), 0});
                                passes.push_back({ramps.Diag(arm - d), d});
                            } else if (d < 0) {
                                passes.push_back({ramps.Diag(arm - d), d});
                                if (vertical) passes.push_back({ramps.Ver(half + d), 0});
                                passes.push_back({ramps.Diag(arm + d), -d});
                            } else {
                                // The horizontal arms of the stars to the left, the
                                // centre's four ramps, then the arms of the stars to the
                                // right.
                                for (int e = half; e >= 1; --e)
                                    passes.push_back({ramps.Hor(half + e), -e});
                                passes.push_back({ramps.Diag(arm), 0});
                                passes.push_back({ramps.Diag(arm), 0});
                                if (half > 0) {
                                    passes.push_back({ramps.Hor(half), 0});
                                    passes.push_back({ramps.Ver(half), 0});
                                }
                                for (int e = -1; e >= -half; --e)
                                    passes.push_back({ramps.Hor(half + e), -e});
                            }
                            AddPasses(plane + static_cast<long>(y + d) * w, passes.data(),
                                      static_cast<int>(passes.size()), u0, u1, first, last);
                        }
                    }
                }
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failureLock);
                if (!failure) failure = std::current_exception();
            }
        });
    if (failure) std::rethrow_exception(failure);
}

} // namespace lmd
