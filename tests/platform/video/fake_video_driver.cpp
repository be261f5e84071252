/*
 * A video driver without hardware: it keeps the display in a byte vector and records the calls it
 * receives in a log that tests can read. Constructing FakeVideoDriver stores the configuration,
 * resets the log and installs a bootstrap list whose Create fills a device with the functions
 * below. SetMode makes the screen surface and sizes the framebuffer, and UpdateRects then copies
 * changed areas into it for FramebufferPixel to read. This state is global to the file, so only
 * one driver object should exist at a time.
 */
#include "fake_video_driver.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "qel_error.h"
#include "qel_video.h"

namespace qeltest {
namespace {

FakeDisplay g_display;
FakeLog g_log;
std::vector<uint8_t> g_fb;
// g_fb_bpp counts bytes per pixel, unlike the bit depths elsewhere. Framebuffer rows are packed
// without padding.
int g_fb_w = 0, g_fb_h = 0, g_fb_bpp = 0;
// Only compared with the device's screen, not dereferenced.
QEL_Surface *g_mode_surface = nullptr; // the surface SetMode returned
std::vector<QEL_Rect> g_lists[5];
// These point into g_lists, so a list must not be resized after its pointers are taken.
std::vector<QEL_Rect *> g_list_ptrs[5];

int DepthIndex(int bpp)
{
    switch (bpp) {
    case 15: return 0;
    case 8: return 1;
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return -1;
    }
}

void BuildLists()
{
    for (int i = 0; i < 5; ++i) {
        g_lists[i].clear();
        g_list_ptrs[i].clear();
    }
    // Every configured size exists at every depth.
    for (int i = 0; i < 5; ++i) {
        // The copy is complete before addresses are taken, so no reallocation can leave them
        // dangling.
        g_lists[i] = g_display.modes;
        for (auto &r : g_lists[i])
            g_list_ptrs[i].push_back(&r);
        g_list_ptrs[i].push_back(nullptr);
    }
}

int Init(QEL_VideoDevice *device, QEL_PixelFormat *format)
{
    ++g_log.init_calls;
    if (g_display.init_fails) {
        QEL_SetError("Fake display refuses to open");
        return -1;
    }
    format->BitsPerPixel = static_cast<uint8_t>(g_display.bpp);
    // Rounds up, so a depth of 15 takes 2 bytes.
    format->BytesPerPixel = static_cast<uint8_t>((g_display.bpp + 7) / 8);
    format->Rmask = g_display.rmask;
    format->Gmask = g_display.gmask;
    format->Bmask = g_display.bmask;
    device->info.current_w = g_display.width;
    device->info.current_h = g_display.height;
    return 0;
}

QEL_Rect **ListModes(QEL_VideoDevice *, const QEL_PixelFormat *format, uint32_t flags)
{
    if (!(flags & QEL_SURFACE_FULLSCREEN))
        return QEL_ANY_MODE_SIZE;
    const int i = DepthIndex(format->BitsPerPixel);
    // A size of 1 is just the null terminator, meaning no modes; null is returned in place of an
    // empty list.
    if (i < 0 || g_list_ptrs[i].size() <= 1)
        return nullptr;
    return g_list_ptrs[i].data();
}

QEL_Surface *SetMode(QEL_VideoDevice *, QEL_Surface *current, int w, int h, int bpp, uint32_t flags)
{
    ++g_log.set_mode_calls;
    g_log.last_mode_flags = flags;
    g_log.last_mode_w = w, g_log.last_mode_h = h, g_log.last_mode_bpp = bpp;
    if (g_display.set_mode_fails) {
        QEL_SetError("Fake display refuses the mode");
        return nullptr;
    }
    // Resizable wins over full screen. The log already holds the flags as they were requested.
    if (flags & QEL_SURFACE_RESIZABLE)
        flags &= ~QEL_SURFACE_FULLSCREEN;
    int mw = w, mh = h;
    if (flags & QEL_SURFACE_FULLSCREEN) {
        // The smallest listed mode that holds the request.
        for (const QEL_Rect &r : g_display.modes)
            if (r.w >= w && r.h >= h && (mw == w || r.w * r.h < mw * mh))
                mw = r.w, mh = r.h;
    } else {
        bpp = g_display.bpp; // a window has the desktop's depth
    }
    const int sw = (g_display.return_mode_size ? mw : w) - (g_display.return_smaller ? 1 : 0);
    const int sh = g_display.return_mode_size ? mh : h;
    // The configured masks fit only the desktop's depth; at other depths zeros are passed instead.
    const bool same = bpp == g_display.bpp;
    QEL_Surface *s = QEL_CreateRGBSurface(0, sw, sh, bpp, same ? g_display.rmask : 0, same ? g_display.gmask : 0,
                                          same ? g_display.bmask : 0, 0);
    if (!s)
        return nullptr;
    s->flags |= flags & (QEL_SURFACE_FULLSCREEN | QEL_SURFACE_HWPALETTE | QEL_SURFACE_RESIZABLE);
    g_log.full_screen = flags & QEL_SURFACE_FULLSCREEN;
    // The old surface is freed only once the new one exists, so each failure above leaves the
    // current mode intact.
    QEL_FreeSurface(current);
    g_mode_surface = s;
    g_fb_w = sw, g_fb_h = sh, g_fb_bpp = s->format->BytesPerPixel;
    // A non-zero fill lets pixels that were never updated stand out from black ones.
    g_fb.assign(static_cast<size_t>(sw) * sh * g_fb_bpp, 0xEE);
    return s;
}

// Updates come from the application and from cursor moves on other
// threads, as a real driver's do under its mutex.
std::mutex g_update_mutex;

void UpdateRects(QEL_VideoDevice *device, int count, QEL_Rect *rects)
{
    std::lock_guard<std::mutex> hold(g_update_mutex);
    const QEL_Surface *s = device->screen;
    for (int i = 0; i < count; ++i) {
        const QEL_Rect &r = rects[i];
        g_log.updates.push_back(r);
        // A rectangle that leaves the framebuffer, or comes while the screen is not the surface
        // SetMode made, is logged and counted but not copied. This also keeps the memcpy within
        // bounds.
        if (!s || s != g_mode_surface || r.x < 0 || r.y < 0 || r.x + r.w > g_fb_w || r.y + r.h > g_fb_h) {
            ++g_log.outside_rects;
            continue;
        }
        // The surface's pixels, as display memory: the base of the mode.
        for (int y = r.y; y < r.y + r.h; ++y)
            std::memcpy(&g_fb[(static_cast<size_t>(y) * g_fb_w + r.x) * g_fb_bpp],
                        static_cast<const uint8_t *>(s->pixels) + static_cast<size_t>(y) * s->pitch +
                            static_cast<size_t>(r.x) * g_fb_bpp,
                        static_cast<size_t>(r.w) * g_fb_bpp);
    }
}

int SetColors(QEL_VideoDevice *, int first, int count, const QEL_Color *colors)
{
    g_log.set_colors.emplace_back(first, std::vector<QEL_Color>(colors, colors + count));
    // Entries past index 255 are dropped here, though the logged call keeps the full range.
    for (int i = 0; i < count && first + i < 256; ++i)
        g_log.hw_palette[static_cast<size_t>(first + i)] = colors[i];
    return 1;
}

int ToggleFullScreen(QEL_VideoDevice *, int on)
{
    ++g_log.toggle_calls;
    g_log.full_screen = on;
    return 1;
}

void Quit(QEL_VideoDevice *) { ++g_log.quit_calls; }

void FreeDevice(QEL_VideoDevice *device)
{
    ++g_log.free_calls;
    g_mode_surface = nullptr;
    std::free(device);
}

void SetCaption(QEL_VideoDevice *, const char *title, const char *)
{
    ++g_log.caption_calls;
    g_log.caption = title ? title : "";
}

void SetIcon(QEL_VideoDevice *, QEL_Surface *icon, uint8_t *mask)
{
    ++g_log.icon_calls;
    // Mask rows are rounded up to whole bytes: an icon 33 pixels wide uses 5 per row.
    g_log.icon_mask.assign(mask, mask + static_cast<size_t>(icon->h) * ((icon->w + 7) / 8));
}

int Iconify(QEL_VideoDevice *) { return ++g_log.iconify_calls, 1; }

int SetGrab(QEL_VideoDevice *, int mode)
{
    ++g_log.grab_calls;
    g_log.grab = mode;
    return mode;
}

QEL_Os2Pointer *CreatePointer(QEL_VideoDevice *, uint8_t *data, uint8_t *mask, int w, int h, int hot_x, int hot_y)
{
    if (w > g_display.pointer_size || h > g_display.pointer_size)
        return nullptr;
    // The pointer handed out is really a FakePointer, cast back in ShowPointer and FreePointer,
    // and it lives until FreePointer deletes it.
    auto *p = new FakePointer{w, h, hot_x, hot_y, {}, {}};
    // The division does not round up, so widths are expected to be multiples of 8.
    p->data.assign(data, data + static_cast<size_t>(w / 8) * h);
    p->mask.assign(mask, mask + static_cast<size_t>(w / 8) * h);
    return reinterpret_cast<QEL_Os2Pointer *>(p);
}

void FreePointer(QEL_VideoDevice *, QEL_Os2Pointer *pointer)
{
    auto *p = reinterpret_cast<FakePointer *>(pointer);
    // Clears the logged pointer first, so that tests do not read a deleted object.
    if (g_log.shown_pointer == p)
        g_log.shown_pointer = nullptr;
    delete p;
}

int ShowPointer(QEL_VideoDevice *, QEL_Os2Pointer *pointer)
{
    ++g_log.show_pointer_calls;
    // Full screen refuses the pointer: nothing is shown and 0 is returned.
    if (g_log.full_screen) {
        g_log.shown_pointer = nullptr;
        return 0;
    }
    g_log.shown_pointer = reinterpret_cast<FakePointer *>(pointer);
    return 1;
}

void WarpPointer(QEL_VideoDevice *, uint16_t x, uint16_t y)
{
    ++g_log.warps;
    g_log.warp_x = x, g_log.warp_y = y;
}

void MovePointer(QEL_VideoDevice *, int, int) { ++g_log.pointer_moves; }

void PumpEvents(QEL_VideoDevice *) { ++g_log.pumps; }

int Available() { return 1; }

QEL_VideoDevice *Create(int)
{
    // Zeroed memory leaves the hooks not assigned below null, including the grab and pointer ones
    // when they are not offered. FreeDevice releases it with the matching free.
    auto *d = static_cast<QEL_VideoDevice *>(std::calloc(1, sizeof(QEL_VideoDevice)));
    if (!d)
        return nullptr;
    d->Init = Init;
    d->ListModes = ListModes;
    d->SetMode = SetMode;
    d->ToggleFullScreen = ToggleFullScreen;
    d->SetColors = SetColors;
    d->UpdateRects = UpdateRects;
    d->Quit = Quit;
    d->SetCaption = SetCaption;
    d->SetIcon = SetIcon;
    d->Iconify = Iconify;
    if (g_display.offer_grab)
        d->SetGrab = SetGrab;
    if (g_display.offer_pointer) {
        d->CreatePointer = CreatePointer;
        d->FreePointer = FreePointer;
        d->ShowPointer = ShowPointer;
        d->WarpPointer = WarpPointer;
        d->MovePointer = MovePointer;
    }
    d->PumpEvents = PumpEvents;
    d->FreeDevice = FreeDevice;
    d->any_size = 1;
    return d;
}

const QEL_VideoBootstrap kFake{"FAKE", "test display", Available, Create};
const QEL_VideoBootstrap *const kList[] = {&kFake, nullptr};

} // namespace

FakeVideoDriver::FakeVideoDriver(const FakeDisplay &display)
{
    // Configuration and log must be ready before the list is installed, as Create and Init read
    // them.
    g_display = display;
    g_log = FakeLog{};
    BuildLists();
    QEL_SetVideoBootstrapList(kList);
}

FakeVideoDriver::~FakeVideoDriver()
{
    // Video shuts down while the fake list is still in place; the list is withdrawn afterwards.
    QEL_VideoQuit();
    QEL_SetVideoBootstrapList(nullptr);
}

const QEL_VideoBootstrap &FakeVideoDriver::Entry() { return kFake; }

// A live reference: tests can change behaviour after construction. A change to modes reaches
// SetMode but not ListModes, whose lists are built once in the constructor.
FakeDisplay &FakeVideoDriver::display() { return g_display; }
FakeLog &FakeVideoDriver::log() { return g_log; }
int FakeVideoDriver::fb_width() { return g_fb_w; }
int FakeVideoDriver::fb_height() { return g_fb_h; }

// Coordinates are not checked, so a mode must be set and (x, y) must lie inside it. On a
// little-endian machine the copied bytes become the low part of v and the rest stays zero.
uint32_t FakeVideoDriver::FramebufferPixel(int x, int y)
{
    const uint8_t *p = &g_fb[(static_cast<size_t>(y) * g_fb_w + x) * g_fb_bpp];
    uint32_t v = 0;
    std::memcpy(&v, p, static_cast<size_t>(g_fb_bpp));
    return v;
}

} // namespace qeltest
