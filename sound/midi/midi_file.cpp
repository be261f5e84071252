// The standard MIDI file reader: formats 0, 1 and 2, running status, meta
// and system-exclusive events, tempo, into the song's array of timed events
// with times in output samples.  Depends on the song record and its banks
// (it marks every instrument the song will play as needed).  The running
// status and the parameter-number state are process-wide and carry over from
// one file to the next; two songs must not be read at once.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sound/midi/midi.h"

struct midi_raw_event {
    int64_t time;  // ticks
    uint8_t channel, type, a, b;
    midi_raw_event *next;
};

namespace {

// Running status and registered-parameter state, kept between files.
struct ReaderState {
    uint8_t channel = 0;
    uint8_t kind = 0;
    uint8_t rpn_msb[16] = {};
    uint8_t rpn_lsb[16] = {};
    bool nrpn = false;
};
ReaderState reader;

enum class Read { Event, EndOfTrack, Error };

// Longest variable-length number of the format: four bytes, 28 bits.
constexpr int kMaxVarlenBytes = 4;

bool read_byte(QEL_RWops *rw, uint8_t &c)
{
    return rw->read(rw, &c, 1, 1) == 1;
}

// A variable-length number; false when it is longer than the format allows.
// At the end of the data the number simply ends.
bool read_varlen(QEL_RWops *rw, int64_t &value)
{
    value = 0;
    for (int i = 0; i < kMaxVarlenBytes; ++i) {
        uint8_t c;
        if (!read_byte(rw, c))
            return true;
        value += c & 0x7F;
        if (!(c & 0x80))
            return true;
        value <<= 7;
    }
    return false;
}

bool skip_bytes(QEL_RWops *rw, int64_t n)
{
    uint8_t buf[256];
    while (n > 0) {
        const int chunk = n > int64_t(sizeof buf) ? int(sizeof buf) : int(n);
        if (rw->read(rw, buf, chunk, 1) != 1)
            return false;
        n -= chunk;
    }
    return true;
}

midi_raw_event *new_event(int64_t at, uint8_t channel, uint8_t type, uint8_t a, uint8_t b)
{
    auto *ev = static_cast<midi_raw_event *>(std::malloc(sizeof(midi_raw_event)));
    if (ev) {
        ev->time = at;
        ev->channel = channel;
        ev->type = type;
        ev->a = a;
        ev->b = b;
        ev->next = nullptr;
    }
    return ev;
}

// A controller message as the event it makes, or no event (type 0).
uint8_t controller_event(uint8_t channel, uint8_t control, uint8_t &value)
{
    switch (control) {
    case 0:
        return MIDI_EV_TONE_BANK;
    case 7:
        return MIDI_EV_MAINVOLUME;
    case 10:
        return MIDI_EV_PAN;
    case 11:
        return MIDI_EV_EXPRESSION;
    case 32:
        if (value != 0)
            return MIDI_EV_NONE;
        return MIDI_EV_TONE_BANK;
    case 64:
        return MIDI_EV_SUSTAIN;
    case 101:
        reader.rpn_msb[channel] = value;
        reader.nrpn = false;
        return MIDI_EV_NONE;
    case 100:
        reader.rpn_lsb[channel] = value;
        reader.nrpn = false;
        return MIDI_EV_NONE;
    case 99:
        reader.rpn_msb[channel] = value;
        reader.nrpn = true;
        return MIDI_EV_NONE;
    case 98:
        reader.rpn_lsb[channel] = value;
        reader.nrpn = true;
        return MIDI_EV_NONE;
    case 6:
        if (reader.nrpn)
            return MIDI_EV_NONE;
        if (reader.rpn_msb[channel] == 0x7F && reader.rpn_lsb[channel] == 0x7F) {
            value = 2;
            return MIDI_EV_PITCH_SENS;
        }
        if (reader.rpn_msb[channel] == 0 && reader.rpn_lsb[channel] == 0)
            return MIDI_EV_PITCH_SENS;
        return MIDI_EV_NONE;
    case 120:
        return MIDI_EV_ALL_SOUNDS_OFF;
    case 121:
        return MIDI_EV_RESET_CONTROLLERS;
    case 123:
        return MIDI_EV_ALL_NOTES_OFF;
    default:
        return MIDI_EV_NONE;
    }
}

// The next raw event of the current track.
Read read_event(QEL_RWops *rw, int64_t &at, midi_raw_event *&out)
{
    for (;;) {
        int64_t delta;
        if (!read_varlen(rw, delta))
            return Read::Error;
        at += delta;
        uint8_t m;
        if (!read_byte(rw, m))
            return Read::Error;

        if (m == 0xF0 || m == 0xF7) {
            int64_t len;
            if (!read_varlen(rw, len) || !skip_bytes(rw, len))
                return Read::Error;
            continue;
        }
        if (m == 0xFF) {
            uint8_t type;
            int64_t len;
            if (!read_byte(rw, type) || !read_varlen(rw, len))
                return Read::Error;
            if (type == 0x2F)
                return Read::EndOfTrack;
            if (type == 0x51 && len >= 3) {
                uint8_t t[3];
                if (rw->read(rw, t, 3, 1) != 1 || !skip_bytes(rw, len - 3))
                    return Read::Error;
                out = new_event(at, t[2], MIDI_EV_TEMPO, t[0], t[1]);
                return out ? Read::Event : Read::Error;
            }
            // Texts and every other meta event, a short tempo included.
            if (!skip_bytes(rw, len))
                return Read::Error;
            continue;
        }

        uint8_t a, b = 0;
        if (m & 0x80) {
            reader.channel = m & 0x0F;
            reader.kind = (m >> 4) & 7;
            if (!read_byte(rw, a))
                return Read::Error;
        } else {
            a = m;
        }
        a &= 0x7F;
        const uint8_t ch = reader.channel;
        uint8_t type = MIDI_EV_NONE;
        switch (reader.kind) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 6:
            if (!read_byte(rw, b))
                return Read::Error;
            b &= 0x7F;
            break;
        default:
            break;
        }
        switch (reader.kind) {
        case 0:
            type = MIDI_EV_NOTEOFF;
            break;
        case 1:
            type = MIDI_EV_NOTEON;
            break;
        case 2:
            type = MIDI_EV_KEYPRESSURE;
            break;
        case 3:
            type = controller_event(ch, a, b);
            a = b;
            b = 0;
            break;
        case 4:
            type = MIDI_EV_PROGRAM;
            break;
        case 6:
            type = MIDI_EV_PITCHWHEEL;
            break;
        default:  // channel pressure, system messages
            break;
        }
        if (type == MIDI_EV_NONE)
            continue;
        out = new_event(at, ch, type, a, b);
        return out ? Read::Event : Read::Error;
    }
}

bool read_tag(QEL_RWops *rw, char tag[4], uint32_t &len)
{
    uint8_t b[8];
    if (rw->read(rw, b, 8, 1) != 1)
        return false;
    std::memcpy(tag, b, 4);
    len = uint32_t(b[4]) << 24 | uint32_t(b[5]) << 16 | uint32_t(b[6]) << 8 | b[7];
    return true;
}

// Reads one track into the raw list: 0 at its end-of-track event, -1 when
// there is no chunk header, -2 when it is no track or ends early.
int read_track(midi_song *song, bool append)
{
    midi_raw_event *pos = song->evlist;
    int64_t at = 0;
    if (append && pos) {
        while (pos->next)
            pos = pos->next;
        at = pos->time;
    }
    char tag[4];
    uint32_t len;
    if (!read_tag(song->rw, tag, len))
        return -1;
    if (std::memcmp(tag, "MTrk", 4) != 0)
        return -2;
    for (;;) {
        midi_raw_event *ev = nullptr;
        switch (read_event(song->rw, at, ev)) {
        case Read::EndOfTrack:
            return 0;
        case Read::Error:
            return -2;
        case Read::Event:
            break;
        }
        while (pos->next && pos->next->time < ev->time)
            pos = pos->next;
        ev->next = pos->next;
        pos->next = ev;
        pos = ev;
        ++song->event_count;
    }
}

// Samples per tick as 16.16 fixed point.
int64_t tempo_step(const midi_song *song, int32_t tempo, int32_t division)
{
    return static_cast<int64_t>((song->rate * double(tempo) * 0.065536) / division);
}

void set_step(midi_song *song, int64_t step)
{
    const int64_t inc = step >> 16;
    song->sample_increment = inc > INT32_MAX ? INT32_MAX : static_cast<int32_t>(inc);
    song->sample_correction = static_cast<int32_t>(step & 0xFFFF);
}

midi_instrument *&slot(midi_tone_bank *bank, int i)
{
    return bank->instrument[i & 0x7F];
}

// Turns the raw list into the event array; frees the list.
midi_event *convert_events(midi_song *song, int32_t division, bool smpte, int32_t *count, int32_t *length)
{
    int bank[MIDI_CHANNELS], drumset[MIDI_CHANNELS], program[MIDI_CHANNELS];
    for (int i = 0; i < MIDI_CHANNELS; ++i) {
        bank[i] = drumset[i] = 0;
        program[i] = song->default_program;
    }
    // SMPTE time counts ticks per second: a quarter-note tempo of one second
    // with division ticks gives that, and tempo events do not change it.
    set_step(song, tempo_step(song, smpte ? 1000000 : 500000, division));

    auto *events = static_cast<midi_event *>(std::malloc((size_t(song->event_count) + 1) * sizeof(midi_event)));
    if (!events) {
        midi_free_raw_events(song);
        return nullptr;
    }

    int64_t st = 0, cum = 0, prev_tick = 0, smpte_ticks = 0;
    int counting = 2;
    int32_t kept = 0;
    for (midi_raw_event *ev = song->evlist; ev; ev = ev->next) {
        // Time before and up to the first note is not counted: the first
        // note sounds at sample 0.
        if (ev->type == MIDI_EV_NOTEON && counting == 2)
            counting = 1;
        // The interval up to this event runs at the tempo before it.
        const int64_t dt = ev->time - prev_tick;
        if (dt != 0 && counting == 0 && smpte) {
            // Absolute time: exact, with no fraction to accumulate.
            smpte_ticks += dt;
            st = std::min<int64_t>(smpte_ticks * song->rate / division, INT32_MAX);
        } else if (dt != 0 && counting == 0) {
            int64_t samples = int64_t(song->sample_increment) * dt;
            cum += int64_t(song->sample_correction) * dt;
            samples += cum >> 16;
            cum &= 0xFFFF;
            st += samples;
            if (st > INT32_MAX)
                st = INT32_MAX;
        } else if (counting == 1) {
            counting = 0;
        }
        prev_tick = ev->time;

        const int ch = ev->channel & 0x0F;
        const bool drum = (song->drumchannels >> ch) & 1;
        bool drop = false;
        switch (ev->type) {
        case MIDI_EV_TEMPO:
            if (!smpte)
                set_step(song, tempo_step(song, ev->channel + 256 * ev->b + 65536 * ev->a, division));
            drop = true;
            break;
        case MIDI_EV_TONE_BANK:
            if (drum) {
                drop = true;
                break;
            }
            if (!song->tonebank[ev->a & 0x7F])
                ev->a = 0;
            if (bank[ch] == ev->a)
                drop = true;
            else
                bank[ch] = ev->a;
            break;
        case MIDI_EV_PROGRAM:
            if (drum) {
                if (!song->drumset[ev->a & 0x7F])
                    ev->a = 0;
                if (drumset[ch] == ev->a)
                    drop = true;
                else
                    drumset[ch] = ev->a;
            } else {
                if (program[ch] == ev->a)
                    drop = true;
                else
                    program[ch] = ev->a;
            }
            break;
        case MIDI_EV_NOTEON:
            if (drum) {
                if (midi_tone_bank *b = song->drumset[drumset[ch]])
                    if (!slot(b, ev->a))
                        slot(b, ev->a) = MIDI_MAGIC_LOAD_INSTRUMENT;
            } else if (program[ch] >= 0) {
                if (midi_tone_bank *b = song->tonebank[bank[ch]])
                    if (!slot(b, program[ch]))
                        slot(b, program[ch]) = MIDI_MAGIC_LOAD_INSTRUMENT;
            }
            break;
        default:
            break;
        }
        if (!drop) {
            midi_event &out = events[kept++];
            out.time = static_cast<int32_t>(st);
            out.channel = static_cast<uint8_t>(ch);
            out.type = ev->type;
            out.a = ev->a;
            out.b = ev->b;
        }
    }
    midi_event &end = events[kept++];
    end.time = static_cast<int32_t>(st);
    end.channel = 0;
    end.type = MIDI_EV_EOT;
    end.a = end.b = 0;
    midi_free_raw_events(song);
    *count = kept;
    *length = static_cast<int32_t>(st);
    return events;
}

}  // namespace

void midi_free_raw_events(midi_song *song)
{
    midi_raw_event *ev = song->evlist;
    while (ev) {
        midi_raw_event *next = ev->next;
        std::free(ev);
        ev = next;
    }
    song->evlist = nullptr;
}

void midi_reset_reader_state()
{
    reader = ReaderState{};
}

midi_event *midi_read_file(midi_song *song, int32_t *count, int32_t *length)
{
    song->event_count = 0;
    song->evlist = nullptr;
    char tag[4];
    uint32_t len;
    uint8_t h[6];
    if (!read_tag(song->rw, tag, len) || std::memcmp(tag, "MThd", 4) != 0 || len < 6)
        return nullptr;
    if (song->rw->read(song->rw, h, 6, 1) != 1)
        return nullptr;
    if (len > 6 && !skip_bytes(song->rw, int64_t(len) - 6))
        return nullptr;
    const int16_t format = static_cast<int16_t>(h[0] << 8 | h[1]);
    const int tracks = h[2] << 8 | h[3];
    int32_t division = static_cast<int16_t>(h[4] << 8 | h[5]);
    bool smpte = false;
    if (division < 0) {
        const int fps = -static_cast<int8_t>(h[4]);
        const int ticks_per_frame = h[5];
        division = fps * ticks_per_frame;
        smpte = true;
    }
    // A division of 0 gives no time base at all.
    if (format < 0 || format > 2 || division <= 0)
        return nullptr;

    song->evlist = new_event(0, 0, MIDI_EV_NONE, 0, 0);
    if (!song->evlist)
        return nullptr;
    song->event_count = 1;

    const int n = format == 0 ? 1 : tracks;
    for (int i = 0; i < n; ++i) {
        if (read_track(song, format == 2) != 0) {
            midi_free_raw_events(song);
            return nullptr;
        }
    }
    return convert_events(song, division, smpte, count, length);
}
