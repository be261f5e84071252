// Shows a picture through the OS/2 display driver on the stand-in's simulated
// desktop, the way an application would: starts video, loads a BMP and draws
// it into the display surface, writes a caption with qelkrt, makes the
// picture visible, then types a few keys and moves the pointer through the
// stand-in's test control, prints the events it polls, and saves what the
// desktop shows as a BMP.
//
//   qel-show [--fullscreen] [--backend dive|vman] [--depth BPP] [--size WxH]
//            [--desktop WxH] [--bmp FILE] [--font FILE] [--out FILE]
//
// --backend vman takes DIVE off the simulated machine, so that the driver
// falls back to the video manager.  --depth 0 takes the desktop's depth.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "desktop_snapshot.h"
#include "krt.h"
#include "os2emu/control.h"
#include "qel.h"

namespace {

struct Options {
    bool fullscreen = false;
    bool vman = false;
    int depth = 32;
    int w = 320, h = 240;
    int desktop_w = 1024, desktop_h = 768;
    std::string bmp, font, out = "qel-show.bmp";
};

int Usage()
{
    std::fprintf(stderr, "usage: qel-show [--fullscreen] [--backend dive|vman] [--depth BPP] [--size WxH]\n"
                         "                [--desktop WxH] [--bmp FILE] [--font FILE] [--out FILE]\n");
    return 2;
}

bool ParseSize(const char *text, int *w, int *h) { return std::sscanf(text, "%dx%d", w, h) == 2 && *w > 0 && *h > 0; }

bool Parse(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--backend" && has_value) {
            const std::string b = argv[++i];
            if (b != "dive" && b != "vman")
                return false;
            o.vman = b == "vman";
        } else if (a == "--depth" && has_value) {
            o.depth = std::atoi(argv[++i]);
        } else if (a == "--size" && has_value) {
            if (!ParseSize(argv[++i], &o.w, &o.h))
                return false;
        } else if (a == "--desktop" && has_value) {
            if (!ParseSize(argv[++i], &o.desktop_w, &o.desktop_h))
                return false;
        } else if (a == "--bmp" && has_value) {
            o.bmp = argv[++i];
        } else if (a == "--font" && has_value) {
            o.font = argv[++i];
        } else if (a == "--out" && has_value) {
            o.out = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

// A background to draw on when no picture is given, or around a small one.
void Gradient(QEL_Surface *s)
{
    for (int y = 0; y < s->h; ++y) {
        QEL_Rect row{0, int16_t(y), uint16_t(s->w), 1};
        QEL_FillRect(s, &row, QEL_MapRGB(s->format, 0, uint8_t(40 + y * 120 / s->h), uint8_t(90 + y * 160 / s->h)));
    }
}

void DrawPicture(QEL_Surface *screen, const Options &o)
{
    Gradient(screen);
    if (o.bmp.empty())
        return;
    QEL_Surface *picture = QEL_LoadBMP_RW(QEL_RWFromFile(o.bmp.c_str(), "rb"), 1);
    if (picture == nullptr) {
        std::fprintf(stderr, "qel-show: %s: %s\n", o.bmp.c_str(), QEL_GetError());
        return;
    }
    // Enlarged as far as it fits, in the display's own format.
    QEL_Surface *converted = QEL_ConvertSurface(picture, screen->format, 0);
    QEL_FreeSurface(picture);
    if (converted == nullptr)
        return;
    const int scale = std::max(1, std::min(screen->w * 3 / 4 / converted->w, screen->h * 3 / 4 / converted->h));
    QEL_Rect to{int16_t((screen->w - converted->w * scale) / 2), int16_t((screen->h - converted->h * scale) / 2),
                uint16_t(converted->w * scale), uint16_t(converted->h * scale)};
    QEL_SoftStretch(converted, nullptr, screen, &to);
    QEL_FreeSurface(converted);
}

void DrawCaption(QEL_Surface *screen, const Options &o, const char *text)
{
    if (o.font.empty() || KRT_Init() < 0)
        return;
    KRT_Font *font = KRT_OpenFont(o.font.c_str(), 18);
    if (font == nullptr) {
        std::fprintf(stderr, "qel-show: %s: %s\n", o.font.c_str(), QEL_GetError());
        KRT_Quit();
        return;
    }
    QEL_Surface *line = KRT_RenderUTF8_Blended(font, text, QEL_Color{255, 255, 255, 0});
    if (line != nullptr) {
        QEL_Rect at{8, 6, 0, 0};
        QEL_UpperBlit(line, nullptr, screen, &at);
        QEL_FreeSurface(line);
    }
    KRT_CloseFont(font);
    KRT_Quit();
}

void PrintEvent(const QEL_Event &e)
{
    switch (e.type) {
    case QEL_KEYDOWN:
    case QEL_KEYUP:
        std::printf("  key %s: %s (scan code %d)\n", e.type == QEL_KEYDOWN ? "down" : "up",
                    QEL_GetKeyName(e.key.info.code), e.key.info.scancode);
        break;
    case QEL_MOUSEMOTION:
        std::printf("  motion to (%d, %d) by (%d, %d)\n", e.motion.x, e.motion.y, e.motion.xrel, e.motion.yrel);
        break;
    case QEL_MOUSEBUTTONDOWN:
    case QEL_MOUSEBUTTONUP:
        std::printf("  button %d %s at (%d, %d)\n", e.button.button, e.button.state ? "down" : "up", e.button.x,
                    e.button.y);
        break;
    case QEL_ACTIVEEVENT:
        std::printf("  %s 0x%x\n", e.active.gain ? "gained" : "lost", e.active.state);
        break;
    case QEL_QUIT:
        std::printf("  quit\n");
        break;
    default:
        std::printf("  event of type %d\n", e.type);
    }
}

// Types "qel" and moves the pointer across the window.
void Interact(HWND frame)
{
    HWND client = os2emu_PmClientOf(frame);
    os2emu_PmWindowState c{};
    os2emu_PmQueryWindow(client, &c);
    for (int scan : {16, 18, 38}) {
        os2emu_PmKey(scan, 1);
        os2emu_PmKey(scan, 0);
    }
    for (int i = 1; i <= 3; ++i)
        os2emu_PmMovePointer(c.x + c.cx * i / 4, c.y + c.cy * i / 4);
    os2emu_PmButton(1, 1);
    os2emu_PmButton(1, 0);
    os2emu_PmSync(frame, 10000);
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!Parse(argc, argv, o))
        return Usage();
    if (os2emu_DisplayConfigure(o.desktop_w, o.desktop_h, FOURCC_BGR4) != 0) {
        std::fprintf(stderr, "qel-show: the desktop cannot be %dx%d\n", o.desktop_w, o.desktop_h);
        return 1;
    }
    if (o.vman)
        os2emu_DiveSetPresent(0);

    if (QEL_Init(QEL_INIT_VIDEO) < 0) {
        std::fprintf(stderr, "qel-show: %s\n", QEL_GetError());
        return 1;
    }
    const uint32_t flags = o.fullscreen ? QEL_SURFACE_FULLSCREEN : 0;
    QEL_Surface *screen = QEL_SetVideoMode(o.w, o.h, o.depth, flags);
    if (screen == nullptr) {
        std::fprintf(stderr, "qel-show: %s\n", QEL_GetError());
        QEL_Quit();
        return 1;
    }
    QEL_WM_SetCaption("qel-show", nullptr);
    char driver[16];
    std::printf("qel-show: %dx%d at %d bits per pixel, %s, over %s\n", screen->w, screen->h,
                screen->format->BitsPerPixel, o.fullscreen ? "full screen" : "in a window",
                o.vman ? "VMAN" : QEL_VideoDriverName(driver, sizeof driver));

    // A software cursor lives in the screen's pixels with what was under it
    // saved; drawing over it would leave that save stale, and the cursor's
    // first move would put the old pixels back over the picture.
    const int cursor_was = QEL_ShowCursor(QEL_DISABLE);
    DrawPicture(screen, o);
    char caption[96];
    std::snprintf(caption, sizeof caption, "qel-show %dx%d, %d bits", screen->w, screen->h,
                  screen->format->BitsPerPixel);
    DrawCaption(screen, o, caption);
    QEL_Flip(screen);
    QEL_ShowCursor(cursor_was);

    if (os2emu_PmFrameCount() > 0) {
        QEL_Event e;
        while (QEL_PollEvent(&e)) {
        }
        Interact(os2emu_PmFrameAt(0));
        std::printf("qel-show: events after typing \"qel\", three pointer moves and a click:\n");
        while (QEL_PollEvent(&e))
            PrintEvent(e);
    }

    const bool saved = SaveDesktop(o.out);
    QEL_Quit();
    if (!saved) {
        std::fprintf(stderr, "qel-show: cannot write %s\n", o.out.c_str());
        return 1;
    }
    std::printf("qel-show: the desktop is in %s\n", o.out.c_str());
    return 0;
}
