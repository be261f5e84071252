/*
 * midi.h - the patch synthesizer's records and its internal interface.
 *
 * Provides the song, voice, channel, sample, instrument and bank records and
 * the midi_* operations that the MIDI decoder of the sound library calls, plus
 * the operations the synthesizer's own parts call on one another (configuration
 * and patches, the file reader, voice rendering, the player).  Depends on the
 * byte streams and audio spec of qel12.  Nothing here is exported from the
 * shared library; the configuration and the reader's running state are
 * process-wide and unguarded, so songs are opened and closed by one thread at
 * a time.
 */
#ifndef QEL_SOUND_MIDI_MIDI_H
#define QEL_SOUND_MIDI_MIDI_H

#include <cstdint>

#include "qel_audio.h"
#include "qel_rwops.h"

struct dls_collection;
struct midi_raw_event;

// Positions inside a sample are frames with 12 fraction bits.
constexpr int MIDI_FRACTION_BITS = 12;
constexpr int32_t MIDI_FRACTION_MASK = (1 << MIDI_FRACTION_BITS) - 1;

// Output-side constants of the mixer.
constexpr int MIDI_MAX_AMP_GAIN = 8191;  // largest integer gain (13 bits)
constexpr int MIDI_MAX_DIE_FRAMES = 20;  // a dying voice fades over at most this
constexpr int MIDI_VOICE_SLOTS = 48;     // voice records in a song
constexpr int MIDI_VOICES = 32;          // voices a song uses
constexpr int MIDI_CHANNELS = 16;
constexpr int MIDI_BANKS = 128;
constexpr int MIDI_VIBRATO_SLOTS = 32;
constexpr int MIDI_SPARE_FRAMES = 2;     // zero frames after every sample's data

// A sample's data may hold at most this many frames, so that every position
// and every position plus the largest increment still fits 32 bits.
constexpr int32_t MIDI_MAX_SAMPLE_FRAMES = (1 << 19) - (1 << 13);
// Increments are kept between these magnitudes (frames × 4096 per output
// frame): never 0, never so large that an offset could wrap.
constexpr int32_t MIDI_MIN_INCREMENT = 1;
constexpr int32_t MIDI_MAX_INCREMENT = 1 << 24;

// Sample mode bits.
enum : uint8_t {
    MIDI_MODE_16BIT = 0x01,
    MIDI_MODE_UNSIGNED = 0x02,
    MIDI_MODE_LOOPING = 0x04,
    MIDI_MODE_PINGPONG = 0x08,
    MIDI_MODE_REVERSE = 0x10,
    MIDI_MODE_SUSTAIN = 0x20,
    MIDI_MODE_ENVELOPE = 0x40,
};

// Voice states.
enum : uint8_t {
    MIDI_VOICE_FREE = 0,
    MIDI_VOICE_ON = 1,
    MIDI_VOICE_SUSTAINED = 2,
    MIDI_VOICE_OFF = 3,
    MIDI_VOICE_DIE = 4,
};

// Where a voice sounds.
enum : int32_t {
    MIDI_PANNED_MYSTERY = 0,  // both channels, position from panning
    MIDI_PANNED_LEFT = 1,
    MIDI_PANNED_RIGHT = 2,
    MIDI_PANNED_CENTER = 3,
};

// Event types of the song's event array.
enum : uint8_t {
    MIDI_EV_NONE = 0,
    MIDI_EV_NOTEON = 1,
    MIDI_EV_NOTEOFF = 2,
    MIDI_EV_KEYPRESSURE = 3,
    MIDI_EV_MAINVOLUME = 4,
    MIDI_EV_PAN = 5,
    MIDI_EV_SUSTAIN = 6,
    MIDI_EV_EXPRESSION = 7,
    MIDI_EV_PITCHWHEEL = 8,
    MIDI_EV_PROGRAM = 9,
    MIDI_EV_TEMPO = 10,
    MIDI_EV_PITCH_SENS = 11,
    MIDI_EV_ALL_SOUNDS_OFF = 12,
    MIDI_EV_RESET_CONTROLLERS = 13,
    MIDI_EV_ALL_NOTES_OFF = 14,
    MIDI_EV_TONE_BANK = 15,
    MIDI_EV_EOT = 99,
};

// Output flags of a song.
enum : int32_t {
    MIDI_OUT_MONO = 0x1,
    MIDI_OUT_SIGNED = 0x2,
    MIDI_OUT_16BIT = 0x4,
};

struct midi_event {
    int32_t time;  // output sample
    uint8_t channel, type, a, b;
};
static_assert(sizeof(midi_event) == 8);

struct midi_sample {
    int32_t loop_start, loop_end, data_length;
    int32_t sample_rate;
    int32_t low_vel, high_vel;
    int32_t low_freq, high_freq, root_freq;
    int32_t envelope_rate[6], envelope_offset[6];
    float volume;
    int16_t *data;
    int32_t tremolo_sweep_increment, tremolo_phase_increment;
    int32_t vibrato_sweep_increment, vibrato_control_ratio;
    uint8_t tremolo_depth, vibrato_depth;
    uint8_t modes;
    int8_t panning, note_to_use;
};

struct midi_instrument {
    int32_t samples;
    midi_sample *sample;
};

struct midi_tone {
    char *name;
    int note, amp, pan, strip_loop, strip_envelope, strip_tail;
};

// A slot of a bank holds null, this marker, or a loaded instrument.
inline midi_instrument *const MIDI_MAGIC_LOAD_INSTRUMENT = reinterpret_cast<midi_instrument *>(intptr_t(-1));

struct midi_tone_bank {
    midi_tone *tone;  // 128 entries, shared by a song's copy with the master
    midi_instrument *instrument[128];
};

struct midi_channel {
    int bank, program, volume, sustain, panning, pitchbend, expression;
    int pitchsens;
    float pitchfactor;
};

struct midi_voice {
    uint8_t status, channel, note, velocity;
    midi_sample *sample;
    int32_t orig_frequency, frequency;
    int32_t sample_offset, sample_increment;
    int32_t envelope_volume, envelope_target, envelope_increment;
    int32_t tremolo_sweep, tremolo_sweep_position, tremolo_phase, tremolo_phase_increment;
    int32_t vibrato_sweep, vibrato_sweep_position;
    int32_t left_mix, right_mix;
    float left_amp, right_amp, tremolo_volume;
    int32_t vibrato_sample_increment[MIDI_VIBRATO_SLOTS];
    int32_t vibrato_phase, vibrato_control_ratio, vibrato_control_counter;
    int32_t envelope_stage, control_counter, panning;
    int32_t panned;
};

struct midi_song;
using midi_output_fn = void (*)(void *dest, const int32_t *src, int32_t count);

struct midi_song {
    int playing;
    QEL_RWops *rw;
    int32_t rate;
    int32_t encoding;
    float master_volume;
    int32_t amplification;
    dls_collection *patches;
    midi_tone_bank *tonebank[MIDI_BANKS];
    midi_tone_bank *drumset[MIDI_BANKS];
    midi_instrument *default_instrument;
    int default_program;
    midi_output_fn write;
    int32_t buffer_size;
    int16_t *resample_buffer;
    int16_t *pair_buffer;   // the frames of a voice waiting to mix with a second
    int32_t *common_buffer;
    int32_t *group_buffer;  // voices beyond the first group mix here first
    int32_t *buffer_pointer;
    int32_t sample_increment, sample_correction;
    midi_channel channel[MIDI_CHANNELS];
    midi_voice voice[MIDI_VOICE_SLOTS];
    int voices;
    int32_t drumchannels;
    int32_t buffered_count;
    int32_t control_ratio;
    int32_t lost_notes, cut_notes;
    midi_event *events;
    midi_event *current_event;
    midi_raw_event *evlist;
    int32_t current_sample;
    int32_t event_count;  // raw events while reading, then events in the array
};

// ---- tables (midi_tables.cpp) ----
extern const int32_t *const midi_freq_table;     // 128 notes, Hz × 1000
extern const double *const midi_bend_fine;       // 256
extern const double *const midi_bend_coarse;     // 128
extern const double *const midi_vol_table;       // 128, the envelope curve

// ---- synthesizer interface (midi_player.cpp) ----
int midi_init();
void midi_shutdown();
midi_song *midi_open_song(QEL_RWops *rw, const QEL_AudioSpec *spec);
midi_song *midi_open_song_with_dls(QEL_RWops *rw, dls_collection *dls, const QEL_AudioSpec *spec);
void midi_close_song(midi_song *song);
void midi_start(midi_song *song);
void midi_seek_ms(midi_song *song, uint32_t ms);
int midi_render(midi_song *song, void *buffer, int bytes);
void midi_set_amplification(midi_song *song, int percent);
void midi_skip_to(midi_song *song, int32_t sample);

// Player parts that voice rendering and the loaders use.
void midi_update_pitch(midi_song *song, int v);
void midi_update_amplitude(midi_song *song, int v);
int32_t midi_sample_increment(const midi_song *song, const midi_sample *sp, double frequency);

// ---- configuration and patches (midi_config.cpp, midi_patch.cpp) ----
void midi_add_search_path(const char *dir);
void midi_clear_search_path();
QEL_RWops *midi_open_file(const char *name);
char *midi_read_line(QEL_RWops *rw, char *buf, int len);
int midi_create_default_banks();
int midi_read_config(const char *file);
void midi_free_master_banks();
const char *midi_default_instrument_name();
midi_tone_bank *midi_master_tonebank(int i);
midi_tone_bank *midi_master_drumset(int i);

midi_instrument *midi_load_patch(midi_song *song, const char *name, int percussion, int pan, int amp,
                                 int note_to_use, int strip_loop, int strip_envelope, int strip_tail);
int midi_fill_bank(midi_song *song, int drums, int bank);
int midi_load_missing_instruments(midi_song *song);
int midi_set_default_instrument(midi_song *song, const char *name);
void midi_free_instrument(midi_instrument *ip);
void midi_free_bank_instruments(midi_song *song, int drums, int bank);
void midi_free_song_instruments(midi_song *song);

// Conversions of GUS patch bytes for one song.
int32_t midi_convert_envelope_rate(const midi_song *song, uint8_t rate);
int32_t midi_convert_envelope_offset(uint8_t offset);
int32_t midi_convert_tremolo_sweep(const midi_song *song, uint8_t sweep);
int32_t midi_convert_tremolo_rate(const midi_song *song, uint8_t rate);
int32_t midi_convert_vibrato_rate(const midi_song *song, uint8_t rate);
int32_t midi_convert_vibrato_sweep(const midi_song *song, uint8_t sweep, int32_t vib_control_ratio);

// Allocates sample data of frames frames plus the spare zero frames.
int16_t *midi_alloc_sample_data(int64_t frames);
// Makes a sample's loop points safe for the resampler: a loop that does not
// lie inside the data, or is empty, stops being a loop.
void midi_sanitize_loop(midi_sample *sp);

// ---- MIDI file reader (midi_file.cpp) ----
midi_event *midi_read_file(midi_song *song, int32_t *count, int32_t *length);
void midi_free_raw_events(midi_song *song);
void midi_reset_reader_state();

// ---- voice rendering (midi_envelope.cpp, midi_resample.cpp, midi_mix.cpp, midi_output.cpp) ----
int midi_envelope_next_stage(midi_song *song, int v);
void midi_apply_envelope(midi_song *song, int v);
int midi_control_step(midi_song *song, int v);
int32_t midi_vibrato_step(midi_song *song, midi_voice *vp, int sign);
int16_t *midi_resample_voice(midi_song *song, int v, int32_t *countptr);
// The same into dest (room for the song's buffer size) where the voice does
// not play its data as it is.
int16_t *midi_resample_voice_to(midi_song *song, int v, int32_t *countptr, int16_t *dest);
void midi_preresample(midi_song *song, midi_sample *sp);
void midi_mix_voice(midi_song *song, int32_t *buf, int v, int32_t count);
// Voices mixed together into one zeroed buffer without overflow.
constexpr int MIDI_MIX_GROUP = 8;
// Mixes the voices of one group (at most MIDI_MIX_GROUP) into buf, count
// frames each; the sums are those of mixing them one by one.
void midi_mix_group(midi_song *song, int32_t *buf, const int *voices, int n, int32_t count);
// Adds a group's values into dest, saturating far above the clip level.
void midi_fold_group(int32_t *dest, const int32_t *group, int32_t values);

void midi_out_s8(void *dest, const int32_t *src, int32_t count);
void midi_out_u8(void *dest, const int32_t *src, int32_t count);
void midi_out_s16(void *dest, const int32_t *src, int32_t count);
void midi_out_u16(void *dest, const int32_t *src, int32_t count);
void midi_out_s16_swapped(void *dest, const int32_t *src, int32_t count);
void midi_out_u16_swapped(void *dest, const int32_t *src, int32_t count);

#endif
