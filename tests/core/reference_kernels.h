// Plain sequential versions of kernels that the library runs in parallel or vectorised.
// Fast kernels must give exactly these bits.
#pragma once

#include <cstddef>
#include <vector>

namespace lmd::ref {

inline float Store(double v) {
    return static_cast<float>(v);
}

// The 3 x 3 box mean with float column sums and a float running window sum.
inline void BoxBlur3x3(float* p, int width, int height) {
    if (width < 2 || height < 2) return;
    const int w = width, h = height;
    std::vector<float> out(static_cast<size_t>(w) * h);
    auto at = [&](int x, int y) -> double { return p[y * w + x]; };
    auto set = [&](int x, int y, double v) { out[static_cast<size_t>(y) * w + x] = Store(v); };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool top = y == 0, bottom = y == h - 1, left = x == 0, right = x == w - 1;
            if ((top || bottom) && (left || right)) {
                const int dx = left ? 1 : -1, dy = top ? 1 : -1;
                set(x, y, (at(x, y) + at(x + dx, y) + at(x, y + dy) + at(x + dx, y + dy)) / 4.0);
            } else if (top || bottom) {
                const int dy = top ? 1 : -1;
                set(x, y,
                    (at(x - 1, y) + at(x, y) + at(x + 1, y) + at(x - 1, y + dy) + at(x, y + dy) +
                     at(x + 1, y + dy)) /
                        6.0);
            } else if (left || right) {
                const int dx = left ? 1 : -1;
                set(x, y,
                    (at(x, y - 1) + at(x, y) + at(x, y + 1) + at(x + dx, y - 1) + at(x + dx, y) +
                     at(x + dx, y + 1)) /
                        6.0);
            }
        }
        if (y == 0 || y == h - 1) continue;
        std::vector<float> col(static_cast<size_t>(w));
        for (int x = 0; x < w; ++x) col[x] = Store(at(x, y - 1) + at(x, y) + at(x, y + 1));
        float sum = 0;
        for (int x = 1; x + 1 < w; ++x) {
            if (x == 1)
                sum = Store(static_cast<double>(col[0]) + col[1] + col[2]);
            else
                sum = Store(static_cast<double>(sum) - col[x - 2] + col[x + 1]);
            set(x, y, sum / 9.0);
        }
    }
    std::copy(out.begin(), out.end(), p);
}

} // namespace lmd::ref
