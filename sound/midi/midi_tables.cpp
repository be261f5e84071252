// Constant tables of the synthesizer: note frequencies, the two pitch-bend
// tables and the envelope volume curve.  Built once, on first use, from their
// closed forms; everything else reads them through the pointers in midi.h.
#include <array>
#include <cmath>

#include "sound/midi/midi.h"

namespace {

struct Tables {
    std::array<int32_t, 128> freq;
    std::array<double, 256> fine;
    std::array<double, 128> coarse;
    std::array<double, 128> vol;

    Tables()
    {
        for (int n = 0; n < 128; ++n)
            freq[n] = static_cast<int32_t>(std::lround(440.0 * std::pow(2.0, (n - 69) / 12.0) * 1000.0));
        for (int i = 0; i < 256; ++i)
            fine[i] = std::pow(2.0, i / 3072.0);
        for (int i = 0; i < 128; ++i)
            coarse[i] = std::pow(2.0, i / 12.0);
        for (int i = 0; i < 128; ++i)
            vol[i] = std::pow(2.0, 6.0 * (i - 127) / 127.0);
    }
};

const Tables &tables()
{
    static const Tables t;
    return t;
}

}  // namespace

const int32_t *const midi_freq_table = tables().freq.data();
const double *const midi_bend_fine = tables().fine.data();
const double *const midi_bend_coarse = tables().coarse.data();
const double *const midi_vol_table = tables().vol.data();
