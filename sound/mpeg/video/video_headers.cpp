// The sequence, group-of-pictures and picture headers, and the rules that
// skip a picture the decoder cannot or need not decode.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "sound/mpeg/video/video_bits.h"
#include "sound/mpeg/video/video_decoder.h"
#include "sound/mpeg/video/video_vlc_tables.h"

namespace {

// The extension and the user data that may follow a header, each after its
// own start code.
void CollectExtensionAndUser(VidStream *vs, VidData *extension, VidData *user)
{
    // Both blocks are optional and tested in this order, extension first. The codes are peeked, so
    // one that matches neither stays unread for whichever parser comes next.
    FindNextStartCode(vs);
    if (VidPeekBits(vs, 32) == VID_EXT_START) {
        VidFlushBits(vs, 32);
        CollectExtensionData(vs, extension);
    }
    if (VidPeekBits(vs, 32) == VID_USER_START) {
        VidFlushBits(vs, 32);
        CollectExtensionData(vs, user);
    }
}

// The 64 bytes arrive in zigzag order, so each goes through the table to its natural position in
// the matrix.
void ReadMatrix(VidStream *vs, uint8_t *matrix)
{
    for (int i = 0; i < 64; i++)
        matrix[mpeg_video::zigzag_natural[i]] = uint8_t(VidGetBits(vs, 8));
}

// Empty ring slots are passed over, and null means every picture present is locked. The picture
// returned is not locked here.
VidPicture *FreeRingPicture(VidStream *vs)
{
    for (VidPicture *p : vs->ring)
        if (p && p->locked == 0)
            return p;
    return nullptr;
}

} // namespace

// Updates the sizes but leaves the ring alone; ParsePicture later compares the two and skips
// pictures that no longer match.
void ParseSeqHead(VidStream *vs)
{
    VidFlushBits(vs, 32);
    const int h = int(VidGetBits(vs, 12));
    const int v = int(VidGetBits(vs, 12));
    // Rounds up to whole macroblocks: a height of 180 gives 195 & ~15 = 192, hence 12 rows.
    vs->h_size = (h + 15) & ~15;
    vs->v_size = (v + 15) & ~15;
    vs->mb_width = vs->h_size / 16;
    vs->mb_height = vs->v_size / 16;
    vs->aspect_ratio = uint8_t(VidGetBits(vs, 4));
    vs->picture_rate_code = uint8_t(VidGetBits(vs, 4));
    vs->bit_rate = int(VidGetBits(vs, 18));
    VidFlushBits(vs, 1);
    vs->vbv_buffer_size = int(VidGetBits(vs, 10));
    vs->const_param_flag = int(VidGetBits(vs, 1));
    // A header without a matrix restores the default one; the matrix of an earlier sequence does
    // not carry over.
    if (VidGetBits(vs, 1))
        ReadMatrix(vs, vs->intra_quant_matrix);
    else
        std::copy(std::begin(mpeg_video::default_intra_matrix), std::end(mpeg_video::default_intra_matrix),
                  vs->intra_quant_matrix);
    if (VidGetBits(vs, 1))
        ReadMatrix(vs, vs->non_intra_quant_matrix);
    else
        std::fill(std::begin(vs->non_intra_quant_matrix), std::end(vs->non_intra_quant_matrix), uint8_t(16));
    // Must follow the non-intra matrix, from which the noise values are computed.
    ComputeNoiseBase(vs);
    CollectExtensionAndUser(vs, &vs->seq_ext_data, &vs->seq_user_data);
}

void ParseGOP(VidStream *vs)
{
    VidFlushBits(vs, 32);
    vs->drop_flag = int(VidGetBits(vs, 1));
    vs->tc_hours = int(VidGetBits(vs, 5));
    vs->tc_minutes = int(VidGetBits(vs, 6));
    VidFlushBits(vs, 1);
    vs->tc_seconds = int(VidGetBits(vs, 6));
    vs->tc_pictures = int(VidGetBits(vs, 6));
    vs->closed_gop = int(VidGetBits(vs, 1));
    vs->broken_link = int(VidGetBits(vs, 1));
    CollectExtensionAndUser(vs, &vs->group_ext_data, &vs->group_user_data);
    // The request is served once, by the first group header after it was set. At 25 pictures a
    // second, a time code of 0:01:10 plus 5 pictures gives 1500 + 250 + 5 = 1755. Fractional rates
    // are truncated.
    if (vs->timecode_resync) {
        vs->timecode_resync = false;
        const double rate = VidPictureRate(vs->picture_rate_code);
        const double frames = vs->tc_hours * 3600 * rate + vs->tc_minutes * 60 * rate + vs->tc_seconds * rate +
                              vs->tc_pictures;
        vs->frame_number = vs->pacing_frames = int(frames);
    }
}

void SkipPicture(VidStream *vs)
{
    vs->picture_open = false;
    // A sequence header ends the skip too: stepping over it would lose the
    // matrices it may change.
    for (int found = FindNextStartCode(vs); found == 1; found = FindNextStartCode(vs)) {
        const uint32_t code = VidPeekBits(vs, 32);
        if (code == VID_PICTURE_START || code == VID_GOP_START || code == VID_SEQ_END || code == VID_SEQ_START)
            break;
        // Dropping three of the code's four bytes breaks its prefix, so the next search moves on
        // instead of finding the same code again.
        VidFlushBits(vs, 24);
    }
    // A skipped picture still takes up its display time, provided a sink is attached.
    if (vs->sink)
        vs->sink->PaceFrame(vs);
}

// The header fields are stored before the decision, so a rejected picture still overwrites
// temp_ref, coding_type and the vector sizes, while vs->current is not set here.
bool ParsePicture(VidStream *vs)
{
    VidFlushBits(vs, 32);
    if (!vs->ring[0]) {
        std::printf("Warning: picture block before sequence header block\n");
        SkipPicture(vs);
        return false;
    }
    vs->temp_ref = int(VidGetBits(vs, 10));
    vs->coding_type = int(VidGetBits(vs, 3));
    vs->vbv_delay = int(VidGetBits(vs, 16));
    // Starting at 1 lets picture types that carry no such code pass the zero test below.
    int forward_code = 1, backward_code = 1;
    if (vs->coding_type == VID_P_TYPE || vs->coding_type == VID_B_TYPE) {
        vs->full_pel_forw_vector = int(VidGetBits(vs, 1));
        forward_code = int(VidGetBits(vs, 3));
        vs->forw_r_size = forward_code - 1;
        // A code of 3 gives 2 residual bits and a factor of 4. Zero is kept apart because it would
        // shift by -1.
        vs->forw_f = forward_code > 0 ? 1 << vs->forw_r_size : 0;
    }
    if (vs->coding_type == VID_B_TYPE) {
        vs->full_pel_back_vector = int(VidGetBits(vs, 1));
        backward_code = int(VidGetBits(vs, 3));
        vs->back_r_size = backward_code - 1;
        vs->back_f = backward_code > 0 ? 1 << vs->back_r_size : 0;
    }

    bool decodable = true;
    // A B picture needs both references, except that a closed group excuses a missing past one.
    if (vs->coding_type == VID_B_TYPE && (!vs->future || (!vs->past && !vs->closed_gop)))
        decodable = false;
    else if (vs->coding_type == VID_P_TYPE && !vs->future)
        decodable = false;
    else if (vs->coding_type == VID_D_TYPE) {
        std::fprintf(stderr, "ERROR:  MPEG-1 Streams with D-frames are not supported\n");
        decodable = false;
    }
    // An f_code of 0 is forbidden: there is no residual size to read.
    if (forward_code == 0 || backward_code == 0)
        decodable = false;
    // The ring was made for the first sequence's size; pictures of another
    // size would not fit in it.
    if (vs->mb_width != vs->ring_mb_width || vs->mb_height != vs->ring_mb_height)
        decodable = false;
    // A ring with no unlocked picture is handled like an undecodable picture: it is skipped, not
    // waited for.
    VidPicture *picture = decodable ? FreeRingPicture(vs) : nullptr;
    if (!picture) {
        SkipPicture(vs);
        return false;
    }

    CollectExtraBitInfo(vs, &vs->pict_extra_info);
    CollectExtensionAndUser(vs, &vs->pict_ext_data, &vs->pict_user_data);
    picture->coding_type = vs->coding_type;
    vs->current = picture;
    // Skipped macroblocks are filled from past_mb_addr + 1, so -1 makes the picture begin at
    // address 0.
    vs->past_mb_addr = -1;
    vs->picture_open = true;
    return true;
}
