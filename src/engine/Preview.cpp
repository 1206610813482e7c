/*
 * Applies a preset to a private copy of a small image. Objects that live through the whole call
 * give the thread its own status, generator (started from generatorState), stock and cancel flag.
 * No exception leaves the function: each becomes the Error text of the returned tPreview, whose
 * Image is left null.
 */
#include "Preview.h"

#include "../foundation/Progress.h"
#include "../foundation/Random.h"
#include "../foundation/uError.h"
#include "../foundation/uStatus.h"
#include "Stock.h"
#include "uImage.h"

namespace lmd {

tPreview RenderPresetPreview(const tChannelImage& small, const tPresetFile& preset, float mix,
                             uint32_t generatorState, const std::atomic<bool>& cancel) {
    tPreview result;
    const tQuietStatus quiet;
    const tOwnGenerator generator(generatorState);
    const tOwnStock stock;
    const tOwnCancel stop(cancel);
    try {
        auto copy =
            std::make_unique<tChannelImage>(small.Width(), small.Height(), small.ChannelCount());
        copy->CopyFrom(small);
        tWorkImage work;
        work.SetImage(std::move(copy));
        work.ApplyPreset(preset, mix);
        ThrowIfCancelled();
        // The result takes its channel count from the worked image, not from `small`, since the
        // preset may change how many channels there are.
        result.Image = std::make_unique<tChannelImage>(small.Width(), small.Height(),
                                                       work.Image()->ChannelCount());
        result.Image->CopyFrom(*work.Image());
    } catch (const tCancelled&) {
        result.Cancelled = true;
        result.Error = "cancelled";
    } catch (const std::bad_alloc&) {
        result.Error = "not enough memory";
    } catch (const std::exception& e) {
        // An abort gets general wording; any other exception passes on its own message.
        result.Error = IsAbort(e) ? "the preset failed on this image" : e.what();
    }
    return result;
}

} // namespace lmd
