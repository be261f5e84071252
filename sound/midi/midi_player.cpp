// The song player: start-up and shut-down of the synthesizer, opening and
// closing songs, the event dispatch at exact output samples, note allocation
// with voice stealing, pitch and amplitude of voices, seeking by replaying
// controls, and the block loop that mixes voices and converts the result.
// Depends on every other part of the synthesizer: midi_config.cpp and
// midi_patch.cpp for banks and instruments, midi_file.cpp for the events,
// midi_mix.cpp and midi_output.cpp for the signal.  Starts no thread and
// allocates nothing while rendering.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sound/midi/dls_reader.h"
#include "sound/midi/midi.h"

namespace {

// Channels are counted from 0 here, one bit each: 0x8200 has bits 9 and 15 set, which is_drum
// tests by shifting the mask right by the channel.
constexpr int32_t kDrumChannels = 0x8200;  // MIDI channels 10 and 16

// Leaves bank, program, panning and bend range alone, because a reset-controllers event also lands
// here; reset_channels covers those. A bend of 0x2000 is the wheel at rest, and a pitchfactor of 0
// means "not worked out yet", which midi_update_pitch fills in.
void reset_controllers(midi_channel &c)
{
    c.volume = 90;
    c.expression = 127;
    c.sustain = 0;
    c.pitchbend = 0x2000;
    c.pitchfactor = 0;
}

void reset_channels(midi_song *song)
{
    for (midi_channel &c : song->channel) {
        c.bank = 0;
        c.program = song->default_program;
        // -1 stands for no pan event so far; begin_voice then takes the panning of the sample
        // itself.
        c.panning = -1;
        c.pitchsens = 2;
        reset_controllers(c);
    }
}

void reset_voices(midi_song *song)
{
    for (midi_voice &v : song->voice)
        v.status = MIDI_VOICE_FREE;
}

bool is_drum(const midi_song *song, int ch)
{
    return (song->drumchannels >> ch) & 1;
}

// Turns the load marker into null, since it is a tag and no real instrument, so callers have one
// test for "nothing to play" and can fall back to bank 0. The mask keeps the index within 0 to
// 127.
midi_instrument *loaded(midi_tone_bank *bank, int i)
{
    if (!bank)
        return nullptr;
    midi_instrument *ip = bank->instrument[i & 0x7F];
    return ip == MIDI_MAGIC_LOAD_INSTRUMENT ? nullptr : ip;
}

// The first sample whose velocity and frequency ranges both hold the note wins, so the order of
// samples matters. With no match the nearest root frequency is taken, and the earlier sample on a
// tie. A single sample is returned without looking at its ranges.
midi_sample *pick_sample(midi_instrument *ip, int velocity, int32_t freq)
{
    if (ip->samples == 1)
        return ip->sample;
    for (int i = 0; i < ip->samples; ++i) {
        midi_sample &s = ip->sample[i];
        if (s.low_vel <= velocity && velocity <= s.high_vel && s.low_freq <= freq && freq <= s.high_freq)
            return &s;
    }
    midi_sample *best = ip->sample;
    int64_t best_diff = INT64_MAX;
    for (int i = 0; i < ip->samples; ++i) {
        // Widened to 64 bits so that the difference of two 32-bit frequencies cannot overflow.
        const int64_t diff = std::abs(int64_t(ip->sample[i].root_freq) - freq);
        if (diff < best_diff) {
            best_diff = diff;
            best = &ip->sample[i];
        }
    }
    return best;
}

// Fills voice v for a new note. When no instrument is found it returns before touching the voice,
// so the caller must pass one that is already free.
void begin_voice(midi_song *song, int v, const midi_event &ev)
{
    const int ch = ev.channel & 0x0F;
    midi_channel &c = song->channel[ch];
    midi_voice *vp = &song->voice[v];
    midi_instrument *ip;
    if (is_drum(song, ch)) {
        // On a drum channel the bank picks the drum set and the note picks the instrument;
        // elsewhere the program does. Both fall back to bank 0 when the chosen bank lacks the
        // instrument.
        ip = loaded(c.bank >= 0 && c.bank < MIDI_BANKS ? song->drumset[c.bank] : nullptr, ev.a);
        if (!ip)
            ip = loaded(song->drumset[0], ev.a);
    } else if (c.program == -1) {
        ip = song->default_instrument;
    } else {
        ip = loaded(c.bank >= 0 && c.bank < MIDI_BANKS ? song->tonebank[c.bank] : nullptr, c.program);
        if (!ip)
            ip = loaded(song->tonebank[0], c.program);
    }
    if (!ip || ip->samples <= 0)
        return;

    // A nonzero note_to_use fixes the pitch whatever key is played: with 35, a note-on for key 40
    // still reads entry 35 of the frequency table. Zero means the key decides.
    const int note_to_use = ip->sample[0].note_to_use;
    vp->orig_frequency = midi_freq_table[note_to_use ? (note_to_use & 0x7F) : (ev.a & 0x7F)];
    vp->sample = is_drum(song, ch) ? ip->sample : pick_sample(ip, ev.b, vp->orig_frequency);

    const midi_sample *sp = vp->sample;
    vp->status = MIDI_VOICE_ON;
    vp->channel = static_cast<uint8_t>(ch);
    vp->note = ev.a;
    vp->velocity = ev.b;
    vp->sample_offset = 0;
    // Must be cleared before midi_update_pitch, which keeps the sign of the old increment: a
    // negative value left by a back-and-forth loop would start the new note backwards.
    vp->sample_increment = 0;
    vp->tremolo_phase = 0;
    vp->tremolo_phase_increment = sp->tremolo_phase_increment;
    vp->tremolo_sweep = sp->tremolo_sweep_increment;
    vp->tremolo_sweep_position = 0;
    vp->tremolo_volume = 1.0f;
    vp->vibrato_sweep = sp->vibrato_sweep_increment;
    vp->vibrato_sweep_position = 0;
    vp->vibrato_control_ratio = sp->vibrato_control_ratio;
    vp->vibrato_phase = 0;
    // Zero makes the resampler begin a vibrato period, with a fresh increment, on the first
    // stretch of the note.
    vp->vibrato_control_counter = 0;
    std::memset(vp->vibrato_sample_increment, 0, sizeof vp->vibrato_sample_increment);
    vp->control_counter = 0;
    vp->panning = c.panning == -1 ? sp->panning : c.panning;

    // These calls read the sample, channel, velocity, panning and original frequency set above, so
    // they have to stay below those assignments.
    midi_update_pitch(song, v);
    midi_update_amplitude(song, v);
    if (sp->modes & MIDI_MODE_ENVELOPE) {
        vp->envelope_stage = 0;
        vp->envelope_volume = 0;
        midi_envelope_next_stage(song, v);
    } else {
        // The slot still holds values of its last note, so the increment is cleared where no
        // envelope will set it.
        vp->envelope_increment = 0;
    }
    midi_apply_envelope(song, v);
}

// One pass finds a free slot and also marks every voice still sounding the same key on this
// channel as dying, so a repeated note does not pile up. Scanning downwards leaves the lowest free
// index. Dying voices are still mixed and are not reused here.
void note_on(midi_song *song, const midi_event &ev)
{
    int free_voice = -1;
    for (int i = song->voices - 1; i >= 0; --i) {
        midi_voice &v = song->voice[i];
        if (v.status == MIDI_VOICE_FREE)
            free_voice = i;
        else if (v.channel == ev.channel && v.note == ev.a)
            v.status = MIDI_VOICE_DIE;
    }
    if (free_voice >= 0) {
        begin_voice(song, free_voice, ev);
        return;
    }
    // Steal the quietest voice that is released or sustained.
    int victim = -1;
    int32_t quietest = INT32_MAX;
    for (int i = song->voices - 1; i >= 0; --i) {
        const midi_voice &v = song->voice[i];
        if (v.status == MIDI_VOICE_ON || v.status == MIDI_VOICE_DIE)
            continue;
        // right_mix counts only for a voice panned between the sides; in the other cases
        // midi_update_amplitude sets left_amp alone. A voice with 300 left and 900 right is thus
        // as loud as 900.
        int32_t loudness = v.left_mix;
        if (v.panned == MIDI_PANNED_MYSTERY && v.right_mix > loudness)
            loudness = v.right_mix;
        if (loudness < quietest) {
            quietest = loudness;
            victim = i;
        }
    }
    // Every voice is on or dying, so the new note is dropped and counted rather than cutting a
    // held key.
    if (victim < 0) {
        ++song->lost_notes;
        return;
    }
    // Freed first, because begin_voice may find no instrument and return; the slot is then simply
    // free.
    song->voice[victim].status = MIDI_VOICE_FREE;
    ++song->cut_notes;
    begin_voice(song, victim, ev);
}

// With an envelope the voice moves on to stage 3 and may keep looping. Without one, the OFF status
// alone makes the resampler stop looping, so the sample plays on to its end and the voice is freed
// there.
void release_voice(midi_song *song, int v)
{
    midi_voice *vp = &song->voice[v];
    if (vp->sample->modes & MIDI_MODE_ENVELOPE) {
        vp->envelope_stage = 3;
        vp->status = MIDI_VOICE_OFF;
        midi_envelope_next_stage(song, v);
        midi_apply_envelope(song, v);
    } else {
        vp->status = MIDI_VOICE_OFF;
    }
}

// Releases (or, under sustain, holds) a voice that is on.
void end_note(midi_song *song, int v)
{
    if (song->channel[song->voice[v].channel].sustain)
        song->voice[v].status = MIDI_VOICE_SUSTAINED;
    else
        release_voice(song, v);
}

// Ends at most one voice. Voices already sustained or released do not match, so a second note-off
// for the same key leaves them alone.
void note_off(midi_song *song, const midi_event &ev)
{
    for (int i = song->voices - 1; i >= 0; --i) {
        const midi_voice &v = song->voice[i];
        if (v.status == MIDI_VOICE_ON && v.channel == ev.channel && v.note == ev.a) {
            end_note(song, i);
            return;
        }
    }
}

void release_sustained(midi_song *song, int ch)
{
    for (int i = song->voices - 1; i >= 0; --i)
        if (song->voice[i].status == MIDI_VOICE_SUSTAINED && song->voice[i].channel == ch)
            release_voice(song, i);
}

void refresh_amplitude(midi_song *song, int v)
{
    midi_update_amplitude(song, v);
    midi_apply_envelope(song, v);
}

// The controls that seeking replays: everything that changes a channel.
bool apply_control(midi_song *song, const midi_event &ev)
{
    midi_channel &c = song->channel[ev.channel & 0x0F];
    // The result tells dispatch whether sounding voices may need an update. midi_skip_to ignores
    // it, since it has freed all voices beforehand.
    switch (ev.type) {
    case MIDI_EV_MAINVOLUME:
        c.volume = ev.a;
        return true;
    case MIDI_EV_PAN:
        // Only notes started later use this, as begin_voice copies the panning into the voice.
        c.panning = ev.a;
        return true;
    case MIDI_EV_SUSTAIN:
        c.sustain = ev.a;
        return true;
    case MIDI_EV_EXPRESSION:
        c.expression = ev.a;
        return true;
    case MIDI_EV_PITCHWHEEL:
        // Two 7-bit halves, low one first: a = 0 and b = 64 give 8192, the wheel at rest. Clearing
        // pitchfactor below forces it to be worked out again from the new bend.
        c.pitchbend = ev.a + 128 * ev.b;
        c.pitchfactor = 0;
        return true;
    case MIDI_EV_PROGRAM:
        // On a drum channel a program change selects the drum set, because the note already
        // selects the instrument.
        if (is_drum(song, ev.channel & 0x0F))
            c.bank = ev.a;
        else
            c.program = ev.a;
        return true;
    case MIDI_EV_PITCH_SENS:
        c.pitchsens = ev.a;
        c.pitchfactor = 0;
        return true;
    case MIDI_EV_RESET_CONTROLLERS:
        reset_controllers(c);
        return true;
    case MIDI_EV_TONE_BANK:
        c.bank = ev.a;
        return true;
    default:
        return false;
    }
}

void dispatch(midi_song *song, const midi_event &ev)
{
    const int ch = ev.channel & 0x0F;
    switch (ev.type) {
    case MIDI_EV_NOTEON:
        // By MIDI convention a note-on with velocity 0 is a note-off.
        if (ev.b)
            note_on(song, ev);
        else
            note_off(song, ev);
        return;
    case MIDI_EV_NOTEOFF:
        note_off(song, ev);
        return;
    case MIDI_EV_KEYPRESSURE:
        for (int i = song->voices - 1; i >= 0; --i) {
            midi_voice &v = song->voice[i];
            if (v.status == MIDI_VOICE_ON && v.channel == ch && v.note == ev.a) {
                v.velocity = ev.b;
                refresh_amplitude(song, i);
                break;
            }
        }
        return;
    case MIDI_EV_ALL_NOTES_OFF:
        // Goes through end_note, so a held sustain pedal still keeps these notes; the
        // all-sounds-off case below ignores the pedal.
        for (int i = song->voices - 1; i >= 0; --i)
            if (song->voice[i].status == MIDI_VOICE_ON && song->voice[i].channel == ch)
                end_note(song, i);
        return;
    case MIDI_EV_ALL_SOUNDS_OFF:
        for (int i = song->voices - 1; i >= 0; --i) {
            midi_voice &v = song->voice[i];
            if (v.status != MIDI_VOICE_FREE && v.status != MIDI_VOICE_DIE && v.channel == ch)
                v.status = MIDI_VOICE_DIE;
        }
        return;
    default:
        break;
    }
    // The channel is changed first, because the updates below read the new bend, volume and
    // expression from it.
    if (!apply_control(song, ev))
        return;
    switch (ev.type) {
    case MIDI_EV_SUSTAIN:
        if (ev.a == 0)
            release_sustained(song, ch);
        break;
    case MIDI_EV_RESET_CONTROLLERS:
        // Sustain is off now: notes it held must not hang.
        release_sustained(song, ch);
        break;
    case MIDI_EV_PITCHWHEEL:
        // Released and dying voices bend too, while volume and expression below reach only voices
        // that are on or sustained.
        for (int i = song->voices - 1; i >= 0; --i)
            if (song->voice[i].status != MIDI_VOICE_FREE && song->voice[i].channel == ch)
                midi_update_pitch(song, i);
        break;
    case MIDI_EV_MAINVOLUME:
    case MIDI_EV_EXPRESSION:
        for (int i = song->voices - 1; i >= 0; --i) {
            const midi_voice &v = song->voice[i];
            if ((v.status == MIDI_VOICE_ON || v.status == MIDI_VOICE_SUSTAINED) && v.channel == ch)
                refresh_amplitude(song, i);
        }
        break;
    default:
        break;
    }
}

int values_per_frame(const midi_song *song)
{
    return (song->encoding & MIDI_OUT_MONO) ? 1 : 2;
}

int bytes_per_value(const midi_song *song)
{
    return (song->encoding & MIDI_OUT_16BIT) ? 2 : 1;
}

// Mixes n frames at buffer_pointer and moves the song clock, even when no voice sounds. It does
// not advance buffer_pointer or buffered_count; emit_frames does that, and must keep n within the
// space left in the block.
void mix_block(midi_song *song, int32_t n)
{
    const size_t values = size_t(n) * values_per_frame(song);
    std::memset(song->buffer_pointer, 0, values * sizeof(int32_t));
    // The first group of voices mixes straight into the block; each later
    // group mixes into the group buffer and is folded in with saturation.
    // Mixing a voice changes no other, so a group's members are known
    // before it mixes.
    int group[MIDI_MIX_GROUP];
    int in_group = 0;
    bool first = true;
    const auto mix_group = [&] {
        int32_t *target = first ? song->buffer_pointer : song->group_buffer;
        if (!first)
            std::memset(target, 0, values * sizeof(int32_t));
        midi_mix_group(song, target, group, in_group, n);
        if (!first)
            midi_fold_group(song->buffer_pointer, target, int32_t(values));
        first = false;
        in_group = 0;
    };
    for (int i = 0; i < song->voices; ++i) {
        if (song->voice[i].status == MIDI_VOICE_FREE)
            continue;
        group[in_group++] = i;
        if (in_group == MIDI_MIX_GROUP)
            mix_group();
    }
    // The last group is usually not full: one voice more than two full groups takes a third call
    // with a single member.
    if (in_group > 0)
        mix_group();
    song->current_sample += n;
}

// Converts the buffered frames, moves the caller's output pointer past them and empties the block.
// For 512 frames of 16-bit stereo that is 1024 values and 2048 bytes.
void flush(midi_song *song, uint8_t *&out)
{
    const int32_t values = song->buffered_count * values_per_frame(song);
    song->write(out, song->common_buffer, values);
    out += size_t(values) * bytes_per_value(song);
    song->buffered_count = 0;
    song->buffer_pointer = song->common_buffer;
}

void emit_frames(midi_song *song, uint8_t *&out, int32_t n)
{
    // Fills and flushes whole blocks, then keeps the rest. With a block of 512, 500 frames
    // buffered and n = 600, it mixes 12 and flushes, mixes 512 and flushes, and leaves 76
    // buffered. The >= also flushes a block filled exactly, so there is always room afterwards.
    while (song->buffered_count + n >= song->buffer_size) {
        const int32_t k = song->buffer_size - song->buffered_count;
        mix_block(song, k);
        n -= k;
        song->buffered_count = song->buffer_size;
        flush(song, out);
    }
    if (n > 0) {
        mix_block(song, n);
        song->buffered_count += n;
        song->buffer_pointer += size_t(n) * values_per_frame(song);
    }
}

// Unknown codes and plain unsigned 16-bit share the default, which midi_open_song_with_dls uses to
// recognize both.
midi_output_fn converter_for(uint16_t format)
{
    switch (format) {
    case 0x0008:
        return midi_out_u8;
    case 0x8008:
        return midi_out_s8;
    case 0x1010:
        return midi_out_u16_swapped;
    case 0x8010:
        return midi_out_s16;
    case 0x9010:
        return midi_out_s16_swapped;
    default:
        return midi_out_u16;
    }
}

// Also handles a half-built song: calloc left unset buffers null, and std::free ignores null.
// Instruments go before the banks that point to them. The stream and the DLS collection are not
// freed here.
void free_song(midi_song *song)
{
    midi_free_song_instruments(song);
    midi_free_instrument(song->default_instrument);
    for (int i = 0; i < MIDI_BANKS; ++i) {
        std::free(song->tonebank[i]);
        std::free(song->drumset[i]);
    }
    std::free(song->common_buffer);
    std::free(song->group_buffer);
    std::free(song->resample_buffer);
    std::free(song->pair_buffer);
    std::free(song->events);
    std::free(song);
}

}  // namespace

int32_t midi_sample_increment(const midi_song *song, const midi_sample *sp, double frequency)
{
    // A patch that gives no root frequency plays at its own rate.
    const double root = sp->root_freq > 0 ? sp->root_freq : (frequency > 0 ? frequency : 1.0);
    const double a = (double(sp->sample_rate) * frequency) / (root * song->rate) * 4096.0;
    // The increment has 12 fraction bits, so 4096 is one source frame per output frame: a 22050 Hz
    // sample played an octave above its root at 44100 Hz gives exactly that. The negated test
    // sends a NaN to the minimum too, and clamping precedes the cast so it cannot overflow.
    if (!(a >= MIDI_MIN_INCREMENT))
        return MIDI_MIN_INCREMENT;
    return a >= MIDI_MAX_INCREMENT ? MIDI_MAX_INCREMENT : static_cast<int32_t>(a);
}

void midi_update_pitch(midi_song *song, int v)
{
    midi_voice *vp = &song->voice[v];
    const midi_sample *sp = vp->sample;
    // A rate of 0 marks data already resampled to the output rate, whose pitch is fixed.
    if (sp->sample_rate == 0)
        return;
    // The sign holds the direction of a back-and-forth loop and has to survive a pitch change.
    const bool backwards = vp->sample_increment < 0;
    if (vp->vibrato_control_ratio)
        std::memset(vp->vibrato_sample_increment, 0, sizeof vp->vibrato_sample_increment);
    midi_channel &c = song->channel[vp->channel];
    const int pb = c.pitchbend;
    if (pb == 0x2000 || pb < 0 || pb > 0x3FFF) {
        vp->frequency = vp->orig_frequency;
    } else {
        const int d = pb - 0x2000;
        if (c.pitchfactor == 0) {
            // Bits from 13 up index the coarse table and the 8 bits below them the fine one. A
            // range of 2 with the wheel at 0x3000 gives 2 * 4096 = 8192, so coarse entry 1 and
            // fine entry 0. The cap stops at entries 127 and 255. The factor is cached for all
            // voices of the channel.
            const int i = std::min(c.pitchsens * std::abs(d), 127 * 8192 + 8191);
            c.pitchfactor = static_cast<float>(midi_bend_fine[(i >> 5) & 0xFF] * midi_bend_coarse[i >> 13]);
        }
        // The factor comes from the size of the bend only, so a downward bend divides by it.
        const double f = d > 0 ? vp->orig_frequency * double(c.pitchfactor) : vp->orig_frequency / double(c.pitchfactor);
        vp->frequency = f >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(f);
    }
    const int32_t inc = midi_sample_increment(song, sp, vp->frequency);
    vp->sample_increment = backwards ? -inc : inc;
}

void midi_update_amplitude(midi_song *song, int v)
{
    midi_voice *vp = &song->voice[v];
    const midi_channel &c = song->channel[vp->channel];
    // Three values up to 127 multiply to just under 2^21, the divisor for the centre. A hard side
    // gets twice that, and in between the level is split by panning: 64 / 2^27 equals 1 / 2^21, so
    // the right side meets the centre level without a jump. right_amp is set only in that last
    // case.
    const int a = vp->velocity * c.volume * c.expression;
    const float g = vp->sample->volume * float(a) * song->master_volume;
    if ((song->encoding & MIDI_OUT_MONO) || (vp->panning > 60 && vp->panning < 68)) {
        vp->panned = MIDI_PANNED_CENTER;
        vp->left_amp = g * (1.0f / 2097152.0f);
    } else if (vp->panning < 5) {
        vp->panned = MIDI_PANNED_LEFT;
        vp->left_amp = g * (1.0f / 1048576.0f);
    } else if (vp->panning > 123) {
        vp->panned = MIDI_PANNED_RIGHT;
        vp->left_amp = g * (1.0f / 1048576.0f);
    } else {
        vp->panned = MIDI_PANNED_MYSTERY;
        const float h = g * (1.0f / 134217728.0f);
        vp->right_amp = h * vp->panning;
        vp->left_amp = h * (127 - vp->panning);
    }
}

int midi_init()
{
    // Search paths and default banks have to exist before the configuration is read; its result is
    // what the caller gets.
    midi_add_search_path("/usr/local/lib/qelmidi");
    midi_add_search_path("/etc");
    midi_create_default_banks();
    return midi_read_config("qelmidi.cfg");
}

void midi_shutdown()
{
    midi_free_master_banks();
    midi_clear_search_path();
}

midi_song *midi_open_song(QEL_RWops *rw, const QEL_AudioSpec *spec)
{
    return midi_open_song_with_dls(rw, nullptr, spec);
}

midi_song *midi_open_song_with_dls(QEL_RWops *rw, dls_collection *dls, const QEL_AudioSpec *spec)
{
    // A rate or block size of 0 would leave nothing to divide or mix by.
    if (!rw || !spec || spec->freq <= 0 || spec->samples == 0)
        return nullptr;
    // Zeroed memory lets every later failure go through free_song, however far the set-up got.
    auto *song = static_cast<midi_song *>(std::calloc(1, sizeof(midi_song)));
    if (!song)
        return nullptr;
    bool ok = true;
    for (int i = 0; i < MIDI_BANKS && ok; ++i) {
        if (midi_tone_bank *m = midi_master_tonebank(i)) {
            song->tonebank[i] = static_cast<midi_tone_bank *>(std::calloc(1, sizeof(midi_tone_bank)));
            ok = song->tonebank[i] != nullptr;
            if (ok)
                song->tonebank[i]->tone = m->tone;
        }
        // ok is tested again so that a drum set that succeeds cannot hide a tone bank that failed.
        if (midi_tone_bank *m = midi_master_drumset(i); m && ok) {
            song->drumset[i] = static_cast<midi_tone_bank *>(std::calloc(1, sizeof(midi_tone_bank)));
            ok = song->drumset[i] != nullptr;
            if (ok)
                song->drumset[i]->tone = m->tone;
        }
    }
    song->voices = MIDI_VOICES;
    song->drumchannels = kDrumChannels;
    song->rw = rw;
    song->patches = dls;
    song->amplification = 70;
    song->master_volume = 0.7f;
    song->rate = spec->freq;
    // An unknown format code renders as unsigned 16-bit, flags and converter
    // alike, so the bytes a frame takes always match what is written.
    const uint16_t format = converter_for(spec->format) == midi_out_u16 ? 0x0010 : spec->format;
    if ((format & 0xFF) == 16)
        song->encoding |= MIDI_OUT_16BIT;
    if (format & 0x8000)
        song->encoding |= MIDI_OUT_SIGNED;
    if (spec->channels == 1)
        song->encoding |= MIDI_OUT_MONO;
    song->write = converter_for(format);
    song->buffer_size = spec->samples;
    if (ok) {
        // One 16-bit value per frame for the voice buffers, and two 32-bit values per frame for
        // the mix buffers, enough for stereo.
        song->resample_buffer = static_cast<int16_t *>(std::malloc(size_t(song->buffer_size) * 2));
        song->pair_buffer = static_cast<int16_t *>(std::malloc(size_t(song->buffer_size) * 2));
        song->common_buffer = static_cast<int32_t *>(std::malloc(size_t(song->buffer_size) * 8));
        song->group_buffer = static_cast<int32_t *>(std::malloc(size_t(song->buffer_size) * 8));
        ok = song->resample_buffer && song->pair_buffer && song->common_buffer && song->group_buffer;
    }
    song->buffer_pointer = song->common_buffer;
    // About one control step per millisecond: 44100 Hz gives 44. The lower limit keeps rates under
    // 1000 Hz from giving 0.
    song->control_ratio = std::clamp(song->rate / 1000, 1, 255);

    // The default instrument comes first, so that the reader knows whether a
    // channel starts on it: a leading program change to 0 then matters.
    song->default_program = 0;
    if (ok) {
        if (const char *name = midi_default_instrument_name())
            midi_set_default_instrument(song, name);
    }
    int32_t count = 0, length = 0;
    if (ok) {
        song->events = midi_read_file(song, &count, &length);
        ok = song->events != nullptr;
    }
    if (!ok) {
        free_song(song);
        return nullptr;
    }
    song->event_count = count;
    song->current_event = song->events;
    // Has to follow the default instrument, because each channel starts on default_program.
    reset_channels(song);
    reset_voices(song);
    midi_load_missing_instruments(song);
    return song;
}

void midi_close_song(midi_song *song)
{
    if (song)
        free_song(song);
}

// Needed before midi_render, which returns 0 while playing is 0.
void midi_start(midi_song *song)
{
    song->master_volume = song->amplification * 0.01f;
    song->playing = 1;
    midi_skip_to(song, 0);
}

// Frees all voices, drops buffered frames and replays the controls before the target. Notes that
// began earlier are not restarted. It leaves playing as it is, so a song that has ended needs
// midi_start to sound again.
void midi_skip_to(midi_song *song, int32_t sample)
{
    if (sample < song->current_sample)
        song->current_sample = 0;
    reset_channels(song);
    reset_voices(song);
    song->buffered_count = 0;
    song->buffer_pointer = song->common_buffer;
    song->current_event = song->events;
    if (sample == 0) {
        song->current_sample = 0;
        return;
    }
    midi_event *ev = song->events;
    // The list must finish with an end-of-track event, which stops this loop when the target lies
    // past the end. The clock is then put at that event, so the next render ends at once.
    while (ev->time < sample) {
        if (ev->type == MIDI_EV_EOT) {
            song->current_sample = ev->time;
            song->current_event = ev;
            return;
        }
        apply_control(song, *ev);
        ++ev;
    }
    // The last event before the target is dispatched again by the next
    // render: a control a second time, a note for the first time.
    if (ev != song->events)
        --ev;
    song->current_event = ev;
    song->current_sample = sample;
}

void midi_seek_ms(midi_song *song, uint32_t ms)
{
    // The product needs 64 bits: 90000 ms at 44100 Hz is 3969000000 before the division, beyond a
    // 32-bit int, though the result is only 3969000.
    const int64_t sample = int64_t(ms) * song->rate / 1000;
    midi_skip_to(song, sample > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sample));
}

// Returns the bytes written, fewer than asked when the song ends. A partial frame at the end is
// ignored: 1026 bytes at 4 per frame render 256 frames and return 1024.
int midi_render(midi_song *song, void *buffer, int bytes)
{
    if (!song->playing || bytes <= 0)
        return 0;
    const int bpf = values_per_frame(song) * bytes_per_value(song);
    const int32_t frames = bytes / bpf;
    const int32_t start = song->current_sample;
    const int64_t end = int64_t(start) + frames;
    auto *out = static_cast<uint8_t *>(buffer);

    while (song->current_sample < end) {
        // All events due now are applied before any frame is mixed, so each takes effect at its
        // own sample.
        while (song->current_event->time <= song->current_sample) {
            if (song->current_event->type == MIDI_EV_EOT) {
                song->playing = 0;
                flush(song, out);
                return (song->current_sample - start) * bpf;
            }
            dispatch(song, *song->current_event);
            ++song->current_event;
        }
        // Mixing runs to the next event or the end of the request. The loop above left only later
        // events, so at least one frame is produced each time round.
        const int64_t stop = std::min<int64_t>(song->current_event->time, end);
        emit_frames(song, out, static_cast<int32_t>(stop - song->current_sample));
    }
    // Nothing stays buffered between calls, so events in the next call are not delayed.
    flush(song, out);
    return frames * bpf;
}

void midi_set_amplification(midi_song *song, int percent)
{
    // 100 percent is a master volume of 1.0. Released voices are refreshed too, so the whole mix
    // changes level together.
    song->amplification = std::clamp(percent, 0, 800);
    song->master_volume = song->amplification * 0.01f;
    for (int i = 0; i < song->voices; ++i)
        if (song->voice[i].status != MIDI_VOICE_FREE)
            refresh_amplitude(song, i);
}
