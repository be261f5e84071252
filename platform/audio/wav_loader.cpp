/*
 * wav_loader.cpp - QEL_LoadWAV_RW and QEL_FreeWAV: a RIFF WAVE stream read
 * whole into memory, PCM returned as it is and MS or IMA ADPCM decoded to
 * signed 16-bit PCM.
 *
 * Depends on the byte streams, the error texts and the ADPCM decoders
 * (wav_adpcm.h).  Only "fact" and "LIST" may come before "fmt "; chunks
 * between "fmt " and "data" are skipped; nothing after "data" is read.
 * Chunk bodies are read as they arrive, so a length that the stream does not
 * hold costs no more memory than the stream's bytes.
 */
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/audio/wav_adpcm.h"
#include "platform/core/error_record.h"
#include "qel_audio.h"
#include "qel_error.h"
#include "qel_rwops.h"

using namespace qel::audio;

namespace {

constexpr uint32_t Tag(const char (&t)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) | (static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(t[3])) << 24);
}

constexpr uint32_t kRIFF = Tag("RIFF");
constexpr uint32_t kWAVE = Tag("WAVE");
constexpr uint32_t kFMT = Tag("fmt ");
constexpr uint32_t kDATA = Tag("data");
constexpr uint32_t kFACT = Tag("fact");
constexpr uint32_t kLIST = Tag("LIST");

constexpr uint16_t kPCM = 0x0001;
constexpr uint16_t kMsAdpcm = 0x0002;
constexpr uint16_t kImaAdpcm = 0x0011;
constexpr uint16_t kMp3 = 0x0055;

// Ids that writers put into WAVE files; used only to tell whether a writer
// left out the pad byte after an odd-sized chunk.
constexpr uint32_t kKnownIds[] = {
    kFMT, kDATA, kFACT, kLIST, Tag("JUNK"), Tag("junk"), Tag("PAD "), Tag("cue "), Tag("plst"),
    Tag("smpl"), Tag("inst"), Tag("bext"), Tag("PEAK"), Tag("DISP"), Tag("id3 "), Tag("ID3 "), Tag("acid"),
    Tag("cart"), Tag("iXML"), Tag("wavl"), Tag("slnt"), Tag("labl"), Tag("note"), Tag("ltxt"), Tag("adtl"),
};

bool IsKnownId(const uint8_t *p)
{
    uint32_t id;
    std::memcpy(&id, p, 4);
    for (uint32_t known : kKnownIds)
        if (id == known)
            return true;
    return false;
}

struct FreeDeleter {
    void operator()(uint8_t *p) const { std::free(p); }
};
using MallocBuffer = std::unique_ptr<uint8_t, FreeDeleter>;

bool ReadExact(QEL_RWops *src, void *to, size_t n)
{
    return n == 0 || src->read(src, to, static_cast<int>(n), 1) == 1;
}

struct Chunk {
    uint32_t tag = 0;
    uint32_t length = 0;
    MallocBuffer body;
};

// Reads length bytes in pieces, growing the buffer only as data arrives.
bool ReadBody(QEL_RWops *src, uint32_t length, MallocBuffer &out)
{
    constexpr size_t kPiece = 1 << 20;
    size_t capacity = length < kPiece ? (length ? length : 1) : kPiece;
    MallocBuffer buf(static_cast<uint8_t *>(std::malloc(capacity)));
    if (!buf) {
        QEL_Error(QEL_ERR_NOMEM);
        return false;
    }
    size_t have = 0;
    while (have < length) {
        const size_t want = length - have < kPiece ? length - have : kPiece;
        if (have + want > capacity) {
            size_t grown = capacity * 2;
            if (grown < have + want || grown > length)
                grown = grown < have + want ? have + want : length;
            auto *p = static_cast<uint8_t *>(std::realloc(buf.get(), grown));
            if (!p) {
                QEL_Error(QEL_ERR_NOMEM);
                return false;
            }
            (void)buf.release();
            buf.reset(p);
            capacity = grown;
        }
        if (!ReadExact(src, buf.get() + have, want)) {
            QEL_Error(QEL_ERR_READ);
            return false;
        }
        have += want;
    }
    out = std::move(buf);
    return true;
}

// Reads past the pad byte that follows an odd-sized chunk.  A writer that
// left the pad out is recognised when a known id starts right after the body
// and none starts one byte later.
bool SkipPad(QEL_RWops *src)
{
    uint8_t peek[5];
    const int got = src->read(src, peek, 1, 5);
    if (got <= 0)
        return true;
    const bool padded_ok = got == 5 && IsKnownId(peek + 1);
    const bool unpadded_ok = got >= 4 && IsKnownId(peek);
    const int keep = (unpadded_ok && !padded_ok) ? 0 : 1;
    return src->seek(src, keep - got, QEL_RW_SEEK_CUR) >= 0;
}

bool ReadChunkHeader(QEL_RWops *src, Chunk &chunk)
{
    uint8_t header[8];
    if (!ReadExact(src, header, sizeof header)) {
        QEL_Error(QEL_ERR_READ);
        return false;
    }
    std::memcpy(&chunk.tag, header, 4);
    std::memcpy(&chunk.length, header + 4, 4);
    chunk.body.reset();
    return true;
}

bool SkipBody(QEL_RWops *src, uint32_t length)
{
    uint8_t scratch[4096];
    for (uint32_t left = length; left > 0;) {
        const uint32_t n = left < sizeof scratch ? left : static_cast<uint32_t>(sizeof scratch);
        if (!ReadExact(src, scratch, n)) {
            QEL_Error(QEL_ERR_READ);
            return false;
        }
        left -= n;
    }
    return true;
}

// One whole chunk: its header, its body (kept only when keep_body says so for
// the tag) and the pad byte after an odd length.
template <typename KeepBody>
bool QEL_ReadRiffChunk(QEL_RWops *src, Chunk &chunk, KeepBody keep_body)
{
    if (!ReadChunkHeader(src, chunk))
        return false;
    const bool keep = keep_body(chunk.tag);
    if (keep ? !ReadBody(src, chunk.length, chunk.body) : !SkipBody(src, chunk.length))
        return false;
    // Nothing after the audio data is read, so its pad is not looked for.
    if ((chunk.length & 1) && chunk.tag != kDATA && !SkipPad(src)) {
        QEL_Error(QEL_ERR_READ);
        return false;
    }
    return true;
}

struct Loaded {
    uint16_t format = 0;
    uint8_t channels = 0;
    int freq = 0;
    MallocBuffer data;
    uint32_t length = 0;
};

// The header: "RIFF", length, "WAVE"; or, when the caller already took the
// "RIFF", length and "WAVE".  Leaves riff_body at the offset where the RIFF
// body starts (after the length word), -1 when the stream cannot tell.
bool ReadHeader(QEL_RWops *src, uint32_t &riff_length, int &riff_body)
{
    uint8_t head[12];
    if (!ReadExact(src, head, 8))
        return false;
    uint32_t first, second;
    std::memcpy(&first, head, 4);
    std::memcpy(&second, head + 4, 4);
    if (first == kRIFF) {
        riff_length = second;
        riff_body = src->seek(src, 0, QEL_RW_SEEK_CUR);
        uint32_t wave;
        if (!ReadExact(src, &wave, 4))
            return false;
        return wave == kWAVE;
    }
    riff_length = first;
    const int pos = src->seek(src, 0, QEL_RW_SEEK_CUR);
    riff_body = pos >= 4 ? pos - 4 : -1;
    return second == kWAVE;
}

bool LoadWave(QEL_RWops *src, Loaded &out, uint32_t &riff_length, int &riff_body)
{
    if (!ReadHeader(src, riff_length, riff_body)) {
        QEL_SetError("Unrecognized file type (not WAVE)");
        return false;
    }

    Chunk fmt;
    const auto keep_fmt = [](uint32_t tag) { return tag != kFACT && tag != kLIST; };
    do {
        if (!QEL_ReadRiffChunk(src, fmt, keep_fmt))
            return false;
    } while (fmt.tag == kFACT || fmt.tag == kLIST);
    if (fmt.tag != kFMT) {
        QEL_SetError("Complex WAVE files not supported");
        return false;
    }
    const std::span<const uint8_t> fmt_body(fmt.body.get(), fmt.length);
    WaveFormat wave;
    if (!ParseWaveFormat(fmt_body, wave))
        return false;

    MsAdpcmDecoder ms;
    ImaAdpcmDecoder ima;
    switch (wave.encoding) {
    case kPCM:
        break;
    case kMsAdpcm:
        if (QEL_MsAdpcmSetup(ms, fmt_body) < 0)
            return false;
        break;
    case kImaAdpcm:
        if (QEL_ImaAdpcmSetup(ima, fmt_body) < 0)
            return false;
        break;
    case kMp3:
        QEL_SetError("MPEG Layer 3 data not supported");
        return false;
    default:
        QEL_SetError("Unknown WAVE data format: 0x%.4x", wave.encoding);
        return false;
    }

    const bool adpcm = wave.encoding == kMsAdpcm || wave.encoding == kImaAdpcm;
    switch (wave.bitspersample) {
    case 4:
        if (!adpcm) {
            QEL_SetError("Unknown %d-bit PCM data format", wave.bitspersample);
            return false;
        }
        out.format = QEL_AUDIO_S16LSB;
        break;
    case 8:
        // ADPCM decodes to 16-bit samples whatever the header claims.
        out.format = adpcm ? QEL_AUDIO_S16LSB : QEL_AUDIO_U8;
        break;
    case 16:
        out.format = QEL_AUDIO_S16LSB;
        break;
    default:
        QEL_SetError("Unknown %d-bit PCM data format", wave.bitspersample);
        return false;
    }
    out.freq = static_cast<int>(wave.frequency);
    out.channels = static_cast<uint8_t>(wave.channels);
    if (out.channels == 0) {
        QEL_SetError("Invalid number of channels in WAVE file: %d", wave.channels);
        return false;
    }

    Chunk data;
    do {
        if (!QEL_ReadRiffChunk(src, data, [](uint32_t tag) { return tag == kDATA; }))
            return false;
    } while (data.tag != kDATA);
    out.data = std::move(data.body);
    out.length = data.length;

    uint8_t *buffer = out.data.release();
    int decoded = 0;
    if (wave.encoding == kMsAdpcm)
        decoded = QEL_MsAdpcmDecodeAll(ms, &buffer, &out.length);
    else if (wave.encoding == kImaAdpcm)
        decoded = QEL_ImaAdpcmDecodeAll(ima, &buffer, &out.length);
    out.data.reset(buffer);
    if (decoded < 0)
        return false;

    // Whole sample frames only; ADPCM has become 16-bit samples by now.
    const uint32_t sample_bytes = adpcm ? 2 : wave.bitspersample / 8;
    const uint32_t frame = sample_bytes * out.channels;
    out.length -= out.length % frame;
    return true;
}

// Leaves the stream at the end of the RIFF body, keeping the caller's error
// text should the seek fail.
void PositionAfterRiff(QEL_RWops *src, uint32_t riff_length, int riff_body)
{
    if (riff_body < 0)
        return;
    const int here = src->seek(src, 0, QEL_RW_SEEK_CUR);
    const int64_t target = static_cast<int64_t>(riff_body) + riff_length;
    if (here < 0 || target > 0x7FFFFFFF)
        return;
    const QEL_ErrorRecord saved = *QEL_GetErrorRecord();
    if (src->seek(src, static_cast<int>(target - here), QEL_RW_SEEK_CUR) < 0)
        *QEL_GetErrorRecord() = saved;
}

} // namespace

extern "C" QEL_EXPORT QEL_AudioSpec *QEL_LoadWAV_RW(QEL_RWops *src, int freesrc, QEL_AudioSpec *spec,
                                                    uint8_t **audio_buf, uint32_t *audio_len)
{
    if (src == nullptr)
        return nullptr;
    Loaded loaded;
    uint32_t riff_length = 0;
    int riff_body = -1;
    const bool ok = LoadWave(src, loaded, riff_length, riff_body);
    if (freesrc)
        src->close(src);
    else
        PositionAfterRiff(src, riff_length, riff_body);
    if (!ok)
        return nullptr;

    std::memset(spec, 0, sizeof *spec);
    spec->freq = loaded.freq;
    spec->format = loaded.format;
    spec->channels = loaded.channels;
    spec->samples = 4096;
    *audio_buf = loaded.data.release();
    *audio_len = loaded.length;
    return spec;
}

extern "C" QEL_EXPORT void QEL_FreeWAV(uint8_t *audio_buf)
{
    std::free(audio_buf);
}
