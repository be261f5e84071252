/*
 * gpi.cpp - GPI regions and bitmaps.  Regions are kept by the window system
 * and only named by handle; bitmaps keep a copy of what they were made from,
 * bounded by the header's own sizes.
 */
#include <cstring>

#include "os2/pm_gpi.h"
#include "pm/geometry.h"

namespace os2emu::pm {
namespace {

constexpr LONG kMaxRegionRects = 8192;
// With both sides at 8192 and 32 bits a pixel, the largest bitmap takes 8192 * 8192 * 4 bytes, or
// 256 MiB.
constexpr ULONG kMaxBitmapSide = 8192;
constexpr ULONG kMinHeader = 16; // through cBitCount

// Regions and bitmaps do not remember the space they were made with; the calls below that take an
// hps only require it to be live.
bool SpaceLocked(HPS hps) { return S().spaces.count(hps) != 0; }

Region *RegionLocked(HRGN hrgn)
{
    auto it = S().regions.find(hrgn);
    return it == S().regions.end() ? nullptr : &it->second;
}

bool OrderOf(ULONG direction, RectOrder &order)
{
    switch (direction) {
    case RECTDIR_LFRT_TOPBOT: order = RectOrder::LeftRightTopDown; return true;
    case RECTDIR_RTLF_TOPBOT: order = RectOrder::RightLeftTopDown; return true;
    case RECTDIR_LFRT_BOTTOP: order = RectOrder::LeftRightBottomUp; return true;
    case RECTDIR_RTLF_BOTTOP: order = RectOrder::RightLeftBottomUp; return true;
    default: return false;
    }
}

bool BitCountAllowed(USHORT bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Rows padded to 4 bytes, as the bits are laid out.
uint64_t BitmapBytes(const BITMAPINFOHEADER2 &h)
{
    // Widening cx first keeps the product in 64 bits. Five pixels of 24 bits give (120 + 31) / 32
    // * 4 = 16 bytes a row, where the pixels alone need 15.
    const uint64_t row = (static_cast<uint64_t>(h.cx) * h.cBitCount + 31) / 32 * 4;
    return row * h.cy;
}

} // namespace
} // namespace os2emu::pm

using namespace os2emu::pm;

extern "C" OS2EMU_EXPORT HRGN APIENTRY GpiCreateRegion(HPS hps, LONG count, const RECTL *arclRectangles)
{
    // A count of 0 may come with a null array and makes a region without rectangles.
    if (count < 0 || count > kMaxRegionRects || (count > 0 && !arclRectangles))
        return 0;
    std::vector<Rect> rects;
    rects.reserve(static_cast<size_t>(count));
    for (LONG i = 0; i < count; ++i) {
        const RECTL &r = arclRectangles[i];
        rects.push_back({r.xLeft, r.yBottom, r.xRight, r.yTop});
    }
    std::lock_guard lock(Lock());
    if (!SpaceLocked(hps))
        return 0;
    const HRGN h = NewHandle(Tag::hrgn);
    S().regions[h] = Region::FromRects(rects);
    return h;
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY GpiDestroyRegion(HPS hps, HRGN hrgn)
{
    std::lock_guard lock(Lock());
    if (!SpaceLocked(hps))
        return FALSE;
    return S().regions.erase(hrgn) ? TRUE : FALSE;
}

extern "C" OS2EMU_EXPORT LONG APIENTRY GpiCombineRegion(HPS hps, HRGN hrgnDest, HRGN hrgnSrc1, HRGN hrgnSrc2,
                                                        LONG lMode)
{
    std::lock_guard lock(Lock());
    Region *dest = RegionLocked(hrgnDest), *a = RegionLocked(hrgnSrc1);
    if (!SpaceLocked(hps) || !dest || !a)
        return RGN_ERROR;
    // Copying needs no second source, so it is settled before hrgnSrc2 is looked up, and that
    // handle may be unknown.
    if (lMode == CRGN_COPY) {
        *dest = *a;
        return Complexity(*dest);
    }
    Region *b = RegionLocked(hrgnSrc2);
    if (!b)
        return RGN_ERROR;
    // An unknown mode leaves before the destination is touched. The destination may also be one of
    // the sources, since the combined region is complete before it is assigned.
    RegionOp op;
    switch (lMode) {
    case CRGN_OR: op = RegionOp::Or; break;
    case CRGN_AND: op = RegionOp::And; break;
    case CRGN_XOR: op = RegionOp::Xor; break;
    case CRGN_DIFF: op = RegionOp::Diff; break;
    default: return RGN_ERROR;
    }
    *dest = Region::Combine(*a, *b, op);
    return Complexity(*dest);
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY GpiQueryRegionRects(HPS hps, HRGN hrgn, const RECTL *prclBound,
                                                           PRGNRECT prgnrcControl, PRECTL prclRect)
{
    if (!prgnrcControl)
        return FALSE;
    RectOrder order;
    // The direction must be valid even when the caller only asks for the number of rectangles.
    if (!OrderOf(prgnrcControl->ulDirection, order))
        return FALSE;
    std::vector<Rect> rects;
    {
        std::lock_guard lock(Lock());
        Region *r = RegionLocked(hrgn);
        if (!SpaceLocked(hps) || !r)
            return FALSE;
        const Region cut =
            prclBound ? *r & Region(Rect{prclBound->xLeft, prclBound->yBottom, prclBound->xRight, prclBound->yTop})
                      : *r;
        // The list is a copy, so the caller's memory below is written after Lock() is released.
        rects = cut.Rects(order);
    }
    const size_t start = prgnrcControl->ircStart;
    // With 5 rectangles, ircStart 3 and crc 10, left is 2 and both are copied. A start past the
    // end gives 0 instead of a difference that wraps around.
    const size_t left = start < rects.size() ? rects.size() - start : 0;
    if (!prclRect) {
        prgnrcControl->crcReturned = static_cast<ULONG>(left);
        return TRUE;
    }
    const size_t n = std::min<size_t>(left, prgnrcControl->crc);
    for (size_t i = 0; i < n; ++i) {
        const Rect &x = rects[start + i];
        prclRect[i] = RECTL{x.left, x.bottom, x.right, x.top};
    }
    prgnrcControl->crcReturned = static_cast<ULONG>(n);
    return TRUE;
}

extern "C" OS2EMU_EXPORT HBITMAP APIENTRY GpiCreateBitmap(HPS hps, const BITMAPINFOHEADER2 *pbmpNew, ULONG flOptions,
                                                          const BYTE *pbInitData, const BITMAPINFO2 *)
{
    static_assert(sizeof(BITMAPINFOHEADER2) == 64, "the bitmap header is 64 bytes");
    // cbFix is bounded before the copy: a smaller header would lack fields checked further down, a
    // larger one would run past bm.header.
    if (!pbmpNew || pbmpNew->cbFix < kMinHeader || pbmpNew->cbFix > sizeof(BITMAPINFOHEADER2))
        return 0;
    Bitmap bm;
    // A short header leaves the rest of bm.header zero, so with 16 bytes ulCompression and cbImage
    // read as 0 and pass the checks.
    std::memcpy(&bm.header, pbmpNew, pbmpNew->cbFix);
    const BITMAPINFOHEADER2 &h = bm.header;
    if (h.cx == 0 || h.cy == 0 || h.cx > kMaxBitmapSide || h.cy > kMaxBitmapSide || h.cPlanes != 1 ||
        !BitCountAllowed(h.cBitCount) || h.ulCompression != 0)
        return 0;
    const uint64_t bytes = BitmapBytes(h);
    // A cbImage of 0 leaves the size to be worked out from the sides and depth; any other value
    // may exceed that size but not fall below it.
    if (h.cbImage != 0 && h.cbImage < bytes)
        return 0;
    // Exactly the computed size is read from pbInitData, whatever cbImage says, so the caller must
    // supply that many bytes. Without CBM_INIT or data the bitmap starts as zeros.
    if ((flOptions & CBM_INIT) && pbInitData)
        bm.bits.assign(pbInitData, pbInitData + bytes);
    else
        bm.bits.assign(bytes, 0);
    std::lock_guard lock(Lock());
    if (!SpaceLocked(hps))
        return 0;
    const HBITMAP handle = NewHandle(Tag::hbitmap);
    S().bitmaps[handle] = std::move(bm);
    return handle;
}

extern "C" OS2EMU_EXPORT BOOL APIENTRY GpiDeleteBitmap(HBITMAP hbm)
{
    std::lock_guard lock(Lock());
    return S().bitmaps.erase(hbm) ? TRUE : FALSE;
}
