// Decodes any sound file the library reads into a WAV file:
//
//   vantu-decode IN OUT.wav [--format s16|u8|s8|u16|s16be|u16be] [--rate R] [--channels C]
//
// The options name the format the library is asked to deliver (by default the
// file's own); the program says which decoder took the file and what it
// delivered.  A WAV file holds unsigned 8-bit or signed 16-bit little-endian
// samples, so delivered data of another layout is turned into one of those two
// while it is written (a byte swap or a sign flip, nothing that changes a
// sample's value).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qel.h"
#include "vantu.h"

namespace {

struct FormatName {
    const char *option;
    uint16_t format;
    const char *label;
};

constexpr FormatName kFormats[] = {
    {"u8", QEL_AUDIO_U8, "U8"},           {"s8", QEL_AUDIO_S8, "S8"},
    {"u16", QEL_AUDIO_U16LSB, "U16LSB"},  {"s16", QEL_AUDIO_S16LSB, "S16LSB"},
    {"u16be", QEL_AUDIO_U16MSB, "U16MSB"}, {"s16be", QEL_AUDIO_S16MSB, "S16MSB"},
};

const char *Label(uint16_t format)
{
    for (const auto &f : kFormats)
        if (f.format == format)
            return f.label;
    return "?";
}

int Usage()
{
    std::fprintf(stderr, "usage: vantu-decode IN OUT.wav [--format s16|u8|s8|u16|s16be|u16be] [--rate R] "
                         "[--channels C]\n");
    return 2;
}

bool ParseNumber(const char *text, uint32_t &out)
{
    char *end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (!*text || *end || v == 0 || v > 0x7FFFFFFFul)
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// The WAV layout for a delivered format: bytes per sample, and how to reach
// unsigned 8-bit or signed 16-bit little-endian from it.
void ToWavLayout(uint8_t *data, uint32_t length, uint16_t format)
{
    const bool wide = (format & 0xFF) == 16;
    const bool big = format & 0x1000;
    const bool is_signed = format & 0x8000;
    for (uint32_t i = 0; i + (wide ? 1 : 0) < length; i += wide ? 2 : 1) {
        if (!wide) {
            if (is_signed)
                data[i] ^= 0x80;
            continue;
        }
        if (big) {
            const uint8_t t = data[i];
            data[i] = data[i + 1];
            data[i + 1] = t;
        }
        if (!is_signed)
            data[i + 1] ^= 0x80;
    }
}

bool WriteHeader(QEL_RWops *out, const Vantu_AudioInfo &info, uint32_t data_bytes)
{
    const uint16_t bits = (info.format & 0xFF) == 16 ? 16 : 8;
    const uint16_t align = static_cast<uint16_t>(bits / 8 * info.channels);
    bool ok = out->seek(out, 0, QEL_RW_SEEK_SET) == 0;
    ok = ok && out->write(out, "RIFF", 4, 1) == 1 && QEL_WriteLE32(out, 36 + data_bytes) == 1;
    ok = ok && out->write(out, "WAVEfmt ", 8, 1) == 1 && QEL_WriteLE32(out, 16) == 1;
    ok = ok && QEL_WriteLE16(out, 1) == 1 && QEL_WriteLE16(out, info.channels) == 1;
    ok = ok && QEL_WriteLE32(out, info.rate) == 1 && QEL_WriteLE32(out, info.rate * align) == 1;
    ok = ok && QEL_WriteLE16(out, align) == 1 && QEL_WriteLE16(out, bits) == 1;
    ok = ok && out->write(out, "data", 4, 1) == 1 && QEL_WriteLE32(out, data_bytes) == 1;
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return Usage();
    const char *in_name = argv[1];
    const char *out_name = argv[2];
    Vantu_AudioInfo desired{0, 0, 0};
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const char *value = argv[++i];
        uint32_t number = 0;
        if (option == "--format") {
            desired.format = 0;
            for (const auto &f : kFormats)
                if (std::strcmp(f.option, value) == 0)
                    desired.format = f.format;
            if (!desired.format)
                return Usage();
        } else if (option == "--rate" && ParseNumber(value, number)) {
            desired.rate = number;
        } else if (option == "--channels" && ParseNumber(value, number) && number <= 255) {
            desired.channels = static_cast<uint8_t>(number);
        } else {
            return Usage();
        }
    }

    if (!Vantu_Init()) {
        std::fprintf(stderr, "vantu-decode: %s\n", Vantu_GetError());
        return 1;
    }
    int status = 1;
    Vantu_Sample *sample = Vantu_NewSampleFromFile(in_name, &desired, 16384);
    QEL_RWops *out = nullptr;
    if (!sample) {
        std::fprintf(stderr, "vantu-decode: %s: %s\n", in_name, Vantu_GetError());
    } else if (!(out = QEL_RWFromFile(out_name, "wb"))) {
        std::fprintf(stderr, "vantu-decode: %s\n", QEL_GetError());
    } else {
        std::printf("decoder:   %s\n", sample->decoder->description);
        std::printf("decoded:   %s, %u ch, %u Hz\n", Label(sample->actual.format), sample->actual.channels,
                    sample->actual.rate);
        std::printf("delivered: %s, %u ch, %u Hz\n", Label(sample->desired.format), sample->desired.channels,
                    sample->desired.rate);
        uint64_t total = 0;
        bool ok = WriteHeader(out, sample->desired, 0);
        while (ok && !(sample->flags & (VANTU_FLAG_EOF | VANTU_FLAG_ERROR))) {
            const uint32_t n = Vantu_Decode(sample);
            ToWavLayout(static_cast<uint8_t *>(sample->buffer), n, sample->desired.format);
            ok = out->write(out, sample->buffer, 1, static_cast<int>(n)) == static_cast<int>(n);
            total += n;
        }
        if (sample->flags & VANTU_FLAG_ERROR)
            std::fprintf(stderr, "vantu-decode: decoding stopped: %s\n", Vantu_GetError());
        if (total > 0xFFFFFFFFull - 36)
            ok = false;   // beyond what a WAV file can say
        ok = ok && WriteHeader(out, sample->desired, static_cast<uint32_t>(total));
        if (!ok) {
            std::fprintf(stderr, "vantu-decode: cannot write %s\n", out_name);
        } else {
            const uint32_t frame = ((sample->desired.format & 0xFF) / 8) * sample->desired.channels;
            const double frames = static_cast<double>(total) / frame;
            std::printf("wrote:     %.0f frames (%.3f s) to %s\n", frames, frames / sample->desired.rate, out_name);
            status = (sample->flags & VANTU_FLAG_ERROR) ? 1 : 0;
        }
    }
    if (out)
        out->close(out);
    if (sample)
        Vantu_FreeSample(sample);
    Vantu_Quit();
    return status;
}
