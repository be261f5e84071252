// The video decoder's record and picture ring, its step, and the hand-off of
// finished pictures in display order.
#include "sound/mpeg/video/video_stream.h"

#include <cstring>
#include <new>

#include "sound/mpeg/mpeg_errortext.h"
#include "sound/mpeg/video/video_bits.h"
#include "sound/mpeg/video/video_decoder.h"
#include "sound/mpeg/video/video_idct.h"
#include "sound/mpeg/video/video_vlc_tables.h"

namespace {

// The largest padded size a 12-bit size field can give.
constexpr int kMaxPadded = 4096;

void DefaultMatrices(VidStream *vs)
{
    std::memcpy(vs->intra_quant_matrix, mpeg_video::default_intra_matrix, 64);
    std::memset(vs->non_intra_quant_matrix, 16, 64);
}

void FreeAllData(VidStream *vs)
{
    for (VidData *d : {&vs->seq_ext_data, &vs->seq_user_data, &vs->group_ext_data, &vs->group_user_data,
                       &vs->pict_extra_info, &vs->pict_ext_data, &vs->pict_user_data, &vs->slice_extra_info})
        FreeVidData(d);
}

// Drops the roles and locks but keeps the buffers. The three role pointers point into the ring, so
// they must be cleared before its pictures are destroyed.
void ForgetPictures(VidStream *vs)
{
    vs->past = vs->future = vs->current = nullptr;
    vs->picture_open = false;
    for (VidPicture *p : vs->ring)
        if (p)
            p->locked = 0;
}

// The data are used up: the last reference picture is shown, and nothing
// more comes.
void EndOfFilm(VidStream *vs)
{
    // An open reference picture first moves to future, which shows the one before it; only then is
    // future the last picture left to show.
    if (vs->picture_open)
        HandOffPicture(vs);
    vs->end_of_film = true;
    if (vs->future && vs->sink) {
        vs->current = vs->future;
        vs->sink->ShowAndPace(vs);
    }
}

bool IsSliceCode(uint32_t code) { return code >= VID_SLICE_MIN && code <= VID_SLICE_MAX; }

} // namespace

double VidPictureRate(int code)
{
    // The mask keeps the index within the 16 entries, none of which is zero. Code 3 gives 25
    // pictures a second and code 0 gives 30.
    static constexpr double kRates[16] = {30.0, 23.97, 24.0, 25.0, 29.97, 30.0, 50.0, 59.94,
                                          60.0, 15.0,  30.0, 30.0, 30.0, 15.0,  30.0, 30.0};
    return kRates[code & 15];
}

// Transforms the non-intra matrix as if it were a block of coefficients and keeps the squares. The
// result goes stale when that matrix changes, so it must be computed again then.
void ComputeNoiseBase(VidStream *vs)
{
    int16_t block[64];
    for (int i = 0; i < 64; i++)
        block[i] = vs->non_intra_quant_matrix[i];
    InverseDct(block);
    for (int i = 0; i < 64; i++)
        vs->noise_base[i] = int16_t(block[i] * block[i]);
}

// The caller owns the result and frees it with DestroyVidStream; null means too small a size or no
// memory.
VidStream *NewVidStream(unsigned bytes)
{
    if (bytes < 4)
        return nullptr;
    auto *vs = new (std::nothrow) VidStream{};
    if (!vs)
        return nullptr;
    // Rounds up to whole words, widening first so that the addition cannot wrap: 10 bytes give 3
    // words and a max_buf_length of 2. The extra words lie beyond that length.
    const size_t words = (size_t(bytes) + 3) / 4;
    vs->buf_start = new (std::nothrow) uint32_t[words + 2 + VID_GUARD_WORDS]();
    if (!vs->buf_start) {
        delete vs;
        return nullptr;
    }
    vs->max_buf_length = int(words - 1);
    vs->buffer = vs->buf_start;
    DefaultMatrices(vs);
    ComputeNoiseBase(vs);
    // A negative rate makes PaceFrame look it up from the picture rate code at the first picture
    // it paces.
    vs->picture_rate = -1.0;
    vs->target_frame = -1;
    return vs;
}

// Keeps the ring's buffers, the matrices and the picture rate, so decoding can start again without
// allocating. With no future picture, the first reference decoded afterwards is held back until
// the next one arrives.
void ResetVidStream(VidStream *vs)
{
    ForgetPictures(vs);
    ClearBitBuffer(vs);
    vs->end_of_film = false;
    vs->end_of_data = false;
    vs->pacing_frames = 0;
    vs->play_start = 0.0;
    vs->drop_count = 0;
    vs->lateness = 0.0;
    vs->frame_number = 0;
    vs->timecode_resync = false;
    vs->target_frame = -1;
    vs->slice_damaged = false;
}

void ClearBitBuffer(VidStream *vs)
{
    vs->buffer = vs->buf_start;
    vs->buf_length = 0;
    vs->bit_offset = 0;
    vs->bits_exhausted = false;
    vs->end_of_data = false;
}

void DestroyVidStream(VidStream *vs)
{
    if (!vs)
        return;
    FreeAllData(vs);
    delete[] vs->buf_start;
    // The ring owns the pictures; past, future and current only point into it and must not be
    // freed as well.
    for (VidPicture *&p : vs->ring) {
        DestroyPicture(p);
        p = nullptr;
    }
    delete vs;
}

// Sizes are rounded up to whole macroblocks: 353 x 240 becomes 368 x 240, with 88320 luminance
// bytes, 22080 for each chrominance plane and 345 macroblocks.
VidPicture *NewPicture(int padded_width, int padded_height)
{
    if (padded_width <= 0 || padded_height <= 0 || padded_width > kMaxPadded || padded_height > kMaxPadded)
        return nullptr;
    const int w = (padded_width + 15) & ~15, h = (padded_height + 15) & ~15;
    const size_t luma = size_t(w) * size_t(h);
    const size_t mbs = size_t(w / 16) * size_t(h / 16);
    auto *p = new (std::nothrow) VidPicture{};
    if (!p)
        return nullptr;
    p->base = new (std::nothrow) uint8_t[luma * 3 / 2];
    // Four bytes per macroblock, as the display path expects to find.
    p->mb_qscale = new (std::nothrow) uint16_t[mbs * 2]();
    // Either allocation may have failed alone; the other pointer is then still released, and
    // deleting a null one does nothing.
    if (!p->base || !p->mb_qscale) {
        DestroyPicture(p);
        return nullptr;
    }
    // Black until decoded, so that a picture damaged before all of it was
    // written shows no stale memory.
    std::memset(p->base, 16, luma);
    std::memset(p->base + luma, 128, luma / 2);
    p->luminance = p->base;
    // The three planes share one allocation, so only base is ever deleted.
    p->Cr = p->base + luma;
    p->Cb = p->Cr + luma / 4;
    p->width = w;
    p->height = h;
    return p;
}

void DestroyPicture(VidPicture *picture)
{
    if (!picture)
        return;
    delete[] picture->base;
    delete[] picture->mb_qscale;
    delete picture;
}

// The macroblock sizes stay 0 unless every picture was made, which marks a ring left incomplete by
// a failure. Slots already filled still belong to the ring.
bool InitPictureRing(VidStream *vs, int padded_width, int padded_height)
{
    ForgetPictures(vs);
    vs->ring_mb_width = vs->ring_mb_height = 0;
    for (VidPicture *&p : vs->ring) {
        DestroyPicture(p);
        p = NewPicture(padded_width, padded_height);
        if (!p)
            return false;
    }
    vs->ring_mb_width = vs->ring[0]->width / 16;
    vs->ring_mb_height = vs->ring[0]->height / 16;
    return true;
}

// Reference pictures are shown one reference late, B pictures at once. Decoding I0 P3 B1 B2 P6
// shows nothing for I0, then I0, B1, B2 and P3; P6 waits for the next reference or EndOfFilm.
void HandOffPicture(VidStream *vs)
{
    if (!vs->picture_open)
        return;
    vs->picture_open = false;
    if (vs->coding_type == VID_I_TYPE || vs->coding_type == VID_P_TYPE) {
        if (!vs->future) {
            vs->future = vs->current;
            vs->future->locked |= VID_LOCK_FUTURE;
            return;
        }
        // The old past picture must give up its lock before the pointer is overwritten, or its
        // buffer would stay marked as in use.
        if (vs->past)
            vs->past->locked &= ~VID_LOCK_PAST;
        vs->past = vs->future;
        vs->past->locked = (vs->past->locked & ~VID_LOCK_FUTURE) | VID_LOCK_PAST;
        vs->future = vs->current;
        vs->future->locked |= VID_LOCK_FUTURE;
        // The sink is given only the stream, so the picture to show is made current.
        vs->current = vs->past;
    }
    if (vs->sink)
        vs->sink->ShowAndPace(vs);
}

// One step of decoding: a single header, or a slice's macroblocks up to the budget. Null comes
// back only for a null stream or a first call that finds no sequence header.
VidStream *mpegVidRsrc(VidStream *vs, bool first)
{
    if (!vs)
        return nullptr;
    if (first) {
        if (FindNextStartCode(vs) != 1 || VidPeekBits(vs, 32) != VID_SEQ_START) {
            if (vs->error)
                vs->error->SetText("Invalid sequence in video stream");
            return nullptr;
        }
    } else {
        if (vs->end_of_film)
            return vs;
        // The film ends when the data are used up, not when the queue runs
        // dry: the buffer then still holds the last pictures.
        if (vs->bits_exhausted || (vs->end_of_data && VidDataBitsLeft(vs) < 32)) {
            EndOfFilm(vs);
            return vs;
        }
    }

    const uint32_t code = VidPeekBits(vs, 32);
    switch (code) {
    case VID_SEQ_START:
        ParseSeqHead(vs);
        return vs;
    case VID_GOP_START:
        ParseGOP(vs);
        return vs;
    case VID_PICTURE_START:
        // Only B pictures are dropped, since no other picture predicts from them. When a target
        // frame is set, drop_count merely hides pictures, so they are still decoded.
        if (ParsePicture(vs) && vs->coding_type == VID_B_TYPE && vs->drop_count > 0 && vs->target_frame == -1)
            SkipPicture(vs);
        return vs;
    case VID_SEQ_ERROR:
        VidFlushBits(vs, 32);
        FindNextStartCode(vs);
        return vs;
    case VID_SEQ_END:
    case VID_ISO_END:
        VidFlushBits(vs, 32);
        return vs;
    default:
        break;
    }

    // Slices, or the rest of one, belong to a picture being decoded; without
    // one (a skipped picture's, or stray data) they are stepped over.
    if (!vs->picture_open) {
        // Steps over the current code first, as the search would otherwise stop at it again.
        VidFlushBits(vs, 32);
        FindNextStartCode(vs);
        return vs;
    }
    // Without a slice code the bits are in the middle of a slice that ran out of budget, and its
    // state must not be reset.
    if (IsSliceCode(code))
        ParseSlice(vs);
    if (DecodeMacroblocks(vs) == MacroblockStop::Budget)
        return vs;
    // Another slice continues the picture; any other code, or none found, completes it.
    if (FindNextStartCode(vs) == 1 && IsSliceCode(VidPeekBits(vs, 32)))
        return vs;
    HandOffPicture(vs);
    return vs;
}
