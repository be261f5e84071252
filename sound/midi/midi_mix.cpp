// Mixing voices into the song's 32-bit mix buffer: the mixers (stereo
// both/centre/one side, mono; each plain or modulated, where the modulated
// ones run the control step every control period), the short ramp that
// fades a dying voice, and a group's plain stereo voices two at a time.  Depends on midi_resample.cpp for the frames,
// midi_envelope.cpp for the control step and midi_simd.h for the inner loops.
//
// One voice adds at most 8191 × 32768 (under 2^28) to a value, so eight
// voices mixed into a zeroed buffer cannot overflow 32 bits; the player mixes
// voices in groups of eight and folds each group into the block with a
// saturating add (midi_fold_group).  The inner loops are plain adds, so
// within a group the order in which voices add up does not matter.
#include <algorithm>

#include "sound/midi/midi.h"
#include "sound/midi/midi_simd.h"

namespace {

constexpr int32_t kMixLimit = 1 << 30;

// Layouts of the mix buffer a voice writes into.  Every stereo layout adds
// to both sides of a frame, one of them with the gain the voice gives it
// there (the same on both in the centre, 0 on the silent side).
enum class Layout { Both, Centre, Left, Right, Mono };

// The gains of the voice now, for the left (or only) and the right side.
template <Layout L>
void gains(const midi_voice *vp, int32_t &m, int32_t &n)
{
    const int32_t g = vp->left_mix;
    m = L == Layout::Right ? 0 : g;
    n = L == Layout::Both ? vp->right_mix : (L == Layout::Centre || L == Layout::Right ? g : 0);
}

// Adds count frames of sp with the voice's gains.
template <Layout L>
void mix_frames(int32_t *buf, const int16_t *sp, int32_t count, const midi_voice *vp)
{
    int32_t m, n;
    gains<L>(vp, m, n);
    if constexpr (L == Layout::Mono) {
        for (int32_t i = midi_simd::mix_mono(buf, sp, count, m); i < count; ++i)
            buf[i] += m * sp[i];
    } else {
        for (int32_t i = midi_simd::mix_stereo(buf, sp, count, m, n); i < count; ++i) {
            buf[2 * i] += m * sp[i];
            buf[2 * i + 1] += n * sp[i];
        }
    }
}

template <Layout L>
constexpr int kValuesPerFrame = L == Layout::Mono ? 1 : 2;

// The modulated form: gains reloaded after every control step.  Once a step
// leaves the voice unmodulated (its envelope holding, no tremolo), every
// later step gives the same gains again and only moves the control counter
// on: the rest mixes in one pass and the counter ends where those steps
// would leave it.
template <Layout L>
void mix_modulated(midi_song *song, int32_t *buf, int v, const int16_t *sp, int32_t count)
{
    midi_voice *vp = &song->voice[v];
    const int32_t ratio = song->control_ratio;
    const auto settled = [&] {
        if (vp->envelope_increment != 0 || vp->tremolo_phase_increment != 0)
            return false;
        mix_frames<L>(buf, sp, count, vp);
        vp->control_counter = (ratio - count % ratio) % ratio;
        return true;
    };
    int32_t cc = vp->control_counter;
    if (cc == 0) {
        if (midi_control_step(song, v) || settled())
            return;
        cc = ratio;
    }
    while (count > 0) {
        if (cc < count) {
            mix_frames<L>(buf, sp, cc, vp);
            buf += cc * kValuesPerFrame<L>;
            sp += cc;
            count -= cc;
            if (midi_control_step(song, v) || settled())
                return;
            cc = ratio;
        } else {
            mix_frames<L>(buf, sp, count, vp);
            cc -= count;
            count = 0;
        }
    }
    vp->control_counter = cc;
}

template <Layout L>
void mix_voice_as(midi_song *song, int32_t *buf, int v, const int16_t *sp, int32_t count, bool modulated)
{
    if (modulated)
        mix_modulated<L>(song, buf, v, sp, count);
    else
        mix_frames<L>(buf, sp, count, &song->voice[v]);
}

// Fades a voice out over count frames (at least one).
void ramp_out(midi_song *song, const int16_t *sp, int32_t *buf, int v, int32_t count)
{
    if (count <= 0)
        return;
    const midi_voice *vp = &song->voice[v];
    const bool mono = song->encoding & MIDI_OUT_MONO;
    int32_t step = -(vp->left_mix / count);
    if (step == 0)
        step = -1;
    int32_t g = vp->left_mix;

    if (!mono && vp->panned == MIDI_PANNED_MYSTERY) {
        const int32_t rstep = vp->right_mix / count;
        int32_t h = vp->right_mix;
        for (int32_t i = 0; i < count; ++i) {
            g = std::max(g + step, 0);
            h = std::max(h - rstep, 0);
            buf[2 * i] += g * sp[i];
            buf[2 * i + 1] += h * sp[i];
        }
        return;
    }
    int32_t *out = buf;
    int stride = 2;
    if (mono)
        stride = 1;
    else if (vp->panned == MIDI_PANNED_RIGHT)
        out = buf + 1;
    const bool centre = !mono && vp->panned == MIDI_PANNED_CENTER;
    for (int32_t i = 0; i < count; ++i) {
        g += step;
        if (g < 0)
            return;
        out[i * stride] += g * sp[i];
        if (centre)
            out[i * stride + 1] += g * sp[i];
    }
}

}  // namespace

void midi_mix_voice(midi_song *song, int32_t *buf, int v, int32_t count)
{
    midi_voice *vp = &song->voice[v];
    if (vp->status == MIDI_VOICE_DIE) {
        count = std::min(count, MIDI_MAX_DIE_FRAMES);
        const int16_t *sp = midi_resample_voice(song, v, &count);
        ramp_out(song, sp, buf, v, count);
        vp->status = MIDI_VOICE_FREE;
        return;
    }
    const int16_t *sp = midi_resample_voice(song, v, &count);
    if (count <= 0)
        return;
    const bool modulated = vp->envelope_increment != 0 || vp->tremolo_phase_increment != 0;
    if (song->encoding & MIDI_OUT_MONO) {
        mix_voice_as<Layout::Mono>(song, buf, v, sp, count, modulated);
        return;
    }
    switch (vp->panned) {
    case MIDI_PANNED_MYSTERY:
        mix_voice_as<Layout::Both>(song, buf, v, sp, count, modulated);
        break;
    case MIDI_PANNED_CENTER:
        mix_voice_as<Layout::Centre>(song, buf, v, sp, count, modulated);
        break;
    case MIDI_PANNED_LEFT:
        mix_voice_as<Layout::Left>(song, buf, v, sp, count, modulated);
        break;
    default:
        mix_voice_as<Layout::Right>(song, buf, v, sp, count, modulated);
        break;
    }
}

namespace {

// The gains of a plain stereo voice on its left and right side.
void stereo_gains(const midi_voice *vp, int32_t &m, int32_t &n)
{
    switch (vp->panned) {
    case MIDI_PANNED_MYSTERY:
        gains<Layout::Both>(vp, m, n);
        break;
    case MIDI_PANNED_CENTER:
        gains<Layout::Centre>(vp, m, n);
        break;
    case MIDI_PANNED_LEFT:
        gains<Layout::Left>(vp, m, n);
        break;
    default:
        gains<Layout::Right>(vp, m, n);
        break;
    }
}

// Frames of a voice resampled and waiting for a second to mix with.
struct Held {
    int v = -1;
    const int16_t *sp = nullptr;
    int32_t count = 0;
};

void mix_held(const midi_song *song, int32_t *buf, const Held &h)
{
    int32_t m, n;
    stereo_gains(&song->voice[h.v], m, n);
    for (int32_t i = midi_simd::mix_stereo(buf, h.sp, h.count, m, n); i < h.count; ++i) {
        buf[2 * i] += m * h.sp[i];
        buf[2 * i + 1] += n * h.sp[i];
    }
}

// Both voices' frames they share in one pass, then the rest of the longer.
void mix_pair(const midi_song *song, int32_t *buf, const Held &a, const Held &b)
{
    int32_t ma, na, mb, nb;
    stereo_gains(&song->voice[a.v], ma, na);
    stereo_gains(&song->voice[b.v], mb, nb);
    const int32_t both = std::min(a.count, b.count);
    for (int32_t i = midi_simd::mix_stereo_pair(buf, a.sp, b.sp, both, ma, na, mb, nb); i < both; ++i) {
        buf[2 * i] += ma * a.sp[i] + mb * b.sp[i];
        buf[2 * i + 1] += na * a.sp[i] + nb * b.sp[i];
    }
    const Held &longer = a.count > b.count ? a : b;
    mix_held(song, buf + 2 * both, {longer.v, longer.sp + both, longer.count - both});
}

}  // namespace

void midi_mix_group(midi_song *song, int32_t *buf, const int *voices, int n, int32_t count)
{
    // A plain stereo voice (not dying, not modulated) is resampled and held
    // until a second one comes; the two then mix in one pass.
    Held held;
    for (int k = 0; k < n; ++k) {
        const int v = voices[k];
        midi_voice *vp = &song->voice[v];
        const bool plain = !(song->encoding & MIDI_OUT_MONO) && vp->status != MIDI_VOICE_DIE &&
                           vp->envelope_increment == 0 && vp->tremolo_phase_increment == 0;
        if (!plain) {
            midi_mix_voice(song, buf, v, count);
            continue;
        }
        Held h{v, nullptr, count};
        // A held voice's frames wait in the pair buffer, out of the way of
        // the voices that mix one by one in the meantime.
        h.sp = midi_resample_voice_to(song, v, &h.count, held.v < 0 ? song->pair_buffer : song->resample_buffer);
        if (h.count <= 0)
            continue;
        if (held.v < 0) {
            held = h;
        } else {
            mix_pair(song, buf, held, h);
            held = Held{};
        }
    }
    if (held.v >= 0)
        mix_held(song, buf, held);
}

void midi_fold_group(int32_t *dest, const int32_t *group, int32_t values)
{
    // Both sides held within ±(2^30 - 1), so their sum fits 32 bits; the
    // clip level of the output (2^28) lies far inside.
    constexpr int32_t lim = kMixLimit - 1;
    for (int32_t i = midi_simd::fold(dest, group, values, lim); i < values; ++i)
        dest[i] = std::clamp(std::clamp(dest[i], -lim, lim) + std::clamp(group[i], -lim, lim), -lim, lim);
}
