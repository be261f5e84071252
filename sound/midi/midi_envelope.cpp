// The per-voice modulation: envelope stages and steps, tremolo, vibrato
// increments and the integer mix gains they produce, all updated once per
// control period.  Depends on the song and voice records and the tables.
// Envelope sums are formed in 64 bits, so a volume never leaves the range
// between its old value and its target and never indexes outside the volume
// table.
#include <cmath>
#include <cstdlib>

#include "sound/midi/midi.h"

namespace {

constexpr double kSineUnit = 2.0 * M_PI / 1024.0;

int envelope_step(midi_song *song, int v)
{
    midi_voice *vp = &song->voice[v];
    const int64_t next = int64_t(vp->envelope_volume) + vp->envelope_increment;
    if ((vp->envelope_increment > 0 && next >= vp->envelope_target) ||
        (vp->envelope_increment < 0 && next <= vp->envelope_target)) {
        vp->envelope_volume = vp->envelope_target;
        return midi_envelope_next_stage(song, v);
    }
    vp->envelope_volume = static_cast<int32_t>(next);
    return 0;
}

// Depth scaled by a running sweep; the sweep stops once it reaches full depth.
int32_t swept_depth(int32_t depth, int32_t &sweep, int32_t &position)
{
    if (!sweep)
        return depth;
    const int64_t pos = int64_t(position) + sweep;
    if (pos >= 0x10000) {
        sweep = 0;
        position = 0x10000;
        return depth;
    }
    position = static_cast<int32_t>(pos);
    return static_cast<int32_t>((int64_t(depth) * position) >> 16);
}

void tremolo_step(midi_voice *vp)
{
    const int32_t depth = swept_depth(int32_t(vp->sample->tremolo_depth) << 7, vp->tremolo_sweep,
                                      vp->tremolo_sweep_position);
    // The phase wraps like the 32-bit counter it is; the sine's period divides
    // 2^32, so the wrap is seamless.
    const uint32_t phase = uint32_t(vp->tremolo_phase) + uint32_t(vp->tremolo_phase_increment);
    vp->tremolo_phase = static_cast<int32_t>(phase);
    const float s = std::sin(static_cast<float>((phase >> 5) * kSineUnit));
    vp->tremolo_volume = 1.0f - (s + 1.0f) * static_cast<float>(depth) * (1.0f / 131072.0f);
}

int32_t gain(double amp)
{
    const double g = amp * 4096.0;
    if (!(g > 0.0))
        return 0;
    return g >= MIDI_MAX_AMP_GAIN ? MIDI_MAX_AMP_GAIN : static_cast<int32_t>(g);
}

}  // namespace

int midi_envelope_next_stage(midi_song *song, int v)
{
    midi_voice *vp = &song->voice[v];
    const midi_sample *sp = vp->sample;
    for (;;) {
        const int stage = vp->envelope_stage;
        if (stage > 5) {
            vp->status = MIDI_VOICE_FREE;
            return 1;
        }
        if ((sp->modes & MIDI_MODE_ENVELOPE) &&
            (vp->status == MIDI_VOICE_ON || vp->status == MIDI_VOICE_SUSTAINED) && stage > 2) {
            vp->envelope_increment = 0;  // hold at the sustain level until released
            return 0;
        }
        vp->envelope_stage = stage + 1;
        if (vp->envelope_volume == sp->envelope_offset[stage])
            continue;
        vp->envelope_target = sp->envelope_offset[stage];
        vp->envelope_increment = sp->envelope_rate[stage];
        if (vp->envelope_target < vp->envelope_volume)
            vp->envelope_increment = -vp->envelope_increment;
        return 0;
    }
}

void midi_apply_envelope(midi_song *song, int v)
{
    midi_voice *vp = &song->voice[v];
    double l = vp->left_amp, r = 0.0;
    const bool both = vp->panned == MIDI_PANNED_MYSTERY;
    if (both)
        r = vp->right_amp;
    if (vp->tremolo_phase_increment) {
        l *= vp->tremolo_volume;
        r *= vp->tremolo_volume;
    }
    if (vp->sample->modes & MIDI_MODE_ENVELOPE) {
        int idx = vp->envelope_volume >> 23;
        idx = idx < 0 ? 0 : (idx > 127 ? 127 : idx);
        l *= midi_vol_table[idx];
        r *= midi_vol_table[idx];
    }
    vp->left_mix = gain(l);
    if (both)
        vp->right_mix = gain(r);
}

int midi_control_step(midi_song *song, int v)
{
    midi_voice *vp = &song->voice[v];
    if (vp->envelope_increment && envelope_step(song, v))
        return 1;
    if (vp->tremolo_phase_increment)
        tremolo_step(vp);
    midi_apply_envelope(song, v);
    return 0;
}

int32_t midi_vibrato_step(midi_song *song, midi_voice *vp, int sign)
{
    int phase = vp->vibrato_phase + 1;
    if (phase > 63)
        phase = 0;
    vp->vibrato_phase = phase;
    const int slot = phase < 16 ? 15 - phase : (phase < 48 ? phase - 16 : 79 - phase);
    if (vp->vibrato_sample_increment[slot])
        return sign ? -vp->vibrato_sample_increment[slot] : vp->vibrato_sample_increment[slot];

    const bool sweeping = vp->vibrato_sweep != 0;
    const int32_t depth = swept_depth(int32_t(vp->sample->vibrato_depth) << 7, vp->vibrato_sweep,
                                      vp->vibrato_sweep_position);
    double a = midi_sample_increment(song, vp->sample, vp->frequency);
    const int pb = static_cast<int>(std::sin(phase * 16 * kSineUnit) * depth);
    if (pb >= 0)
        a *= midi_bend_fine[(pb >> 5) & 0xFF] * midi_bend_coarse[pb >> 13];
    else
        a /= midi_bend_fine[((-pb) >> 5) & 0xFF] * midi_bend_coarse[(-pb) >> 13];
    int32_t inc = static_cast<int32_t>(std::min<double>(a, MIDI_MAX_INCREMENT));
    if (inc < MIDI_MIN_INCREMENT)
        inc = MIDI_MIN_INCREMENT;
    if (!sweeping)
        vp->vibrato_sample_increment[slot] = inc;
    return sign ? -inc : inc;
}
