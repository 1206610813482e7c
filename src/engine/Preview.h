// Previews: a preset applied to a small copy of the picture, on any thread, with nothing of
// the program's touched — the working image, its history, the stock, the program-wide
// generator, the status line and the error log all stay as they are. The run draws from a
// copy of the generator's state, so its random effects look as Apply would make them.
#pragma once

#include "Preset.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace lmd {

struct tPreview {
    std::unique_ptr<tChannelImage> Image; // null when there is no preview
    std::string Error;                    // why not, in a few words
    bool Cancelled = false;
};

// Applies the preset with the effect percent `mix` (0 ... 1) to a copy of `small`. `cancel`
// stops it between lines, repeats and passes.
tPreview RenderPresetPreview(const tChannelImage& small, const tPresetFile& preset, float mix,
                             uint32_t generatorState, const std::atomic<bool>& cancel);

} // namespace lmd
