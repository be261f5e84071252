// Slices and macroblocks: address increments with the skipped macroblocks
// they imply, macroblock types, quantiser changes, motion codes and vector
// reconstruction, coded block patterns, and the six blocks of each
// macroblock.  Invalid codes consume nothing and take the value the decoder
// has always given them; a block that cannot be read abandons the slice.
#include "sound/mpeg/video/video_bits.h"
#include "sound/mpeg/video/video_decoder.h"
#include "sound/mpeg/video/video_vlc.h"

namespace {

using namespace mpeg_video;

// Macroblocks decoded in one call of DecodeMacroblocks before it returns Budget; the bits then
// stand in mid-slice, and the next call goes on from there with the state kept in the stream
// record.
constexpr int kBudget = 100;
// Far past any picture's last address: escapes beyond it cannot come back.
constexpr int kIncrementCap = 1 << 20;

// Escapes add 33 each and stuffing adds nothing, so two escapes and a code of 5 give 71. A run of
// escapes that reaches the cap returns a sum that the caller's range check refuses.
int ReadIncrement(VidStream *vs)
{
    int increment = 0;
    while (increment < kIncrementCap) {
        const Vlc e = kIncrementLookup[VidPeekBits(vs, 11)];
        if (e.length == 0)
            return increment + 1;
        VidFlushBits(vs, e.length);
        if (e.value == kIncrementStuffing)
            continue;
        if (e.value == kIncrementEscape) {
            increment += 33;
            continue;
        }
        return increment + e.value;
    }
    return increment;
}

struct Flags {
    bool quant, forward, backward, pattern;
};

// A code that matches no entry makes the macroblock intra with no flags, so six blocks are read
// from the same bits. Other picture types return without touching mb_intra.
Flags ReadType(VidStream *vs)
{
    MbType t{};
    switch (vs->coding_type) {
    case VID_I_TYPE:
        // The two bits become the top of a six-bit index, so bits 01 look up entry 16.
        t = kTypeI[VidPeekBits(vs, 2) << 4];
        break;
    case VID_P_TYPE:
        t = kTypeP[VidPeekBits(vs, 6)];
        break;
    case VID_B_TYPE:
        t = kTypeB[VidPeekBits(vs, 6)];
        break;
    default:
        return Flags{false, false, false, false};
    }
    if (t.length == 0) {
        vs->mb_intra = 1;
        return Flags{false, false, false, false};
    }
    VidFlushBits(vs, t.length);
    vs->mb_intra = t.intra;
    return Flags{t.quant == 1, t.motion_forward == 1, t.motion_backward == 1, t.pattern == 1};
}

// The residual bits are in the stream only when f is not 1 and the code is not zero; reading them
// in other cases would shift everything that follows.
void ReadMotion(VidStream *vs, int f, int r_size, int *code, int *residual)
{
    const Vlc e = kMotionLookup[VidPeekBits(vs, 11)];
    VidFlushBits(vs, e.length);
    *code = e.value;
    *residual = (f != 1 && *code != 0) ? int(VidGetBits(vs, r_size)) : 0;
}

// One component of a vector, and its predictor, by the standard's rule.
int ReconstructComponent(int f, int code, int residual, int full_pel, int *predictor)
{
    // With f 4, code 3 and residual 1 the complement is 2, little is 12 - 2 = 10 and big is 10 -
    // 128 = -118. A predictor of 60 would give 70, above the limit of 63, so big is taken and the
    // value becomes -58.
    const int complement = (f == 1 || code == 0) ? 0 : f - 1 - residual;
    int little = code * f, big = 0;
    if (little > 0) {
        little -= complement;
        big = little - 32 * f;
    } else if (little < 0) {
        little += complement;
        big = little + 32 * f;
    }
    int value = *predictor + little;
    if (value > 16 * f - 1 || value < -16 * f)
        value = *predictor + big;
    *predictor = value;
    // The predictor keeps the undoubled value; ReconstructSkipped does its own doubling when it
    // reuses it.
    return full_pel ? value * 2 : value;
}

// The quantiser entries of macroblocks the display path reads.
void NoteQuantiser(VidStream *vs)
{
    vs->current->mb_qscale[vs->mb_address] = uint16_t(vs->mb_intra ? 0 : vs->quant_scale);
}

} // namespace

// Each call moves both predictors on, so it must run just once for each vector read, after
// ReadMotion has filled in the two codes.
void ForwardMotionVector(int *right, int *down, VidStream *vs)
{
    *right = ReconstructComponent(vs->forw_f, vs->motion_h_forw_code, vs->motion_h_forw_r, vs->full_pel_forw_vector,
                                  &vs->recon_right_for_prev);
    *down = ReconstructComponent(vs->forw_f, vs->motion_v_forw_code, vs->motion_v_forw_r, vs->full_pel_forw_vector,
                                 &vs->recon_down_for_prev);
}

void BackwardMotionVector(int *right, int *down, VidStream *vs)
{
    *right = ReconstructComponent(vs->back_f, vs->motion_h_back_code, vs->motion_h_back_r, vs->full_pel_back_vector,
                                  &vs->recon_right_back_prev);
    *down = ReconstructComponent(vs->back_f, vs->motion_v_back_code, vs->motion_v_back_r, vs->full_pel_back_vector,
                                 &vs->recon_down_back_prev);
}

// Expects the bits at a slice start code. past_mb_addr is left alone, so macroblocks missing
// between the last slice and this one go to ReconstructSkipped once the first increment is read.
int ParseSlice(VidStream *vs)
{
    VidFlushBits(vs, 24);
    vs->slice_vert_pos = int(VidGetBits(vs, 8));
    vs->quant_scale = int(VidGetBits(vs, 5));
    CollectExtraBitInfo(vs, &vs->slice_extra_info);
    vs->past_intra_addr = -2;
    vs->recon_right_for_prev = vs->recon_down_for_prev = 0;
    vs->recon_right_back_prev = vs->recon_down_back_prev = 0;
    // One before the row's first macroblock, since the smallest increment is 1: position 3 with 20
    // macroblocks in a row gives 39, and an increment of 1 reaches 40.
    vs->mb_address = (vs->slice_vert_pos - 1) * vs->mb_width - 1;
    vs->slice_damaged = false;
    return 1;
}

MacroblockStop DecodeMacroblocks(VidStream *vs)
{
    const int last = vs->mb_width * vs->mb_height - 1;
    for (int decoded = 0;; decoded++) {
        // A start code begins with 23 zero bits, which end the slice. This test precedes the
        // budget so that a slice of exactly 100 macroblocks reports its end and not Budget.
        if (VidPeekBits(vs, 23) == 0)
            return vs->bits_exhausted ? MacroblockStop::FilmEnded : MacroblockStop::StartCode;
        if (decoded == kBudget)
            return MacroblockStop::Budget;

        const int increment = ReadIncrement(vs);
        // Keeps mb_address inside the picture before it indexes the planes and mb_qscale. The
        // lower bound matters when the slice position is 0, which starts the address at -mb_width
        // - 1.
        if (increment > last + 1 || vs->mb_address + increment > last || vs->mb_address + increment < 0) {
            FindNextStartCode(vs);
            return MacroblockStop::Abandoned;
        }
        vs->mb_address += increment;
        // Going from address 10 to 13 skips 11 and 12. They are rebuilt before this macroblock's
        // vectors are read, because they depend on the predictors and directions the previous one
        // left.
        if (vs->mb_address >= vs->past_mb_addr + 2)
            ReconstructSkipped(vs, vs->mb_address);
        vs->past_mb_addr = vs->mb_address;

        const Flags flags = ReadType(vs);
        if (flags.quant)
            vs->quant_scale = int(VidGetBits(vs, 5));
        if (flags.forward) {
            ReadMotion(vs, vs->forw_f, vs->forw_r_size, &vs->motion_h_forw_code, &vs->motion_h_forw_r);
            ReadMotion(vs, vs->forw_f, vs->forw_r_size, &vs->motion_v_forw_code, &vs->motion_v_forw_r);
        }
        if (flags.backward) {
            ReadMotion(vs, vs->back_f, vs->back_r_size, &vs->motion_h_back_code, &vs->motion_h_back_r);
            ReadMotion(vs, vs->back_f, vs->back_r_size, &vs->motion_v_back_code, &vs->motion_v_back_r);
        }
        if (flags.pattern) {
            const Vlc e = kPatternLookup[VidPeekBits(vs, 9)];
            VidFlushBits(vs, e.length);
            vs->cbp = e.length ? e.value : 63;
        } else {
            vs->cbp = 0;
        }

        MacroblockMotion m{};
        if (vs->coding_type == VID_P_TYPE) {
            if (flags.forward) {
                ForwardMotionVector(&m.right_for, &m.down_for, vs);
            } else {
                vs->recon_right_for_prev = vs->recon_down_for_prev = 0;
            }
            // Without a forward vector the displacement is zero, yet a non-intra macroblock still
            // predicts from the same place in the reference picture.
            m.forward = !vs->mb_intra;
        } else if (vs->coding_type == VID_B_TYPE) {
            if (vs->mb_intra) {
                vs->recon_right_for_prev = vs->recon_down_for_prev = 0;
                vs->recon_right_back_prev = vs->recon_down_back_prev = 0;
            } else {
                if (flags.forward)
                    ForwardMotionVector(&m.right_for, &m.down_for, vs);
                if (flags.backward)
                    BackwardMotionVector(&m.right_back, &m.down_back, vs);
                m.forward = flags.forward;
                m.backward = flags.backward;
                // Skipped macroblocks that follow repeat these directions with the predictors as
                // they then stand.
                vs->bpict_past_forw = flags.forward;
                vs->bpict_past_back = flags.backward;
            }
        }

        const bool intra = vs->mb_intra != 0;
        for (int b = 0; b < 6; b++) {
            // The first block has the highest of six bits: a pattern of 36 (32 + 4) codes blocks 0
            // and 3.
            const bool coded = intra || (vs->cbp & (32 >> b));
            // An uncoded block reads no bits, and ReconstructBlock then ignores whatever vs->block
            // still holds.
            const bool readable = !coded || ParseReconBlock(b, vs);
            ReconstructBlock(vs, b, intra, m, coded);
            if (!readable) {
                // Nothing after a code that could not be read can be trusted
                // before the next start code.
                vs->slice_damaged = true;
                FindNextStartCode(vs);
                return MacroblockStop::Abandoned;
            }
        }
        if (intra)
            vs->past_intra_addr = vs->mb_address;
        NoteQuantiser(vs);
    }
}
