// The registry-wide golden test: every registered effect, with argument sets taken from its
// template and the tabs' usual lines, runs through the working image's runner on two small
// images of awkward sizes from a fixed generator state. A hash over the exact float bits of the
// result, the generator state afterwards, the stock and the history must equal the one stored
// in tests/fixtures/golden/effects.tsv. Any change to any value of any effect fails it, naming
// the image and the lines.
//
// To record the table again after a deliberate change of results (never to make a failure go
// away): LUMENADE_GOLDEN_WRITE=1 core_tests --gtest_filter='GoldenEffects.*'
#include "engine/Invocation.h"
#include "engine/Stock.h"
#include "engine/uImage.h"
#include "foundation/Parallel.h"
#include "foundation/Random.h"
#include "foundation/uError.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace lmd::test {
namespace {

constexpr uint32_t kGeneratorState = 20261213u;
const char* const kTablePath = LUMENADE_FIXTURES "/golden/effects.tsv";

// A value in [0, 1) from a position, independent of any library's distributions.
float Hashed(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h =
        a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return static_cast<float>(h >> 8) / 16777216.0f;
}

// "A": 37 x 29, smooth gradients with fine noise and a few values above white (so that the
// bloom and star effects find bright pixels). "B": 61 x 13, values spread over -0.2 ... 1.2.
std::unique_ptr<tChannelImage> GoldenImage(char which) {
    if (which == 'A') {
        auto img = std::make_unique<tChannelImage>(37, 29, 3);
        for (int c = 1; c <= 3; ++c)
            for (int y = 0; y < 29; ++y)
                for (int x = 0; x < 37; ++x) {
                    const float base = c == 1 ? x / 36.0f : c == 2 ? y / 28.0f : (x + y) / 64.0f;
                    float v = base + (Hashed(x, y, c) - 0.5f) * 0.1f;
                    if (Hashed(x, y, 9) > 0.97f) v = 1.05f + Hashed(x, y, c + 3) * 0.1f;
                    img->Channel(c)[static_cast<size_t>(y) * 37 + x] = v;
                }
        return img;
    }
    auto img = std::make_unique<tChannelImage>(61, 13, 3);
    for (int c = 1; c <= 3; ++c)
        for (size_t i = 0; i < img->PixelCount(); ++i)
            img->Channel(c)[i] = -0.2f + 1.4f * Hashed(static_cast<uint32_t>(i), 77, c);
    return img;
}

class tHash {
public:
    void Bytes(const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) h_ = (h_ ^ p[i]) * 0x100000001B3ull;
    }
    void Int(int64_t v) { Bytes(&v, sizeof v); }
    void Image(const tChannelImage& img) {
        Int(img.Width());
        Int(img.Height());
        Int(img.ChannelCount());
        for (int c = 1; c <= img.ChannelCount(); ++c)
            Bytes(img.Channel(c), img.PixelCount() * sizeof(float));
    }
    std::string Hex() const {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h_));
        return text;
    }

private:
    uint64_t h_ = 0xCBF29CE484222325ull;
};

std::vector<std::string> SplitCase(const std::string& lines) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t bar = lines.find(" | ", start);
        out.push_back(lines.substr(start, bar - start));
        if (bar == std::string::npos) return out;
        start = bar + 3;
    }
}

// Runs the lines one after another as the window's Apply does and hashes everything they may
// change. Empty when a line does not parse.
std::string RunCase(char image, const std::string& lines) {
    ClearStock();
    ClearErrorLog();
    SetRandomState(kGeneratorState);
    // Clock-seeded stars (seed -1) draw their seed from a fixed "clock".
    SetClockSeedSource([] { return 0x5EEDC10Cu; });
    tWorkImage work;
    work.SetImage(GoldenImage(image));
    for (const std::string& line : SplitCase(lines))
        if (!work.ApplyLine(line)) return {};
    tHash h;
    h.Image(*work.Image());
    h.Int(RandomState());
    h.Int(StockCount());
    for (int n = 1; n <= StockCount(); ++n) h.Image(*StockItem(n));
    for (int n = 1; n <= work.HistoryCount(); ++n) {
        const std::string text = InvocationText(*work.HistoryItem(n));
        h.Bytes(text.data(), text.size());
        h.Int(work.HistoryItem(n)->RepeatCount);
    }
    ClearStock();
    SetClockSeedSource(nullptr);
    return h.Hex();
}

std::string ArgumentText(const tEffectParam& p, int which) {
    switch (p.Kind) {
    case pkInteger:
        return ",i" + std::to_string(which == 0 ? p.IntValue : which == 1 ? p.IntMin : p.IntMax);
    case pkReal:
        return ",d" + FormatReal(which == 0 ? p.RealValue : which == 1 ? p.RealMin : p.RealMax);
    default:
        return ",s" + p.StrValue;
    }
}

// The cases recorded in the table: each effect at its template's values, lowest and highest
// arguments (or repeated, when it takes none), the tabs' usual lines, every blend mode and the
// stock commands in sequence.
std::vector<std::string> GoldenCases() {
    std::vector<std::string> cases;
    std::set<std::string> seen;
    auto add = [&](const std::string& c) {
        if (seen.insert(c).second) cases.push_back(c);
    };
    for (const auto& effect : EffectRegistry()) {
        const std::string& name = effect->Name;
        // Stock commands need a stored copy to act on.
        const bool stock = name == "DeleteStockImage" || name == "SwapStockImage" ||
                           name == "RestoreStockImage" || name == "BlendWithStock";
        const std::string prefix = stock ? "SaveToStock,x1 | Negative,x1 | " : "";
        if (effect->Params.empty()) {
            add(prefix + name + ",x1");
            add(prefix + name + ",x2");
            continue;
        }
        for (int which = 0; which < 3; ++which) {
            std::string line = name + ",x1";
            for (const auto& p : effect->Params) line += ArgumentText(p, which);
            add(prefix + line);
        }
    }
    const char* const extras[] = {
        // The tabs' lines with their controls as a fresh window shows them.
        "SoftenA,x1,i10,d1,i0,i0",
        "Blur,x1,i10,i0",
        "BloomStars,x1,i30,d0.2,i3,i0,d1",
        "FrameA,x1,i2,i1,i4",
        "AddStars,x1,i20,d0.5,i2,i0,i50,i-1",
        "SoftenA,x1,i5,d1,i0,i0 | Blur,x1,i1,i0 | SketchA,x1,i1,i0,i0 | SoftenA,x1,i10,d1,i0,i0",
        // Other settings of the tabs.
        "AddAndMul,x1,d-0.1,d1.32 | Saturation,x1,d1.4",
        "Truncate,x1 | Tint,x1,d0.35,d0.650980392156863,d0.792156862745098,d0.941176470588235",
        "Truncate,x1 | ExtractColor,x1,d0.6,d0.8,d0.2,d0.1",
        "Posterize,x1,i4",
        "Posterize,x1,i1",
        "SoftenC,x1,i25,d1,i1,i1",
        "SoftenB,x1,i7,d1,i-1,i3",
        "SoftenD,x1,i3,d2.5,i0,i2",
        "SoftenE,x1,i3,d1,i1,i1",
        "Blur,x1,i3,i2",
        "Blur,x1,i2,i3",
        "BloomStars,x1,i80,d0.7,i1,i1,d0.300000011920929",
        "FrameA,x1,i0,i0,i0",
        "FrameA,x1,i1,i1,i8",
        "AddStars,x1,i40,d1.2,i-3,i2,i120,i-1",
        "AddStars,x1,i10,d2,i0,i1,i30,i12345",
        "SketchA,x1,i0,i1,i2",
        "SketchA,x1,i2,i0,i3",
        "Noise,x3",
        "Blur,x2,i2,i0 | Blur,x1,i2,i0",
        // Stock commands in sequence.
        "SaveToStock,x1 | Blur,x1,i4,i0 | SaveToStock,x1 | Negative,x1 | SwapStockImage,x1,i2 | "
        "RestoreStockImage,x1,i1",
        "SaveToStock,x2 | GreyScale,x1 | DeleteStockImage,x1,i2 | BlendWithStock,x1,i1,d0.25,i1",
    };
    for (const char* c : extras) add(c);
    for (int mode = 1; mode <= 12; ++mode)
        for (const char* mix : {"0.5", "1"})
            add("SaveToStock,x1 | SoftenA,x1,i5,d1,i0,i0 | BlendWithStock,x1,i" +
                std::to_string(mode) + ",d" + mix + ",i1");
    return cases;
}

struct tRow {
    char image;
    std::string hash, lines;
};

std::vector<tRow> ReadTable() {
    std::vector<tRow> rows;
    std::ifstream in(kTablePath);
    std::string text;
    while (std::getline(in, text)) {
        if (text.empty() || text[0] == '#') continue;
        const size_t t1 = text.find('\t'), t2 = text.find('\t', t1 + 1);
        if (t1 != 1 || t2 == std::string::npos) {
            ADD_FAILURE() << "malformed row in " << kTablePath << ": " << text;
            continue;
        }
        rows.push_back({text[0], text.substr(t1 + 1, t2 - t1 - 1), text.substr(t2 + 1)});
    }
    return rows;
}

std::string EffectNameOf(const std::string& line) {
    return line.substr(0, line.find(','));
}

class GoldenEffects : public ::testing::Test {
protected:
    void SetUp() override { Registered(); }
};

TEST_F(GoldenEffects, EveryCaseGivesItsRecordedHash) {
    if (std::getenv("LUMENADE_GOLDEN_WRITE")) {
        std::ofstream out(kTablePath, std::ios::trunc);
        out << "# image\thash\tlines (run in order through the runner, separated by \" | \")\n";
        for (const std::string& c : GoldenCases())
            for (char image : {'A', 'B'}) {
                const std::string hash = RunCase(image, c);
                ASSERT_FALSE(hash.empty()) << c;
                out << image << '\t' << hash << '\t' << c << '\n';
            }
        ASSERT_TRUE(out.good()) << kTablePath;
        GTEST_SKIP() << "recorded " << kTablePath;
    }
    const std::vector<tRow> rows = ReadTable();
    ASSERT_FALSE(rows.empty()) << "no golden table at " << kTablePath;
    // Once as the program runs, once with the parallel loops splitting even these small
    // images between threads: the split must never change a value.
    const size_t grain = ParallelGrain();
    int failures = 0;
    for (size_t testGrain : {grain, size_t(16)}) {
        SetParallelGrain(testGrain);
        for (const tRow& row : rows) {
            const std::string got = RunCase(row.image, row.lines);
            if (got == row.hash) continue;
            ++failures;
            ADD_FAILURE() << "image " << row.image << ", parallel grain " << testGrain << ": "
                          << row.lines << "\n  "
                          << (got.empty() ? "a line no longer parses"
                                          : "hash " + got + ", recorded " + row.hash);
        }
    }
    SetParallelGrain(grain);
    EXPECT_EQ(failures, 0) << "of " << 2 * rows.size() << " runs";
}

// A newly registered effect must enter the table, and the table must not lose an effect.
TEST_F(GoldenEffects, TableCoversEveryRegisteredEffectTwiceOnBothImages) {
    std::map<std::string, std::set<std::string>> casesOf[2];
    for (const tRow& row : ReadTable())
        for (const std::string& line : SplitCase(row.lines))
            casesOf[row.image == 'B'][EffectNameOf(line)].insert(row.lines);
    for (const auto& effect : EffectRegistry())
        for (int image = 0; image < 2; ++image)
            EXPECT_GE(casesOf[image][effect->Name].size(), 2u)
                << effect->Name << " on image " << (image ? 'B' : 'A');
}

// The hash sees every value: one flipped bit anywhere changes it, so a matching hash means
// the same bits.
TEST_F(GoldenEffects, HashChangesWithAnySingleBit) {
    auto img = GoldenImage('B');
    tHash before;
    before.Image(*img);
    for (int c = 1; c <= 3; ++c)
        for (size_t i : {size_t(0), img->PixelCount() / 2, img->PixelCount() - 1}) {
            uint32_t bits;
            std::memcpy(&bits, &img->Channel(c)[i], 4);
            bits ^= 1u;
            std::memcpy(&img->Channel(c)[i], &bits, 4);
            tHash after;
            after.Image(*img);
            EXPECT_NE(before.Hex(), after.Hex()) << "channel " << c << " pixel " << i;
            bits ^= 1u;
            std::memcpy(&img->Channel(c)[i], &bits, 4);
        }
}

} // namespace
} // namespace lmd::test
