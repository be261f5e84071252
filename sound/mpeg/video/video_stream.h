/*
 * video_stream.h - VidStream, the MPEG-1 video decoder of the player's video
 * part: its word buffer over the video stream's packet queue, the sequence,
 * group-of-pictures and picture headers, slices, macroblocks and blocks, the
 * ring of five pictures with its reference locks, and the hand-off of each
 * finished picture, in display order, to whoever shows and paces it.
 *
 * The decoder steps (mpegVidRsrc) on one thread at a time.  It reads its
 * bytes from `source` with MPEGqueue::CopyData, writes its one failure text
 * into `error`, and hands every picture to `sink`: ShowAndPace for a picture
 * that is complete (vs->current, shown when vs->drop_count is 0), PaceFrame
 * for one it skipped.  The video part links all three after NewVidStream; a
 * test links its own queue, holder and sink.  Pacing and display (the sink's
 * side) own the pacing fields below; the decoder only clears them on a reset.
 *
 * Left out on purpose: nothing past MPEG-1 (no MPEG-2 extensions are
 * decoded; extension and user data are collected and dropped), and no D
 * pictures: each is reported once on the standard error stream and skipped.
 */
#ifndef VANTU_MPEG_VIDEO_STREAM_H
#define VANTU_MPEG_VIDEO_STREAM_H

#include <cstdint>

class MPEGqueue;
class MPEGerrortext;
struct VidStream;

inline constexpr int VID_RING_SIZE = 5;
// A picture's lock flags: held as the past or the future reference.
inline constexpr int VID_LOCK_PAST = 2;
inline constexpr int VID_LOCK_FUTURE = 4;
// The word buffer the video part asks for.
inline constexpr unsigned VID_BUFFER_BYTES = 80000;

inline constexpr int VID_I_TYPE = 1;
inline constexpr int VID_P_TYPE = 2;
inline constexpr int VID_B_TYPE = 3;
inline constexpr int VID_D_TYPE = 4;

// One decoded picture: the Y plane, then Cr, then Cb, in one allocation (the
// order of a YV12 overlay).  Rows of Y are `width` bytes, of Cr and Cb
// width / 2; both sizes are the padded ones (multiples of 16).
struct VidPicture {
    uint8_t *base;
    uint8_t *luminance;
    uint8_t *Cr;
    uint8_t *Cb;
    // Per macroblock, row-major, width / 16 per row: 0 for an intra
    // macroblock, else the quantiser scale it was decoded with.
    uint16_t *mb_qscale;
    int locked;              // VID_LOCK_PAST | VID_LOCK_FUTURE
    int coding_type;         // of the picture last decoded into it
    double show_time;        // not used by the decoder
    int width;
    int height;
};

// Where finished pictures go; the video part's display and pacing.
class VidPictureSink {
public:
    // vs->current is complete and next in display order.
    virtual void ShowAndPace(VidStream *vs) = 0;
    // A picture was skipped: it counts for pacing but there is nothing to show.
    virtual void PaceFrame(VidStream *vs) = 0;

protected:
    ~VidPictureSink() = default;
};

// Collected extension, user and extra-information bytes (never interpreted).
struct VidData {
    uint8_t *bytes;
    int size;
};

struct VidStream {
    // Sequence header.  Sizes are the coded ones raised to multiples of 16.
    int h_size;
    int v_size;
    int mb_height;
    int mb_width;
    uint8_t aspect_ratio;
    uint8_t picture_rate_code;
    int bit_rate;
    int vbv_buffer_size;
    int const_param_flag;
    uint8_t intra_quant_matrix[64];        // natural order
    uint8_t non_intra_quant_matrix[64];
    VidData seq_ext_data;
    VidData seq_user_data;

    // Group of pictures.
    int drop_flag;
    int tc_hours;
    int tc_minutes;
    int tc_seconds;
    int tc_pictures;
    int closed_gop;
    int broken_link;
    VidData group_ext_data;
    VidData group_user_data;

    // Picture header.
    int temp_ref;
    int coding_type;                       // VID_I_TYPE ... VID_D_TYPE
    int vbv_delay;
    int full_pel_forw_vector;
    int forw_r_size;
    int forw_f;
    int full_pel_back_vector;
    int back_r_size;
    int back_f;
    VidData pict_extra_info;
    VidData pict_ext_data;
    VidData pict_user_data;

    // Slice header.
    int slice_vert_pos;
    int quant_scale;                       // 1 to 31
    VidData slice_extra_info;

    // Macroblock and block state.
    int mb_address;
    int past_mb_addr;
    int motion_h_forw_code, motion_h_forw_r;
    int motion_v_forw_code, motion_v_forw_r;
    int motion_h_back_code, motion_h_back_r;
    int motion_v_back_code, motion_v_back_r;
    int cbp;
    int mb_intra;
    int bpict_past_forw;                   // motion flags of the last non-intra B macroblock
    int bpict_past_back;
    int past_intra_addr;
    int recon_right_for_prev;              // motion vector predictors, before full-pel doubling
    int recon_down_for_prev;
    int recon_right_back_prev;
    int recon_down_back_prev;
    alignas(16) int16_t block[64];         // coefficients, natural order
    int16_t dct_dc_y_past;
    int16_t dct_dc_cr_past;
    int16_t dct_dc_cb_past;

    // Word buffer: the stream's bytes as big-endian words.
    int bit_offset;                        // 0 to 31 within the current word
    uint32_t *buffer;                      // the current word
    int buf_length;                        // words left from the current word on
    uint32_t *buf_start;
    alignas(16) int16_t noise_base[64];    // squared transform of the non-intra matrix
    int max_buf_length;                    // buffer size in words, minus one

    bool end_of_film;                      // nothing more will be decoded or shown
    bool end_of_data;                      // the queue had nothing more

    // Pacing and display (the sink's fields).
    int pacing_frames;                     // pictures paced since the clock was set
    double play_start;                     // wall-clock seconds
    VidPicture *past;
    VidPicture *future;
    VidPicture *current;
    VidPicture *ring[VID_RING_SIZE];
    double picture_rate;                   // frames per second, -1.0 until known
    int drop_count;                        // following pictures not to show
    double lateness;
    int target_frame;                      // -1 none
    double frame_time;                     // seconds per frame
    bool timecode_resync;
    int frame_number;

    // Links made by the owner after NewVidStream.
    VidPictureSink *sink;
    MPEGqueue *source;
    MPEGerrortext *error;

    // The decoder's own bookkeeping.
    bool picture_open;                     // current is being decoded, not handed off yet
    bool bits_exhausted;                   // reading ran past every word, appended ones too
    bool slice_damaged;                    // a block code could not be read
    int ring_mb_width;                     // the geometry the ring was made for
    int ring_mb_height;
};

// A decoder with a word buffer of `bytes` (rounded up to whole words); null
// when bytes < 4 or memory runs out.  Default matrices, no pictures yet.
VidStream *NewVidStream(unsigned bytes);
// Back to the state after the first sequence header, for a queue that was
// rewound: no pictures held, empty buffer, counters and flags cleared.
// Header fields, the picture rate and the frame time stay.
void ResetVidStream(VidStream *vs);
void DestroyVidStream(VidStream *vs);

// Makes the five ring pictures for padded sizes (multiples of 16); false when
// memory runs out.  Pictures of a sequence whose size differs from the ring's
// are skipped, never decoded into it.
bool InitPictureRing(VidStream *vs, int padded_width, int padded_height);
VidPicture *NewPicture(int padded_width, int padded_height);
void DestroyPicture(VidPicture *picture);

// One decoder step: one header, or at most 100 macroblocks.  With first set
// it must meet a sequence header first, else it sets "Invalid sequence in
// video stream" and returns null.  Otherwise returns vs.
VidStream *mpegVidRsrc(VidStream *vs, bool first);

// Frames per second by picture-rate code, as pacing and time codes use them
// (code 13 gives 15.0 here).
double VidPictureRate(int code);

// Forgets what the word buffer holds, so that the next step reads from where
// the queue stands (after the caller moved it).
void ClearBitBuffer(VidStream *vs);

// The lookup tables are constant data built at compile time, so there is
// nothing to build; kept for callers that build before the first decoder.
inline void BuildVlcTables() {}

#endif
