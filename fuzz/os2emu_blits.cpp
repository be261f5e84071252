// libFuzzer target for the stand-in's two blitters, whose positions, sizes,
// rectangles and line marks come from the caller: any of them must draw
// inside the framebuffer and read inside the image, or be refused.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

#include "os2/dive.h"
#include "os2/dos_modules.h"
#include "os2/vman.h"
#include "os2emu/control.h"

namespace {

// Serves three picks: the image's real encoding, the one the blitter record claims for it, and the
// desktop's own.
const uint32_t kEncodings[] = {FOURCC_LUT8, FOURCC_R555, FOURCC_R565, FOURCC_RGB3, FOURCC_BGR3, FOURCC_BGR4};

// R555 and R565 have no test of their own; they fall through to 2 bytes.
int BytesOf(uint32_t fourcc)
{
    return fourcc == FOURCC_LUT8 ? 1 : fourcc == FOURCC_BGR4 ? 4 : fourcc == FOURCC_RGB3 || fourcc == FOURCC_BGR3 ? 3 : 2;
}

// Mostly small values near the desktop, sometimes anything at all.
LONG Coordinate(FuzzedDataProvider &in)
{
    // The near range of -80 to 80 straddles every edge of a desktop of at most 64 by 64; the full
    // range reaches arithmetic at the limits of LONG.
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<LONG>(-80, 80) : in.ConsumeIntegral<LONG>();
}

// Zero is included, so empty source and destination rectangles are tried too.
ULONG Size(FuzzedDataProvider &in)
{
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<ULONG>(0, 100) : in.ConsumeIntegral<ULONG>();
}

void Dive(FuzzedDataProvider &in)
{
    const uint32_t src_enc = in.PickValueInArray(kEncodings);
    const ULONG w = in.ConsumeIntegralInRange<ULONG>(1, 40), h = in.ConsumeIntegralInRange<ULONG>(1, 40);
    // Never below the width in bytes, which would be refused: 10 pixels of RGB3 give 30 to 38
    // bytes, the excess being row padding.
    const ULONG line = w * static_cast<ULONG>(BytesOf(src_enc)) + in.ConsumeIntegralInRange<ULONG>(0, 8);
    // Exactly line times h bytes, so a read beyond the last row leaves the allocation.
    std::vector<BYTE> image(static_cast<size_t>(line) * h, 0x5A);
    HDIVE dive = 0;
    if (DiveOpen(&dive, FALSE, nullptr) != DIVE_SUCCESS)
        return;
    ULONG buffer = 0;
    if (DiveAllocImageBuffer(dive, &buffer, src_enc, w, h, line, image.data()) == DIVE_SUCCESS) {
        // Stops at 50, the most rectangles a set-up may carry (DIVE_MAX_VISIBLE_RECTS).
        std::vector<RECTL> rects(in.ConsumeIntegralInRange<size_t>(0, 50));
        // Braced initialisers are evaluated left to right, so the same input always rebuilds the
        // same rectangle.
        for (RECTL &r : rects)
            r = RECTL{Coordinate(in), Coordinate(in), Coordinate(in), Coordinate(in)};
        SETUP_BLITTER s{};
        s.ulStructLen = sizeof s;
        s.fInvert = in.ConsumeBool();
        // About half the time each source field matches the real image, so that some set-ups get
        // as far as a blit; otherwise it may contradict the buffer.
        s.fccSrcColorFormat = in.ConsumeBool() ? src_enc : in.PickValueInArray(kEncodings);
        s.ulSrcWidth = in.ConsumeBool() ? w : Size(in);
        s.ulSrcHeight = in.ConsumeBool() ? h : Size(in);
        s.ulSrcPosX = in.ConsumeBool() ? 0 : Size(in);
        s.ulSrcPosY = in.ConsumeBool() ? 0 : Size(in);
        s.ulDstWidth = Size(in);
        s.ulDstHeight = Size(in);
        s.lDstPosX = Coordinate(in);
        s.lDstPosY = Coordinate(in);
        s.lScreenPosX = Coordinate(in);
        s.lScreenPosY = Coordinate(in);
        s.ulNumDstRects = static_cast<ULONG>(rects.size());
        s.pVisDstRects = rects.data();
        if (DiveSetupBlitter(dive, &s) == DIVE_SUCCESS) {
            // One mark for each line of the whole image, since marks are indexed by absolute
            // buffer line, not by line of the source rectangle.
            std::vector<BYTE> marks(h);
            for (BYTE &m : marks)
                m = in.ConsumeBool();
            if (in.ConsumeBool())
                DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN);
            else
                DiveBlitImageLines(dive, buffer, DIVE_BUFFER_SCREEN, marks.data());
        }
    }
    // The instance still refers to image's memory, so it is closed before the vector goes; it also
    // frees one of the 16 instance slots for later runs.
    DiveClose(dive);
}

void Vman(FuzzedDataProvider &in, PFNVMIENTRY entry)
{
    os2emu_DisplayFormat f{};
    os2emu_DisplayGetFormat(&f);
    const ULONG w = in.ConsumeIntegralInRange<ULONG>(1, 40), h = in.ConsumeIntegralInRange<ULONG>(1, 40);
    const ULONG bpp = in.ConsumeBool() ? static_cast<ULONG>(f.bits_per_pixel) : in.ConsumeIntegralInRange<ULONG>(0, 40);
    const ULONG line = w * ((bpp + 7) / 8) + in.ConsumeIntegralInRange<ULONG>(0, 8);
    // The extra byte keeps the vector non-empty, and its pointer usable, when line is 0.
    std::vector<BYTE> image(static_cast<size_t>(line) * h + 1, 0xA5);
    VMI_BITMAPDESC src{sizeof src, VMI_BMAP_MEMORY, w, h, bpp, line, image.data()};
    VMI_BITMAPDESC screen{sizeof screen, VMI_BMAP_SCREEN, 0, 0, 0, 0, nullptr};
    const size_t n = in.ConsumeIntegralInRange<size_t>(0, 8);
    std::vector<VMI_POINT> points(n);
    std::vector<VMI_RECT> rects(n);
    // Point i is the source position for rectangle i, so both arrays share the length n.
    for (size_t i = 0; i < n; ++i) {
        points[i] = VMI_POINT{Coordinate(in), Coordinate(in)};
        rects[i] = VMI_RECT{Coordinate(in), Coordinate(in), Coordinate(in), Coordinate(in)};
    }
    VMI_BLTPACKET blt{};
    blt.ulLength = sizeof blt;
    blt.ulRectCount = static_cast<ULONG>(n);
    blt.ulRop = VMI_ROP_COPY;
    blt.pSrcBmap = &src;
    blt.pDstBmap = &screen;
    blt.pSrcPoints = points.data();
    blt.pDstRects = rects.data();
    VMI_HWREQUEST hw{sizeof hw, 1, 0, nullptr};
    entry(0, VMI_CMD_REQUESTHW, &hw, nullptr);
    entry(0, VMI_CMD_BITBLT, &blt, nullptr);
    VMI_LINE line_spec{Coordinate(in), Coordinate(in), Coordinate(in), 0};
    // Equal y values keep the line horizontal.
    line_spec.y1 = line_spec.y0;
    VMI_LINEPACKET lp{sizeof lp, 0, 0, &screen, 1, &line_spec};
    entry(0, VMI_CMD_LINE, &lp, nullptr);
    // The same packet that requested the hardware now gives it back, after the last drawing call.
    hw.fRequest = 0;
    entry(0, VMI_CMD_REQUESTHW, &hw, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Loaded and initialised once per process; later inputs reuse the entry point.
    static PFNVMIENTRY entry = [] {
        HMODULE module = 0;
        PFN fn = nullptr;
        DosLoadModule(nullptr, 0, "VMAN", &module);
        DosQueryProcAddr(module, 0, "VMIEntry", &fn);
        PFNVMIENTRY e = reinterpret_cast<PFNVMIENTRY>(reinterpret_cast<void (*)()>(fn));
        VMI_INITINFO init{sizeof init, 0};
        e(0, VMI_CMD_INIT, nullptr, &init);
        return e;
    }();
    FuzzedDataProvider in(data, size);
    // Must precede both blitters: Vman reads the desktop's depth from this configuration, and DIVE
    // converts to its encoding.
    os2emu_DisplayConfigure(in.ConsumeIntegralInRange<int>(1, 64), in.ConsumeIntegralInRange<int>(1, 64),
                            in.PickValueInArray(kEncodings));
    Dive(in);
    Vman(in, entry);
    return 0;
}
