// Turning one DLS instrument of a song's collection into a synthesizer
// instrument: one sample per region, its wave copied with the spare frames,
// its loop and an envelope made from the articulation.  Depends on the
// indexed collection (dls_reader.cpp) and the synthesizer's records.  A
// region whose wave index, wave data or loop does not fit is left out; an
// instrument left with no region is not found.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sound/midi/dls_reader.h"
#include "sound/midi/midi.h"

namespace {

// Connection destinations the envelope reads.
constexpr uint16_t kDestPan = 4;
constexpr uint16_t kDestAttack = 518, kDestDecay = 519, kDestRelease = 521, kDestSustain = 522,
                   kDestHold = 524;

int32_t sum(const std::vector<dls_connection> &art, uint16_t dest)
{
    int64_t s = 0;
    for (const dls_connection &c : art)
        if (c.destination == dest && c.source == 0 && c.control == 0 && c.transform == 0)
            s += c.scale;
    return static_cast<int32_t>(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
}

double msec(int32_t t)
{
    if (t == 0 || uint32_t(t) == 0x80000000u)
        return 0;
    return 1000.0 * std::pow(2.0, double(t / 65536) / 1200.0);
}

int32_t env_rate(const midi_song *song, int diff, double ms)
{
    const double d = double(int64_t(diff ? diff : 255) << 22);
    const double r = 1000.0 * ((d / song->rate) * song->control_ratio) / std::max(ms, 6.0);
    return r >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(r);
}

void make_envelope(const midi_song *song, midi_sample *sp, const std::vector<dls_connection> &art)
{
    const double attack = msec(sum(art, kDestAttack));
    const double hold = msec(sum(art, kDestHold));
    const double decay = msec(sum(art, kDestDecay));
    const double release = msec(sum(art, kDestRelease));
    int sustain = static_cast<int>((1.0 - (sum(art, kDestSustain) / 65536) * 0.001) * 250);
    sustain = std::clamp(sustain, 0, 250);  // a level the volume table can index
    sp->envelope_offset[0] = 255 << 22;
    sp->envelope_rate[0] = env_rate(song, 255, attack);
    sp->envelope_offset[1] = 250 << 22;
    sp->envelope_rate[1] = env_rate(song, 5, hold);
    sp->envelope_offset[2] = sustain << 22;
    sp->envelope_rate[2] = env_rate(song, 255 - sustain, decay);
    sp->envelope_offset[3] = 0;
    sp->envelope_rate[3] = env_rate(song, sustain + 5, release);
    for (int i = 4; i < 6; ++i) {
        sp->envelope_offset[i] = 0;
        sp->envelope_rate[i] = 1 << 22;
    }
    sp->modes |= MIDI_MODE_ENVELOPE;
}

int32_t note_freq(unsigned note)
{
    return midi_freq_table[note > 127 ? 127 : note];
}

// Fills sp from region r; false when the region cannot be played.
bool convert_region(const midi_song *song, const dls_collection *d, const dls_instrument &ins, const dls_region &r,
                    midi_sample *sp)
{
    if (r.table_index >= d->waves.size())
        return false;
    const dls_wave &w = d->waves[r.table_index];
    const int64_t frames = w.length / 2;
    if (!w.data || frames <= 0 || frames > MIDI_MAX_SAMPLE_FRAMES || w.samples_per_sec == 0 ||
        w.samples_per_sec > INT32_MAX)
        return false;
    // The region's sample header rules; a region without one uses the wave's.
    const dls_sample_header &h = r.wsmp.present ? r.wsmp : w.wsmp;

    sp->low_freq = note_freq(r.key_low);
    sp->high_freq = note_freq(r.key_high);
    sp->root_freq = note_freq(h.present ? h.unity_note : 60);
    sp->low_vel = r.vel_low;
    sp->high_vel = r.vel_high;
    sp->modes = MIDI_MODE_16BIT;
    sp->sample_rate = static_cast<int32_t>(w.samples_per_sec);
    sp->data = midi_alloc_sample_data(frames);
    if (!sp->data)
        return false;
    std::memcpy(sp->data, w.data, size_t(frames) * 2);
    sp->data_length = static_cast<int32_t>(frames);
    if (h.loops > 0 && uint64_t(h.loop_start) + h.loop_length <= uint64_t(frames) && h.loop_length > 0) {
        sp->modes |= MIDI_MODE_LOOPING | MIDI_MODE_SUSTAIN;
        sp->loop_start = static_cast<int32_t>(h.loop_start);
        sp->loop_end = static_cast<int32_t>(h.loop_start + h.loop_length);
    }
    sp->volume = 1.0f;
    const std::vector<dls_connection> &art = ins.art.empty() ? r.art : ins.art;
    // Every sample gets its articulation's panning (centre when it has
    // none); only a sustained one gets the envelope.
    const int pan = static_cast<int>(((sum(art, kDestPan) / 65536) * 0.001 + 0.5) * 127);
    sp->panning = static_cast<int8_t>(std::clamp(pan, 0, 127));
    if (sp->modes & MIDI_MODE_SUSTAIN)
        make_envelope(song, sp, art);
    sp->loop_start <<= MIDI_FRACTION_BITS;
    sp->loop_end <<= MIDI_FRACTION_BITS;
    sp->data_length <<= MIDI_FRACTION_BITS;
    return true;
}

const dls_instrument *find(const dls_collection *d, int drums, int bank, int program)
{
    auto is_drum = [](const dls_instrument &i) { return (i.bank & 0x80000000u) != 0; };
    for (const dls_instrument &i : d->instruments)
        if (is_drum(i) == (drums != 0) && int((i.bank >> 8) & 0xFF) == bank && int(i.program) == program)
            return &i;
    if (bank == 0)
        for (const dls_instrument &i : d->instruments)
            if (is_drum(i) == (drums != 0) && int(i.program) == program)
                return &i;
    return nullptr;
}

}  // namespace

midi_instrument *dls_instrument_to_midi(midi_song *song, int drums, int bank, int program)
{
    if (!song || !song->patches)
        return nullptr;
    const dls_collection *d = song->patches;
    const dls_instrument *ins = find(d, drums, bank, program);
    if (!ins || ins->region.empty())
        return nullptr;
    auto *ip = static_cast<midi_instrument *>(std::calloc(1, sizeof(midi_instrument)));
    if (!ip)
        return nullptr;
    ip->sample = static_cast<midi_sample *>(std::calloc(ins->region.size(), sizeof(midi_sample)));
    if (!ip->sample) {
        std::free(ip);
        return nullptr;
    }
    for (const dls_region &r : ins->region) {
        midi_sample *sp = &ip->sample[ip->samples];
        if (convert_region(song, d, *ins, r, sp))
            ++ip->samples;
        else {
            std::free(sp->data);
            std::memset(sp, 0, sizeof *sp);
        }
    }
    if (ip->samples == 0) {
        midi_free_instrument(ip);
        return nullptr;
    }
    return ip;
}
