// Refilling the video decoder's word buffer from its queue, the start-code
// search, and collecting the bytes of extension, user and extra-information
// fields (kept, never interpreted).
#include "sound/mpeg/video/video_bits.h"

#include <cstring>
#include <new>
#include <vector>

#include "sound/mpeg/mpeg_queue.h"

namespace {

// Collected bytes are never used; a stream that never brings the next start
// code still only makes the decoder keep this many.
constexpr size_t kMaxCollected = 1 << 20;

// Where an exhausted reader is parked: behind the two appended words, on
// words nothing writes.
uint32_t *ParkingWords(VidStream *vs) { return vs->buf_start + vs->max_buf_length + 3; }

bool WantedStartCode(uint32_t code)
{
    return code == VID_PICTURE_START || (code >= VID_SLICE_MIN && code <= VID_SLICE_MAX) ||
           code == VID_USER_START || code == VID_SEQ_START || code == VID_EXT_START || code == VID_GOP_START;
}

void Keep(VidData *into, const std::vector<uint8_t> &bytes)
{
    if (bytes.empty())
        return;
    into->bytes = new (std::nothrow) uint8_t[bytes.size()];
    if (!into->bytes)
        return;
    std::memcpy(into->bytes, bytes.data(), bytes.size());
    into->size = int(bytes.size());
}

void Collect(std::vector<uint8_t> &bytes, uint32_t byte)
{
    if (bytes.size() < kMaxCollected)
        bytes.push_back(uint8_t(byte));
}

} // namespace

int RefillBitBuffer(VidStream *vs)
{
    if (vs->end_of_data)
        return 0;
    const int left = vs->buf_length > 0 ? vs->buf_length : 0;
    if (left > 0 && vs->buffer != vs->buf_start)
        std::memmove(vs->buf_start, vs->buffer, size_t(left) * 4);
    vs->buffer = vs->buf_start;
    uint8_t *into = reinterpret_cast<uint8_t *>(vs->buf_start + left);
    const int want = (vs->max_buf_length - left) * 4;
    int count = (want > 0 && vs->source) ? vs->source->CopyData(into, want, false) : 0;
    if (count < 0)
        count = 0;
    while (count % 4)
        into[count++] = 0;
    const int added = count / 4;
    for (int i = 0; i < added; i++) {
        uint32_t w;
        std::memcpy(&w, into + 4 * i, 4);
        vs->buf_start[left + i] = __builtin_bswap32(w);
    }
    vs->buf_length = left + added;
    // Whatever a read sees past the data is a zero word and a sequence end
    // code, never stale words of an earlier fill.
    vs->buf_start[vs->buf_length] = 0;
    vs->buf_start[vs->buf_length + 1] = VID_SEQ_END;
    if (added > 0)
        return 1;
    vs->end_of_data = true;
    return 0;
}

void RefillOnUnderflow(VidStream *vs)
{
    // An exhausted reader goes back to the start of the zero words before
    // every read, so that however much a header goes on reading it never
    // walks off them.
    if (vs->bits_exhausted || (RefillBitBuffer(vs) == 0 && vs->buf_length <= 0)) {
        vs->bits_exhausted = true;
        vs->buffer = ParkingWords(vs);
        vs->buf_length = 0;
        vs->bit_offset = 0;
    }
}

int64_t VidDataBitsLeft(const VidStream *vs)
{
    if (vs->bits_exhausted || vs->buf_length <= 0)
        return 0;
    return int64_t(vs->buf_length) * 32 - vs->bit_offset;
}

const uint32_t *VidReadLimit(const VidStream *vs)
{
    if (vs->bits_exhausted)
        return vs->buffer;
    return vs->buffer + vs->buf_length + (vs->end_of_data ? 2 : 0);
}

int FindNextStartCode(VidStream *vs)
{
    if (vs->buf_length < 4)
        RefillBitBuffer(vs);
    if (vs->bit_offset & 7) {
        VidUnderflowCheck(vs);
        VidAdvance(vs, 8 - (vs->bit_offset & 7));
    }
    for (;;) {
        if (vs->buf_length < 4)
            RefillBitBuffer(vs);
        if (vs->buf_length <= 0 || vs->bits_exhausted)
            return -2;
        const uint32_t w = VidWindow(vs);
        if ((w >> 8) == 1) {
            if (WantedStartCode(w))
                return 1;
            VidAdvance(vs, 32);
        } else {
            VidAdvance(vs, 8);
        }
    }
}

void FreeVidData(VidData *data)
{
    delete[] data->bytes;
    data->bytes = nullptr;
    data->size = 0;
}

void CollectExtensionData(VidStream *vs, VidData *into)
{
    FreeVidData(into);
    std::vector<uint8_t> bytes;
    for (;;) {
        const uint32_t next = VidPeekBits(vs, 24);
        if (vs->bits_exhausted || next == 1)
            break;
        Collect(bytes, VidGetBits(vs, 8));
    }
    Keep(into, bytes);
}

void CollectExtraBitInfo(VidStream *vs, VidData *into)
{
    FreeVidData(into);
    if (VidGetBits(vs, 1) == 0)
        return;
    std::vector<uint8_t> bytes;
    do
        Collect(bytes, VidGetBits(vs, 8));
    while (VidGetBits(vs, 1) && !vs->bits_exhausted);
    Keep(into, bytes);
}
