// A display driver made by the tests, installed through the core's bootstrap
// hook: a desktop of a chosen size and format, full-screen mode lists per
// depth, a framebuffer that updates copy the screen surface into (so a test
// compares the whole picture), a hardware palette, and a system pointer that
// can accept or decline cursors.  It records every slot call it gets and
// counts rectangles that reach outside the screen surface.
#ifndef TESTS_PLATFORM_VIDEO_FAKE_VIDEO_DRIVER_H
#define TESTS_PLATFORM_VIDEO_FAKE_VIDEO_DRIVER_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/video/video_internal.h"
#include "qel_cursor.h"

namespace qeltest {

struct FakeDisplay {
    // The desktop: size, depth and masks (all 0 for 8 bits).
    int width = 1024, height = 768, bpp = 32;
    uint32_t rmask = 0xFF0000, gmask = 0xFF00, bmask = 0xFF;
    // Full-screen modes, largest first, by depth; windowed requests take any
    // size.  With return_mode_size the screen surface has the mode's size
    // (the core then centres the picture), else the requested size.
    std::vector<QEL_Rect> modes;
    bool return_mode_size = false;
    // A broken driver whose screen surface is one pixel narrower than asked.
    bool return_smaller = false;
    // The system pointer takes cursors up to this size, never in full screen.
    int pointer_size = 32;
    bool offer_pointer = true;
    bool offer_grab = true;
    bool init_fails = false;
    bool set_mode_fails = false;
};

struct FakePointer {
    int w, h, hot_x, hot_y;
    std::vector<uint8_t> data, mask;
};

// What the driver saw; reset by Install().
struct FakeLog {
    int init_calls = 0, quit_calls = 0, free_calls = 0;
    int set_mode_calls = 0;
    uint32_t last_mode_flags = 0;
    int last_mode_w = 0, last_mode_h = 0, last_mode_bpp = 0;
    std::vector<QEL_Rect> updates;  // every rectangle UpdateRects got
    int outside_rects = 0;          // of those, rectangles not inside the screen surface
    std::vector<std::pair<int, std::vector<QEL_Color>>> set_colors; // (first, colours)
    std::vector<QEL_Color> hw_palette = std::vector<QEL_Color>(256);
    std::string caption;
    int caption_calls = 0;
    std::vector<uint8_t> icon_mask;
    int icon_calls = 0;
    int grab_calls = 0, grab = 0;
    int iconify_calls = 0;
    int toggle_calls = 0;
    bool full_screen = false;
    const FakePointer *shown_pointer = nullptr;
    int show_pointer_calls = 0;
    int warps = 0, warp_x = 0, warp_y = 0;
    int pointer_moves = 0;
    int pumps = 0;
};

class FakeVideoDriver {
public:
    // Installs the driver as the only bootstrap entry, under the name "FAKE".
    explicit FakeVideoDriver(const FakeDisplay &display = FakeDisplay{});
    ~FakeVideoDriver();
    FakeVideoDriver(const FakeVideoDriver &) = delete;
    FakeVideoDriver &operator=(const FakeVideoDriver &) = delete;

    // The driver's bootstrap entry, for tests that build lists of their own.
    static const QEL_VideoBootstrap &Entry();

    static FakeDisplay &display();
    static FakeLog &log();

    // The framebuffer of the current mode, in the screen surface's format.
    static int fb_width();
    static int fb_height();
    static uint32_t FramebufferPixel(int x, int y);
};

} // namespace qeltest

#endif
