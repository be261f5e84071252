// libFuzzer target for the MPEG player's video part over a bare video
// stream: the probe, a display on a 32-bit surface, a visible region, a
// destination and a post-filter chosen from the input, then the render
// operations that step the decoder (a chosen picture, skipping, the last
// picture with its scan for groups), so that damaged pictures of every size
// go through the filters and the overlay.  The stream is the whole input;
// its last four bytes also choose the region, scale and filter, so the seeds
// (tests/data/mpeg/*.m1v, tests/data/mpeg_video/*.m1v) stay real streams.
// Mutations are mostly bit flips.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "qel.h"
#include "sound/mpeg/mpeg_queue.h"
#include "sound/mpeg/video/mpeg_video.h"
#include "sound/mpeg/video/video_filters.h"

#include "bit_flip_mutator.h"
#include "video_queue_input.h"


namespace {

// Pictures larger than this make runs slow without reaching other code.
constexpr int kMaxPadded = 512;

MOVLA_Filter *Filter(unsigned choice)
{
    switch (choice % 3) {
    case 0: return MOVLA_CreateNullFilter();
    case 1: return MOVLA_CreateSmoothingFilter();
    default: return MOVLA_CreateDeblockingFilter();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // "Video: Skipping ..." and the decoder's warnings would flood the run.
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 8 || size > (1u << 20))
        return 0;
    MPEGqueue queue(nullptr, 0xE0);
    QueueAsVideoStream(queue, data, size);

    MPEGvideo part(&queue);
    if (part.PaddedWidth() > kMaxPadded || part.PaddedHeight() > kMaxPadded)
        return 0;
    const uint8_t *p = data + size - 4;
    QEL_Surface *screen = QEL_CreateRGBSurface(0, 160, 120, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    if (!screen)
        return 0;
    part.SetVisibleRegion(p[0] % 64 - 8, p[1] % 64 - 8, part.Width() - p[0] % 32, part.Height() - p[1] % 16);
    part.ScaleTo(16 + p[2] % 300, 8 + p[3] % 200);
    part.PlaceDisplay(int(p[2] % 64) - 32, int(p[3] % 64) - 32);
    MOVLA_Filter *old = part.SetFilter(Filter(p[2] ^ p[3]));
    if (old)
        old->destroy(old);
    if (part.AttachDisplay(screen, nullptr, nullptr)) {
        part.RenderFrameNumber(p[0] % 8);
        if (p[1] & 1)
            part.SkipSeconds(float(p[1] % 4) * 0.1f);
        part.RenderLastFrame(screen, p[0] % 100, p[1] % 100);
    }
    QEL_FreeSurface(screen);
    return 0;
}
