/*
 * movla_decoder.cpp - Vantu_MOVLADecoder, the sound library's adapter over
 * the MPEG player: MPEG audio of layers I, II and III and the audio of MPEG-1
 * system streams, recognised by the frame sync (or any data named "MP3"),
 * and system streams named "MPEG" or "MPG", which begin with a pack header.
 * The player reads the sample's stream through a reference-counted wrapper,
 * so that the player and the sample each close it once; the player runs its
 * own decode thread and the reads pull its PCM.  Video is always off.
 * Seeks go back to the start and skip forward through the player.
 */
#include <cstring>

#include "sound/core/decoder.h"
#include "sound/decoders/frame_sync.h"
#include "sound/mpeg/movla.h"

namespace {

MOVLA_Handle *HandleOf(Vantu_Sample *sample)
{
    return static_cast<MOVLA_Handle *>(Vantu_State(sample)->decoder_private);
}

int movla_init(void) { return 1; }

void movla_quit(void) {}

// A file named as an MPEG movie that begins with a pack header: the system
// streams this adapter exists to play would otherwise pass only when
// misnamed ".mp3", since they carry no frame sync at their start.  The
// stream is left where it was.
bool SystemStreamByItsName(QEL_RWops *stream, const char *extension)
{
    if (Vantu_CompareNoCase(extension, "MPG") != 0 && Vantu_CompareNoCase(extension, "MPEG") != 0)
        return false;
    static constexpr uint8_t kPackStart[4] = {0x00, 0x00, 0x01, 0xBA};
    uint8_t start[4];
    const int got = vantu::io::Read(stream, start, 1, 4);
    if (got > 0)
        stream->seek(stream, -got, QEL_RW_SEEK_CUR);
    return got == 4 && std::memcmp(start, kPackStart, 4) == 0;
}

int movla_open(Vantu_Sample *sample, const char *extension)
{
    Vantu_SampleState *state = Vantu_State(sample);
    QEL_RWops *stream = state->stream;
    if (!SystemStreamByItsName(stream, extension) && !vantu::FrameSyncOrMp3(stream, extension, "MOVLA"))
        return 0;

    QEL_RWops *counted = RWops_RWRefCounter_new(stream);
    if (!counted)
        return 0;
    state->stream = counted;
    Vantu_RefCounterAddRef(counted);

    MOVLA_StreamInfo info;
    MOVLA_Handle *handle = MOVLA_OpenRW(counted, &info, 0);
    if (!handle) {
        // No player to close the stream for us: drop its reference here.
        counted->close(counted);
        Vantu_SetThreadError("Out of memory");
        return 0;
    }
    if (const char *text = MOVLA_GetErrorText(handle)) {
        Vantu_SetThreadError(text);
        MOVLA_Close(handle);
        return 0;
    }
    if (!info.audioPresent) {
        MOVLA_Close(handle);
        Vantu_SetThreadError("MOVLA: No audio stream found in data.");
        return 0;
    }
    MOVLA_SetVideoOn(handle, 0);
    MOVLA_SetAudioOn(handle, 1);
    MOVLA_SetLooping(handle, 0);
    QEL_AudioSpec spec;
    std::memset(&spec, 0, sizeof spec);
    MOVLA_GetWantedAudioSpec(handle, &spec);
    MOVLA_UseActualAudioSpec(handle, &spec);

    sample->actual.format = spec.format;
    sample->actual.channels = spec.channels;
    sample->actual.rate = uint32_t(spec.freq);
    sample->flags = VANTU_FLAG_CANSEEK;
    state->decoder_private = handle;
    MOVLA_Start(handle);
    return 1;
}

void movla_close(Vantu_Sample *sample)
{
    MOVLA_Close(HandleOf(sample));
    Vantu_State(sample)->decoder_private = nullptr;
}

uint32_t movla_read(Vantu_Sample *sample)
{
    Vantu_SampleState *state = Vantu_State(sample);
    MOVLA_Handle *handle = HandleOf(sample);
    std::memset(state->decoder_buffer, 0, state->decoder_buffer_size);
    const int n = MOVLA_DecodeAudio(handle, state->decoder_buffer, int(state->decoder_buffer_size));
    if (uint32_t(n) >= state->decoder_buffer_size)
        return uint32_t(n);
    if (const char *text = MOVLA_GetErrorText(handle)) {
        Vantu_SetThreadError(text);
        sample->flags |= VANTU_FLAG_ERROR;
    } else {
        sample->flags |= VANTU_FLAG_EOF;
    }
    return n > 0 ? uint32_t(n) : 0;
}

int movla_rewind(Vantu_Sample *sample)
{
    MOVLA_Handle *handle = HandleOf(sample);
    MOVLA_GetState(handle);
    MOVLA_ReturnToStart(handle);
    MOVLA_Start(handle);
    return 1;
}

int movla_seek(Vantu_Sample *sample, uint32_t milliseconds)
{
    MOVLA_Handle *handle = HandleOf(sample);
    const int state = MOVLA_GetState(handle);
    MOVLA_ReturnToStart(handle);
    MOVLA_SkipSeconds(handle, float(double(milliseconds) * 0.001));
    if (state == 1)
        MOVLA_Start(handle);
    return 1;
}

const char *movla_extensions[] = {"MP3", "MPEG", "MPG", nullptr};

} // namespace

extern const Vantu_Decoder Vantu_MOVLADecoder = {
    {movla_extensions, "MPEG-1 Layer 3 audio through MOVLA", kDecoderAuthor, kDecoderUrl},
    movla_init,
    movla_quit,
    movla_open,
    movla_close,
    movla_read,
    movla_rewind,
    movla_seek,
};
