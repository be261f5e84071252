// Reading, rewinding and seeking a container's PCM (see pcm_span.h).
#include "sound/decoders/pcm_span.h"

#include "sound/core/stream_io.h"

namespace vantu {

uint32_t PcmSpan::Read(Vantu_Sample *sample, void *dst, uint32_t max, EndRule rule)
{
    int64_t want = max;
    if (bounded() && want > left)
        want = left;
    const int got = want > 0 ? io::ReadBytes(sample->state->stream, dst, static_cast<uint32_t>(want)) : 0;
    if (got < 0) {
        sample->flags |= VANTU_FLAG_ERROR;
        return 0;
    }
    if (bounded())
        left -= got;
    const bool ended = got == 0 || (rule == EndRule::with_last_bytes && bounded() && left == 0);
    if (ended)
        sample->flags |= VANTU_FLAG_EOF;
    else if (got < (rule == EndRule::with_last_bytes ? static_cast<int64_t>(max) : want))
        sample->flags |= VANTU_FLAG_EAGAIN;
    return static_cast<uint32_t>(got);
}

bool PcmSpan::Rewind(QEL_RWops *rw)
{
    if (!io::SeekTo(rw, start)) {
        Vantu_SetThreadError("I/O error");
        return false;
    }
    left = total;
    return true;
}

bool PcmSpan::Seek(QEL_RWops *rw, int64_t offset)
{
    if (bounded() && offset > total)
        offset = total;   // the next read ends the sample
    if (!io::SeekTo(rw, start + offset)) {
        Vantu_SetThreadError("I/O error");
        return false;
    }
    if (bounded())
        left = total - offset;
    return true;
}

} // namespace vantu
