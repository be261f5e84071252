// Plays a sound file through qel12's audio device, decoding it as it plays:
//
//   vantu-play FILE [--driver disk|dart] [--out FILE.raw] [--fast]
//
// The disk writer is the default, so that it runs anywhere: it writes what
// would be heard into a raw file (vantu-play.raw, or --out), at the speed it
// would be heard unless --fast is given.  The DART driver plays through the
// OS/2 mixer (here the stand-in's).  A progress line shows the position.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "qel.h"
#include "vantu.h"

namespace {

// What the audio thread and the main thread share while the file plays.
struct Player {
    Vantu_Sample *sample = nullptr;
    uint32_t have = 0;   // valid bytes in the sample's buffer
    uint32_t used = 0;   // of them, already handed to the device
    bool finished = false;
    std::atomic<uint64_t> played{0};
    QEL_Semaphore *done = nullptr;
};

// Runs on the audio thread: the sample belongs to it until playing ends.
void Fill(void *userdata, uint8_t *stream, int len)
{
    auto *p = static_cast<Player *>(userdata);
    int empty_reads = 0;
    while (len > 0 && !p->finished) {
        if (p->used == p->have) {
            p->have = Vantu_Decode(p->sample);
            p->used = 0;
            if (p->have == 0) {
                if ((p->sample->flags & (VANTU_FLAG_EOF | VANTU_FLAG_ERROR)) || ++empty_reads > 64) {
                    p->finished = true;   // the rest of the buffer stays silent
                    QEL_SemPost(p->done);
                }
                continue;
            }
        }
        const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(len), p->have - p->used);
        std::memcpy(stream, static_cast<const uint8_t *>(p->sample->buffer) + p->used, n);
        p->used += n;
        stream += n;
        len -= static_cast<int>(n);
        p->played += n;
    }
}

int Usage()
{
    std::fprintf(stderr, "usage: vantu-play FILE [--driver disk|dart] [--out FILE.raw] [--fast]\n");
    return 2;
}

// The length of the file in seconds, by decoding it once.
double Measure(const char *file, Vantu_AudioInfo &actual)
{
    Vantu_Sample *s = Vantu_NewSampleFromFile(file, nullptr, 4096);
    if (!s)
        return -1;
    actual = s->actual;
    uint64_t bytes = 0;
    while (!(s->flags & (VANTU_FLAG_EOF | VANTU_FLAG_ERROR)))
        bytes += Vantu_Decode(s);
    const double frame = ((actual.format & 0xFF) / 8) * actual.channels;
    Vantu_FreeSample(s);
    return bytes / frame / actual.rate;
}

void ShowProgress(double seconds, double total, bool final)
{
    constexpr int kWidth = 30;
    const double share = total > 0 ? std::min(1.0, seconds / total) : 0;
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i)
        bar[i] = i < static_cast<int>(share * kWidth + 0.5) ? '#' : '-';
    bar[kWidth] = '\0';
    std::printf("\r  [%s] %6.2f / %.2f s%s", bar, seconds, total, final ? "\n" : "");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return Usage();
    const char *file = argv[1];
    std::string driver = "disk";
    std::string out = "vantu-play.raw";
    bool fast = false;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--fast")
            fast = true;
        else if (option == "--driver" && i + 1 < argc)
            driver = argv[++i];
        else if (option == "--out" && i + 1 < argc)
            out = argv[++i];
        else
            return Usage();
    }
    if (driver != "disk" && driver != "dart")
        return Usage();

    if (!Vantu_Init()) {
        std::fprintf(stderr, "vantu-play: %s\n", Vantu_GetError());
        return 1;
    }
    Vantu_AudioInfo actual{};
    const double total = Measure(file, actual);
    if (total < 0) {
        std::fprintf(stderr, "vantu-play: %s: %s\n", file, Vantu_GetError());
        Vantu_Quit();
        return 1;
    }

    // The driver is chosen when audio starts: start it afresh with ours.
    QEL_AudioSpec spec{};
    spec.freq = static_cast<int>(actual.rate);
    spec.format = QEL_AUDIO_S16LSB;
    spec.channels = actual.channels == 1 ? 1 : 2;
    spec.samples = 1024;
    setenv("QEL_AUDIODRIVER", driver == "disk" ? "disk" : "DART", 1);
    if (driver == "disk") {
        setenv("QEL_DISKAUDIOFILE", out.c_str(), 1);
        const std::string delay = std::to_string(fast ? 0 : spec.samples * 1000 / spec.freq);
        setenv("QEL_DISKAUDIODELAY", delay.c_str(), 1);
    }
    QEL_QuitSubSystem(QEL_INIT_AUDIO);

    // Decode straight into what the device takes, ready before the device
    // starts, so that what it plays first is the file's start.
    Player player;
    const Vantu_AudioInfo requested{spec.format, spec.channels, static_cast<uint32_t>(spec.freq)};
    player.sample = Vantu_NewSampleFromFile(file, &requested, 4096);
    player.done = QEL_CreateSemaphore(0);
    spec.callback = Fill;
    spec.userdata = &player;
    QEL_AudioSpec device{};
    if (!player.sample || QEL_OpenAudio(&spec, &device) < 0) {
        std::fprintf(stderr, "vantu-play: %s\n", player.sample ? QEL_GetError() : Vantu_GetError());
        if (player.sample)
            Vantu_FreeSample(player.sample);
        QEL_DestroySemaphore(player.done);
        Vantu_Quit();
        return 1;
    }
    if (device.format != spec.format || device.channels != spec.channels || device.freq != spec.freq) {
        // The device took another format: decode into that one instead.  It
        // plays silence until it is unpaused.
        Vantu_FreeSample(player.sample);
        const Vantu_AudioInfo taken{device.format, device.channels, static_cast<uint32_t>(device.freq)};
        player.sample = Vantu_NewSampleFromFile(file, &taken, 4096);
        if (!player.sample) {
            std::fprintf(stderr, "vantu-play: %s: %s\n", file, Vantu_GetError());
            QEL_CloseAudio();
            QEL_DestroySemaphore(player.done);
            Vantu_Quit();
            return 1;
        }
    }
    QEL_PauseAudio(0);
    char name[32] = "";
    std::printf("%s: %s (%u Hz, %u ch) through the %s driver at %d Hz, %u ch\n", file,
                player.sample->decoder->description, actual.rate, actual.channels,
                QEL_AudioDriverName(name, sizeof name), device.freq, device.channels);

    const double bytes_per_second = static_cast<double>(device.freq) * device.channels * ((device.format & 0xFF) / 8);
    while (QEL_SemWaitTimeout(player.done, 100) != 0)
        ShowProgress(player.played / bytes_per_second, total, false);
    ShowProgress(player.played / bytes_per_second, total, true);
    QEL_CloseAudio();   // plays out what is queued

    const bool failed = player.sample->flags & VANTU_FLAG_ERROR;
    if (failed)
        std::fprintf(stderr, "vantu-play: decoding stopped: %s\n", Vantu_GetError());
    if (driver == "disk") {
        if (FILE *f = std::fopen(out.c_str(), "rb")) {
            std::fseek(f, 0, SEEK_END);
            const long size = std::ftell(f);
            std::fclose(f);
            std::printf("%s: %ld bytes, %.2f s of S16LSB %d Hz %u ch\n", out.c_str(), size, size / bytes_per_second,
                        device.freq, device.channels);
        }
    }
    Vantu_FreeSample(player.sample);
    QEL_DestroySemaphore(player.done);
    Vantu_Quit();
    QEL_Quit();
    return failed ? 1 : 0;
}
