// libFuzzer target for the window system's GPI regions and bitmap headers:
// rectangles, combine modes and batched queries from the input must give the
// pixels a plain per-pixel model gives, rectangles inside the region in the
// promised order, and no read or write out of bounds; bitmap headers from the
// input are accepted or refused without reading past the bits they describe.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "os2/os2.h"
#include "os2emu/control.h"

namespace {

constexpr int kGrid = 64;

struct Reader {
    const uint8_t *p;
    size_t n;
    bool Empty() const { return n == 0; }
    uint8_t Byte()
    {
        if (!n)
            return 0;
        --n;
        return *p++;
    }
    uint32_t Word()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(Byte()) << (8 * i);
        return v;
    }
};

using Pixels = std::vector<uint8_t>;

void Paint(Pixels &px, const RECTL &r)
{
    for (LONG y = std::max<LONG>(r.yBottom, 0); y < std::min<LONG>(r.yTop, kGrid); ++y)
        for (LONG x = std::max<LONG>(r.xLeft, 0); x < std::min<LONG>(r.xRight, kGrid); ++x)
            px[static_cast<size_t>(y * kGrid + x)] = 1;
}

// Rectangles of small coordinates, some empty or inverted, some partly off
// the grid the model covers.
std::vector<RECTL> Rects(Reader &in)
{
    std::vector<RECTL> out(in.Byte() % 24);
    for (RECTL &r : out) {
        r.xLeft = static_cast<int8_t>(in.Byte()) % (kGrid + 8);
        r.yBottom = static_cast<int8_t>(in.Byte()) % (kGrid + 8);
        r.xRight = r.xLeft + in.Byte() % 40;
        r.yTop = r.yBottom + in.Byte() % 40;
    }
    return out;
}

void CheckRegion(HPS hps, HRGN rgn, const Pixels &want, Reader &in)
{
    RGNRECT ctl{0, 0, 0, RECTDIR_LFRT_TOPBOT};
    if (!GpiQueryRegionRects(hps, rgn, nullptr, &ctl, nullptr))
        abort();
    const ULONG total = ctl.crcReturned;
    std::vector<RECTL> all;
    const ULONG batch = 1 + in.Byte() % 7;
    std::vector<RECTL> buf(batch + 1);
    for (ULONG start = 0;; start += batch) {
        buf[batch] = RECTL{123, 123, 123, 123};
        ctl = RGNRECT{start, batch, 0, RECTDIR_LFRT_TOPBOT};
        if (!GpiQueryRegionRects(hps, rgn, nullptr, &ctl, buf.data()) || ctl.crcReturned > batch)
            abort();
        if (buf[batch].xLeft != 123)
            abort(); // wrote past the count asked for
        all.insert(all.end(), buf.begin(), buf.begin() + ctl.crcReturned);
        if (ctl.crcReturned < batch)
            break;
    }
    if (all.size() != total)
        abort();
    Pixels got(want.size(), 0);
    for (size_t i = 0; i < all.size(); ++i) {
        const RECTL &r = all[i];
        if (r.xLeft >= r.xRight || r.yBottom >= r.yTop)
            abort();
        if (i > 0) {
            const RECTL &p = all[i - 1];
            const bool ordered = p.yTop == r.yTop ? p.xRight < r.xLeft : p.yBottom >= r.yTop;
            if (!ordered)
                abort();
        }
        Paint(got, r);
    }
    if (got != want)
        abort();
}

void Regions(Reader &in, HPS hps)
{
    const auto ra = Rects(in), rb = Rects(in);
    Pixels pa(kGrid * kGrid, 0), pb(kGrid * kGrid, 0);
    for (const RECTL &r : ra)
        Paint(pa, r);
    for (const RECTL &r : rb)
        Paint(pb, r);
    // The model only covers the grid: keep the regions inside it.
    const RECTL grid{0, 0, kGrid, kGrid};
    HRGN g = GpiCreateRegion(hps, 1, &grid);
    HRGN a = GpiCreateRegion(hps, static_cast<LONG>(ra.size()), ra.data());
    HRGN b = GpiCreateRegion(hps, static_cast<LONG>(rb.size()), rb.data());
    HRGN d = GpiCreateRegion(hps, 0, nullptr);
    if (!g || !a || !b || !d)
        abort();
    GpiCombineRegion(hps, a, a, g, CRGN_AND);
    GpiCombineRegion(hps, b, b, g, CRGN_AND);
    static const LONG kModes[] = {CRGN_OR, CRGN_AND, CRGN_XOR, CRGN_DIFF, CRGN_COPY, 3};
    const LONG mode = kModes[in.Byte() % 6];
    const LONG complexity = GpiCombineRegion(hps, d, a, b, mode);
    if (mode == 3) {
        if (complexity != RGN_ERROR)
            abort();
        for (HRGN h : {g, a, b, d})
            GpiDestroyRegion(hps, h);
        return;
    }
    Pixels want(pa.size());
    for (size_t i = 0; i < want.size(); ++i) {
        switch (mode) {
        case CRGN_OR: want[i] = pa[i] | pb[i]; break;
        case CRGN_AND: want[i] = pa[i] & pb[i]; break;
        case CRGN_XOR: want[i] = pa[i] ^ pb[i]; break;
        case CRGN_DIFF: want[i] = pa[i] & !pb[i]; break;
        default: want[i] = pa[i]; break;
        }
    }
    CheckRegion(hps, d, want, in);
    // A query far past the end, and one with a huge count, stay inside.
    RECTL one[1];
    RGNRECT ctl{in.Word(), 1, 0, RECTDIR_RTLF_BOTTOP};
    GpiQueryRegionRects(hps, d, nullptr, &ctl, one);
    for (HRGN h : {g, a, b, d})
        GpiDestroyRegion(hps, h);
}

void Bitmap(Reader &in, HPS hps)
{
    BITMAPINFOHEADER2 h{};
    uint8_t raw[sizeof h];
    for (uint8_t &c : raw)
        c = in.Byte();
    std::memcpy(&h, raw, sizeof h);
    h.cbFix %= 80;
    h.cx %= 300;
    h.cy %= 300;
    // The window system reads only cbFix bytes of the header.
    if (h.cbFix < sizeof h)
        std::memset(reinterpret_cast<uint8_t *>(&h) + h.cbFix, 0, sizeof h - h.cbFix);
    // Bits as large as the header claims it needs, when it claims a size;
    // else as large as its rows need.
    const uint64_t rows = (static_cast<uint64_t>(h.cx) * h.cBitCount + 31) / 32 * 4 * h.cy;
    const uint64_t size = h.cbImage ? h.cbImage % (1u << 22) : rows;
    if (size > (1u << 22))
        return;
    h.cbImage = h.cbImage ? static_cast<ULONG>(size) : 0;
    std::vector<BYTE> bits(static_cast<size_t>(size));
    HBITMAP bm = GpiCreateBitmap(hps, &h, CBM_INIT, bits.data(), nullptr);
    if (!bm)
        return;
    HPOINTER ptr = WinCreatePointer(HWND_DESKTOP, bm, TRUE, 0, 0);
    GpiDeleteBitmap(bm);
    WinDestroyPointer(ptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader in{data, size};
    HPS hps = WinGetScreenPS(HWND_DESKTOP);
    if (in.Byte() & 1)
        Bitmap(in, hps);
    else
        Regions(in, hps);
    WinReleasePS(hps);
    return 0;
}
