/*
 * mpeg_audio_layer3_stream.cpp - what a layer III frame carries before any
 * signal processing: side information (MPEG-1 and the lower sampling rates),
 * scale factors, and the Huffman-coded lines of one granule and channel.
 *
 * Bad data are cut, never followed out of bounds: big_values stops at line
 * 576, region boundaries stop at the last band, and a count1 quadruple is only
 * decoded while four lines remain.
 */
#include <cmath>

#include "sound/mp3/tables/mpeg_audio_tables.h"
#include <cstring>

#include "sound/mpeg/audio/mpeg_audio_decoder.h"
#include "sound/mpeg/audio/mpeg_audio_derived.h"

namespace {

// Reads one granule's fields after part2_3_length .. scalefac_compress;
// false for window switching with block type 0, which ends side information
// parsing (the rest keeps the previous frame's values).
template <class Reader>
bool ReadGranule(Reader &r, MPEGgranuleInfo &g, int compress_bits, bool with_preflag)
{
    g.part2_3_length = r.ReadBits(12);
    g.big_values = r.ReadBits(9);
    g.global_gain = r.ReadBits(8);
    g.scalefac_compress = r.ReadBits(compress_bits);
    g.window_switching = r.ReadBit();
    // Both branches read 22 bits, so a granule takes 59 bits in MPEG-1 and 63 at the lower
    // sampling rates, whichever way it goes.
    if (g.window_switching) {
        g.block_type = r.ReadBits(2);
        g.mixed_block = r.ReadBit();
        g.table_select[0] = r.ReadBits(5);
        g.table_select[1] = r.ReadBits(5);
        g.subblock_gain[0] = r.ReadBits(3);
        g.subblock_gain[1] = r.ReadBits(3);
        g.subblock_gain[2] = r.ReadBits(3);
        if (g.block_type == 0)
            return false;
        if (g.block_type == 2 && !g.mixed_block) {
            g.region0_count = 8;
            g.region1_count = 12;
        } else {
            // With 7 and 13 the second boundary is band 7 + 13 + 2 = 22, the end of the spectrum.
            // The third region is then empty, and table_select[2], which is not read here, is not
            // needed.
            g.region0_count = 7;
            g.region1_count = 13;
        }
    } else {
        g.table_select[0] = r.ReadBits(5);
        g.table_select[1] = r.ReadBits(5);
        g.table_select[2] = r.ReadBits(5);
        g.region0_count = r.ReadBits(4);
        g.region1_count = r.ReadBits(3);
        g.block_type = 0;
    }
    // The lower sampling rates send no preflag bit; ParseScaleFactorsLsf derives it from
    // scalefac_compress.
    if (with_preflag)
        g.preflag = r.ReadBit();
    g.scalefac_scale = r.ReadBit();
    g.count1table_select = r.ReadBit();
    g.short_block = g.window_switching && g.block_type == 2;
    return true;
}

}  // namespace

bool MPEGaudioDecoder::ParseSideInfo()
{
    const int channels = input_stereo_ ? 2 : 1;
    main_data_begin_ = ReadBits(9);
    // The private bits fill the side information up to whole bytes: mono has 9 + 5 + 4 + 2 * 59 =
    // 136 bits, or 17 bytes, and stereo 9 + 3 + 8 + 4 * 59 = 256, or 32 bytes.
    private_bits_ = ReadBits(channels == 1 ? 5 : 3);
    for (int ch = 0; ch < channels; ++ch)
        for (int k = 0; k < 4; ++k)
            scfsi_[ch][k] = ReadBit();
    for (int gr = 0; gr < 2; ++gr)
        for (int ch = 0; ch < channels; ++ch)
            if (!ReadGranule(*this, gr_[ch][gr], 4, true))
                return false;
    return true;
}

bool MPEGaudioDecoder::ParseSideInfoLsf()
{
    const int channels = input_stereo_ ? 2 : 1;
    main_data_begin_ = ReadBits(8);
    // Mono comes to 8 + 1 + 63 = 72 bits, or 9 bytes, and stereo to 8 + 2 + 2 * 63 = 136, or 17
    // bytes.
    private_bits_ = ReadBits(channels == 1 ? 1 : 2);
    for (int ch = 0; ch < channels; ++ch)
        if (!ReadGranule(*this, gr_[ch][0], 9, false))
            return false;
    return true;
}

// Scale factors are kept per channel, not per granule. That is how granule 1 can reuse those of
// granule 0, and why granule 0 has to be parsed first.
void MPEGaudioDecoder::ParseScaleFactors(int ch, int gr)
{
    const MPEGgranuleInfo &g = gr_[ch][gr];
    MPEGscaleFactors &sf = sf_[ch];
    // A frame whose side information stopped early keeps fields of an earlier
    // frame, which may have been a lower-rate one with 9-bit values.
    const int compress = g.scalefac_compress & 15;
    const int slen1 = mpeg_audio::slen[compress][0];
    const int slen2 = mpeg_audio::slen[compress][1];
    if (g.short_block) {
        int first = 0;
        if (g.mixed_block) {
            for (int b = 0; b < 8; ++b)
                sf.l[b] = ReadMainDataBits(slen1);
            first = 3;
        }
        for (int b = first; b < 12; ++b)
            for (int w = 0; w < 3; ++w)
                sf.s[w][b] = ReadMainDataBits(b < 6 ? slen1 : slen2);
        // The last short band is not in the stream, but Requantize looks its scale factor up, so
        // it has to be 0.
        for (int w = 0; w < 3; ++w)
            sf.s[w][12] = 0;
        return;
    }
    // The 21 long bands form four groups, 0 to 5, 6 to 10, 11 to 15 and 16 to 20. Each can be
    // reused on its own, and the first two use slen1.
    static const int group_start[5] = {0, 6, 11, 16, 21};
    for (int k = 0; k < 4; ++k) {
        if (gr == 1 && scfsi_[ch][k])
            continue;   // granule 0's values stand
        for (int b = group_start[k]; b < group_start[k + 1]; ++b)
            sf.l[b] = ReadMainDataBits(k < 2 ? slen1 : slen2);
    }
    sf.l[21] = sf.l[22] = 0;
}

// At the lower sampling rates scalefac_compress encodes four bit lengths and the partition table
// at once. The lengths are unpacked first, then the values are read into one flat sequence and
// dealt out to the bands.
void MPEGaudioDecoder::ParseScaleFactorsLsf(int ch)
{
    MPEGgranuleInfo &g = gr_[ch][0];
    MPEGscaleFactors &sf = sf_[ch];
    const int sc = g.scalefac_compress;
    const int block = g.short_block ? (g.mixed_block ? 2 : 1) : 0;
    int len[4];
    int table;
    if (ch == 1 && (hdr_.mode_extension & 1)) {
        const int i = sc / 2;
        if (i < 180) {
            len[0] = i / 36, len[1] = (i % 36) / 6, len[2] = (i % 36) % 6, len[3] = 0, table = 3;
        } else if (i < 244) {
            const int k = i - 180;
            len[0] = (k % 64) / 16, len[1] = (k % 16) / 4, len[2] = k % 4, len[3] = 0, table = 4;
        } else {
            const int k = i - 244;
            len[0] = k / 3, len[1] = k % 3, len[2] = 0, len[3] = 0, table = 5;
        }
        g.preflag = 0;
    } else if (sc < 400) {
        // Mixed-radix digits: sc = 300 gives 300 / 16 = 18, hence lengths 3 and 3, and the
        // remainder 12 gives 3 and 0.
        len[0] = (sc / 16) / 5, len[1] = (sc / 16) % 5, len[2] = (sc % 16) / 4, len[3] = sc % 4, table = 0;
        g.preflag = 0;
    } else if (sc < 500) {
        const int k = sc - 400;
        len[0] = (k / 4) / 5, len[1] = (k / 4) % 5, len[2] = k % 4, len[3] = 0, table = 1;
        g.preflag = 0;
    } else {
        const int k = sc - 500;
        len[0] = k / 3, len[1] = k % 3, len[2] = 0, len[3] = 0, table = 2;
        g.preflag = 1;
    }
    int seq[45] = {};
    int n = 0;
    for (int group = 0; group < 4; ++group)
        for (int k = 0; k < mpeg_audio::lsf_partition_bands[table][block][group] && n < 45; ++k)
            seq[n++] = ReadMainDataBits(len[group]);

    if (!g.short_block) {
        for (int b = 0; b < 21; ++b)
            sf.l[b] = seq[b];
        sf.l[21] = sf.l[22] = 0;
        return;
    }
    int next = 0;
    int first = 0;
    if (g.mixed_block) {
        for (int b = 0; b < 8; ++b)
            sf.l[b] = seq[b];
        next = 8;
        first = 3;
    }
    for (int b = first; b < 12; ++b)
        for (int w = 0; w < 3; ++w)
            sf.s[w][b] = next < 45 ? seq[next++] : 0;
    for (int w = 0; w < 3; ++w)
        sf.s[w][12] = 0;
}

namespace {

// A reader over the main-data window that keeps at least 32 bits ahead in a
// 64-bit cache; bytes past the window's end read as zeros.
class CachedBits {
public:
    // Loading starts at the byte that holds the first bit, and the bits before it are dropped: bit
    // 21 loads from byte 2 and skips 5. The second refill makes up for the dropped bits.
    CachedBits(const uint8_t *buf, int size, int bit)
        : buf_(buf), size_(static_cast<uint32_t>(size)), next_(static_cast<uint32_t>(bit) >> 3), pos_(bit)
    {
        Refill();
        const int skip = bit & 7;
        cache_ <<= skip;
        avail_ -= skip;
        Refill();
    }
    uint32_t Peek32() const { return static_cast<uint32_t>(cache_ >> 32); }
    // At least 32 bits are counted on entry, so a skip of up to 32 never outruns the cache.
    void Skip(int n)
    {
        cache_ <<= n;
        avail_ -= n;
        pos_ += n;
        if (avail_ < 32)
            Refill();
    }
    int Bits(int n)
    {
        // Without this test a zero length would shift a 32-bit value by 32, which is undefined.
        if (n == 0)
            return 0;
        const int v = static_cast<int>(Peek32() >> (32 - n));
        Skip(n);
        return v;
    }
    int Bit() { return Bits(1); }
    // An entry with sub_bits set is a link: its value is the start of a subtable, indexed by the
    // next sub_bits bits after those already used. The chain ends at an entry with sub_bits 0,
    // whose value is the symbol.
    int Decode(const MPEGhuffTable &t)
    {
        const uint32_t bits = Peek32();
        int used = 0;
        const MPEGhuffEntry *e = &t.entries[bits >> (32 - t.root_bits)];
        while (e->sub_bits) {
            used += e->len;
            e = &t.entries[e->value + ((bits << used) >> (32 - e->sub_bits))];
        }
        Skip(used + e->len);
        return e->value;
    }
    int Position() const { return pos_; }

private:
    void Refill()
    {
        // Eight bytes at once where the window holds them; the bits past
        // the ones counted are the stream's own, which the next top-up ORs
        // in again.
        if (avail_ <= 56 && next_ + 8 <= size_) {
            uint64_t word;
            std::memcpy(&word, buf_ + next_, sizeof word);
            cache_ |= __builtin_bswap64(word) >> avail_;
            // Counts only the whole bytes that fit: with 30 bits left, 26 / 8 + 1 = 4 bytes are
            // added and 62 are available.
            const int bytes = ((56 - avail_) >> 3) + 1;
            next_ += static_cast<uint32_t>(bytes);
            avail_ += 8 * bytes;
            return;
        }
        while (avail_ <= 56) {
            const uint64_t b = next_ < size_ ? buf_[next_] : 0u;
            cache_ |= b << (56 - avail_);
            ++next_;
            avail_ += 8;
        }
    }
    const uint8_t *buf_;
    uint32_t size_;
    uint32_t next_;
    uint64_t cache_ = 0;
    int avail_ = 0;
    int pos_;
};

}  // namespace

// Decodes up to three regions of pairs with a table each, then quadruples of values 0 and ±1, and
// pads with zeros. Returns the number of lines before the padding, which Requantize uses to stop
// early.
int MPEGaudioDecoder::DecodeSpectrum(int ch, int gr, int *lines)
{
    const MPEGaudioDerived &t = MPEGaudioTables();
    const MPEGgranuleInfo &g = gr_[ch][gr];
    const int16_t *bands = mpeg_audio::sfb_long[hdr_.lsf * 3 + hdr_.rate_index];
    const int end = part2_start_ + g.part2_3_length;

    int region1, region2;
    if (g.short_block) {
        // Short blocks have a fixed first boundary, and the second at 576 leaves the third region
        // empty.
        region1 = 36;
        region2 = 576;
    } else {
        const int r1 = g.region0_count + 1;
        const int r2 = g.region0_count + g.region1_count + 2;
        region1 = bands[r1 < 22 ? r1 : 22];
        region2 = bands[r2 < 22 ? r2 : 22];
    }
    const int big_end = 2 * (g.big_values < 288 ? g.big_values : 288);

    CachedBits r(window_, MPEG_WINDOW_ALLOC, window_bit_);
    int i = 0;
    for (int region = 0; region < 3 && i < big_end; ++region) {
        int stop = region == 0 ? region1 : region == 1 ? region2 : big_end;
        if (stop > big_end)
            stop = big_end;
        const MPEGhuffTable &h = t.pair[g.table_select[region]];
        // A table without entries stands for a region of zeros that takes no bits from the stream.
        if (!h.entries) {
            for (; i < stop; ++i)
                lines[i] = 0;
            continue;
        }
        const int linbits = h.linbits;
        for (; i < stop; i += 2) {
            // The symbol packs x in the high and y in the low four bits. Extra bits and sign of x
            // come before those of y, and a zero has no sign bit.
            const int v = r.Decode(h);
            int x = v >> 4;
            int y = v & 15;
            // The largest value of a table with linbits escapes to more bits.
            if (linbits && x == 15)
                x += r.Bits(linbits);
            if (x && r.Bit())
                x = -x;
            if (linbits && y == 15)
                y += r.Bits(linbits);
            if (y && r.Bit())
                y = -y;
            lines[i] = x;
            lines[i + 1] = y;
        }
        i = stop;
    }

    const MPEGhuffTable &q = t.quad[g.count1table_select];
    // The number of quadruples is not stored, so decoding goes on until the granule's bits are
    // used up. The test comes before each quadruple, so the last one may read past end.
    while (r.Position() < end && i + 4 <= 576) {
        const int v = r.Decode(q);
        for (int k = 3; k >= 0; --k) {
            int s = (v >> k) & 1;
            if (s && r.Bit())
                s = -s;
            lines[i++] = s;
        }
    }
    const int coded = i;
    for (; i < 576; ++i)
        lines[i] = 0;
    // The next channel starts at end wherever the reader stopped, which skips unused bits and
    // takes back an overrun.
    window_bit_ = end;
    return coded;
}
