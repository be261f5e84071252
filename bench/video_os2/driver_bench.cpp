// The display driver's own cost on an update: a full-frame QEL_UpdateRect of
// a 640 x 480 8-bit shadow over the stand-in's 32-bit desktop, by DIVE and by
// VMAN, beside the same work done bare in the same run (the shadow-to-screen
// QEL_LowerBlit plus the stand-in's DiveBlitImage, or its VMAN blit command,
// called directly).  The difference is the driver's locking, layout, region
// clipping and line marks.  Also QEL_Os2UpdateVisible over a visible region
// of ten rectangles.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "os2/dive.h"
#include "os2/vman.h"
#include "os2emu/control.h"
#include "platform/video/os2/os2_video_data.h"
#include "platform/video/video_device.h"
#include "qel.h"

namespace {

constexpr int kW = 640, kH = 480;

// Video over one back end with an 8-bit shadow, for the length of a run.
class Video {
public:
    explicit Video(bool vman)
    {
        os2emu_PmReset();
        os2emu_DisplayReset();
        os2emu_DiveSetPresent(vman ? 0 : 1);
        if (QEL_Init(QEL_INIT_VIDEO | QEL_INIT_NOSIGNALS) == 0)
            public_ = QEL_SetVideoMode(kW, kH, 8, 0);
        if (public_ != nullptr) {
            uint8_t *p = static_cast<uint8_t *>(public_->pixels);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    p[y * public_->pitch + x] = static_cast<uint8_t>(x * 3 + y);
            os2emu_PmSync(QEL_CurrentVideo->driver_data->frame, 10000);
        }
    }
    ~Video()
    {
        QEL_Quit();
        os2emu_DisplayReset();
    }
    bool ok(benchmark::State &state) const
    {
        if (public_ == nullptr || QEL_CurrentVideo->shadow == nullptr)
            state.SkipWithError(QEL_GetError());
        return public_ != nullptr && QEL_CurrentVideo->shadow != nullptr;
    }
    QEL_Surface *public_surface() const { return public_; }
    QEL_Surface *screen() const { return QEL_CurrentVideo->screen; }

private:
    QEL_Surface *public_ = nullptr;
};

void Finish(benchmark::State &state)
{
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(kW) * kH * 4);
}

void BM_DiveUpdateRect(benchmark::State &state)
{
    Video v(false);
    if (!v.ok(state))
        return;
    for (auto _ : state)
        QEL_UpdateRect(v.public_surface(), 0, 0, 0, 0);
    Finish(state);
}
BENCHMARK(BM_DiveUpdateRect)->Unit(benchmark::kMicrosecond);

// The same frame without the driver: the shadow copy, then DIVE's own blit of
// an image buffer over the screen surface's pixels, through a blitter set up
// as the driver set up its own.
void BM_DiveBare(benchmark::State &state)
{
    Video v(false);
    if (!v.ok(state))
        return;
    SETUP_BLITTER setup{};
    std::vector<RECTL> rects(DIVE_MAX_VISIBLE_RECTS);
    const int n = os2emu_DiveLastSetup(&setup, rects.data(), static_cast<int>(rects.size()));
    HDIVE dive = 0;
    ULONG buffer = 0;
    QEL_Surface *screen = v.screen();
    if (n < 0 || DiveOpen(&dive, FALSE, nullptr) != 0 ||
        DiveAllocImageBuffer(dive, &buffer, setup.fccSrcColorFormat, screen->w, screen->h, screen->pitch,
                             static_cast<BYTE *>(screen->pixels)) != 0) {
        state.SkipWithError("no DIVE instance of our own");
        return;
    }
    setup.pVisDstRects = rects.data();
    setup.ulNumDstRects = static_cast<ULONG>(n);
    DiveSetupBlitter(dive, &setup);
    QEL_Surface *shadow = v.public_surface();
    for (auto _ : state) {
        QEL_Rect r{0, 0, kW, kH};
        QEL_LowerBlit(shadow, &r, screen, &r);
        DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN);
    }
    DiveFreeImageBuffer(dive, buffer);
    DiveClose(dive);
    Finish(state);
}
BENCHMARK(BM_DiveBare)->Unit(benchmark::kMicrosecond);

void BM_VmanUpdateRect(benchmark::State &state)
{
    Video v(true);
    if (!v.ok(state))
        return;
    for (auto _ : state)
        QEL_UpdateRect(v.public_surface(), 0, 0, 0, 0);
    Finish(state);
}
BENCHMARK(BM_VmanUpdateRect)->Unit(benchmark::kMicrosecond);

// The same frame without the driver: the shadow copy, then the video
// manager's blit of the whole surface to where the driver puts it, with the
// hardware requested and released around it, on a connection of our own.
void BM_VmanBare(benchmark::State &state)
{
    Video v(true);
    if (!v.ok(state))
        return;
    HMODULE module = 0;
    PFN entry = nullptr;
    char fail[32];
    if (DosLoadModule(fail, sizeof fail, "VMAN", &module) != 0 || DosQueryProcAddr(module, 0, "VMIEntry", &entry)) {
        state.SkipWithError("no video manager");
        return;
    }
    auto vmi = reinterpret_cast<PFNVMIENTRY>(reinterpret_cast<void (*)()>(entry));
    VMI_INITINFO init{sizeof init, 0};
    vmi(0, VMI_CMD_INIT, nullptr, &init);
    QEL_Os2VideoData *data = QEL_CurrentVideo->driver_data;
    POINTL corner{0, 0};
    WinMapWindowPoints(data->client, HWND_DESKTOP, &corner, 1);
    const int desktop_h = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    QEL_Surface *screen = v.screen();
    QEL_Surface *shadow = v.public_surface();
    const QEL_Os2Mode *d = data->desktop_mode;
    VMI_BITMAPDESC src{sizeof src, VMI_BMAP_MEMORY, ULONG(kW), ULONG(kH), 32, screen->pitch, screen->pixels};
    VMI_BITMAPDESC dst{sizeof dst, VMI_BMAP_SCREEN, d->rect.w, d->rect.h, 32, ULONG(d->bytes_per_line), nullptr};
    VMI_POINT point{0, 0};
    VMI_RECT to{corner.x, desktop_h - corner.y - kH, kW, kH};
    VMI_PMRECT bound{0, 1, kW - 1, kH};
    VMI_PMRECT excluded{to.x, corner.y + 1, to.x + kW - 1, corner.y + kH};
    for (auto _ : state) {
        QEL_Rect r{0, 0, kW, kH};
        QEL_LowerBlit(shadow, &r, screen, &r);
        VMI_HWREQUEST req{sizeof req, 1, 1, &excluded};
        vmi(0, VMI_CMD_REQUESTHW, &req, nullptr);
        VMI_BLTPACKET blt{};
        blt.ulLength = sizeof blt;
        blt.fsFlags = 0x104;
        blt.ulRectCount = 1;
        blt.ulRop = VMI_ROP_COPY;
        blt.pSrcBmap = &src;
        blt.pDstBmap = &dst;
        blt.pSrcPoints = &point;
        blt.pDstRects = &to;
        blt.pSrcBounds = &bound;
        blt.pDstBounds = &excluded;
        vmi(0, VMI_CMD_BITBLT, &blt, nullptr);
        req.fRequest = 0;
        vmi(0, VMI_CMD_REQUESTHW, &req, nullptr);
    }
    vmi(0, VMI_CMD_TERMINATE, nullptr, nullptr);
    DosFreeModule(module);
    Finish(state);
}
BENCHMARK(BM_VmanBare)->Unit(benchmark::kMicrosecond);

// The whole surface through a window whose visible region is ten
// rectangles (nine narrow windows of other programs stand across it): the
// region is built, cut and read back, and DIVE blits what is left, under the
// driver mutex as the update path holds it.
void BM_UpdateVisibleTenRects(benchmark::State &state)
{
    Video v(false);
    if (!v.ok(state))
        return;
    QEL_Os2VideoData *data = QEL_CurrentVideo->driver_data;
    POINTL corner{0, 0};
    WinMapWindowPoints(data->client, HWND_DESKTOP, &corner, 1);
    for (int i = 1; i <= 9; ++i)
        os2emu_PmCover(corner.x + i * kW / 10, corner.y, 4, kH);
    os2emu_PmSync(data->frame, 10000);
    SETUP_BLITTER setup{};
    state.counters["visible_rects"] = os2emu_DiveLastSetup(&setup, nullptr, 0);
    for (auto _ : state) {
        DosRequestMutexSem(data->mutex, SEM_INDEFINITE_WAIT);
        QEL_Os2UpdateVisible(data, 0, nullptr);
        DosReleaseMutexSem(data->mutex);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpdateVisibleTenRects)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
