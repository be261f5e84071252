/*
 * layer3_huffman.cpp - Huffman decoding and requantisation of one granule and
 * channel: big values by region with linbits escapes, the count1 quadruples,
 * each value scaled by sign x |v|^(4/3) x the gain of its scale-factor band,
 * and the reorder of short blocks.  Notes where the non-zero lines end, which
 * the stereo and filterbank stages use to skip silent subbands.
 *
 * Bounds: big_values is at most 288, region boundaries come from clamped band
 * indices, count1 stops four lines before the end, and every code word is
 * checked against the end of the granule's bits (and so of the frame's data)
 * before it is read.  Depends on mp3_tables.h and mp3_bits.h.
 */
#include <algorithm>
#include <bit>
#include <cstring>

#include "sound/mp3/layer3.h"
#include "sound/mp3/mp3_tables.h"
#include "sound/mp3/tables/mpeg_audio_tables.h"

namespace {

// Gains of the current scale-factor band, following the segments in order.
class BandGain {
public:
    BandGain(const L3Granule &g, const L3Scalefactors &sf, const Mp3Layout &layout, bool ms)
        : g_(g), sf_(sf), layout_(layout), base_(MP3_GAIN_ZERO - g.global_gain + (ms ? 2 : 0)),
          shift_(1 + g.scalefac_scale) {
        enter(0);
    }
    float factor() const { return factor_; }
    int end() const { return end_; }
    // Moves to the segment that holds line i (lines only ever increase).
    void reach(int i) {
        while (i >= end_ && seg_ + 1 < layout_.segments)
            enter(seg_ + 1);
    }

private:
    void enter(int s) {
        seg_ = s;
        const Mp3Segment &seg = layout_.seg[s];
        int k = base_;
        if (seg.window < 0) {
            int v = sf_.l[seg.sfb] + (g_.preflag ? mpeg_audio::pretab[seg.sfb] : 0);
            k += v << shift_;
        } else {
            k += (sf_.s[seg.sfb][seg.window] << shift_) + 8 * g_.subblock_gain[seg.window];
        }
        k = std::clamp(k, 0, MP3_GAIN_ENTRIES - 1);
        factor_ = mp3_shared.gain[k];
        end_ = seg.start + seg.width;
    }

    const L3Granule &g_;
    const L3Scalefactors &sf_;
    const Mp3Layout &layout_;
    int base_;
    int shift_;
    int seg_ = 0;
    int end_ = 0;
    float factor_ = 0.0f;
};

// The next bits of the granule kept in a register, most significant first:
// each code word is read from it without a memory load on the chain from one
// word to the next; it is topped up from the frame's bytes (by the reader's
// peek, so past the end it sees the guard's zeros) only when fewer bits are
// left than the longest pair needs.
class BitWindow {
public:
    explicit BitWindow(const Mp3BitReader &br) : br_(br), next_(br.pos()) {}

    // Makes at least `need` bits (at most 57) available.
    void fill(int need) {
        if (avail_ >= need)
            return;
        bits_ |= br_.peek64_at(next_) >> avail_;
        const int taken = std::min(64 - avail_, 57);
        next_ += size_t(taken);
        avail_ += taken;
    }
    uint64_t bits() const { return bits_; }
    void consume(int n) {
        bits_ <<= n;
        avail_ -= n;
    }
    // The position of the next bit not yet consumed.
    size_t pos() const { return next_ - size_t(avail_); }

private:
    const Mp3BitReader &br_;
    uint64_t bits_ = 0;
    size_t next_;
    int avail_ = 0;
};

// A pair's code word, two 13-bit escapes and two signs.
constexpr int kPairBits = 19 + 2 * 13 + 2;

// The value with the sign bit s (0 or 1) applied.
inline float with_sign(float magnitude, uint32_t s) {
    return std::bit_cast<float>(std::bit_cast<uint32_t>(magnitude) ^ (s << 31));
}

// Reads the sign bit of a value that is not zero: no bit for a zero.
inline uint32_t take_sign(uint32_t v, uint64_t &bits, int &used) {
    const uint32_t present = v != 0;
    const uint32_t s = uint32_t(bits >> 63) & present;
    bits <<= present;
    used += int(present);
    return s;
}

// A value of 15 in a table with linbits is followed by that many bits more.
inline void take_escape(uint32_t &v, int linbits, uint64_t &bits, int &used) {
    if (v == 15) {
        v += uint32_t(bits >> (64 - linbits));
        bits <<= linbits;
        used += linbits;
    }
}

// Decodes the pairs of lines i .. stop - 1 with one table and one gain.
// Returns false when a code word would start past `limit`.  The signs are
// taken without branches: whether a value is zero does not predict well.
template <bool LINBITS>
bool decode_pairs(const Mp3HuffTable &h, float factor, Mp3BitReader &br, size_t limit, float *xr,
                  int &i, int stop, int &nonzero_end) {
    const uint16_t *root = h.root;
    const int root_shift = 64 - h.root_bits;
    const int root_bits = h.root_bits;
    const int linbits = h.linbits;
    const float *pow43 = mp3_shared.pow43;
    BitWindow window(br);
    int nz = nonzero_end;
    int k = i;
    bool fits = true;
    for (; k < stop; k += 2) {
        if (window.pos() > limit) {
            fits = false;
            break;
        }
        window.fill(kPairBits);
        uint64_t bits = window.bits();
        uint32_t e = root[bits >> root_shift];
        int used = 0;
        if (e & 0x8000) [[unlikely]] {
            int width = root_bits;
            do {
                used += width;
                width = (e >> 12) & 7;
                e = root[(e & 0xFFF) + uint32_t((bits << used) >> (64 - width))];
            } while (e & 0x8000);
        }
        used += (e >> 8) & 15;
        bits <<= used;
        uint32_t x = (e >> 4) & 15;
        uint32_t y = e & 15;
        if constexpr (LINBITS)
            take_escape(x, linbits, bits, used);
        const uint32_t sx = take_sign(x, bits, used);
        if constexpr (LINBITS)
            take_escape(y, linbits, bits, used);
        const uint32_t sy = take_sign(y, bits, used);
        xr[k] = with_sign(pow43[x] * factor, sx);
        xr[k + 1] = with_sign(pow43[y] * factor, sy);
        nz = (x | y) ? k + 2 : nz;
        window.consume(used);
    }
    br.seek(window.pos());
    i = k;
    nonzero_end = nz;
    return fits;
}

// The last band (long, and per window for short bands) holding a non-zero
// line, from the lines in bitstream order.
void find_last_bands(L3Granule &g, const Mp3Layout &layout, const float *xr) {
    g.max_band_long = -1;
    g.max_band_short[0] = g.max_band_short[1] = g.max_band_short[2] = -1;
    for (int s = 0; s < layout.segments; s++) {
        const Mp3Segment &seg = layout.seg[s];
        if (seg.start >= g.nonzero_end)
            break;
        bool any = false;
        for (int i = seg.start; i < seg.start + seg.width; i++)
            any |= xr[i] != 0.0f;
        if (!any)
            continue;
        if (seg.window < 0)
            g.max_band_long = seg.sfb;
        else
            g.max_band_short[seg.window] = seg.sfb;
    }
}

}  // namespace

int l3_decode_spectrum(L3Granule &g, const L3Scalefactors &sf, int rate, bool ms,
                       Mp3BitReader &br, size_t part_end, float *xr, int *damaged) {
    const int kind = l3_layout_kind(g);
    const Mp3Layout &layout = mp3_shared.layout[rate][kind];
    const size_t limit = std::min(part_end, br.end());
    alignas(16) float ordered[576];
    float *lines = kind == 0 ? xr : ordered;

    BandGain gain(g, sf, layout, ms);
    const int big_end = std::min(2 * g.big_values, layout.lines);
    const int bounds[3] = {std::min(g.region1start, big_end), std::min(g.region2start, big_end),
                           big_end};
    int i = 0;
    int nonzero_end = 0;
    bool fits = true;
    for (int r = 0; r < 3 && fits; r++) {
        const Mp3HuffTable &h = mp3_shared.huff[g.table_select[r]];
        while (i < bounds[r]) {
            gain.reach(i);
            const int stop = std::min(bounds[r], gain.end());
            if (h.status != 0) {
                // Table 0 holds only zeros; 4 and 14 do not exist and are read
                // the same way, with the frame marked.
                if (h.status == 2)
                    *damaged = 1;
                std::fill(lines + i, lines + stop, 0.0f);
                i = stop;
                continue;
            }
            const bool ok =
                h.linbits ? decode_pairs<true>(h, gain.factor(), br, limit, lines, i, stop, nonzero_end)
                          : decode_pairs<false>(h, gain.factor(), br, limit, lines, i, stop, nonzero_end);
            if (!ok) {
                fits = false;
                break;
            }
        }
    }

    if (fits) {
        const uint16_t *quad = mp3_shared.quad[g.count1table];
        BitWindow window(br);
        while (i + 4 <= layout.lines && window.pos() < limit) {
            window.fill(6 + 4);
            uint64_t bits = window.bits();
            uint32_t e = quad[bits >> 58];
            int used = int(e >> 8);
            bits <<= used;
            for (int k = 0; k < 4; k++, i++) {
                gain.reach(i);
                const uint32_t v = (e >> (3 - k)) & 1;
                const uint32_t sign = take_sign(v, bits, used);
                lines[i] = v ? with_sign(gain.factor(), sign) : 0.0f;
                nonzero_end = v ? i + 1 : nonzero_end;
            }
            window.consume(used);
        }
        br.seek(window.pos());
    }
    std::fill(lines + i, lines + 576, 0.0f);

    g.nonzero_end = nonzero_end;
    if (kind == 0) {
        g.subbands = (nonzero_end + 17) / 18;
        g.max_band_long = -1;
        for (int b = 0; b < 22; b++)
            if (layout.long_start[b] < nonzero_end)
                g.max_band_long = b;
    } else {
        find_last_bands(g, layout, lines);
        std::memset(xr, 0, 576 * sizeof(float));
        for (int k = 0; k < nonzero_end; k++)
            xr[layout.dest[k]] = lines[k];
        g.subbands = nonzero_end ? layout.subbands_upto[nonzero_end - 1] : 0;
    }

    // Decoding that stopped early always ends past one of the two limits.
    size_t over = 0;
    if (br.pos() > part_end)
        over = br.pos() - part_end;
    else if (part_end > br.end())
        over = part_end - br.end();
    return int(std::min<size_t>(over, 1 << 20));
}
