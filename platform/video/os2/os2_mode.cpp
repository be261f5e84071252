/*
 * os2_mode.cpp - mode lists: the colour encodings of the modes, the depth
 * lists (largest area first, so that the video core's search finds the
 * largest mode at index 0) and the choice of a back-end mode for a request.
 */
#include "platform/video/os2/os2_mode.h"

#include <cstdlib>

// Files the chain of mode records into per-depth size lists and picks a record for a requested
// size and depth. The depth lists hold pointers to the rectangles inside the records, so they are
// valid only as long as the records are, and both are released together. Choosing a mode walks the
// records themselves and leaves the depth lists alone. The indices returned here must keep step
// with the order of kDepths, by which the lists are filled.
int QEL_Os2DepthListIndex(int bpp)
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

void QEL_Os2FormatFromFourcc(QEL_PixelFormat *format, const QEL_Os2Mode *mode)
{
    struct Masks {
        uint32_t code, r, g, b;
    };
    // LUT8 needs its row although its masks are zero: without it a palette mode would get the
    // red-on-top default.
    static constexpr Masks kTable[] = {
        {QEL_Os2Fourcc("R565"), 0xF800, 0x07E0, 0x001F},
        {QEL_Os2Fourcc("R555"), 0x7C00, 0x03E0, 0x001F},
        {QEL_Os2Fourcc("R664"), 0xFC00, 0x03F0, 0x000F},
        {QEL_Os2Fourcc("R666"), 0x3F000, 0x0FC0, 0x003F},
        {QEL_Os2Fourcc("LUT8"), 0, 0, 0},
        {QEL_Os2Fourcc("RGB3"), 0x0000FF, 0x00FF00, 0xFF0000},
        {QEL_Os2Fourcc("RGB4"), 0x0000FF, 0x00FF00, 0xFF0000},
    };
    format->BitsPerPixel = static_cast<uint8_t>(mode->bpp);
    // Rounds up to whole bytes, so 15 bits give (15 + 7) / 8 = 2.
    format->BytesPerPixel = static_cast<uint8_t>((mode->bpp + 7) / 8);
    // Every encoding not listed (BGR3 and BGR4 among them) is red on top.
    Masks m{0, 0xFF0000, 0x00FF00, 0x0000FF};
    for (const Masks &e : kTable)
        if (e.code == mode->fourcc)
            m = e;
    format->Rmask = m.r;
    format->Gmask = m.g;
    format->Bmask = m.b;
    format->Amask = 0;
}

const QEL_Os2Mode *QEL_Os2ChooseMode(const QEL_Os2Mode *list, const QEL_Os2Mode *desktop, int w, int h,
                                     int bpp, bool fullscreen)
{
    const QEL_Os2Mode *found = nullptr;
    for (const QEL_Os2Mode *m = list; m != nullptr; m = m->next) {
        if (m->rect.w != w || m->rect.h != h)
            continue;
        if (!fullscreen) {
            // Full screen, 16 bits asked, records of 8, 16 and 32 bits in that order: found
            // becomes the 8-bit one, moves on to 16, and then 32 is refused because the depth is
            // met.
            if (m->bpp == bpp)
                found = m;
        } else if (found == nullptr || (found->bpp != bpp && m->bpp > found->bpp)) {
            found = m;
        }
    }
    if (found != nullptr)
        return found;

    int64_t best_waste = 0;
    for (const QEL_Os2Mode *m = list; m != nullptr; m = m->next) {
        if (m->bpp != bpp || m->rect.w < w || m->rect.h < h)
            continue;
        // For 640x480, an 800x600 mode costs 160 * 120 = 19200 and 1024x768 costs 384 * 288 =
        // 110592, so 800x600 wins. On a tie the earlier record stays.
        const int64_t waste = int64_t(m->rect.w - w) * (m->rect.h - h);
        if (found == nullptr || waste < best_waste) {
            found = m;
            best_waste = waste;
        }
    }
    return found != nullptr ? found : desktop;
}

bool QEL_Os2InsertByArea(QEL_Rect ***list, QEL_Rect *rect)
{
    size_t n = 0;
    if (*list != nullptr)
        while ((*list)[n] != nullptr)
            ++n;
    // Two extra slots: the new pointer and the terminating null. A failed realloc leaves the old
    // block valid, and *list still points to it.
    auto *grown = static_cast<QEL_Rect **>(std::realloc(*list, (n + 2) * sizeof(QEL_Rect *)));
    if (grown == nullptr)
        return false;
    const int64_t area = int64_t(rect->w) * rect->h;
    size_t at = 0;
    while (at < n && int64_t(grown[at]->w) * grown[at]->h >= area)
        ++at;
    for (size_t i = n; i > at; --i)
        grown[i] = grown[i - 1];
    grown[at] = rect;
    grown[n + 1] = nullptr;
    *list = grown;
    return true;
}

bool QEL_Os2BuildDepthLists(QEL_Os2Mode *modes, QEL_Rect **(&lists)[kOs2DepthLists])
{
    static constexpr int kDepths[kOs2DepthLists] = {15, 8, 16, 24, 32};
    for (int d = 0; d < kOs2DepthLists; ++d)
        for (QEL_Os2Mode *m = modes; m != nullptr; m = m->next)
            if (m->bpp == kDepths[d] && !QEL_Os2InsertByArea(&lists[d], &m->rect))
                return false;
    return true;
}

void QEL_Os2FreeModes(QEL_Os2Mode **modes, QEL_Rect **(&lists)[kOs2DepthLists])
{
    for (QEL_Os2Mode *m = *modes; m != nullptr;) {
        // The link has to be read before the record that holds it is freed.
        QEL_Os2Mode *next = m->next;
        std::free(m);
        m = next;
    }
    *modes = nullptr;
    for (QEL_Rect **&l : lists) {
        std::free(l);
        l = nullptr;
    }
}
