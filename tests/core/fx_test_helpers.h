// Helpers shared by the effect-pack tests: running lines and parameter lists, images with many
// equal values (to exercise tie rules), and a recorder of the progress an effect reports.
#pragma once

#include "engine/Invocation.h"
#include "foundation/uStatus.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace lmd::test {

// Parses a line and runs it RepeatCount times, as the runner would.
inline void RunLine(const std::string& line, tChannelImage& img) {
    auto e = ParseInvocation(line);
    ASSERT_TRUE(e) << line;
    for (int i = 0; i < e->RepeatCount; ++i) lmd::Run(*e, img);
}

// Runs the registered effect once with an exact parameter list (reals need no printing).
inline void RunParams(const char* name, const tParams& params, tChannelImage& img) {
    const tRegisteredEffect* entry = FindEffect(name);
    ASSERT_NE(entry, nullptr) << name;
    lmd::Run(*NewInvocation(*entry, params), img);
}

inline tEffectParam I(int32_t v) {
    return tEffectParam::Integer(v);
}
inline tEffectParam D(double v) {
    return tEffectParam::Real(v);
}

// Random values where about half the pixels take one of a few round values, so that equal
// neighbours, zeros and negatives are common.
inline std::unique_ptr<tChannelImage> TiedImage(int width, int height, int channels,
                                                unsigned seed) {
    auto img = std::make_unique<tChannelImage>(width, height, channels);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> any(-0.2f, 1.2f);
    const float round[] = {-0.25f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (int c = 1; c <= channels; ++c)
        for (size_t i = 0; i < img->PixelCount(); ++i)
            img->Channel(c)[i] = (rng() & 1) ? round[rng() % 6] : any(rng);
    return img;
}

// Records every progress value an effect reports while it lives: a fake clock that jumps a
// second per reading defeats the status line's throttling.
class ProgressLog {
public:
    ProgressLog() {
        SetStatusTickSource([this] { return now_ += 1000; });
        tStatusCallbacks cb;
        cb.ShowProgress = [this](int p) { values.push_back(p); };
        StatusInit(cb);
        BeginProcess("Processing...");
    }
    ~ProgressLog() {
        EndProcess();
        StatusInit({});
        SetStatusTickSource(nullptr);
    }
    ProgressLog(const ProgressLog&) = delete;
    ProgressLog& operator=(const ProgressLog&) = delete;

    std::vector<int> values; // only changes of the value reach the display

private:
    uint32_t now_ = 100000;
};

} // namespace lmd::test
