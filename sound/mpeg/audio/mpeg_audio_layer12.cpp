/*
 * mpeg_audio_layer12.cpp - layers I and II: bit allocation, scale factors
 * (with layer II's selection information), requantisation of plain and
 * grouped samples in single precision, and one synthesis call per time slot.
 *
 * Codes the standard forbids are clamped so that no table is read outside:
 * layer I allocation 15 decodes as 14, and grouped codewords beyond the last
 * triple of their class decode as that last triple.
 */
#include "sound/mp3/tables/mpeg_audio_tables.h"
#include "sound/mpeg/audio/mpeg_audio_decoder.h"
#include "sound/mpeg/audio/mpeg_audio_derived.h"

void MPEGaudioDecoder::DecodeLayer1()
{
    const MPEGaudioDerived &t = MPEGaudioTables();
    const int bound = stereo_bound_;
    const bool stereo_in = input_stereo_ != 0;
    int alloc[2][32] = {};
    float scale[2][32] = {};

    for (int sb = 0; sb < 32; ++sb) {
        if (sb < bound) {
            alloc[0][sb] = ReadBits(4);
            alloc[1][sb] = ReadBits(4);
        } else {
            alloc[0][sb] = alloc[1][sb] = ReadBits(4);
        }
        for (int ch = 0; ch < 2; ++ch)
            if (alloc[ch][sb] == 15)
                alloc[ch][sb] = 14;
    }
    if (!stereo_in)
        for (int sb = 0; sb < 32; ++sb)
            alloc[1][sb] = 0;
    for (int sb = 0; sb < 32; ++sb) {
        // A subband with allocation 0 sends no scale factor, and reading one anyway would shift
        // every later field.
        if (alloc[0][sb])
            scale[0][sb] = t.scalefactor[ReadBits(6)];
        if (stereo_in && alloc[1][sb])
            scale[1][sb] = t.scalefactor[ReadBits(6)];
    }

    const bool stereo_out = output_stereo_ != 0;
    for (int slot = 0; slot < 12; ++slot) {
        float fraction[2][32];
        for (int sb = 0; sb < 32; ++sb) {
            if (sb < bound) {
                for (int ch = 0; ch < 2; ++ch) {
                    const int a = alloc[ch][sb];
                    if (a == 0) {
                        fraction[ch][sb] = 0.0f;
                        continue;
                    }
                    // Allocation a means a + 1 bits per sample: 1 reads 2 bits, and the largest
                    // value left by the clamp, 14, reads 15.
                    const int v = ReadBits(a + 1);
                    fraction[ch][sb] = (static_cast<float>(v) * t.l1_factor[a] + t.l1_offset[a]) * scale[ch][sb];
                }
            } else {
                const int a = alloc[0][sb];
                if (a == 0) {
                    fraction[0][sb] = fraction[1][sb] = 0.0f;
                    continue;
                }
                // One code serves both channels here, so it is read and requantised once and then
                // takes each channel's own scale factor.
                const float r = static_cast<float>(ReadBits(a + 1)) * t.l1_factor[a] + t.l1_offset[a];
                fraction[0][sb] = r * scale[0][sb];
                fraction[1][sb] = r * scale[1][sb];
            }
        }
        Synthesize(fraction[0], stereo_out ? fraction[1] : fraction[0]);
    }
}

namespace {

// The allocation table of a layer II frame: the lower sampling rates have one
// of their own, MPEG-1 chooses by bit rate per channel and sampling rate.
const mpeg_audio::Layer2Allocation &AllocationTable(const MPEGframeHeader &h, int table_index, int limit)
{
    if (h.lsf)
        return mpeg_audio::layer2_allocation[4];
    // The subband limit tells the tables of a pair apart: index 1 takes table 0 for limit 27 and
    // table 1 otherwise, any other index takes table 3 for limit 12 and table 2 otherwise.
    if (table_index == 1)
        return mpeg_audio::layer2_allocation[limit == 27 ? 0 : 1];
    return mpeg_audio::layer2_allocation[limit == 12 ? 3 : 2];
}

}  // namespace

// The fields arrive in four passes over the subbands: allocation, selection, scale factors,
// samples. Each pass depends on the one before, because a subband without a class sends nothing in
// the later ones.
void MPEGaudioDecoder::DecodeLayer2()
{
    const MPEGaudioDerived &t = MPEGaudioTables();
    const auto &table = AllocationTable(hdr_, table_index_, subband_limit_);
    // Taking the smaller limit keeps every index into the table's subband rows valid, and the
    // bound is then cut to the same limit.
    const int limit = subband_limit_ < table.sblimit ? subband_limit_ : table.sblimit;
    const int bound = stereo_bound_ < limit ? stereo_bound_ : limit;
    const bool stereo_in = input_stereo_ != 0;
    const int channels = stereo_in ? 2 : 1;

    const MPEGlayer2Class *cls[2][32] = {};
    for (int sb = 0; sb < limit; ++sb) {
        const int nbal = table.nbal[sb];
        int a[2];
        if (sb < bound) {
            a[0] = ReadBits(nbal);
            a[1] = stereo_in ? ReadBits(nbal) : 0;
        } else {
            a[0] = a[1] = ReadBits(nbal);
        }
        // Allocation 0 means no samples and leaves a null class, which the later passes test; the
        // classes of a row therefore start at allocation 1.
        for (int ch = 0; ch < channels; ++ch)
            cls[ch][sb] = a[ch] ? &t.l2_class[table.cls[sb][a[ch] - 1]] : nullptr;
    }

    int select[2][32] = {};
    for (int sb = 0; sb < limit; ++sb)
        for (int ch = 0; ch < channels; ++ch)
            if (cls[ch][sb])
                select[ch][sb] = ReadBits(2);

    float scale[2][32][3] = {};
    for (int sb = 0; sb < limit; ++sb) {
        for (int ch = 0; ch < channels; ++ch) {
            if (!cls[ch][sb])
                continue;
            float *s = scale[ch][sb];
            // The selection tells which of the three parts of the frame share a scale factor: 0
            // sends three, 1 shares the first for parts 0 and 1, 2 sends one for all, 3 shares the
            // second for parts 1 and 2.
            switch (select[ch][sb]) {
            case 0:
                s[0] = t.scalefactor[ReadBits(6)];
                s[1] = t.scalefactor[ReadBits(6)];
                s[2] = t.scalefactor[ReadBits(6)];
                break;
            case 1:
                s[0] = s[1] = t.scalefactor[ReadBits(6)];
                s[2] = t.scalefactor[ReadBits(6)];
                break;
            case 2:
                s[0] = s[1] = s[2] = t.scalefactor[ReadBits(6)];
                break;
            default:
                s[0] = t.scalefactor[ReadBits(6)];
                s[1] = s[2] = t.scalefactor[ReadBits(6)];
                break;
            }
        }
    }

    // Reads one sample triple of a class, requantised but not yet scaled.
    auto read_triple = [this](const MPEGlayer2Class &c, float *v) {
        if (c.grouped) {
            // One codeword holds the whole triple: 3 levels, for example, give 27 triples in a
            // 5-bit code, so codes 27 to 31 name none.
            int code = ReadBits(c.bits);
            if (code > c.max_code)
                code = c.max_code;
            v[0] = c.group[code][0];
            v[1] = c.group[code][1];
            v[2] = c.group[code][2];
        } else {
            for (int k = 0; k < 3; ++k) {
                // Code 0 lands on -1 before the class's addend and multiplier are applied.
                const float f = static_cast<float>(ReadBits(c.bits)) * c.c - 1.0f;
                v[k] = (f + c.addend) * c.multiplier;
            }
        }
    };

    const bool stereo_out = output_stereo_ != 0;
    for (int g = 0; g < 12; ++g) {
        // Twelve groups of three slots make 36 slots, and each scale factor covers four groups:
        // groups 0 to 3 use part 0, 4 to 7 part 1, 8 to 11 part 2.
        const int part = g / 4;
        // Starting from zero keeps unallocated subbands and those from the limit up silent.
        float sample[2][3][32] = {};
        for (int sb = 0; sb < limit; ++sb) {
            if (sb < bound) {
                for (int ch = 0; ch < channels; ++ch) {
                    if (!cls[ch][sb])
                        continue;
                    float v[3];
                    read_triple(*cls[ch][sb], v);
                    for (int k = 0; k < 3; ++k)
                        sample[ch][k][sb] = v[k] * scale[ch][sb][part];
                }
            } else if (cls[0][sb]) {
                float v[3];
                read_triple(*cls[0][sb], v);
                for (int k = 0; k < 3; ++k) {
                    sample[0][k][sb] = v[k] * scale[0][sb][part];
                    sample[1][k][sb] = v[k] * scale[1][sb][part];
                }
            }
        }
        for (int k = 0; k < 3; ++k)
            Synthesize(sample[0][k], stereo_out ? sample[1][k] : sample[0][k]);
    }
}
