// The fuzzed entry points, shared by the libFuzzer targets and by the regression test that
// replays every kept crash input in the normal test suite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lmd::fuzz {

// Parses the bytes as one invocation line; a parsed line must print to a text that parses
// back to the same invocation.
void FuzzInvocation(const uint8_t* data, size_t size);
// Reads the bytes as a preset file.
void FuzzPreset(const uint8_t* data, size_t size);
// Decodes the bytes as an image of the given kind ("jpeg", "png", "bmp", "pfm", "tiff",
// "webp", "heif").
void FuzzDecoder(const std::string& kind, const uint8_t* data, size_t size);
// Takes the bytes as the camera data of a picture (EXIF block, XMP packet, TIFF file) and
// rewrites them for a new file, as a save does.
void FuzzCameraData(const uint8_t* data, size_t size);
// Runs arbitrary lines on a small image made from the first bytes.
void FuzzRunner(const uint8_t* data, size_t size);

// The names of the targets, as the script and the regression folders use them.
std::vector<std::string> TargetNames();
// Runs the named target on the bytes.
void RunTarget(const std::string& name, const uint8_t* data, size_t size);

} // namespace lmd::fuzz
