// The MIDI decoder of the probe table: songs decode through the patch
// synthesizer (sound/midi/) as 44100 Hz signed 16-bit stereo, with rewind and
// seek.  The synthesizer reads its configuration when the library starts; a
// configuration that cannot be read leaves the decoder unavailable.  No
// locking: the synthesizer's configuration and reader state are process-wide,
// so MIDI samples are opened and decoded by one thread at a time.
#include "sound/core/decoder.h"
#include "sound/midi/midi.h"

namespace {

const char *extensions[] = {"MIDI", "MID", nullptr};

constexpr int kRate = 44100;
constexpr uint8_t kChannels = 2;
constexpr uint16_t kSamples = 4096;

midi_song *song_of(Vantu_Sample *sample)
{
    return static_cast<midi_song *>(Vantu_State(sample)->decoder_private);
}

int midi_decoder_init()
{
    if (midi_init() < 0) {
        // What was made before the failure goes now: quit is only run for
        // decoders that are available.
        midi_shutdown();
        Vantu_SetThreadError("MIDI: Could not initialise");
        return 0;
    }
    return 1;
}

void midi_decoder_quit()
{
    midi_shutdown();
}

int midi_decoder_open(Vantu_Sample *sample, const char *)
{
    QEL_AudioSpec spec{};
    spec.freq = kRate;
    spec.format = QEL_AUDIO_S16LSB;
    spec.channels = kChannels;
    spec.samples = kSamples;
    midi_song *song = midi_open_song(Vantu_State(sample)->stream, &spec);
    if (!song) {
        Vantu_SetThreadError("MIDI: Not a MIDI file.");
        return 0;
    }
    midi_set_amplification(song, 100);
    midi_start(song);
    Vantu_State(sample)->decoder_private = song;
    sample->actual.format = QEL_AUDIO_S16LSB;
    sample->actual.channels = kChannels;
    sample->actual.rate = kRate;
    sample->flags |= VANTU_FLAG_CANSEEK;
    return 1;
}

void midi_decoder_close(Vantu_Sample *sample)
{
    midi_close_song(song_of(sample));
    Vantu_State(sample)->decoder_private = nullptr;
}

uint32_t midi_decoder_read(Vantu_Sample *sample)
{
    Vantu_SampleState *state = Vantu_State(sample);
    const int want = static_cast<int>(state->decoder_buffer_size);
    const int n = midi_render(song_of(sample), state->decoder_buffer, want);
    if (n == 0)
        sample->flags |= VANTU_FLAG_EOF;
    else if (n < want)
        sample->flags |= VANTU_FLAG_EAGAIN;
    return static_cast<uint32_t>(n);
}

int midi_decoder_rewind(Vantu_Sample *sample)
{
    midi_start(song_of(sample));
    return 1;
}

int midi_decoder_seek(Vantu_Sample *sample, uint32_t ms)
{
    midi_seek_ms(song_of(sample), ms);
    return 1;
}

}  // namespace

extern const Vantu_Decoder Vantu_MIDIDecoder = {
    {extensions, "MIDI decoder, using the built-in patch synthesizer", kDecoderAuthor, kDecoderUrl},
    midi_decoder_init,
    midi_decoder_quit,
    midi_decoder_open,
    midi_decoder_close,
    midi_decoder_read,
    midi_decoder_rewind,
    midi_decoder_seek,
};
