// The tracker-module adapter: libmikmod's loaders read the module from the
// sample's stream, and its software mixer (behind the no-sound driver) renders
// signed 16-bit stereo, pulled buffer by buffer.  libmikmod has one player and
// one mixing rate for the whole process: every module sample is mixed at the
// rate fixed by the first one opened, and each read makes its own module the
// playing one.  Modules play once, without their loops; they cannot seek.
#include <mikmod.h>

#include <climits>
#include <cstdlib>

#include "sound/core/audio_formats.h"
#include "sound/core/decoder.h"
#include "sound/core/stream_io.h"

namespace {

using namespace vantu;

constexpr uint32_t kDefaultRate = 44100;
constexpr uint32_t kHighestRate = 65535;   // libmikmod keeps the rate in 16 bits

// libmikmod's reader record with the sample's stream behind it.
struct StreamReader {
    MREADER core;   // first, so libmikmod's pointer is also ours
    QEL_RWops *stream;
    long end;
};

StreamReader &ReaderOf(MREADER *reader) { return *reinterpret_cast<StreamReader *>(reader); }

// libmikmod wants 0 for success, like fseek, and positions relative to its
// base offset, which it moves when a module sits inside another file.
int ReaderSeek(MREADER *reader, long offset, int whence)
{
    StreamReader &r = ReaderOf(reader);
    const long target = whence == SEEK_SET ? offset + reader->iobase : offset;
    if (target < INT_MIN || target > INT_MAX)
        return -1;
    return r.stream->seek(r.stream, static_cast<int>(target), whence) < 0 ? -1 : 0;
}

long ReaderTell(MREADER *reader)
{
    const int position = io::Tell(ReaderOf(reader).stream);
    return position < 0 ? -1 : position - reader->iobase;
}

BOOL ReaderRead(MREADER *reader, void *ptr, size_t size)
{
    if (size == 0)
        return 1;
    if (size > static_cast<size_t>(INT_MAX))
        return 0;
    return io::ReadExact(ReaderOf(reader).stream, ptr, static_cast<int>(size)) ? 1 : 0;
}

int ReaderGet(MREADER *reader)
{
    uint8_t byte;
    return io::ReadU8(ReaderOf(reader).stream, byte) ? byte : EOF;
}

BOOL ReaderEof(MREADER *reader)
{
    StreamReader &r = ReaderOf(reader);
    const int position = io::Tell(r.stream);
    return position >= 0 && position >= r.end ? 1 : 0;
}

// A reader over the stream from its current position; false when the stream
// cannot tell where it ends.
bool MakeReader(QEL_RWops *rw, StreamReader &r)
{
    const int here = io::Tell(rw);
    if (here < 0)
        return false;
    const int end = rw->seek(rw, 0, QEL_RW_SEEK_END);
    if (end < 0 || !io::SeekTo(rw, here))
        return false;
    r = StreamReader{};
    r.core.Seek = ReaderSeek;
    r.core.Tell = ReaderTell;
    r.core.Read = ReaderRead;
    r.core.Get = ReaderGet;
    r.core.Eof = ReaderEof;
    r.stream = rw;
    r.end = end;
    return true;
}

MODULE *ModuleOf(Vantu_Sample *sample) { return static_cast<MODULE *>(sample->state->decoder_private); }

int MikModInit()
{
    static bool driver_registered = false;   // libmikmod keeps its driver list for the process
    if (!driver_registered) {
        MikMod_RegisterDriver(&drv_nos);
        driver_registered = true;
    }
    if (CHAR *loaders = MikMod_InfoLoader())
        MikMod_free(loaders);
    else
        MikMod_RegisterAllLoaders();
    md_reverb = 1;
    md_mode |= DMODE_16BITS | DMODE_SOFT_MUSIC;
    md_mixfreq = 0;
    if (MikMod_Init("") != 0) {
        Vantu_SetThreadError(MikMod_strerror(MikMod_errno));
        return 0;
    }
    return 1;
}

void MikModQuit()
{
    MikMod_Exit();
    md_mixfreq = 0;
}

int MikModOpen(Vantu_Sample *sample, const char *)
{
    StreamReader reader;
    if (!MakeReader(sample->state->stream, reader)) {
        Vantu_SetThreadError("Out of memory");
        return 0;
    }
    MODULE *module = Player_LoadGeneric(&reader.core, 64, 0);
    if (!module) {
        Vantu_SetThreadError("MIKMOD: Not a module file.");
        return 0;
    }
    // Play the song once, to its end.
    module->panflag = 1;
    module->wrap = 0;
    module->loop = 0;
    module->extspd = 1;
    if (md_mixfreq == 0) {
        const uint32_t wanted = sample->desired.rate ? sample->desired.rate : kDefaultRate;
        md_mixfreq = static_cast<UWORD>(wanted > kHighestRate ? kHighestRate : wanted);
    }
    sample->actual = {QEL_AUDIO_S16LSB, 2, md_mixfreq};
    sample->state->decoder_private = module;
    Player_Start(module);
    Player_SetPosition(0);
    sample->flags = 0;
    return 1;
}

void MikModClose(Vantu_Sample *sample)
{
    Player_Free(ModuleOf(sample));
    sample->state->decoder_private = nullptr;
}

uint32_t MikModRead(Vantu_Sample *sample)
{
    Player_Start(ModuleOf(sample));
    if (!Player_Active()) {
        sample->flags |= VANTU_FLAG_EOF;
        return 0;
    }
    Vantu_SampleState *state = sample->state;
    return static_cast<uint32_t>(
        VC_WriteBytes(reinterpret_cast<SBYTE *>(state->decoder_buffer), state->decoder_buffer_size));
}

int MikModRewind(Vantu_Sample *sample)
{
    Player_Start(ModuleOf(sample));
    Player_SetPosition(0);
    return 1;
}

int MikModSeek(Vantu_Sample *, uint32_t)
{
    Vantu_SetThreadError("MIKMOD: Seeking not implemented");
    return 0;
}

const char *kExtensions[] = {"669", "AMF", "DSM", "FAR", "GDM", "IMF", "IT",  "M15", "MED", "MOD",
                             "MTM", "OKT", "S3M", "STM", "STX", "ULT", "UNI", "XM",  nullptr};

} // namespace

extern const Vantu_Decoder Vantu_MikModDecoder = {
    {kExtensions, "Play modules through MikMod", kDecoderAuthor, kDecoderUrl},
    MikModInit, MikModQuit, MikModOpen, MikModClose, MikModRead, MikModRewind, MikModSeek,
};
