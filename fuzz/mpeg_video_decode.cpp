// libFuzzer target for the MPEG-1 video decoder: the input is a bare video
// stream, fed through a packet queue, decoded to its end into a picture ring
// of the size its first sequence header gives; every shown picture is read
// whole.  Mutations are mostly bit flips, so that inputs stay close to real
// streams and reach deep into slices and blocks.  Seeds: tests/data/mpeg/*.m1v
// and tests/data/mpeg_video/*.m1v.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sound/mpeg/mpeg_errortext.h"
#include "sound/mpeg/mpeg_queue.h"
#include "sound/mpeg/video/video_stream.h"

#include "bit_flip_mutator.h"
#include "video_queue_input.h"


namespace {

// Pictures larger than this make runs slow without reaching other code.
constexpr int kMaxPadded = 768;
constexpr int kMaxSteps = 20000;

class ReadingSink : public VidPictureSink {
public:
    void ShowAndPace(VidStream *vs) override
    {
        const VidPicture *p = vs->current;
        uint32_t sum = 0;
        for (int i = 0; i < p->width * p->height * 3 / 2; i++)
            sum += p->base[i];
        for (int i = 0; i < (p->width / 16) * (p->height / 16); i++)
            sum += p->mb_qscale[i];
        checksum += sum;
    }
    void PaceFrame(VidStream *) override { ++paced; }
    uint32_t checksum = 0;
    int paced = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 21))
        return 0;
    MPEGqueue queue(nullptr, 0xE0);
    QueueAsVideoStream(queue, data, size);

    MPEGerrortext error;
    ReadingSink sink;
    VidStream *vs = NewVidStream(VID_BUFFER_BYTES);
    if (!vs)
        return 0;
    vs->source = &queue;
    vs->error = &error;
    vs->sink = &sink;
    if (mpegVidRsrc(vs, true) && vs->h_size > 0 && vs->v_size > 0 && vs->h_size <= kMaxPadded &&
        vs->v_size <= kMaxPadded && InitPictureRing(vs, vs->h_size, vs->v_size)) {
        for (int i = 0; i < kMaxSteps && !vs->end_of_film; i++) {
            // Now and then as a late decoder does: B pictures dropped, and
            // blocks of B pictures left untransformed.
            vs->drop_count = (i % 97 == 0) ? 1 : 0;
            mpegVidRsrc(vs, false);
        }
    }
    DestroyVidStream(vs);
    return 0;
}
