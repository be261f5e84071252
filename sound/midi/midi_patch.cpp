// GUS patch loading into instruments, filling a song's banks with the
// instruments it needs, the default instrument, and freeing all of it.
// Depends on midi_config.cpp for opening files along the search path and for
// the tone tables, on midi_resample.cpp for pre-resampling fixed-pitch
// samples, and on the DLS reader, which a song with a collection asks first.
// Every length, loop point and count read from a patch is checked before it
// is used: a patch the resampler could not play safely is refused.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sound/midi/dls_reader.h"
#include "sound/midi/midi.h"

namespace {

// midi_load_patch reads this many bytes in one go, which leaves the file at the first sample
// header; the header bytes it tests, up to index 198, all lie inside.
constexpr int kHeaderSize = 239;
constexpr int kSampleHeaderSize = 96;

// Builds the value byte by byte, so it works at odd offsets and on either byte order. Each byte is
// widened first because shifting a promoted int by 24 could reach the sign bit.
uint32_t le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t le16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Lets the converters below compute in 64 bits and saturate at the end instead of wrapping to a
// wrong sign.
int32_t clamp32(int64_t v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Tries the name as given, then with the extension added; null when neither opens. The caller
// closes the file.
QEL_RWops *open_patch(const char *name)
{
    if (QEL_RWops *rw = midi_open_file(name))
        return rw;
    const size_t len = std::strlen(name);
    // A name of 1019 characters still gets the second try, one of 1020 does not.
    if (len + 4 < 1024) {
        std::string with_ext(name);
        with_ext += ".pat";
        return midi_open_file(with_ext.c_str());
    }
    return nullptr;
}

// Asks for the n bytes as a single item, so a short read fails as a whole. The upper bound keeps
// the cast to int exact.
bool read_exact(QEL_RWops *rw, void *buf, int64_t n)
{
    if (n == 0)
        return true;
    if (n < 0 || n > INT32_MAX)
        return false;
    return rw->read(rw, buf, static_cast<int>(n), 1) == 1;
}

// Decides which mode bits survive the loader's strip options.
uint8_t strip_modes(uint8_t modes, int strip_loop, int strip_envelope, const uint8_t rates[6],
                    const uint8_t offsets[6])
{
    // Must come before the loop strip, which then removes this added sustain bit together with the
    // loop.
    if (modes & MIDI_MODE_LOOPING)
        modes |= MIDI_MODE_SUSTAIN;
    if (strip_loop == 1)
        modes &= static_cast<uint8_t>(~(MIDI_MODE_SUSTAIN | MIDI_MODE_LOOPING | MIDI_MODE_PINGPONG | MIDI_MODE_REVERSE));
    // 1 drops the envelope outright, -1 decides from the sample itself, and other values leave it
    // alone.
    if (strip_envelope == 1) {
        modes &= static_cast<uint8_t>(~MIDI_MODE_ENVELOPE);
    } else if (strip_envelope == -1) {
        // Tests the bits left after the loop strip, so strip_loop 1 with strip_envelope -1 ends up
        // here and loses the envelope too.
        if (!(modes & (MIDI_MODE_LOOPING | MIDI_MODE_PINGPONG | MIDI_MODE_REVERSE))) {
            modes &= static_cast<uint8_t>(~(MIDI_MODE_SUSTAIN | MIDI_MODE_ENVELOPE));
        } else {
            bool all_fast = true;
            for (int i = 0; i < 6; ++i)
                all_fast = all_fast && rates[i] == 0x3F;
            // The envelope also goes when all six rate bytes are 0x3F or the last offset is 100 or
            // more. The sustain test below can only matter for ping-pong or reversed samples,
            // since a looping one was given sustain above.
            if (all_fast || offsets[5] >= 100)
                modes &= static_cast<uint8_t>(~MIDI_MODE_ENVELOPE);
            else if (!(modes & MIDI_MODE_SUSTAIN))
                modes &= static_cast<uint8_t>(~MIDI_MODE_ENVELOPE);
        }
    }
    return modes;
}

// Reads one sample's header and data into sp; false when the patch is bad.
bool load_sample(midi_song *song, QEL_RWops *rw, midi_sample *sp, int pan, int amp, int note_to_use,
                 int strip_loop, int strip_envelope, int strip_tail)
{
    uint8_t h[kSampleHeaderSize];
    if (!read_exact(rw, h, sizeof h))
        return false;
    const uint8_t fractions = h[7];
    // Lengths and loop points are held in 64 bits, so a large unsigned field stays positive for
    // the checks and the later doubling cannot overflow. They count bytes until the fixed-point
    // conversion near the end.
    int64_t data_length = le32(h + 8);
    int64_t loop_start = le32(h + 12);
    int64_t loop_end = le32(h + 16);
    uint8_t modes = h[55];

    // Bytes of data this sample may have: the frame limit in 16-bit frames.
    const int64_t bytes_per_frame = (modes & MIDI_MODE_16BIT) ? 2 : 1;
    if (data_length <= 0 || data_length / bytes_per_frame > MIDI_MAX_SAMPLE_FRAMES)
        return false;
    if (modes & (MIDI_MODE_LOOPING | MIDI_MODE_REVERSE)) {
        if (loop_start > loop_end || loop_end > data_length)
            return false;
    } else {
        // The loop points of a one-shot sample only matter if a strip option
        // or a reversal used them; keep them inside the data.
        loop_end = std::min(loop_end, data_length);
        loop_start = std::min(loop_start, loop_end);
    }

    sp->low_vel = 0;
    sp->high_vel = 127;
    sp->sample_rate = le16(h + 20);
    sp->low_freq = static_cast<int32_t>(le32(h + 22));
    sp->high_freq = static_cast<int32_t>(le32(h + 26));
    sp->root_freq = static_cast<int32_t>(le32(h + 30));
    // A pan given by the caller wins; otherwise the header byte is spread over 0 to 127, so 7
    // becomes 60 and 15 becomes 124.
    sp->panning = static_cast<int8_t>(pan >= 0 ? (pan & 0x7F) : ((h[36] * 8 + 4) & 0x7F));

    const uint8_t *rates = h + 37;
    const uint8_t *offsets = h + 43;
    const uint8_t trem_sweep = h[49], trem_rate = h[50], trem_depth = h[51];
    const uint8_t vib_sweep = h[52], vib_rate = h[53], vib_depth = h[54];
    // Without both a rate and a depth the fields keep the zeros calloc gave them.
    if (trem_rate && trem_depth) {
        sp->tremolo_sweep_increment = midi_convert_tremolo_sweep(song, trem_sweep);
        sp->tremolo_phase_increment = midi_convert_tremolo_rate(song, trem_rate);
        sp->tremolo_depth = trem_depth;
    }
    // The test also protects midi_convert_vibrato_rate, which divides by the rate. The ratio must
    // be set first because the sweep is derived from it.
    if (vib_rate && vib_depth) {
        sp->vibrato_control_ratio = midi_convert_vibrato_rate(song, vib_rate);
        sp->vibrato_sweep_increment = midi_convert_vibrato_sweep(song, vib_sweep, sp->vibrato_control_ratio);
        sp->vibrato_depth = vib_depth;
    }
    // -1 (no fixed note) is stored as 0, which the pre-resampling test below takes as none.
    sp->note_to_use = static_cast<int8_t>(note_to_use >= 0 ? note_to_use : 0);
    // Works on the raw rate and offset bytes and has to precede the waveform code, which acts on
    // the reverse bit that stripping may clear.
    modes = strip_modes(modes, strip_loop, strip_envelope, rates, offsets);
    for (int i = 0; i < 6; ++i) {
        sp->envelope_rate[i] = midi_convert_envelope_rate(song, rates[i]);
        sp->envelope_offset[i] = midi_convert_envelope_offset(offsets[i]);
    }

    // The waveform, converted to signed 16-bit frames.
    const int64_t frames = data_length / bytes_per_frame;
    int16_t *data = midi_alloc_sample_data(frames);
    if (!data)
        return false;
    // Stored before anything is read into it, so that when a later step fails midi_free_instrument
    // finds the buffer and releases it.
    sp->data = data;
    if (modes & MIDI_MODE_16BIT) {
        if (!read_exact(rw, data, data_length))
            return false;
        // Patches are little-endian: the bytes read are the frames here.
        if constexpr (std::endian::native != std::endian::little) {
            auto *bytes = reinterpret_cast<uint8_t *>(data);
            for (int64_t i = 0; i < frames; ++i)
                data[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        }
        if (data_length & 1) {
            // The odd byte was read past the last whole frame; drop it.
            data[frames] = 0;
        }
    } else {
        // Read the bytes into the upper half of the buffer, then widen in
        // place from the front: frame i never overtakes byte i.
        auto *bytes = reinterpret_cast<uint8_t *>(data) + frames;
        if (!read_exact(rw, bytes, data_length))
            return false;
        // Each byte becomes the high half of a frame: 0x7F gives 0x7F00 and 0x80 gives -32768.
        for (int64_t i = 0; i < frames; ++i)
            data[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes[i]) << 8);
        std::memset(data + frames, 0, MIDI_SPARE_FRAMES * sizeof(int16_t));
        // From here on both sample widths count in 16-bit bytes: 100 bytes with a loop from 10 to
        // 90 become 200 with a loop from 20 to 180.
        data_length *= 2;
        loop_start *= 2;
        loop_end *= 2;
        modes |= MIDI_MODE_16BIT;
    }
    // Flipping the top bit moves the unsigned midpoint 0x8000 to 0. It is done after widening, so
    // one loop serves 8-bit and 16-bit data.
    if (modes & MIDI_MODE_UNSIGNED) {
        for (int64_t i = 0; i < frames; ++i)
            data[i] = static_cast<int16_t>(static_cast<uint16_t>(data[i]) ^ 0x8000);
        modes &= static_cast<uint8_t>(~MIDI_MODE_UNSIGNED);
    }
    // Turns the data round once so that it plays as an ordinary forward loop. The loop is mirrored
    // with it: in 200 bytes, 40 to 180 becomes 20 to 160. The old start must be saved because
    // loop_start is overwritten first.
    if (modes & MIDI_MODE_REVERSE) {
        for (int64_t i = 0, j = frames - 1; i < j; ++i, --j)
            std::swap(data[i], data[j]);
        const int64_t old_start = loop_start;
        loop_start = data_length - loop_end;
        loop_end = data_length - old_start;
        modes = static_cast<uint8_t>((modes & ~MIDI_MODE_REVERSE) | MIDI_MODE_LOOPING);
    }

    // A given amp is a percentage, so 150 means a volume of 1.5.
    if (amp >= 0) {
        sp->volume = static_cast<float>(amp * 0.01);
    } else {
        // Otherwise the loudest frame sets the volume: a peak of 16384 gives 2.0. Frames of -32768
        // are not counted, so the peak stays at or below 32767, and silence gets 1.0 rather than a
        // division by zero.
        int peak = 0;
        for (int64_t i = 0; i < frames; ++i) {
            const int a = data[i] < 0 ? -data[i] : data[i];
            if (a > peak && a != 32768)
                peak = a;
        }
        sp->volume = peak ? static_cast<float>(32768.0 / peak) : 1.0f;
    }

    // Bytes become frames in fixed point. The fractions byte holds the start's fraction in its low
    // four bits and the end's in its high four: 0x3A adds 0xA00 to the start and 0x300 to the end.
    sp->data_length = static_cast<int32_t>((data_length / 2) << MIDI_FRACTION_BITS);
    sp->loop_start = static_cast<int32_t>(((loop_start / 2) << MIDI_FRACTION_BITS) + ((fractions & 0x0F) << 8));
    sp->loop_end = static_cast<int32_t>(((loop_end / 2) << MIDI_FRACTION_BITS) + ((fractions >> 4) << 8));
    sp->modes = modes;
    // Needs the final modes, lengths and loop points in place, and may clear the loop bits that
    // the next test reads.
    midi_sanitize_loop(sp);

    if (sp->note_to_use && !(sp->modes & MIDI_MODE_LOOPING))
        midi_preresample(song, sp);
    // Ends the sample at its loop end; the minimum lets the length grow by no more than a fraction
    // of a frame.
    if (strip_tail == 1)
        sp->data_length = std::min(sp->loop_end, sp->data_length + MIDI_FRACTION_MASK);
    // The buffer was checked when allocated, so this fails only if a call since then has cleared
    // it.
    return sp->data != nullptr;
}

}  // namespace

// The top two bits choose a shift of 9, 6, 3 or 0 for the low six. With 44100 Hz and a control
// ratio of 44, 0xFF gives 63 × 44 << 10 = 2838528, while 0x3F gives 512 times that.
int32_t midi_convert_envelope_rate(const midi_song *song, uint8_t rate)
{
    const int64_t r = int64_t(rate & 0x3F) << (3 * (3 - ((rate >> 6) & 3)));
    const int64_t v = ((r * 44100) / song->rate) * song->control_ratio;
    return clamp32(v << 10);
}

// The largest offset, 255, gives 1069547520, just under 2^30, so the shift cannot overflow.
int32_t midi_convert_envelope_offset(uint8_t offset)
{
    return int32_t(offset) << 22;
}

// A sweep of 0 gives 0 and avoids the division. At 44100 Hz with a control ratio of 44, a sweep of
// 10 gives 109576192 / 441000 = 248.
int32_t midi_convert_tremolo_sweep(const midi_song *song, uint8_t sweep)
{
    if (!sweep)
        return 0;
    return clamp32((int64_t(song->control_ratio) * 38 << 16) / (int64_t(song->rate) * sweep));
}

int32_t midi_convert_tremolo_rate(const midi_song *song, uint8_t rate)
{
    return clamp32(((int64_t(song->control_ratio) << 10) * rate << 5) / (int64_t(song->rate) * 38));
}

// The rate must not be 0. A faster vibrato gives a smaller result: at 44100 Hz a rate of 10 gives
// 1675800 / 640 = 2618.
int32_t midi_convert_vibrato_rate(const midi_song *song, uint8_t rate)
{
    return clamp32((int64_t(song->rate) * 38) / (int64_t(rate) * 64));
}

// Computed in double because the product passes 32 bits early: a ratio of 2618 and a sweep of 10
// at 44100 Hz give about 6.5 × 10^9 / 441000 = 14784.
int32_t midi_convert_vibrato_sweep(const midi_song *song, uint8_t sweep, int32_t vib_control_ratio)
{
    if (!sweep)
        return 0;
    const double v = (vib_control_ratio * 38.0 * 65536.0) / (double(sweep) * song->rate);
    return v >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

// The buffer is zeroed and has MIDI_SPARE_FRAMES of silence behind the data. It comes from calloc
// and is released with std::free.
int16_t *midi_alloc_sample_data(int64_t frames)
{
    if (frames < 0 || frames > MIDI_MAX_SAMPLE_FRAMES)
        return nullptr;
    return static_cast<int16_t *>(std::calloc(static_cast<size_t>(frames + MIDI_SPARE_FRAMES), sizeof(int16_t)));
}

void midi_sanitize_loop(midi_sample *sp)
{
    // A loop end in the last frame may carry a fraction past data_length, so the limit allows for
    // one.
    const int32_t limit = sp->data_length + MIDI_FRACTION_MASK;
    if (sp->loop_start < 0 || sp->loop_start > limit)
        sp->loop_start = 0;
    if (sp->loop_end < 0 || sp->loop_end > limit)
        sp->loop_end = sp->data_length;
    // Runs after both points are repaired, so an empty or backward loop, including one the repairs
    // produced, plays as a one-shot.
    if (sp->loop_end <= sp->loop_start)
        sp->modes &= static_cast<uint8_t>(~(MIDI_MODE_LOOPING | MIDI_MODE_PINGPONG));
}

// Returns an instrument the caller owns, or null with nothing left allocated or open.
midi_instrument *midi_load_patch(midi_song *song, const char *name, int /*percussion*/, int pan, int amp,
                                 int note_to_use, int strip_loop, int strip_envelope, int strip_tail)
{
    if (!name)
        return nullptr;
    QEL_RWops *rw = open_patch(name);
    if (!rw)
        return nullptr;

    midi_instrument *ip = nullptr;
    uint8_t header[kHeaderSize];
    // The magic contains zero bytes, hence memcmp over 22 bytes. Byte 198 is the sample count and
    // has to be at least 1.
    bool ok = read_exact(rw, header, sizeof header) &&
              (std::memcmp(header, "GF1PATCH110\0ID#000002\0", 22) == 0 ||
               std::memcmp(header, "GF1PATCH100\0ID#000002\0", 22) == 0) &&
              header[82] <= 1 && header[151] <= 1 && header[198] > 0;
    if (ok) {
        // Zeroed memory lets midi_free_instrument run on a half-built instrument: samples not
        // reached yet have null data.
        ip = static_cast<midi_instrument *>(std::calloc(1, sizeof(midi_instrument)));
        ok = ip != nullptr;
    }
    if (ok) {
        ip->sample = static_cast<midi_sample *>(std::calloc(header[198], sizeof(midi_sample)));
        ok = ip->sample != nullptr;
        if (ok)
            ip->samples = header[198];
    }
    // There is no seeking: each call consumes one header and its data and leaves the file at the
    // next sample, so the order is fixed and the first failure ends the load.
    for (int i = 0; ok && i < ip->samples; ++i)
        ok = load_sample(song, rw, &ip->sample[i], pan, amp, note_to_use, strip_loop, strip_envelope, strip_tail);
    rw->close(rw);
    if (!ok) {
        midi_free_instrument(ip);
        return nullptr;
    }
    return ip;
}

void midi_free_instrument(midi_instrument *ip)
{
    if (!ip)
        return;
    if (ip->sample)
        for (int i = 0; i < ip->samples; ++i)
            std::free(ip->sample[i].data);
    std::free(ip->sample);
    std::free(ip);
}

// Replaces each slot marked MIDI_MAGIC_LOAD_INSTRUMENT with an instrument or null and returns how
// many stayed empty. A failed slot loses its mark, so a later call does not retry it.
int midi_fill_bank(midi_song *song, int drums, int bank)
{
    midi_tone_bank *b = drums ? song->drumset[bank] : song->tonebank[bank];
    if (!b)
        return 0;
    int errors = 0;
    for (int i = 0; i < 128; ++i) {
        if (b->instrument[i] != MIDI_MAGIC_LOAD_INSTRUMENT)
            continue;
        if (song->patches) {
            if (midi_instrument *ip = dls_instrument_to_midi(song, drums, bank, i)) {
                b->instrument[i] = ip;
                continue;
            }
        }
        const midi_tone &tone = b->tone[i];
        if (tone.name) {
            int note = tone.note, loop = tone.strip_loop, env = tone.strip_envelope;
            // For drums, -1 selects defaults: the slot number becomes the fixed note, and loop and
            // envelope are stripped. Melodic tones pass -1 on unchanged.
            if (drums) {
                if (note == -1)
                    note = i;
                if (loop == -1)
                    loop = 1;
                if (env == -1)
                    env = 1;
            }
            b->instrument[i] = midi_load_patch(song, tone.name, drums != 0, tone.pan, tone.amp, note, loop, env,
                                               tone.strip_tail);
            if (!b->instrument[i])
                ++errors;
        } else {
            // A tone missing from another bank is requested from bank 0 by marking its slot there,
            // unless that slot is already in use. It still counts as an error here.
            if (bank != 0) {
                midi_tone_bank *fallback = drums ? song->drumset[0] : song->tonebank[0];
                if (fallback && !fallback->instrument[i])
                    fallback->instrument[i] = MIDI_MAGIC_LOAD_INSTRUMENT;
            }
            b->instrument[i] = nullptr;
            ++errors;
        }
    }
    return errors;
}

int midi_load_missing_instruments(midi_song *song)
{
    int errors = 0;
    // Goes downwards so that bank 0 is filled last, after the higher banks have marked the slots
    // they want from it.
    for (int i = MIDI_BANKS - 1; i >= 0; --i) {
        if (song->tonebank[i])
            errors += midi_fill_bank(song, 0, i);
        if (song->drumset[i])
            errors += midi_fill_bank(song, 1, i);
    }
    return errors;
}

int midi_set_default_instrument(midi_song *song, const char *name)
{
    // The -1 arguments take the pan from the patch, set no fixed note and scale the volume to the
    // peak; the zeros keep loop, envelope and tail.
    midi_instrument *ip = midi_load_patch(song, name, 0, -1, -1, -1, 0, 0, 0);
    if (!ip)
        return -1;
    // The old default is released only once the new one has loaded, so a failure leaves the song
    // as it was.
    midi_free_instrument(song->default_instrument);
    song->default_instrument = ip;
    song->default_program = -1;
    return 0;
}

void midi_free_bank_instruments(midi_song *song, int drums, int bank)
{
    midi_tone_bank *b = drums ? song->drumset[bank] : song->tonebank[bank];
    if (!b)
        return;
    for (int i = 0; i < 128; ++i) {
        // The load marker is not an allocated instrument and must not be freed. Clearing the slot
        // also drops a pending request.
        if (b->instrument[i] && b->instrument[i] != MIDI_MAGIC_LOAD_INSTRUMENT)
            midi_free_instrument(b->instrument[i]);
        b->instrument[i] = nullptr;
    }
}

// Empties the banks but keeps the bank tables themselves and the default instrument.
void midi_free_song_instruments(midi_song *song)
{
    for (int i = MIDI_BANKS - 1; i >= 0; --i) {
        if (song->tonebank[i])
            midi_free_bank_instruments(song, 0, i);
        if (song->drumset[i])
            midi_free_bank_instruments(song, 1, i);
    }
}
