// Throughput of the primitives, the conversions and every registered effect on 2 MP and
// 12 MP images, in megapixels per second.
#include "effects/FxPackUtils.h"
#include "effects/RegisterAll.h"
#include "engine/uEffect.h"
#include "foundation/uRandom.h"
#include "image/uBitmap.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

using namespace lmd;

namespace {

constexpr int kSizes[][2] = {{1632, 1224}, {4000, 3000}};

std::unique_ptr<tChannelImage> Photo(int w, int h) {
    // A smooth picture with some texture: gradients plus noise, values in 0 ... 1.
    auto img = std::make_unique<tChannelImage>(w, h, 3);
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    for (int c = 1; c <= 3; ++c) {
        float* p = img->Channel(c);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float v =
                    0.5f + 0.4f * std::sin(x * 0.01f * c) * std::cos(y * 0.013f) + noise(rng);
                p[static_cast<size_t>(y) * w + x] = v < 0 ? 0 : (v > 1 ? 1 : v);
            }
    }
    return img;
}

void SetPixels(benchmark::State& state, int w, int h) {
    state.counters["MP/s"] = benchmark::Counter(
        static_cast<double>(w) * h * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// Runs one invocation line per iteration on a fresh copy of the photo (the copy is not timed).
void BM_Line(benchmark::State& state, const char* line) {
    RegisterAllEffects();
    const int w = kSizes[state.range(0)][0], h = kSizes[state.range(0)][1];
    auto photo = Photo(w, h);
    tChannelImage work(w, h, 3);
    auto effect = ParseInvocation(line);
    if (!effect) {
        state.SkipWithError("line does not parse");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        work.CopyFrom(*photo);
        SetRandomState(1);
        state.ResumeTiming();
        Run(*effect, work);
        work.ClampAll(100);
        benchmark::DoNotOptimize(work.Channel(1));
        benchmark::ClobberMemory();
    }
    SetPixels(state, w, h);
}

void BM_ToBitmap(benchmark::State& state) {
    const int w = kSizes[state.range(0)][0], h = kSizes[state.range(0)][1];
    auto photo = Photo(w, h);
    tBitmap24 bmp;
    for (auto _ : state) {
        photo->SaveToBitmap(bmp);
        benchmark::DoNotOptimize(bmp.Data());
    }
    SetPixels(state, w, h);
}

void BM_FromBitmap(benchmark::State& state) {
    const int w = kSizes[state.range(0)][0], h = kSizes[state.range(0)][1];
    auto photo = Photo(w, h);
    tBitmap24 bmp;
    photo->SaveToBitmap(bmp);
    tChannelImage img(w, h, 3);
    for (auto _ : state) {
        img.LoadFromBitmap(bmp);
        benchmark::DoNotOptimize(img.Channel(1));
    }
    SetPixels(state, w, h);
}

void BM_BoxBlur(benchmark::State& state) {
    const int w = kSizes[state.range(0)][0], h = kSizes[state.range(0)][1];
    auto photo = Photo(w, h);
    for (auto _ : state) {
        BoxBlur3x3(photo->Channel(1), w, h);
        benchmark::DoNotOptimize(photo->Channel(1));
    }
    SetPixels(state, w, h);
}

void BM_Allocate(benchmark::State& state) {
    const int w = kSizes[state.range(0)][0], h = kSizes[state.range(0)][1];
    for (auto _ : state) {
        tChannelImage img(w, h, 3);
        for (int c = 1; c <= 3; ++c)
            benchmark::DoNotOptimize(img.Channel(c)[img.PixelCount() - 1] = 1);
    }
    SetPixels(state, w, h);
}

const char* kLines[] = {
    "Negative,x1",
    "GreyScale,x1",
    "Saturation,x1,d0.5",
    "Posterize,x1,i4",
    "Normalize,x1",
    "AddAndMul,x1,d-0.1,d1.2",
    "Noise,x1",
    "Noise2,x1",
    "Tint,x1,d0.5,d0.65,d0.79,d0.94",
    "SoftenA,x1,i10,d1,i0,i0",
    "Blur,x1,i10,i0",
    "Sharpen,x1",
    "BloomStars,x1,i30,d0.2,i3,i0,d1",
    "AddStars,x1,i20,d0.5,i2,i0,i50,i7",
    "FrameA,x1,i2,i1,i4",
    "SketchA,x1,i1,i0,i0",
    "Laser,x1",
    "Render1,x1",
    "Diffuse4,x1",
    "Wind,x1",
    "Rain,x1",
    "RadialBlur,x1",
    "RadialSaturation,x1",
    "RadialSaturationRev,x1",
    "FrameGlitter1,x1",
    "FrameGlitter2,x1",
    "Render2,x1",
    "ColorFx1,x1",
    "ColorFx2,x1",
    "Lighten,x1",
    "Darken,x1",
};

} // namespace

BENCHMARK(BM_ToBitmap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromBitmap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxBlur)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Allocate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    for (const char* line : kLines)
        benchmark::RegisterBenchmark(line, BM_Line, line)
            ->Arg(0)
            ->Arg(1)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.5);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
