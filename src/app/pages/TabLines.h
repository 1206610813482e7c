// The invocation lines of the effect tabs Adjust to Other. Each tab's controls are read into a
// plain record and one function turns the record into the tab's lines, in the order they run.
// No Qt here: the pages fill the records, tests build lines without widgets.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lmd {

// Colour values are held as 0x00BBGGRR: red in the lowest byte.
constexpr uint32_t ColorValue(int red, int green, int blue) {
    return static_cast<uint32_t>(red & 0xFF) | static_cast<uint32_t>(green & 0xFF) << 8 |
           static_cast<uint32_t>(blue & 0xFF) << 16;
}
constexpr int RedOf(uint32_t color) {
    return static_cast<int>(color & 0xFF);
}
constexpr int GreenOf(uint32_t color) {
    return static_cast<int>(color >> 8 & 0xFF);
}
constexpr int BlueOf(uint32_t color) {
    return static_cast<int>(color >> 16 & 0xFF);
}

// Sky blue: the tint colour of a fresh Adjust tab.
inline constexpr uint32_t kDefaultTintColor = ColorValue(166, 202, 240);

// "Add", "Multiply", "Mask" after "Blend with original"; the line writes 0 without blending.
enum class tBlendMode { Add = 1, Multiply = 2, Mask = 3 };
int BlendArgument(bool blend, tBlendMode mode);

struct tAdjustValues {
    int Contrast = 0;   // -100 … 100
    int Brightness = 0; // -100 … 100
    int Saturation = 0; // -100 … 100
    int Tint = 0;       // 0 … 100
    uint32_t TintColor = kDefaultTintColor;
    bool HighlightSimilar = false;
    bool Posterize = false;
    int PosterizeLevels = 1; // 1 … 255
};

// "Mode 1", "Mode 2", "Mode 3" run "SoftenC", "SoftenA", "SoftenB".
enum class tSoftenMode { Mode1, Mode2, Mode3 };
enum class tSoftenType { Normal = 0, Dilate = 1, Erode = -1 };

struct tSoftenValues {
    int Strength = 10; // 1 … 100
    tSoftenMode Mode = tSoftenMode::Mode2;
    tSoftenType Type = tSoftenType::Normal;
    bool Blend = false;
    tBlendMode BlendMode = tBlendMode::Add;
};

struct tBlurValues {
    int Strength = 10; // 1 … 100
    bool Blend = false;
    tBlendMode BlendMode = tBlendMode::Add;
};

struct tBloomValues {
    int Size = 30;        // 1 … 100
    int Sensitivity = 3;  // 0 … 4
    int Amount = 20;      // 1 … 100, written as Amount / 100
    int DryPercent = 100; // 0 … 100, written as a single-precision fraction
    bool UseColors = false;
};

enum class tFrameShape { Circle = 0, Ellipse = 1, Rectangle = 2 };
enum class tFrameColor { Black = 0, White = 1 };

struct tFrameValues {
    tFrameShape Shape = tFrameShape::Rectangle;
    tFrameColor Color = tFrameColor::White;
    int Sharpness = 4; // 0 … 8
};

enum class tGlitterMode { Normal = 0, Color = 1, Disco = 2 };

struct tGlitterValues {
    int Size = 20;       // 1 … 100
    int Brightness = 5;  // 1 … 20, written as Brightness / 10
    int Sensitivity = 2; // -4 … 4
    tGlitterMode Mode = tGlitterMode::Normal;
    int Count = 50; // 1 … 200
};

enum class tEdgeMode { Mode1 = 0, Mode2 = 1, Mode3 = 2 };

struct tSketchValues {
    bool PreSoften = true;
    bool PreSoftenMore = false; // counts only with PreSoften
    bool PreBlur = true;
    bool PreBlurMore = false; // counts only with PreBlur
    tEdgeMode EdgeMode = tEdgeMode::Mode2;
    bool UseColors = false;
    bool PostSoften = true;
    bool Blend = false;
    tBlendMode BlendMode = tBlendMode::Multiply;
};

struct tOtherValues {
    std::string Effect; // the selected item's caption; empty while nothing is selected
};

// The items of the Other tab's list, in list order: effects without typed arguments.
inline constexpr std::array<std::string_view, 27> kSpecialEffects = {
    "Negative",      "GreyScale",       "Lighten",          "Darken",
    "Sharpen",       "Normalize",       "Truncate",         "ShiftDown",
    "ShiftUp",       "TruncateShifted", "NegativeShifted",  "Absolute",
    "Noise",         "Noise2",          "ColorFx1",         "ColorFx2",
    "Laser",         "Render1",         "Diffuse4",         "Wind",
    "Rain",          "RadialBlur",      "RadialSaturation", "RadialSaturationRev",
    "FrameGlitter1", "FrameGlitter2",   "Render2"};

// One line on what each special effect does, in list order (tool tips and status tips).
inline constexpr std::array<std::string_view, 27> kSpecialEffectHints = {
    "Inverts every colour, like a photographic negative.",
    "Turns the picture into shades of grey by its brightness.",
    "Brightens the dark and middle tones.",
    "Darkens the middle tones.",
    "Sharpens detail along each row.",
    "Stretches the brightest value of the picture to full white.",
    "Limits every colour to the range from black to white.",
    "Lowers every colour by half; dark parts fall below black.",
    "Raises every colour by half; bright parts go beyond white.",
    "Limits every colour to half a step either side of black.",
    "Turns every colour value into its opposite sign.",
    "Turns colour values below black into positive ones.",
    "Adds fine random grain to each colour on its own.",
    "Adds fine random grain, the same to all three colours of a pixel.",
    "Keeps only the colour, set on middle grey (by brightness).",
    "Keeps only the colour, set on middle grey (by the mean of the colours).",
    "Black, except where running brightness along the rows and columns crosses a threshold.",
    "Black, with small crosses along short random walks over the picture.",
    "Each pixel becomes the mean of four fading averages, one from each direction.",
    "Brightness drifts to the right along the rows.",
    "Brightness runs down the columns and gathers at the bottom.",
    "Smears the picture outwards, more towards the corners.",
    "Colours fade to grey towards the corners.",
    "Colours fade to grey towards the centre.",
    "Black, with glitter stars in a band along the edges, each colour apart.",
    "Black, with coloured glitter stars in a band along the edges.",
    "Black, with coloured stars on a ring around the centre."};

// What "Mode 1", "Mode 2" and "Mode 3" of the Soften tab do.
inline constexpr std::array<std::string_view, 3> kSoftenModeHints = {
    "Softens by the grey value: all three colours move together.",
    "Softens each colour on its own, a small step at a time.",
    "Softens each colour on its own by averaging with its darkest neighbour."};

// What "Mode 1", "Mode 2" and "Mode 3" of the Sketch tab draw.
inline constexpr std::array<std::string_view, 3> kSketchModeHints = {
    "Draws lines where a pixel differs from its right and lower-right neighbours.",
    "Draws the darker side of each edge.", "Draws the brighter side of each edge."};

std::vector<std::string> BuildAdjustLines(const tAdjustValues& v);
std::vector<std::string> BuildSoftenLines(const tSoftenValues& v);
std::vector<std::string> BuildBlurLines(const tBlurValues& v);
std::vector<std::string> BuildBloomLines(const tBloomValues& v);
std::vector<std::string> BuildFrameLines(const tFrameValues& v);
std::vector<std::string> BuildGlitterLines(const tGlitterValues& v);
std::vector<std::string> BuildSketchLines(const tSketchValues& v);
std::vector<std::string> BuildOtherLines(const tOtherValues& v);

} // namespace lmd
