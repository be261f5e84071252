/*
 * layer3_stereo.cpp - joint stereo of one granule: MS (sum and difference; the
 * 1/sqrt(2) is already in both channels' gain) and intensity stereo for the
 * bands above the right channel's last non-zero band, with the MPEG-1 tangent
 * ratios or the lower sampling frequencies' powers of two.  Bands whose
 * position is illegal (or has no usable ratio) are left as they are.  Works on
 * the reordered lines; depends on mp3_tables.h.
 */
#include <algorithm>

#include "sound/mp3/layer3.h"
#include "sound/mp3/mp3_tables.h"

void l3_ms_stereo(float *left, float *right, int subbands) {
    const int n = subbands * 18;
    for (int i = 0; i < n; i++) {
        float a = left[i];
        float b = right[i];
        left[i] = a + b;
        right[i] = a - b;
    }
}

namespace {

class Intensity {
public:
    Intensity(const L3Granule &g, bool lsf, bool ms, float *left, float *right)
        : lsf_(lsf), ms_(ms), scale_(g.intensity_scale), left_(left), right_(right) {}

    // Looks up the ratios for a position; false when the band keeps its values.
    bool ratios(int pos, int illegal, float &kl, float &kr) const {
        if (lsf_) {
            if (pos >= illegal || pos > 31)
                return false;
            kl = mp3_shared.lsf_is_ratio[scale_][ms_][pos][0];
            kr = mp3_shared.lsf_is_ratio[scale_][ms_][pos][1];
            return true;
        }
        if (pos > 15 || pos == illegal || !mp3_shared.is_valid[pos])
            return false;
        kl = mp3_shared.is_ratio[ms_][pos][0];
        kr = mp3_shared.is_ratio[ms_][pos][1];
        return true;
    }

    void line(int i, float kl, float kr) const {
        float v = left_[i];
        left_[i] = v * kl;
        right_[i] = v * kr;
    }

private:
    bool lsf_;
    bool ms_;
    int scale_;
    float *left_;
    float *right_;
};

int short_index(int f, int w) { return (f / 6) * 18 + w * 6 + f % 6; }

}  // namespace

void l3_intensity_stereo(const L3Granule &g, const L3Scalefactors &sf, int rate, bool lsf, bool ms,
                         float *left, float *right) {
    const int kind = l3_layout_kind(g);
    const Mp3Layout &layout = mp3_shared.layout[rate][kind];
    const Intensity is(g, lsf, ms, left, right);
    float kl, kr;

    auto long_bands = [&](int from, int to, int line_limit) {
        for (int b = from; b < to; b++) {
            const int pb = std::min(b, 20);   // band 21 repeats band 20's ratio
            if (!is.ratios(sf.l[pb], sf.illegal_l[pb], kl, kr))
                continue;
            const int end = std::min<int>(layout.long_start[b + 1], line_limit);
            for (int i = layout.long_start[b]; i < end; i++)
                is.line(i, kl, kr);
        }
    };
    auto short_bands = [&](int w, int from) {
        for (int b = from; b < 13; b++) {
            const int pb = std::min(b, 11);   // band 12 repeats band 11's ratio
            if (!is.ratios(sf.s[pb][w], sf.illegal_s[pb], kl, kr))
                continue;
            for (int f = layout.short_start[b]; f < layout.short_start[b + 1]; f++)
                is.line(short_index(f, w), kl, kr);
        }
    };

    if (kind == 0) {
        long_bands(g.max_band_long + 1, 22, 576);
        return;
    }
    if (kind == 1) {
        for (int w = 0; w < 3; w++)
            short_bands(w, g.max_band_short[w] + 1);
        return;
    }
    // Mixed: the long part is intensity coded only when no short band of the
    // right channel holds anything.
    const bool short_used = std::max({g.max_band_short[0], g.max_band_short[1],
                                      g.max_band_short[2]}) >= 0;
    if (!short_used) {
        const int long_bands_in_mixed = lsf ? 6 : 8;
        long_bands(g.max_band_long + 1, long_bands_in_mixed, 36);
    }
    for (int w = 0; w < 3; w++)
        short_bands(w, std::max(g.max_band_short[w] + 1, 3));
}
