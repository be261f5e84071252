// Resampling of a voice's sample to the output rate: linear interpolation
// over plain, looping and back-and-forth walks, with or without vibrato, and
// the one-time cubic resampling of fixed-pitch (drum) samples at load.
// Depends on midi_envelope.cpp for vibrato increments and midi_simd.h for
// the interpolation loop.  The walks produce exactly the frames asked for,
// never write past the resample buffer and, whatever the loop points, read
// nothing outside a sample's data and its two spare frames.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "sound/midi/midi.h"
#include "sound/midi/midi_simd.h"

namespace {

// The hot loop: k frames interpolated from offset o, stepping by inc.
inline int32_t interpolate(int16_t *dest, const int16_t *src, int32_t o, int32_t inc, int32_t k)
{
    int32_t i = midi_simd::interpolate(dest, src, o, inc, k);
    o += i * inc;
    for (; i < k; ++i) {
        const int32_t idx = o >> MIDI_FRACTION_BITS;
        const int32_t f = o & MIDI_FRACTION_MASK;
        const int32_t v1 = src[idx];
        const int32_t v2 = src[idx + 1];
        dest[i] = static_cast<int16_t>(v1 + (((v2 - v1) * f) >> MIDI_FRACTION_BITS));
        o += inc;
    }
    return o;
}

// Frames that fit from o up to and including the boundary b, stepping by inc
// toward it (inc's sign says which way).
inline int64_t frames_to(int32_t o, int32_t b, int32_t inc)
{
    return (int64_t(b) - o) / inc + 1;
}

// Vibrato bookkeeping shared by the walks: how many frames the current
// increment lasts, and a fresh increment when a period ends.
struct Vibrato {
    midi_song *song;
    midi_voice *vp;
    bool on;

    int32_t limit(int32_t want)
    {
        return on ? std::min(want, vp->vibrato_control_counter) : want;
    }

    // Before a stretch: a new period starts when the last one ended.
    void refresh(int32_t &inc, bool backwards)
    {
        if (!on || vp->vibrato_control_counter > 0)
            return;
        vp->vibrato_control_counter = vp->vibrato_control_ratio;
        inc = midi_vibrato_step(song, vp, backwards ? 1 : 0);
    }

    void used(int32_t k)
    {
        if (on)
            vp->vibrato_control_counter -= k;
    }
};

// One stretch of a walk: up to the boundary b (inclusive) or as far as the
// frames left and the vibrato period allow, stepping by step.
inline void stretch(int16_t *dest, const int16_t *src, int32_t &o, int32_t step, int32_t b, int32_t count,
                    int32_t &produced, Vibrato &vib)
{
    const int64_t k = std::min<int64_t>(frames_to(o, b, step), vib.limit(count - produced));
    o = interpolate(dest + produced, src, o, step, static_cast<int32_t>(k));
    produced += static_cast<int32_t>(k);
    vib.used(static_cast<int32_t>(k));
}

int32_t magnitude(int32_t inc)
{
    if (inc < 0)
        inc = -inc;
    return std::clamp(inc, MIDI_MIN_INCREMENT, MIDI_MAX_INCREMENT);
}

int32_t walk_plain(midi_voice *vp, int16_t *dest, int32_t count, Vibrato vib)
{
    const midi_sample *sp = vp->sample;
    const int16_t *src = sp->data;
    const int32_t le = sp->data_length;
    int32_t o = vp->sample_offset;
    int32_t inc = magnitude(vp->sample_increment);
    int32_t produced = 0;
    while (produced < count && o < le) {
        vib.refresh(inc, false);
        inc = magnitude(inc);
        stretch(dest, src, o, inc, le, count, produced, vib);
    }
    vp->sample_increment = inc;
    vp->sample_offset = o;
    if (o >= le) {
        // The last frame interpolates toward the spare zero after the data;
        // it is not handed to the mixer.
        vp->status = MIDI_VOICE_FREE;
        return produced > 0 ? produced - 1 : 0;
    }
    return produced;
}

int32_t walk_loop(midi_voice *vp, int16_t *dest, int32_t count, Vibrato vib)
{
    const midi_sample *sp = vp->sample;
    const int16_t *src = sp->data;
    const int32_t ls = sp->loop_start, le = sp->loop_end, ll = le - ls;
    int32_t o = vp->sample_offset;
    int32_t inc = magnitude(vp->sample_increment);
    int32_t produced = 0;
    while (produced < count) {
        if (o >= le) {
            o -= ll;
            if (o >= le)  // a loop shorter than one step
                o = ls + (o - ls) % ll;
        }
        vib.refresh(inc, false);
        inc = magnitude(inc);
        stretch(dest, src, o, inc, le, count, produced, vib);
    }
    vp->sample_increment = inc;
    vp->sample_offset = o;
    return produced;
}

int32_t walk_bidir(midi_voice *vp, int16_t *dest, int32_t count, Vibrato vib)
{
    const midi_sample *sp = vp->sample;
    const int16_t *src = sp->data;
    const int32_t ls = sp->loop_start, le = sp->loop_end;
    int32_t o = vp->sample_offset;
    int32_t inc = vp->sample_increment;
    bool backwards = inc < 0;
    inc = magnitude(inc);
    int32_t produced = 0;

    // The lead-in up to the loop start, always forwards.
    while (produced < count && o <= ls) {
        backwards = false;
        vib.refresh(inc, false);
        inc = magnitude(inc);
        stretch(dest, src, o, inc, ls, count, produced, vib);
    }
    while (produced < count) {
        // Fold an offset that crossed a loop end back into the loop; one that
        // a single fold cannot bring back (a loop shorter than a step) is
        // held at the end it crossed.
        if (o >= le) {
            o = static_cast<int32_t>(std::max<int64_t>(2 * int64_t(le) - o, ls));
            backwards = true;
        } else if (o <= ls) {
            o = static_cast<int32_t>(std::min<int64_t>(2 * int64_t(ls) - o, le));
            backwards = false;
        }
        vib.refresh(inc, backwards);
        inc = magnitude(inc);
        stretch(dest, src, o, backwards ? -inc : inc, backwards ? ls : le, count, produced, vib);
    }
    if (o >= le) {
        o = static_cast<int32_t>(std::max<int64_t>(2 * int64_t(le) - o, ls));
        backwards = true;
    } else if (o <= ls && backwards) {
        o = static_cast<int32_t>(std::min<int64_t>(2 * int64_t(ls) - o, le));
        backwards = false;
    }
    vp->sample_increment = backwards ? -inc : inc;
    vp->sample_offset = o;
    return produced;
}

int16_t clip16(double v)
{
    if (v > 32767.0)
        return 32767;
    if (v < -32768.0)
        return -32768;
    return static_cast<int16_t>(v);
}

}  // namespace

int16_t *midi_resample_voice(midi_song *song, int v, int32_t *countptr)
{
    return midi_resample_voice_to(song, v, countptr, song->resample_buffer);
}

int16_t *midi_resample_voice_to(midi_song *song, int v, int32_t *countptr, int16_t *dest)
{
    midi_voice *vp = &song->voice[v];
    const midi_sample *sp = vp->sample;
    const int32_t count = *countptr;

    if (sp->sample_rate == 0) {
        // Pre-resampled at the output rate: the data is the output.
        const int32_t o = vp->sample_offset;
        const int32_t left = o < sp->data_length ? (sp->data_length - o) >> MIDI_FRACTION_BITS : 0;
        int16_t *p = sp->data + (o >> MIDI_FRACTION_BITS);
        if (left > count) {
            vp->sample_offset = o + (count << MIDI_FRACTION_BITS);
        } else {
            vp->status = MIDI_VOICE_FREE;
            *countptr = left;
        }
        return p;
    }

    Vibrato vib{song, vp, vp->vibrato_control_ratio != 0};
    const bool looping = (sp->modes & MIDI_MODE_LOOPING) &&
                         ((sp->modes & MIDI_MODE_ENVELOPE) || vp->status == MIDI_VOICE_ON ||
                          vp->status == MIDI_VOICE_SUSTAINED);
    if (!looping)
        *countptr = walk_plain(vp, dest, count, vib);
    else if (sp->modes & MIDI_MODE_PINGPONG)
        *countptr = walk_bidir(vp, dest, count, vib);
    else
        *countptr = walk_loop(vp, dest, count, vib);
    return dest;
}

void midi_preresample(midi_song *song, midi_sample *sp)
{
    if (sp->root_freq <= 0 || sp->sample_rate <= 0 || sp->note_to_use < 0)
        return;
    const double a = (double(midi_freq_table[sp->note_to_use & 0x7F]) * sp->sample_rate) /
                     (double(sp->root_freq) * song->rate);
    if (!(a > 0.0))
        return;
    const double new_length_d = sp->data_length / a;
    // Too short to interpolate, or too long for positions: play as it is.
    if (!(new_length_d < double(MIDI_MAX_SAMPLE_FRAMES) * 4096.0))
        return;
    const int32_t new_length = static_cast<int32_t>(new_length_d);
    const int32_t n = new_length >> MIDI_FRACTION_BITS;
    if (n < 3 || sp->data_length < 2 * 4096)
        return;
    int16_t *dest = midi_alloc_sample_data(n);
    if (!dest)
        return;

    const int16_t *src = sp->data;
    const int64_t step = (int64_t(sp->data_length) - 4096) / (n - 1);
    int64_t o = step;
    dest[0] = src[0];
    for (int32_t j = 1; j < n - 1; ++j, o += step) {
        const int64_t i = o >> MIDI_FRACTION_BITS;
        const double va = i > 0 ? src[i - 1] : src[0];
        const double vb = src[i], vc = src[i + 1], vd = src[i + 2];
        const double x = (o & MIDI_FRACTION_MASK) * (1.0 / 4096.0);
        const double out = vb + (x / 6.0) * ((6 * vc - 2 * va - 3 * vb - vd) +
                                             x * (3 * (va - 2 * vb + vc) + x * (3 * (vb - vc) + vd - va)));
        dest[j] = clip16(out);
    }
    {
        const int64_t i = o >> MIDI_FRACTION_BITS;
        const int32_t f = static_cast<int32_t>(o & MIDI_FRACTION_MASK);
        dest[n - 1] = f ? static_cast<int16_t>(src[i] + (((src[i + 1] - src[i]) * f) >> MIDI_FRACTION_BITS))
                        : src[i];
    }

    sp->data_length = new_length;
    sp->loop_start = static_cast<int32_t>(sp->loop_start * (1.0 / a));
    sp->loop_end = static_cast<int32_t>(sp->loop_end * (1.0 / a));
    std::free(sp->data);
    sp->data = dest;
    sp->sample_rate = 0;
    midi_sanitize_loop(sp);
}
