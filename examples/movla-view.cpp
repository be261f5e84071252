// Plays an MPEG-1 system stream or video stream with the MPEG player's video
// on, into a window of the stand-in's simulated desktop (over the OS/2
// display driver and DIVE), with the stream's audio, if it has any, through
// the disk writer, and saves the desktop as a BMP when chosen pictures are
// shown.  The player's flat interface is internal to the sound library, so
// this program is built against the library's internal form.
//
//   movla-view FILE [--out DIR] [--frames N,N,...] [--scale K] [--filter null|smooth|deblock]
//
// Pictures are counted from 0 as they are shown; the default saves 0, 10 and
// 20.  The audio goes to DIR/movla-view.raw (signed 16-bit, the stream's
// rate and channels).
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "desktop_snapshot.h"
#include "os2/fourcc.h"
#include "os2emu/control.h"
#include "qel.h"
#include "sound/mpeg/movla.h"
#include "sound/mpeg/video/video_filters.h"

namespace {

struct Options {
    std::string file;
    std::string out = ".";
    std::set<int> frames = {0, 10, 20};
    int scale = 1;
    std::string filter = "null";
};

int Usage()
{
    std::fprintf(stderr, "usage: movla-view FILE [--out DIR] [--frames N,N,...] [--scale K] "
                         "[--filter null|smooth|deblock]\n");
    return 2;
}

bool ParseFrames(const std::string &text, std::set<int> *frames)
{
    frames->clear();
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        char *end = nullptr;
        const long n = std::strtol(item.c_str(), &end, 10);
        if (item.empty() || *end != '\0' || n < 0 || n > 1000000)
            return false;
        frames->insert(int(n));
    }
    return true;
}

bool Parse(int argc, char **argv, Options &o)
{
    if (argc < 2)
        return false;
    o.file = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--out" && has_value)
            o.out = argv[++i];
        else if (a == "--frames" && has_value) {
            if (!ParseFrames(argv[++i], &o.frames))
                return false;
        } else if (a == "--scale" && has_value) {
            o.scale = std::atoi(argv[++i]);
            if (o.scale < 1 || o.scale > 4)
                return false;
        } else if (a == "--filter" && has_value) {
            o.filter = argv[++i];
            if (o.filter != "null" && o.filter != "smooth" && o.filter != "deblock")
                return false;
        } else
            return false;
    }
    return true;
}

// What the display callback sees; it runs on the player's decode thread.
struct Viewer {
    std::string out;
    std::set<int> frames;
    std::atomic<int> shown{0};
    std::vector<std::string> saved;   // written by the decode thread only, read after it stopped
};
Viewer g_viewer;

// Called after each picture reached the desktop, with the display mutex
// held: the window shows exactly that picture now.
int OnShown(QEL_Surface *, int, int, int, int)
{
    const int n = g_viewer.shown++;
    if (!g_viewer.frames.count(n))
        return 0;
    char name[64];
    std::snprintf(name, sizeof name, "movla-view-%03d.bmp", n);
    const std::string path = g_viewer.out + "/" + name;
    if (SaveDesktop(path))
        g_viewer.saved.push_back(path);
    else
        std::fprintf(stderr, "movla-view: cannot write %s\n", path.c_str());
    return 0;
}

MOVLA_Filter *MakeFilter(const std::string &name)
{
    if (name == "smooth")
        return MOVLA_CreateSmoothingFilter();
    if (name == "deblock")
        return MOVLA_CreateDeblockingFilter();
    return MOVLA_CreateNullFilter();
}

long FileSize(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? long(st.st_size) : 0;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!Parse(argc, argv, o))
        return Usage();
    g_viewer.out = o.out;
    g_viewer.frames = o.frames;

    const std::string audio_file = o.out + "/movla-view.raw";
    setenv("QEL_AUDIODRIVER", "disk", 1);
    setenv("QEL_DISKAUDIOFILE", audio_file.c_str(), 1);
    std::remove(audio_file.c_str());
    if (QEL_Init(QEL_INIT_VIDEO | QEL_INIT_AUDIO) < 0) {
        std::fprintf(stderr, "movla-view: %s\n", QEL_GetError());
        return 1;
    }

    // With the audio device flag, a stream with audio plays it through the
    // platform layer's device (here the disk writer), whose play time then
    // paces the pictures; a bare video stream is paced by the wall clock.
    MOVLA_StreamInfo info{};
    MOVLA_Handle *player = MOVLA_OpenFile(o.file.c_str(), &info, 1);
    if (!player || MOVLA_GetErrorText(player)) {
        std::fprintf(stderr, "movla-view: %s: %s\n", o.file.c_str(),
                     player ? MOVLA_GetErrorText(player) : "cannot be opened");
        MOVLA_Close(player);
        QEL_Quit();
        return 1;
    }
    if (!info.videoPresent) {
        std::fprintf(stderr, "movla-view: %s has no video stream\n", o.file.c_str());
        MOVLA_Close(player);
        QEL_Quit();
        return 1;
    }

    QEL_Surface *screen = QEL_SetVideoMode(info.frameWidth * o.scale, info.frameHeight * o.scale, 32, 0);
    if (!screen) {
        std::fprintf(stderr, "movla-view: %s\n", QEL_GetError());
        MOVLA_Close(player);
        QEL_Quit();
        return 1;
    }
    QEL_WM_SetCaption("movla-view", nullptr);
    QEL_Mutex *display_mutex = QEL_CreateMutex();
    if (!MOVLA_AttachDisplay(player, screen, display_mutex, OnShown)) {
        const char *why = MOVLA_GetErrorText(player);
        std::fprintf(stderr, "movla-view: %s\n", why ? why : QEL_GetError());
        MOVLA_Close(player);
        QEL_DestroyMutex(display_mutex);
        QEL_Quit();
        return 1;
    }
    MOVLA_ScaleBy(player, o.scale);
    MOVLA_Filter *replaced = MOVLA_SetVideoFilter(player, MakeFilter(o.filter));
    if (replaced)
        replaced->destroy(replaced);

    std::printf("movla-view: %s: %dx%d video%s%s, %s filter, in a %dx%d window\n", o.file.c_str(), info.frameWidth,
                info.frameHeight, info.audioPresent ? ", audio " : "", info.audioPresent ? info.audioDescription : "",
                o.filter.c_str(), screen->w, screen->h);
    MOVLA_Start(player);
    bool quit = false;
    while (!quit && MOVLA_GetState(player) == 1) {
        QEL_Event e;
        while (QEL_PollEvent(&e))
            quit = quit || e.type == QEL_QUIT;
        QEL_Delay(10);
    }
    MOVLA_Halt(player);
    const char *error = MOVLA_GetErrorText(player);
    if (error)
        std::fprintf(stderr, "movla-view: %s\n", error);
    MOVLA_Close(player);
    QEL_DestroyMutex(display_mutex);
    QEL_Quit();

    std::printf("movla-view: %d pictures shown\n", g_viewer.shown.load());
    for (const std::string &path : g_viewer.saved)
        std::printf("movla-view: the desktop is in %s\n", path.c_str());
    if (info.audioPresent)
        std::printf("movla-view: %ld bytes of audio in %s\n", FileSize(audio_file), audio_file.c_str());
    return error ? 1 : 0;
}
