// A display driver that shows nothing, for timing the video core alone: a
// 640 x 480 desktop of the chosen depth, any size in a window, no system
// pointer (so the cursor is always drawn by the core) and updates that return
// at once.
#ifndef BENCH_VCORE_NULL_DISPLAY_H
#define BENCH_VCORE_NULL_DISPLAY_H

#include <cstdlib>

#include "platform/video/video_internal.h"
#include "qel.h"

namespace bench {

inline int g_depth = 32;

inline QEL_VideoDevice *CreateNullDisplay(int)
{
    auto *d = static_cast<QEL_VideoDevice *>(std::calloc(1, sizeof(QEL_VideoDevice)));
    d->Init = [](QEL_VideoDevice *dev, QEL_PixelFormat *f) {
        f->BitsPerPixel = static_cast<uint8_t>(g_depth);
        dev->info.current_w = 640;
        dev->info.current_h = 480;
        return 0;
    };
    d->ListModes = [](QEL_VideoDevice *, const QEL_PixelFormat *, uint32_t) { return QEL_ANY_MODE_SIZE; };
    d->SetMode = [](QEL_VideoDevice *, QEL_Surface *old, int w, int h, int, uint32_t) {
        QEL_FreeSurface(old);
        return QEL_CreateRGBSurface(0, w, h, g_depth, 0, 0, 0, 0);
    };
    d->UpdateRects = [](QEL_VideoDevice *, int, QEL_Rect *) {};
    d->FreeDevice = [](QEL_VideoDevice *dev) { std::free(dev); };
    return d;
}

inline int NullAvailable() { return 1; }
inline const QEL_VideoBootstrap kNullDisplay{"NULL", "shows nothing", NullAvailable, CreateNullDisplay};
inline const QEL_VideoBootstrap *const kNullList[] = {&kNullDisplay, nullptr};

// Video over the null display, in a mode of this size and depth.
inline QEL_Surface *StartNullVideo(int w, int h, int depth)
{
    g_depth = depth;
    QEL_SetVideoBootstrapList(kNullList);
    if (QEL_VideoInit(nullptr, 0) < 0)
        return nullptr;
    return QEL_SetVideoMode(w, h, depth, 0);
}

inline void StopNullVideo()
{
    QEL_VideoQuit();
    QEL_SetVideoBootstrapList(nullptr);
}

} // namespace bench

#endif
