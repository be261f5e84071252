/*
 * mpeg_audio_derived.cpp - builds the audio part's lookup tables once per
 * process from the standards' constant data.  The Huffman codes become
 * multi-level lookup tables (a root of up to 8 bits, sub-tables for longer
 * codes), which decode exactly what a bit-by-bit walk of the code tree would:
 * every code table is complete, so no walk can fail.
 */
#include "sound/mpeg/audio/mpeg_audio_derived.h"

#include <cmath>
#include <mutex>
#include <vector>

#include "sound/mp3/tables/mpeg_audio_tables.h"

namespace {

// The layer III trigonometric constants are built with this value of pi, as
// the layer III tables always were.
constexpr double kPiL3 = 3.141593;

// One codeword, right-aligned in bits, so its first transmitted bit is bit len - 1. The shifts in
// BuildLevel rely on that alignment.
struct Code {
    uint32_t bits;
    int len;
    int value;
};

// Fills entries[at .. at + 2^width) for the codes whose first `depth` bits
// are `prefix`; sub-tables go to the end of the array.
void BuildLevel(std::vector<MPEGhuffEntry> &out, size_t at, int width, int depth, uint32_t prefix,
                const std::vector<Code> &codes)
{
    const uint32_t slots = 1u << width;
    for (uint32_t idx = 0; idx < slots; ++idx) {
        // Codes that continue the prefix with idx's leading bits.
        int longest = 0;
        bool leaf = false;
        // A slot is either a leaf or the head of a sub-table. Since no codeword is the start of
        // another, the first short match settles it; otherwise the whole list is scanned for the
        // longest remainder.
        for (const Code &c : codes) {
            if (c.len <= depth || (c.bits >> (c.len - depth)) != prefix)
                continue;
            const int rest = c.len - depth;
            const uint32_t tail = c.bits & ((1u << rest) - 1u);
            if (rest <= width) {
                // A code shorter than the index fills every slot that starts with it: 3 remaining
                // bits in an 8-bit level take 32 slots. Each stores len 3, so the reader gives the
                // other 5 bits back to the next symbol.
                if ((idx >> (width - rest)) == tail) {
                    out[at + idx] = {static_cast<int16_t>(c.value), static_cast<uint8_t>(rest), 0};
                    leaf = true;
                    break;
                }
            } else if ((tail >> (rest - width)) == idx) {
                longest = rest - width > longest ? rest - width : longest;
            }
        }
        // A slot that no code reaches keeps its zero entry.
        if (leaf || longest == 0)
            continue;
        // Remainders over 8 bits are split again by the recursion: a 19-bit code would pass
        // through levels of 8, 8 and 3 bits.
        const int sub = longest < 8 ? longest : 8;
        // The sub-table is addressed by index, not by pointer, because resize may move the array.
        // The index is stored as int16_t, so one array must stay below 32768 entries.
        const size_t base = out.size();
        out.resize(base + (size_t{1} << sub));
        out[at + idx] = {static_cast<int16_t>(base), static_cast<uint8_t>(width), static_cast<uint8_t>(sub)};
        BuildLevel(out, base, sub, depth + width, (prefix << width) | idx, codes);
    }
}

// The returned pointer leads into storage, so storage must outlive it and must not grow
// afterwards. It is taken only once BuildLevel has finished adding sub-tables.
const MPEGhuffEntry *BuildHuffman(const std::vector<Code> &codes, std::vector<MPEGhuffEntry> &storage,
                                  int *root_bits)
{
    int longest = 0;
    for (const Code &c : codes)
        longest = c.len > longest ? c.len : longest;
    const int root = longest < 8 ? longest : 8;
    storage.assign(size_t{1} << root, MPEGhuffEntry{});
    BuildLevel(storage, 0, root, 0, 0, codes);
    *root_bits = root;
    return storage.data();
}

void BuildLayer12(MPEGaudioDerived &t)
{
    for (int i = 0; i < 63; ++i)
        t.scalefactor[i] = static_cast<float>(mpeg_audio::layer12_scalefactor[i]);
    t.scalefactor[63] = 0.0f;
    // Maps the codes of n + 1 bits evenly around zero. For n = 1 there are 3 steps, factor 2/3 and
    // offset -2/3, so factor * code + offset gives -2/3, 0 and 2/3.
    for (int n = 1; n < 15; ++n) {
        const double steps = std::ldexp(1.0, n + 1) - 1.0;
        t.l1_factor[n] = static_cast<float>(2.0 / steps);
        t.l1_offset[n] = static_cast<float>(-(steps - 1.0) / steps);
    }
    t.l1_factor[0] = t.l1_offset[0] = 0.0f;

    // The number of codes is steps cubed, one for each combination of three samples.
    struct Group {
        int steps;
        float (*table)[3];
        int codes;
    } groups[] = {{3, t.group3, 27}, {5, t.group5, 125}, {9, t.group9, 729}};
    for (int k = 0; k < 17; ++k) {
        const auto &src = mpeg_audio::layer2_classes[k];
        MPEGlayer2Class &c = t.l2_class[k];
        c.bits = src.codeword_bits;
        c.grouped = src.grouped ? src.nlevels : 0;
        c.c = static_cast<float>(std::ldexp(1.0, 1 - src.codeword_bits));
        c.multiplier = static_cast<float>(static_cast<double>(src.c_num) / src.c_den);
        c.addend = static_cast<float>(static_cast<double>(src.d_num) / src.d_den);
        c.group = nullptr;
        c.max_code = 0;
        for (const Group &g : groups) {
            if (!src.grouped || g.steps != src.nlevels)
                continue;
            // Bits of one sample: 2, 3 and 4 for 3, 5 and 9 steps.
            const int nb = g.steps == 3 ? 2 : g.steps == 5 ? 3 : 4;
            // The scale follows the bits of one sample, not of the whole codeword, so c.c cannot
            // be used here. With 3 steps it is 0.5, and the digits 0, 1, 2 become -1, -0.5, 0
            // before the addend and multiplier.
            const float scale = static_cast<float>(std::ldexp(1.0, 1 - nb));
            for (int code = 0; code < g.codes; ++code) {
                // The codeword is a three-digit number in base steps, first sample lowest. With 3
                // steps, code 14 splits into 2, 1, 1, as 2 + 1 * 3 + 1 * 9 = 14.
                const int v[3] = {code % g.steps, (code / g.steps) % g.steps, code / (g.steps * g.steps)};
                for (int s = 0; s < 3; ++s)
                    g.table[code][s] = c.multiplier * (static_cast<float>(v[s]) * scale - 1.0f + c.addend);
            }
            c.group = g.table;
            c.max_code = g.codes - 1;
        }
    }
}

void BuildLayer3(MPEGaudioDerived &t)
{
    // Gain 210 is unity and four steps double the amplitude, so 214 gives 2.
    for (int g = 0; g < 256; ++g)
        t.gain[g] = static_cast<float>(std::pow(2.0, (g - 210) / 4.0));
    for (int i = 0; i < 40; ++i)
        t.half_power[i] = static_cast<float>(std::pow(2.0, -i / 2.0));
    // This pointer leads into the structure's own array, so a copy of the structure would still
    // point into the original. The tables are therefore handed out by reference.
    t.pow43 = t.pow43_store + MPEG_POW_MAX;
    for (int i = 0; i <= MPEG_POW_MAX; ++i) {
        const float v = static_cast<float>(std::pow(static_cast<double>(i), 4.0 / 3.0));
        t.pow43_store[MPEG_POW_MAX + i] = v;
        t.pow43_store[MPEG_POW_MAX - i] = -v;
    }
    // Each subblock gain step divides by 4, each scale factor step by the square root of 2, or by
    // 2 when scale is 1. Gain 1, scale 1, sf 3 gives 2^-5.
    for (int gain = 0; gain < 8; ++gain)
        for (int scale = 0; scale < 2; ++scale)
            for (int sf = 0; sf < 16; ++sf)
                t.short_gain[gain][scale][sf] =
                    static_cast<float>(std::pow(2.0, -2.0 * gain - 0.5 * (1 + scale) * sf));

    // tan of the intensity angles; 1e11 stands for tan 90 degrees.
    static const float tangent[16] = {0.0f,   0.2679492f,   0.57735026f, 1.0f,         1.7320508f, 3.732051f,
                                      1e11f,  -3.732051f,   -1.7320508f, -1.01f,       -0.57735026f,
                                      -0.2679492f, 0.0f,    0.2679492f,  0.57735026f,  1.0f};
    // The two ratios of a position sum to 1, up to rounding. The entry -1.01 keeps the divisor
    // away from zero, giving about 101 and -100; 1e11 gives 1 and practically 0.
    for (int i = 0; i < 16; ++i) {
        t.is_ratio[i][0] = tangent[i] / (1.0f + tangent[i]);
        t.is_ratio[i][1] = 1.0f / (1.0f + tangent[i]);
    }
    // The bases are 2^(-1/4) and 2^(-1/2). Odd positions attenuate the first factor and even ones
    // the second, while the other stays 1: with k = 1, position 3 gives 0.5 and 1, position 4
    // gives 1 and 0.5.
    const double base[2] = {0.840896415256, 0.707106781188};
    for (int k = 0; k < 2; ++k) {
        t.lsf_is_ratio[k][0][0] = t.lsf_is_ratio[k][0][1] = 1.0f;
        for (int i = 1; i < 64; ++i) {
            if (i & 1) {
                t.lsf_is_ratio[k][i][0] = static_cast<float>(std::pow(base[k], (i + 1) / 2));
                t.lsf_is_ratio[k][i][1] = 1.0f;
            } else {
                t.lsf_is_ratio[k][i][0] = 1.0f;
                t.lsf_is_ratio[k][i][1] = static_cast<float>(std::pow(base[k], i / 2));
            }
        }
    }
    // cs and ca are the cosine and sine of one angle, cs^2 + ca^2 = 1, so a butterfly built from
    // them keeps the energy of its two lines.
    for (int i = 0; i < 8; ++i) {
        const double ci = mpeg_audio::alias_ci[i];
        const double cs = 1.0 / std::sqrt(1.0 + ci * ci);
        t.alias_cs[i] = static_cast<float>(cs);
        t.alias_ca[i] = static_cast<float>(ci * cs);
    }

    // The standard's windows by block type.
    auto sin36 = [](int i) { return std::sin(kPiL3 / 36.0 * (i + 0.5)); };
    auto sin12 = [](int i) { return std::sin(kPiL3 / 12.0 * (i + 0.5)); };
    for (int i = 0; i < 36; ++i) {
        t.win_long[0][i] = static_cast<float>(sin36(i));
        // Type 1 ends with the falling half of the short sine, sin12(6..11), and six zeros. Type 3
        // is its mirror image, opening with six zeros and the rising half, sin12(0..5).
        t.win_long[1][i] = static_cast<float>(i < 18 ? sin36(i) : i < 24 ? 1.0 : i < 30 ? sin12(i - 18) : 0.0);
        t.win_long[3][i] = static_cast<float>(i < 6 ? 0.0 : i < 12 ? sin12(i - 6) : i < 18 ? 1.0 : sin36(i));
        t.win_long[2][i] = 0.0f;
    }
    for (int i = 0; i < 12; ++i)
        t.win_short[i] = static_cast<float>(sin12(i));
    // Long IMDCT: x(i) = sum X(k) cos(pi/72 (2i + 19)(2k + 1)); outputs 0..8
    // and 18..26 suffice, since x(17 - i) = -x(i) and x(53 - i) = x(i).
    for (int k = 0; k < 18; ++k) {
        for (int r = 0; r < 20; ++r) {
            const int i = r < 9 ? r : r + 9;
            t.imdct36[k][r] =
                r < 18 ? static_cast<float>(std::cos(kPiL3 / 72.0 * (2 * i + 19) * (2 * k + 1))) : 0.0f;
        }
    }
    // Indexed by output first, then by input line, the reverse of imdct36, and with all twelve
    // outputs kept.
    for (int i = 0; i < 12; ++i)
        for (int k = 0; k < 6; ++k)
            t.imdct12[i][k] = static_cast<float>(std::cos(kPiL3 / 24.0 * (2 * i + 7) * (2 * k + 1)));

    for (int n = 0; n < 32; ++n) {
        const auto &pt = mpeg_audio::pair_tables[n];
        MPEGhuffTable &h = t.pair[n];
        h.linbits = pt.linbits;
        h.entries = nullptr;
        h.root_bits = 0;
        if (pt.status != 0)
            continue;
        std::vector<Code> codes;
        for (int k = 0; k < pt.count; ++k) {
            const auto &pc = mpeg_audio::pair_codes[pt.first + k];
            // Both values share one symbol, x in the upper four bits: x = 15, y = 3 is stored as
            // 243.
            codes.push_back({pc.code, pc.length, pc.x * 16 + pc.y});
        }
        h.entries = BuildHuffman(codes, t.huff_store[n], &h.root_bits);
    }
    for (int q = 0; q < 2; ++q) {
        std::vector<Code> codes;
        for (const auto &qc : mpeg_audio::quad_codes[q])
            codes.push_back({qc.code, qc.length, qc.vwxy});
        t.quad[q].linbits = 0;
        // Stores 32 and 33 follow the 32 used by the pair tables.
        t.quad[q].entries = BuildHuffman(codes, t.huff_store[32 + q], &t.quad[q].root_bits);
    }
}

void BuildSynthesis(MPEGaudioDerived &t)
{
    const double pi = 3.141592653589793;
    // Factors for successive halvings of a 32-point cosine transform, hence 16, 8, 4, 2 and 1 of
    // them. The angles stay below 90 degrees, so no divisor is zero.
    for (int i = 0; i < 16; ++i)
        t.dct64[i] = static_cast<float>(1.0 / (2.0 * std::cos((2 * i + 1) * pi / 64.0)));
    for (int i = 0; i < 8; ++i)
        t.dct32[i] = static_cast<float>(1.0 / (2.0 * std::cos((2 * i + 1) * pi / 32.0)));
    for (int i = 0; i < 4; ++i)
        t.dct16[i] = static_cast<float>(1.0 / (2.0 * std::cos((2 * i + 1) * pi / 16.0)));
    for (int i = 0; i < 2; ++i)
        t.dct8[i] = static_cast<float>(1.0 / (2.0 * std::cos((2 * i + 1) * pi / 8.0)));
    t.dct4[0] = static_cast<float>(1.0 / (2.0 * std::cos(pi / 4.0)));
    // The source runs by rows of 32, this copy by rows of 16: window[18], j = 1 and m = 2, is
    // source entry 65. Transposing again below puts window_t back in source order.
    for (int j = 0; j < 32; ++j)
        for (int m = 0; m < 16; ++m)
            t.window[16 * j + m] = static_cast<float>(mpeg_audio::synthesis_window_x65536[32 * m + j] / 65536.0);
    for (int m = 0; m < 16; ++m)
        for (int j = 0; j < 32; ++j)
            t.window_t[32 * m + j] = t.window[16 * j + m];
}

}  // namespace

const MPEGaudioDerived &MPEGaudioTables()
{
    static MPEGaudioDerived *tables;
    static std::once_flag once;
    // Concurrent first callers wait here until the tables are complete. Nothing called inside may
    // itself call MPEGaudioTables(), which would wait on the same flag forever. The object is
    // never freed, so references stay valid until the process ends.
    std::call_once(once, [] {
        tables = new MPEGaudioDerived();
        BuildLayer12(*tables);
        BuildLayer3(*tables);
        BuildSynthesis(*tables);
        MPEGaudioUseWide(true);
    });
    return *tables;
}
