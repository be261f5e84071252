/*
 * mp3_tables.cpp - builds the MP3 decoder's process-wide tables once: gain and
 * power tables, antialias coefficients, IMDCT cosines and windows, intensity
 * ratios and the band layouts (with the short-block reorder) of every rate.
 * The Huffman lookup and the synthesis coefficients are built by their own
 * modules.  Depends on tables/mpeg_audio_tables.h for the standards' data.
 */
#include "sound/mp3/mp3_tables.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "sound/core/cpu_wide.h"
#include "sound/mp3/tables/mpeg_audio_tables.h"

// Fills one process-wide table object and decides which form of the filterbanks runs. The first
// mp3_build_tables call runs build_all, in which each step writes its own part of mp3_shared, from
// closed formulas or from the standards' band tables, and which sets the form flags last. The
// tables hold nothing useful before that call, so it has to come before any decoding. Switching
// the form later changes only the two flags and leaves the tables as they are.
Mp3Tables mp3_shared;
bool mp3_wide = false;
bool mp3_widest = false;

bool mp3_wide_available() { return vantu::HasAvx2(); }

Mp3Form mp3_best_form() {
    // AVX2 is tested first, so AVX-512 is reported only together with AVX2; mp3_widest therefore
    // implies mp3_wide.
    if (!vantu::HasAvx2())
        return MP3_FORM_PLAIN;
    return vantu::HasAvx512() ? MP3_FORM_AVX512 : MP3_FORM_AVX2;
}

void mp3_use_form(Mp3Form form) {
    const Mp3Form best = mp3_best_form();
    // Taking the smaller value works because the enum rises from plain to widest. Asking for
    // AVX-512 on a processor with only AVX2 sets mp3_wide and clears mp3_widest.
    const Mp3Form used = form < best ? form : best;
    mp3_wide = used >= MP3_FORM_AVX2;
    mp3_widest = used >= MP3_FORM_AVX512;
}

void mp3_use_wide(bool wide) { mp3_use_form(wide ? MP3_FORM_AVX512 : MP3_FORM_PLAIN); }

namespace {

constexpr double pi = std::numbers::pi;

void build_requantisation(Mp3Tables &t) {
    for (int k = 0; k < MP3_GAIN_ENTRIES; k++) {
        int i = k - MP3_GAIN_ZERO;
        // With k = MP3_GAIN_ZERO - g, i is -g and the entry is 2^((g - 210) / 4). For g = 210, k
        // is 46 and the gain 1.0; g = 214 gives 2.0.
        t.gain[k] = float(std::pow(2.0, -0.25 * (i + 210)));
    }
    for (int i = 0; i < MP3_POW43_ENTRIES; i++)
        t.pow43[i] = float(std::pow(double(i), 4.0 / 3.0));
}

void build_antialias(Mp3Tables &t) {
    for (int i = 0; i < 8; i++) {
        double c = mpeg_audio::alias_ci[i];
        // Dividing by d makes cs * cs + ca * ca = 1, so each pair is a rotation and the butterfly
        // keeps the energy of its two lines.
        double d = std::sqrt(1.0 + c * c);
        t.alias_cs[i] = float(1.0 / d);
        t.alias_ca[i] = float(c / d);
    }
}

void build_imdct(Mp3Tables &t) {
    for (int k = 0; k < 18; k++) {
        for (int j = 0; j < 18; j++) {
            // Columns 9..17 hold outputs 18..26. The other outputs follow from y[17 - n] = -y[n]
            // for n = 0..8 and y[53 - n] = y[n] for n = 18..26.
            int n = j < 9 ? j : 18 + (j - 9);
            t.imdct36[k][j] = float(std::cos(pi / 72.0 * (2 * n + 19) * (2 * k + 1)));
        }
        // Padding to 20 floats makes a row 80 bytes, so every row starts on a 16-byte boundary and
        // can be read in groups of four.
        t.imdct36[k][18] = t.imdct36[k][19] = 0.0f;
    }
    // Starting from zero supplies the silent parts: samples 30..35 of type 1, samples 0..5 of type
    // 3 and all of type 2, whose window is folded into imdct12 instead.
    double w[4][36] = {};
    for (int n = 0; n < 36; n++)
        w[0][n] = std::sin(pi / 36.0 * (n + 0.5));
    for (int n = 0; n < 18; n++)
        w[1][n] = w[0][n];
    for (int n = 18; n < 24; n++)
        w[1][n] = 1.0;
    // The falling half of the short window: n = 24 gives sin(97.5 degrees) = 0.99, n = 29 gives
    // sin(172.5 degrees) = 0.13.
    for (int n = 24; n < 30; n++)
        w[1][n] = std::sin(pi / 12.0 * (n - 18 + 0.5));
    for (int n = 6; n < 12; n++)
        w[3][n] = std::sin(pi / 12.0 * (n - 6 + 0.5));
    for (int n = 12; n < 18; n++)
        w[3][n] = 1.0;
    for (int n = 18; n < 36; n++)
        w[3][n] = w[0][n];
    // As 18 is even, n and n + 18 have the same parity, so the half carried to the next granule
    // has the same signs as the half it is added to.
    for (int bt = 0; bt < 4; bt++)
        for (int inv = 0; inv < 2; inv++)
            for (int n = 0; n < 36; n++)
                t.window36[bt][inv][n] = float(w[bt][n] * (inv && (n & 1) ? -1.0 : 1.0));
    for (int bt = 0; bt < 4; bt++)
        for (int n = 0; n < 36; n++)
            for (int lane = 0; lane < 8; lane++)
                t.window36_lanes[bt][n][lane] = t.window36[bt][lane & 1][n];
    for (int inv = 0; inv < 2; inv++)
        for (int k = 0; k < 6; k++)
            for (int n = 0; n < 12; n++) {
                double v = std::sin(pi / 12.0 * (n + 0.5)) *
                           std::cos(pi / 24.0 * (2 * n + 7) * (2 * k + 1));
                t.imdct12[inv][k][n] = float(v * (inv && (n & 1) ? -1.0 : 1.0));
            }
}

void build_intensity(Mp3Tables &t) {
    const double root2 = std::sqrt(2.0);
    for (int k = 0; k < 16; k++) {
        // The two ratios add up to 1 before scaling: k = 0 gives 0 and 1, k = 3 gives 0.5 and 0.5.
        // At k = 6 the computed tangent is huge but finite, which gives 1 and practically 0.
        double tn = std::tan(k * pi / 12.0);
        double den = 1.0 + tn;
        // Position 7 is the standard's illegal one; a position whose ratio has
        // no usable value (tan(3 pi / 4) = -1) is treated the same way.
        bool usable = k != 7 && std::isfinite(tn) && std::fabs(den) > 1e-9;
        t.is_valid[k] = usable;
        for (int ms = 0; ms < 2; ms++) {
            double scale = ms ? root2 : 1.0;
            t.is_ratio[ms][k][0] = usable ? float(tn / den * scale) : 0.0f;
            t.is_ratio[ms][k][1] = usable ? float(1.0 / den * scale) : 0.0f;
        }
    }
    for (int scale = 0; scale < 2; scale++) {
        double io = std::pow(2.0, -0.25 * (scale + 1));
        for (int ms = 0; ms < 2; ms++) {
            double m = ms ? root2 : 1.0;
            for (int pos = 0; pos < 32; pos++) {
                double l = 1.0, r = 1.0;
                // Odd positions attenuate left, even ones right, and 0 neither. With scale 1, io
                // squared is 0.5, so position 3 halves left and position 4 halves right.
                if (pos & 1)
                    l = std::pow(io, (pos + 1) / 2);
                else if (pos)
                    r = std::pow(io, pos / 2);
                t.lsf_is_ratio[scale][ms][pos][0] = float(l * m);
                t.lsf_is_ratio[scale][ms][pos][1] = float(r * m);
            }
        }
    }
}

// Index of a short-block line (line f of window w) once reordered so that each
// subband holds its three windows of six lines in turn.
int short_dest(int f, int w) { return (f / 6) * 18 + w * 6 + f % 6; }

// Appends at l.lines and then advances it, so segments follow each other without gaps; callers
// must fill dest for the run before calling. The largest layout, pure short, takes 13 * 3 = 39 of
// the 40 entries.
void add_segment(Mp3Layout &l, int width, int sfb, int window) {
    Mp3Segment &s = l.seg[l.segments++];
    s.start = int16_t(l.lines);
    s.width = int16_t(width);
    s.sfb = int8_t(sfb);
    s.window = int8_t(window);
    l.lines += width;
}

void build_layout(Mp3Layout &l, int rate, int kind) {
    const int16_t *lb = mpeg_audio::sfb_long[rate];
    const int16_t *sb = mpeg_audio::sfb_short[rate];
    l = Mp3Layout{};
    std::copy(lb, lb + 23, l.long_start);
    std::copy(sb, sb + 14, l.short_start);
    int first_short = 0;
    if (kind == MP3_LAYOUT_LONG) {
        for (int b = 0; b < 22; b++)
            add_segment(l, lb[b + 1] - lb[b], b, -1);
        for (int i = 0; i < 576; i++)
            l.dest[i] = uint16_t(i);
    } else {
        if (kind == MP3_LAYOUT_MIXED) {
            // The two lowest subbands (36 lines) are long: bands 0..7 for MPEG-1,
            // 0..5 for the lower rates, cut at line 36 where a band table is coarser.
            int long_bands = rate < 3 ? 8 : 6;
            for (int b = 0; b < long_bands; b++) {
                int width = std::min<int>(lb[b + 1], 36) - lb[b];
                if (width > 0) {
                    for (int i = 0; i < width; i++)
                        l.dest[l.lines + i] = uint16_t(lb[b] + i);
                    add_segment(l, width, b, -1);
                }
            }
            first_short = 3;
        }
        for (int b = first_short; b < 13; b++) {
            int width = sb[b + 1] - sb[b];
            for (int w = 0; w < 3; w++) {
                for (int i = 0; i < width; i++)
                    l.dest[l.lines + i] = uint16_t(short_dest(sb[b] + i, w));
                add_segment(l, width, b, w);
            }
        }
        // Indices past the covered lines map to themselves, because the loop below reads all 576
        // entries.
        for (int i = l.lines; i < 576; i++)
            l.dest[i] = uint16_t(i);
    }
    int most = 0;
    for (int i = 0; i < 576; i++) {
        // Reordered destinations do not rise steadily, so a running maximum is kept. A destination
        // of 31 means that two subbands are touched.
        most = std::max(most, l.dest[i] / 18 + 1);
        l.subbands_upto[i] = uint8_t(most);
    }
}

void build_all() {
    Mp3Tables &t = mp3_shared;
    build_requantisation(t);
    build_antialias(t);
    build_imdct(t);
    build_intensity(t);
    for (int rate = 0; rate < 9; rate++)
        for (int kind = 0; kind < 3; kind++)
            build_layout(t.layout[rate][kind], rate, kind);
    mp3_build_huffman(t);
    mp3_build_synthesis(t);
    // Replaces any form chosen before the first build.
    mp3_use_wide(true);
}

}  // namespace

void mp3_build_tables() {
    static std::once_flag once;
    // Callers that arrive during the build wait for it, so the tables are complete whenever this
    // returns.
    std::call_once(once, build_all);
}
