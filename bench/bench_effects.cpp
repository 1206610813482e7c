// Throughput of the primitives, the conversions, the codecs and every effect of the six packs
// on 2 MP and 12 MP images, in megapixels per second.
//
//   bench_effects --benchmark_filter='Negative|BoxBlur'   # a selection
//   bench_effects --benchmark_filter='/1$'                # the 12 MP cases only
//   bench_effects --narrow_vectors ...                    # without the 256-bit paths
//
// Effects run through the working image's runner (the limit to -100 ... 100 included), on a
// fresh copy of a synthetic photograph each time; the copy is not timed.
#include "effects/FxPackUtils.h"
#include "effects/RegisterAll.h"
#include "engine/Invocation.h"
#include "engine/uEffect.h"
#include "engine/uImage.h"
#include "foundation/Cpu.h"
#include "foundation/Parallel.h"
#include "foundation/Random.h"
#include "image/Codecs.h"
#include "image/uBitmap.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace lmd;

namespace {

// 2 MP and 12 MP.
constexpr int kSizes[][2] = {{1632, 1224}, {4000, 3000}};

// A smooth picture with some texture: gradients plus noise, values in 0 ... 1. Made once per
// size; every benchmark starts from a copy.
const tChannelImage& Photo(int sizeIndex) {
    static std::map<int, std::unique_ptr<tChannelImage>> photos;
    auto& photo = photos[sizeIndex];
    if (!photo) {
        const int w = kSizes[sizeIndex][0], h = kSizes[sizeIndex][1];
        photo = std::make_unique<tChannelImage>(w, h, 3);
        std::mt19937 rng(42);
        std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
        for (int c = 1; c <= 3; ++c) {
            float* p = photo->Channel(c);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const float v =
                        0.5f + 0.4f * std::sin(x * 0.01f * c) * std::cos(y * 0.013f) + noise(rng);
                    p[static_cast<size_t>(y) * w + x] = v < 0 ? 0 : (v > 1 ? 1 : v);
                }
        }
    }
    return *photo;
}

std::unique_ptr<tChannelImage> Copy(const tChannelImage& src) {
    auto img = std::make_unique<tChannelImage>(src.Width(), src.Height(), src.ChannelCount());
    img->CopyFrom(src);
    return img;
}

// The photograph as a JPEG file at quality 90.
const std::string& PhotoJpeg(int sizeIndex) {
    static std::map<int, std::string> files;
    std::string& file = files[sizeIndex];
    if (file.empty()) {
        char* data = nullptr;
        size_t size = 0;
        std::FILE* f = open_memstream(&data, &size);
        EncodeJpeg(Photo(sizeIndex), 90, f);
        std::fclose(f);
        file.assign(data, size);
        std::free(data);
    }
    return file;
}

void SetPixels(benchmark::State& state) {
    const double pixels =
        static_cast<double>(kSizes[state.range(0)][0]) * kSizes[state.range(0)][1];
    state.counters["MP/s"] = benchmark::Counter(
        pixels * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// One invocation line per iteration through the runner, on a fresh copy of the photo.
void BM_Line(benchmark::State& state, std::string line) {
    RegisterAllEffects();
    const tChannelImage& photo = Photo(static_cast<int>(state.range(0)));
    auto effect = ParseInvocation(line);
    if (!effect) {
        state.SkipWithError("line does not parse");
        return;
    }
    tWorkImage work;
    work.SetImage(Copy(photo));
    for (auto _ : state) {
        state.PauseTiming();
        work.Image()->CopyFrom(photo);
        SetRandomState(1);
        state.ResumeTiming();
        work.Apply(*effect);
        benchmark::DoNotOptimize(work.Image()->Channel(1));
        benchmark::ClobberMemory();
    }
    SetPixels(state);
}

void BM_ToBitmap(benchmark::State& state) {
    const tChannelImage& photo = Photo(static_cast<int>(state.range(0)));
    tBitmap24 bmp;
    for (auto _ : state) {
        photo.SaveToBitmap(bmp);
        benchmark::DoNotOptimize(bmp.Data());
        benchmark::ClobberMemory();
    }
    SetPixels(state);
}

void BM_FromBitmap(benchmark::State& state) {
    const tChannelImage& photo = Photo(static_cast<int>(state.range(0)));
    tBitmap24 bmp;
    photo.SaveToBitmap(bmp);
    tChannelImage img(photo.Width(), photo.Height(), 3);
    for (auto _ : state) {
        img.LoadFromBitmap(bmp);
        benchmark::DoNotOptimize(img.Channel(1));
        benchmark::ClobberMemory();
    }
    SetPixels(state);
}

// Decoding a JPEG file into fresh planes: what loading a picture costs, page faults included.
void BM_DecodeJpeg(benchmark::State& state) {
    const std::string& file = PhotoJpeg(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        tChannelImage img;
        DecodeImageMemory(reinterpret_cast<const uint8_t*>(file.data()), file.size(), img);
        benchmark::DoNotOptimize(img.Channel(1));
        benchmark::ClobberMemory();
    }
    SetPixels(state);
}

void BM_EncodeJpeg(benchmark::State& state) {
    const tChannelImage& photo = Photo(static_cast<int>(state.range(0)));
    std::FILE* sink = std::fopen("/dev/null", "wb");
    if (!sink) {
        state.SkipWithError("no /dev/null");
        return;
    }
    for (auto _ : state) {
        EncodeJpeg(photo, 90, sink);
        benchmark::ClobberMemory();
    }
    std::fclose(sink);
    SetPixels(state);
}

// A fresh three-channel image with one value written per plane: the page faults of a plane.
void BM_Allocate(benchmark::State& state) {
    const int w = kSizes[state.range(0)][0], h = kSizes[state.range(0)][1];
    for (auto _ : state) {
        tChannelImage img(w, h, 3);
        for (int c = 1; c <= 3; ++c)
            for (size_t i = 0; i < img.PixelCount(); i += 1024) img.Channel(c)[i] = 1;
        benchmark::DoNotOptimize(img.Channel(1));
        benchmark::ClobberMemory();
    }
    SetPixels(state);
}

void BM_ClampAll(benchmark::State& state) {
    auto img = Copy(Photo(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        img->ClampAll(100);
        benchmark::DoNotOptimize(img->Channel(1));
        benchmark::ClobberMemory();
    }
    SetPixels(state);
}

// The machine's memory bandwidth on both threads, counted as bytes read plus bytes written,
// over three planes of 12 MP (144 MB): far beyond the caches. The floors of the effects in
// bench/FLOORS.md divide the bytes an effect must move by these rates.
// - InPlacePass: every value read and written back, as an effect's pass over the image does.
// - CopyPass: one image copied into another (the destination read for ownership first, so
//   it moves three bytes for every two counted).
// - ReadPass: every value read, nothing written (a measure such as Normalize's).
void BM_Bandwidth(benchmark::State& state, int which) {
    auto a = Copy(Photo(1));
    auto b = Copy(Photo(1));
    const size_t n = a->PixelCount();
    for (auto _ : state) {
        for (int c = 1; c <= 3; ++c) {
            float* p = a->Channel(c);
            float* q = b->Channel(c);
            ParallelValues(n, [&](size_t i0, size_t i1) {
                if (which == 0) {
                    for (size_t i = i0; i < i1; ++i) p[i] = -p[i];
                } else if (which == 1) {
                    std::memcpy(q + i0, p + i0, (i1 - i0) * sizeof(float));
                } else {
                    // An OR of the bit patterns: a reduction the compiler vectorises.
                    const auto* bits = reinterpret_cast<const uint32_t*>(p);
                    uint32_t s = 0;
                    for (size_t i = i0; i < i1; ++i) s |= bits[i];
                    benchmark::DoNotOptimize(s);
                }
            });
        }
        benchmark::ClobberMemory();
    }
    const double bytes = static_cast<double>(n) * 3 * sizeof(float) * (which == 2 ? 1 : 2);
    state.counters["GB/s"] =
        benchmark::Counter(bytes * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate, benchmark::Counter::kIs1000);
}

// Primitives on one plane (or three, for the luminance) of a copy of the photo.
void BM_Primitive(benchmark::State& state, int which) {
    const tChannelImage& photo = Photo(static_cast<int>(state.range(0)));
    auto img = Copy(photo);
    const int w = img->Width(), h = img->Height();
    tChannelImage other(w, h, 1);
    float* a = img->Channel(1);
    float* o = other.Channel(1);
    for (auto _ : state) {
        switch (which) {
        case 0:
            BoxBlur3x3(a, w, h);
            break;
        case 1:
            Luminance(img->Channel(1), img->Channel(2), img->Channel(3), w, h, o);
            break;
        case 2:
            MixAddMul(a, img->Channel(2), w, h, 0.5f, 0.0f, 1.0f);
            break;
        case 3:
            AddEdgeLight(img->Channel(2), w, h, o);
            break;
        default:
            AddStarField(
                o, w, h, 30,
                [&](int y, int x0, int x1, float* out) {
                    const float* row = img->Channel(2) + static_cast<size_t>(y) * w;
                    for (int x = x0; x < x1; ++x) out[x - x0] = row[x] * row[x] * row[x];
                },
                nullptr);
            break;
        }
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(o);
        benchmark::ClobberMemory();
    }
    SetPixels(state);
}

// Every effect of the six packs, with the lines the tabs send by default where there is
// one, and further lines for the modes that take another path.
const char* kLines[] = {
    "AddAndMul,x1,d-0.1,d1.2",
    "Saturation,x1,d0.5",
    "Negative,x1",
    "ColorFx1,x1",
    "ColorFx2,x1",
    "ShiftDown,x1",
    "ShiftUp,x1",
    "NegativeShifted,x1",
    "TruncateShifted,x1",
    "Absolute,x1",
    "Darken,x1",
    "Lighten,x1",
    "GreyScale,x1",
    "Truncate,x1",
    "Noise,x1",
    "Noise2,x1",
    "Normalize,x1",
    "Posterize,x1,i4",
    "Tint,x1,d0.5,d0.650980392156863,d0.792156862745098,d0.941176470588235",
    "ExtractColor,x1,d0.5,d0.65,d0.79,d0.94",
    "SoftenA,x1,i10,d1,i0,i0",
    "Blur,x1,i10,i0",
    "Sharpen,x1",
    "SoftenB,x1,i5,d1,i0,i1",
    "SoftenC,x1,i5,d1,i0,i1",
    "SoftenD,x1,i5,d1,i0,i1",
    "SoftenE,x1,i5,d1,i0,i1",
    "BloomStars,x1,i30,d0.2,i3,i0,d1",
    "BloomStars,x1,i30,d0.2,i3,i1,d0.5",
    "AddStars,x1,i20,d0.5,i2,i0,i50,i7",
    "AddStars,x1,i20,d0.5,i2,i2,i50,i7",
    "FrameA,x1,i2,i1,i4",
    "FrameA,x1,i0,i0,i4",
    "SketchA,x1,i1,i0,i0",
    "SketchA,x1,i0,i1,i3",
    "SketchA,x1,i2,i0,i1",
    "Laser,x1",
    "Render1,x1",
    "Diffuse4,x1",
    "Rain,x1",
    "Wind,x1",
    "RadialBlur,x1",
    "RadialSaturation,x1",
    "RadialSaturationRev,x1",
    "FrameGlitter1,x1",
    "FrameGlitter2,x1",
    "Render2,x1",
};

} // namespace

int main(int argc, char** argv) {
    auto sizes = [](benchmark::internal::Benchmark* b) {
        b->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.2)->UseRealTime();
    };
    sizes(benchmark::RegisterBenchmark("ToBitmap", BM_ToBitmap));
    sizes(benchmark::RegisterBenchmark("FromBitmap", BM_FromBitmap));
    sizes(benchmark::RegisterBenchmark("DecodeJpeg", BM_DecodeJpeg));
    sizes(benchmark::RegisterBenchmark("EncodeJpeg", BM_EncodeJpeg));
    sizes(benchmark::RegisterBenchmark("Allocate", BM_Allocate));
    sizes(benchmark::RegisterBenchmark("ClampAll", BM_ClampAll));
    const char* passes[] = {"InPlacePass", "CopyPass", "ReadPass"};
    for (int k = 0; k < 3; ++k)
        benchmark::RegisterBenchmark(passes[k], BM_Bandwidth, k)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.5)
            ->UseRealTime();
    const char* primitives[] = {"BoxBlur3x3", "Luminance", "MixAddMul", "AddEdgeLight",
                                "AddStarField30"};
    for (int k = 0; k < 5; ++k) sizes(benchmark::RegisterBenchmark(primitives[k], BM_Primitive, k));
    for (const char* line : kLines)
        sizes(benchmark::RegisterBenchmark(line, BM_Line, std::string(line)));
    // --narrow_vectors times the kernels without their 256-bit paths, for comparison.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--narrow_vectors") != 0) continue;
        SetWideVectors(false);
        for (int k = i; k + 1 < argc; ++k) argv[k] = argv[k + 1];
        --argc;
        break;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
