// Reading, rewinding and seeking a container's PCM (see pcm_span.h).
#include "sound/decoders/pcm_span.h"

#include "sound/core/stream_io.h"

namespace vantu {

uint32_t PcmSpan::Read(Vantu_Sample *sample, void *dst, uint32_t max, EndRule rule)
{
    int64_t want = max;
    if (bounded() && want > left)
        want = left;
    // A stream may deliver less than asked without being at its end; a
    // buffer that stopped inside a frame would split it for the converter.
    auto *out = static_cast<uint8_t *>(dst);
    int64_t got = 0;
    while (got < want) {
        const int n = io::ReadBytes(sample->state->stream, out + got, static_cast<uint32_t>(want - got));
        if (n < 0) {
            sample->flags |= VANTU_FLAG_ERROR;
            if (bounded())
                left -= got;
            return static_cast<uint32_t>(got);
        }
        if (n == 0)
            break;
        got += n;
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
