/*
 * dive_backend.cpp - the screen surface shown through DIVE: its pixels live
 * in a DIVE image buffer and DIVE's blitter copies and scales them into the
 * visible part of the client window (or the whole screen in full screen).
 *
 * Only the desktop mode exists: every request gets a surface in the
 * desktop's format, and a window's picture is scaled to the window keeping
 * its aspect ratio.  The blitter is set up for each new visible region on the
 * window thread; updates (on the application's thread) blit whole lines.
 * Both run under the driver mutex, which also guards the blitter-ready flag.
 */
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "os2/dive.h"
#include "platform/video/os2/backend_geometry.h"
#include "platform/video/os2/layout.h"
#include "platform/video/os2/os2_video_data.h"
#include "qel_error.h"

namespace {

// Opens one DIVE instance, keeps the surface's pixels in a buffer registered with it, and blits
// that buffer to the screen. Init must come first, as its handle in g_dive serves the other
// functions. AllocBuffer then supplies the pixels, and VisibleRegion sets up the blitter and
// raises g_blitter_ready; until then Update returns without drawing. Buffers have to be released
// before Done closes the instance.
constexpr ULONG kMaxFormats = 100;
constexpr LONG kMaxVisibleRects = 50;

HDIVE g_dive = 0;
bool g_blitter_ready = false;

struct DiveBuffer {
    void *memory;
    ULONG number;
};

// caps keeps a pointer into formats, so formats must not be resized or destroyed while caps is in
// use.
bool QueryCaps(DIVE_CAPS &caps, std::vector<FOURCC> &formats)
{
    formats.assign(kMaxFormats, 0);
    caps = DIVE_CAPS{};
    caps.ulStructLen = sizeof(DIVE_CAPS);
    caps.ulFormatLength = kMaxFormats * sizeof(FOURCC);
    caps.pFormatData = formats.data();
    return DiveQueryCaps(&caps, DIVE_BUFFER_SCREEN) == 0;
}

int Init(QEL_Os2VideoData *data)
{
    g_blitter_ready = false;
    DIVE_CAPS caps;
    std::vector<FOURCC> formats;
    if (!QueryCaps(caps, formats) || caps.ulDepth < 8)
        return 0;
    HDIVE dive = 0;
    if (DiveOpen(&dive, FALSE, nullptr) != 0) {
        QEL_SetError("Unable to open an instance of DIVE.");
        return 0;
    }
    // Null data is only a probe, as bootstrap.cpp makes it: success shows that DIVE opens, and the
    // instance is closed again without touching g_dive.
    if (data == nullptr) {
        DiveClose(dive);
        return 1;
    }
    auto *mode = static_cast<QEL_Os2Mode *>(std::calloc(1, sizeof(QEL_Os2Mode)));
    if (mode == nullptr) {
        DiveClose(dive);
        return 0;
    }
    mode->id = 0;
    mode->rect = QEL_Rect{0, 0, uint16_t(caps.ulWidth), uint16_t(caps.ulHeight)};
    mode->bpp = static_cast<int>(caps.ulDepth);
    mode->bytes_per_line = static_cast<int>(caps.ulScanLineBytes);
    mode->fourcc = caps.fccColorEncoding;
    // One allocation serves as both the mode list and the desktop mode, so FreeModes frees it
    // through modes alone.
    data->modes = mode;
    data->desktop_mode = mode;
    g_dive = dive;
    return 1;
}

void Done(QEL_Os2VideoData *)
{
    if (g_dive != 0)
        DiveClose(g_dive);
    // Zero marks the instance as closed, so calling again closes nothing.
    g_dive = 0;
    g_blitter_ready = false;
}

int QueryModes(QEL_Os2VideoData *data)
{
    // Two zeroed slots: the desktop's rectangle and the null pointer that ends the list.
    auto *list = static_cast<QEL_Rect **>(std::calloc(2, sizeof(QEL_Rect *)));
    if (list == nullptr)
        return 0;
    list[0] = &data->desktop_mode->rect;
    // One shared list, for 8, 16, 24 and 32 bits up to the desktop's depth.
    const int lists = data->desktop_mode->bpp / 8;
    // A 16-bit desktop gives 2, so entries 1 and 2 are set; a 32-bit one sets entries 1 to 4.
    for (int i = 0; i < lists && i < 4; ++i)
        data->depth_lists[1 + i] = list;
    return 1;
}

void FreeModes(QEL_Os2VideoData *data)
{
    // The entries share one list, so it is freed once, through entry 1.
    std::free(data->depth_lists[1]);
    for (QEL_Rect **&l : data->depth_lists)
        l = nullptr;
    std::free(data->modes);
    data->modes = nullptr;
    data->desktop_mode = nullptr;
}

void *AllocBuffer(void **buffer, int *pitch, const QEL_Os2Mode *mode, int w, int h)
{
    // Lines are rounded up to a multiple of 4 bytes: 1023 pixels of 3 bytes are 3069, which
    // becomes 3072.
    const ULONG line = (static_cast<ULONG>(w) * ((mode->bpp + 7) / 8) + 3) & ~3u;
    PVOID memory = nullptr;
    APIRET rc = DosAllocMem(&memory, line * static_cast<ULONG>(h), PAG_COMMIT | PAG_READ | PAG_WRITE | PAG_EXECUTE);
    if (rc != 0) {
        QEL_SetError("DosAllocMem(), rc = %u", rc);
        return nullptr;
    }
    ULONG number = 0;
    if (DiveAllocImageBuffer(g_dive, &number, mode->fourcc, static_cast<ULONG>(w), static_cast<ULONG>(h), line,
                             static_cast<BYTE *>(memory)) != 0) {
        DosFreeMem(memory);
        return nullptr;
    }
    // The record ties the memory and DIVE's number together for FreeBuffer. pitch and buffer are
    // written only on success; a failure undoes the steps before it.
    auto *record = new (std::nothrow) DiveBuffer{memory, number};
    if (record == nullptr) {
        DiveFreeImageBuffer(g_dive, number);
        DosFreeMem(memory);
        return nullptr;
    }
    *pitch = static_cast<int>(line);
    *buffer = record;
    return memory;
}

void FreeBuffer(void *buffer)
{
    auto *record = static_cast<DiveBuffer *>(buffer);
    if (record == nullptr)
        return;
    // DIVE lets go of the buffer before the memory under it is freed.
    DiveFreeImageBuffer(g_dive, record->number);
    DosFreeMem(record->memory);
    delete record;
}

void VisibleRegion(QEL_Os2VideoData *data, int how)
{
    // A how of 0 withdraws the region: blitting stops until a later call sets the blitter up. On
    // an 8-bit desktop the empty palette call tells DIVE that the physical palette may have
    // changed.
    if (how == 0) {
        if (data->desktop_mode != nullptr && data->desktop_mode->bpp == 8)
            DiveSetDestinationPalette(g_dive, 0, 0, nullptr);
        g_blitter_ready = false;
        return;
    }
    if (data->surface == nullptr || data->client == NULLHANDLE) {
        g_blitter_ready = false;
        return;
    }
    POINTL corner{0, 0};
    WinMapWindowPoints(data->client, HWND_DESKTOP, &corner, 1);
    QEL_Rect layout;
    QEL_Os2Size win;
    QEL_Os2LayoutRect(data, &layout, &win);

    RECTL rects[kMaxVisibleRects];
    RGNRECT control{};
    control.ircStart = kOs2FirstRegionRect;
    // Limits the query to the size of rects; crcReturned then tells how many were stored.
    control.crc = kMaxVisibleRects;
    control.ulDirection = RECTDIR_LFRT_TOPBOT;
    HPS ps = WinGetPS(data->client);
    HRGN region = GpiCreateRegion(ps, 0, nullptr);
    WinQueryVisibleRegion(data->client, region);
    GpiQueryRegionRects(ps, region, nullptr, &control, rects);
    GpiDestroyRegion(ps, region);
    WinReleasePS(ps);

    SETUP_BLITTER setup{};
    setup.ulStructLen = sizeof setup; // 68 bytes with 32-bit pointers
    setup.fInvert = FALSE;
    setup.fccSrcColorFormat = data->desktop_mode->fourcc;
    setup.ulSrcWidth = static_cast<ULONG>(data->surface->w);
    setup.ulSrcHeight = static_cast<ULONG>(data->surface->h);
    setup.ulSrcPosX = 0;
    setup.ulSrcPosY = 0;
    setup.ulDitherType = 0;
    setup.fccDstColorFormat = 0;
    setup.ulDstWidth = layout.w;
    setup.ulDstHeight = layout.h;
    setup.lDstPosX = layout.x;
    // layout.y counts down from the top of the window, DIVE's position up from the bottom: a
    // height of 600 with a picture 450 high at y 50 gives 100.
    setup.lDstPosY = win.h - layout.h - layout.y;
    setup.lScreenPosX = corner.x;
    setup.lScreenPosY = corner.y;
    setup.ulNumDstRects = control.crcReturned;
    setup.pVisDstRects = rects;
    if (DiveSetupBlitter(g_dive, &setup) == 0) {
        g_blitter_ready = true;
        // The setup draws nothing by itself, so the whole client area is marked for repainting.
        WinInvalidateRect(data->client, nullptr, FALSE);
    } else {
        g_blitter_ready = false;
    }
}

// The origin and layout arguments go unused because VisibleRegion has already given the blitter
// its position and scale. A count of 0 asks for the whole image.
void Update(QEL_Os2VideoData *data, const QEL_Os2Origin *, const QEL_Rect *, int count, const QEL_Rect *rects)
{
    if (data->surface == nullptr || !g_blitter_ready)
        return;
    const DiveBuffer *buffer = static_cast<const DiveBuffer *>(data->buffer);
    if (buffer == nullptr)
        return;
    if (count == 0) {
        DiveBlitImage(g_dive, buffer->number, DIVE_BUFFER_SCREEN);
        return;
    }
    const int height = data->surface->h;
    std::vector<uint8_t> marks;
    try {
        marks.resize(static_cast<size_t>(height));
    } catch (const std::bad_alloc &) {
        return; // this update draws nothing
    }
    if (QEL_DiveMarkLines(height, count, rects, marks.data()))
        DiveBlitImage(g_dive, buffer->number, DIVE_BUFFER_SCREEN);
    else
        DiveBlitImageLines(g_dive, buffer->number, DIVE_BUFFER_SCREEN, marks.data());
}

int SetPalette(QEL_Os2VideoData *, int first, int count, const QEL_Color *colors)
{
    // DIVE takes four bytes per colour in the order blue, green, red, 0. A count not above 0 gives
    // an empty array.
    std::vector<BYTE> entries(static_cast<size_t>(count > 0 ? count : 0) * 4);
    for (int i = 0; i < count; ++i) {
        entries[size_t(i) * 4 + 0] = colors[i].b;
        entries[size_t(i) * 4 + 1] = colors[i].g;
        entries[size_t(i) * 4 + 2] = colors[i].r;
        entries[size_t(i) * 4 + 3] = 0;
    }
    const APIRET rc = DiveSetDestinationPalette(g_dive, static_cast<ULONG>(first), static_cast<ULONG>(count),
                                                entries.data());
    if (rc != 0) {
        QEL_SetError("DiveSetDestinationPalette(), rc = %u", rc);
        return 0;
    }
    return 1;
}

} // namespace

// Filled by position, so the order must match the members of QEL_Os2Backend.
const QEL_Os2Backend QEL_Os2DiveBackend = {
    1, Init, Done, QueryModes, FreeModes, Update, nullptr, SetPalette, VisibleRegion, AllocBuffer, FreeBuffer,
};
