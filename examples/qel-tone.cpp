// Plays one second of a 440 Hz tone twice: through the disk writer into a
// raw file, and through the DART mixer of the OS/2 stand-in (in a format the
// mixer does not take, so that the library converts it), and says what each
// received.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "os2emu/control.h"
#include "qel.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kToneHz = 440.0;

struct Tone {
    int rate = 0;
    int channels = 0;
    uint16_t format = 0;
    long frames_left = 0;
    long frame = 0;
    QEL_Semaphore *done = nullptr;
};

// Writes the tone in the tone's own format until a second's worth is out,
// then silence.
void FillTone(void *userdata, uint8_t *stream, int len)
{
    auto *tone = static_cast<Tone *>(userdata);
    const int bytes = (tone->format & 0xFF) / 8;
    const bool big = (tone->format & 0x1000) != 0;
    const bool is_signed = (tone->format & 0x8000) != 0;
    const int frames = len / (bytes * tone->channels);
    for (int i = 0; i < frames && tone->frames_left > 0; ++i, --tone->frames_left, ++tone->frame) {
        const double t = static_cast<double>(tone->frame) / tone->rate;
        int value = static_cast<int>(std::lround(16000.0 * std::sin(2 * kPi * kToneHz * t)));
        for (int c = 0; c < tone->channels; ++c) {
            uint8_t *p = stream + (i * tone->channels + c) * bytes;
            if (bytes == 1) {
                *p = static_cast<uint8_t>((value >> 8) + (is_signed ? 0 : 128));
            } else {
                const auto u = static_cast<uint16_t>(value + (is_signed ? 0 : 32768));
                p[big ? 0 : 1] = static_cast<uint8_t>(u >> 8);
                p[big ? 1 : 0] = static_cast<uint8_t>(u);
            }
        }
        if (tone->frames_left == 1)
            QEL_SemPost(tone->done);
    }
}

// What a stream of signed 16-bit little-endian samples holds: how long the
// sound lasts, its pitch from the rising zero crossings, and its peak.
void Describe(const char *who, const std::vector<uint8_t> &bytes, int rate, int channels)
{
    std::vector<int> left;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2 * static_cast<size_t>(channels))
        left.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    size_t first = 0, last = left.size();
    while (first < last && left[first] == 0)
        ++first;
    while (last > first && left[last - 1] == 0)
        --last;
    // Periods between the first and the last rising zero crossing.
    int crossings = 0, peak = 0;
    size_t first_rise = 0, last_rise = 0;
    for (size_t i = first; i < last; ++i) {
        if (i > first && left[i - 1] < 0 && left[i] >= 0) {
            if (crossings++ == 0)
                first_rise = i;
            last_rise = i;
        }
        peak = std::abs(left[i]) > peak ? std::abs(left[i]) : peak;
    }
    const double seconds = static_cast<double>(last - first) / rate;
    const double span = static_cast<double>(last_rise - first_rise) / rate;
    std::printf("%s: %zu bytes, %.2f s of sound, %.1f Hz, peak %d\n", who, bytes.size(), seconds,
                span > 0 ? (crossings - 1) / span : 0.0, peak);
}

bool Play(QEL_AudioSpec spec, Tone &tone)
{
    tone.rate = spec.freq;
    tone.channels = spec.channels;
    tone.format = spec.format;
    tone.frames_left = spec.freq;
    tone.frame = 0;
    tone.done = QEL_CreateSemaphore(0);
    spec.callback = FillTone;
    spec.userdata = &tone;
    if (QEL_OpenAudio(&spec, nullptr) < 0) {
        std::fprintf(stderr, "QEL_OpenAudio failed: %s\n", QEL_GetError());
        QEL_DestroySemaphore(tone.done);
        return false;
    }
    char driver[32];
    std::printf("%s: playing %d Hz, %d channels, format 0x%04x, %d samples per buffer\n",
                QEL_AudioDriverName(driver, sizeof driver), spec.freq, spec.channels, spec.format, spec.samples);
    QEL_PauseAudio(0);
    const int waited = QEL_SemWaitTimeout(tone.done, 30000);
    QEL_CloseAudio();
    QEL_DestroySemaphore(tone.done);
    return waited == 0;
}

} // namespace

int main()
{
    const char *raw = "qel-tone.raw";
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Tone tone;

    setenv("QEL_AUDIODRIVER", "disk", 1);
    setenv("QEL_DISKAUDIOFILE", raw, 1);
    setenv("QEL_DISKAUDIODELAY", "0", 1);
    QEL_AudioSpec spec{};
    spec.freq = 22050;
    spec.format = QEL_AUDIO_S16LSB;
    spec.channels = 2;
    if (!Play(spec, tone))
        return 1;
    std::vector<uint8_t> written;
    if (FILE *f = std::fopen(raw, "rb")) {
        uint8_t block[4096];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0)
            written.insert(written.end(), block, block + n);
        std::fclose(f);
    }
    Describe("disk writer wrote", written, 22050, 2);

    // Big-endian mono: DART takes little-endian samples, so the library
    // converts every buffer on the way.
    unsetenv("QEL_AUDIODRIVER");
    spec = QEL_AudioSpec{};
    spec.freq = 11025;
    spec.format = QEL_AUDIO_S16MSB;
    spec.channels = 1;
    if (!Play(spec, tone))
        return 1;
    uint32_t bits = 0, rate = 0, channels = 0;
    os2emu_MixerSetup(&bits, &rate, &channels);
    std::vector<uint8_t> played(os2emu_MixerPlayedBytes());
    os2emu_MixerCopyPlayed(played.data(), 0, played.size());
    std::printf("DART mixer was set up for %u-bit, %u Hz, %u channel(s)\n", bits, rate, channels);
    Describe("DART mixer played", played, static_cast<int>(rate), static_cast<int>(channels));
    QEL_Quit();
    return 0;
}
