// The coefficients of one 8 x 8 block: the intra DC with its predictor, the
// run/level codes with their escapes, dequantisation with the picture's
// matrices, and the inverse DCT.
//
// The buffer is topped up once per block; the codes are then read from a
// local bit position that is checked against the end of the data before each
// code, so a block of runaway codes stops there instead of reading on.  A
// block ends, damaged, at a code that is in no table, at an escape level the
// standard does not allow, at a position past the last of the 64 and at a
// read past the data; its coefficients up to there are kept.
#include <cstring>

#include "sound/mpeg/video/video_bits.h"
#include "sound/mpeg/video/video_decoder.h"
#include "sound/mpeg/video/video_idct.h"
#include "sound/mpeg/video/video_vlc.h"

namespace {

using namespace mpeg_video;

// Words the longest block can read: a DC of 16 bits, 64 escapes of 28 bits
// and an end of block, with room to spare.
constexpr int kBlockWords = 100;

class BlockReader {
public:
    explicit BlockReader(const VidStream *vs)
        : base_(vs->buffer), pos_(uint32_t(vs->bit_offset)),
          limit_(uint32_t(VidReadLimit(vs) - vs->buffer) * 32)
    {
    }
    uint32_t Peek() const
    {
        const uint32_t *w = base_ + (pos_ >> 5);
        const uint64_t pair = uint64_t(w[0]) << 32 | w[1];
        return uint32_t((pair << (pos_ & 31)) >> 32);
    }
    void Skip(int n) { pos_ += uint32_t(n); }
    bool Past() const { return pos_ > limit_; }
    void Commit(VidStream *vs) const
    {
        const int words = int(pos_ >> 5);
        vs->buffer += words;
        vs->buf_length -= words;
        vs->bit_offset = int(pos_ & 31);
    }

private:
    const uint32_t *base_;
    uint32_t pos_;
    uint32_t limit_;
};

// An even value moves one step toward zero.
inline int MakeOdd(int v)
{
    if ((v & 1) == 0 && v != 0)
        v -= v > 0 ? 1 : -1;
    return v;
}

struct Level {
    int run;
    int level;
    bool ok;        // false: the block ends here, damaged
    bool end;       // end of block
};

// The next run/level (sign applied) or end of block at the reader.
Level NextCode(BlockReader &r, const CoeffTables &table)
{
    const uint32_t w = r.Peek();
    const Coeff e = LookupCoefficient(table, w);
    if (e.run == kRunEndOfBlock) {
        r.Skip(e.length);
        return Level{0, 0, true, true};
    }
    if (e.run == kRunInvalid)
        return Level{0, 0, false, false};
    if (e.run != kRunEscape) {
        const bool negative = (w >> (31 - e.length)) & 1;
        r.Skip(e.length + 1);
        return Level{e.run, negative ? -int(e.level) : int(e.level), true, false};
    }
    const int run = int(w >> 20) & 63;
    const int first = int(w >> 12) & 0xFF;
    const int second = int(w >> 4) & 0xFF;
    if (first == 0x00 || first == 0x80) {
        const int level = first == 0x00 ? second : second - 256;
        const bool allowed = first == 0x00 ? level >= 128 : (level >= -255 && level <= -128);
        if (!allowed) {
            r.Skip(2);
            return Level{0, 0, false, false};
        }
        r.Skip(28);
        return Level{run, level, true, false};
    }
    r.Skip(20);
    return Level{run, int(int8_t(first)), true, false};
}

template <bool Keep>
bool ReadBlock(int b, VidStream *vs)
{
    if (vs->buf_length < kBlockWords) {
        RefillBitBuffer(vs);
        if (vs->buf_length <= 0)
            RefillOnUnderflow(vs);
    }
    alignas(16) int16_t scratch[64];
    int16_t *block = Keep ? vs->block : scratch;
    std::memset(block, 0, 64 * sizeof(int16_t));

    BlockReader r(vs);
    const int qs = vs->quant_scale;
    const bool intra = vs->mb_intra != 0;
    const uint8_t *matrix = intra ? vs->intra_quant_matrix : vs->non_intra_quant_matrix;
    int count = 0, last_position = 0, scan = 0;
    bool ok = true;

    if (intra) {
        const uint32_t w = r.Peek();
        const Vlc size = (b < 4 ? kDcLumaLookup : kDcChromaLookup)[w >> 24];
        if (size.length == 0) {
            ok = false;
        } else {
            r.Skip(size.length);
            int differential = 0;
            if (size.value > 0) {
                const int s = size.value;
                const int v = int(r.Peek() >> (32 - s));
                r.Skip(s);
                differential = (v & (1 << (s - 1))) ? v : v - ((1 << s) - 1);
            }
            int16_t *predictor = b < 4 ? &vs->dct_dc_y_past : b == 4 ? &vs->dct_dc_cb_past : &vs->dct_dc_cr_past;
            const bool reset = (b == 0 || b > 3) && vs->mb_address - vs->past_intra_addr > 1;
            const int16_t dc = int16_t(differential * 8 + (reset ? 1024 : *predictor));
            if (Keep)
                *predictor = dc;
            block[0] = dc;
            count = dc != 0;
        }
    } else {
        // The first coefficient of a predicted block has a code of its own
        // for run 0, level 1, and no end of block.
        const Level first = NextCode(r, kCoeffFirst);
        if (!first.ok) {
            ok = false;
        } else {
            scan = first.run;
            const int m = zigzag_natural[scan];
            const int l = first.level;
            const int v = MakeOdd(((2 * l + (l > 0 ? 1 : -1)) * qs * matrix[m]) / 16);
            block[m] = int16_t(v);
            if (block[m] != 0) {
                count = 1;
                last_position = m;
            }
        }
    }

    while (ok) {
        if (r.Past()) {
            ok = false;
            break;
        }
        const Level c = NextCode(r, kCoeffNext);
        if (!c.ok) {
            ok = false;
            break;
        }
        if (c.end)
            break;
        scan += c.run + 1;
        if (scan > 63) {
            ok = false;
            break;
        }
        const int m = zigzag_natural[scan];
        const int l = c.level;
        const int v = intra ? (2 * l * qs * matrix[m]) / 16 : ((2 * l + (l > 0 ? 1 : -1)) * qs * matrix[m]) / 16;
        block[m] = int16_t(MakeOdd(v));
        count++;
        last_position = m;
    }
    if (r.Past()) {
        // The reader never moves past the data it has: it stops at their end.
        ok = false;
        vs->buffer += vs->buf_length;
        vs->buf_length = 0;
        vs->bit_offset = 0;
    } else {
        r.Commit(vs);
    }

    if (!Keep || (vs->drop_count > 0 && vs->coding_type == VID_B_TYPE))
        return ok;
    if (count == 1)
        InverseDctSparse(block, last_position);
    else if (count > 1)
        InverseDct(block);
    return ok;
}

} // namespace

bool ParseReconBlock(int b, VidStream *vs) { return ReadBlock<true>(b, vs); }

bool ParseAwayBlock(int b, VidStream *vs) { return ReadBlock<false>(b, vs); }
