/*
 * vmi_entry.cpp - "VMIEntry", the video manager's one entry: connections,
 * the chain and the current mode, mode switches, the palette, bit blits and
 * lines into the framebuffer, the pointer and the hardware lock.
 *
 * Every block comes from the caller; lengths, counts and pointers are
 * checked before anything is read through them, and every copy is clipped
 * to the source bitmap and to the desktop.
 */
#include <algorithm>
#include <cstring>

#include "vman/vman_state.h"

namespace os2emu::vman {
namespace {

constexpr ULONG kConnectionHandle = 0x564D4E31; // never 0
// Bounds the rectangles of a blit or hardware request, and the lines of a line packet as well.
constexpr ULONG kMaxRects = 1u << 16;

// Gives null for a missing block or one shorter than its declaration, which the commands answer
// with VMI_ERR_PARAMETER. A longer block is accepted.
template <typename Block>
Block *BlockOf(PVOID p)
{
    auto *b = static_cast<Block *>(p);
    return b && b->ulLength >= sizeof(Block) ? b : nullptr;
}

// The id is a bare ULONG without a length field, so only null can be refused beforehand. An
// unlisted id changes nothing.
ULONG SetMode(State &s, const ULONG *id)
{
    if (!id)
        return VMI_ERR_PARAMETER;
    for (const os2emu_VmanMode &m : s.modes) {
        if (m.id != *id)
            continue;
        desktop::Encoding encoding{};
        desktop::EncodingFromFourcc(m.fourcc, encoding);
        desktop::Reconfigure(m.width, m.height, encoding);
        // Lets CurrentMode pick this mode among others of the same size and encoding.
        s.current_id = m.id;
        s.switches.push_back(m.id);
        return VMI_SUCCESS;
    }
    return VMI_ERR_PARAMETER;
}

// Size and encoding come from the desktop itself, so the answer also holds in a mode that the list
// lacks; only the id then becomes VMI_MODE_UNLISTED.
ULONG QueryCurrent(State &s, VMI_MODEINFO *info)
{
    if (!info)
        return VMI_ERR_PARAMETER;
    const desktop::Geometry g = desktop::Current();
    const os2emu_VmanMode *m = CurrentMode(s);
    FillModeInfo(*info, m ? m->id : VMI_MODE_UNLISTED, g.width, g.height, g.encoding);
    // FillModeInfo kept the caller's length, which may be larger than what was filled in.
    info->ulLength = sizeof(VMI_MODEINFO);
    return VMI_SUCCESS;
}

ULONG Palette(const VMI_PALETTEINFO *p)
{
    // ulFirst is tested before the subtraction, which therefore cannot wrap: from entry 250 at
    // most 6 entries fit. An empty range passes even without entries.
    if (!p || p->ulFlags != VMI_PALETTE_BGR0 || p->ulFirst >= 256 || p->ulCount > 256 - p->ulFirst ||
        (p->ulCount && !p->pEntries))
        return VMI_ERR_PARAMETER;
    uint32_t colours[256];
    for (ULONG i = 0; i < p->ulCount; ++i) {
        // Four bytes an entry, blue first and the fourth ignored: 0x10, 0x20, 0x30 becomes
        // 0x302010.
        const BYTE *e = p->pEntries + 4 * i;
        colours[i] = static_cast<uint32_t>(e[2]) << 16 | static_cast<uint32_t>(e[1]) << 8 | e[0];
    }
    desktop::SetPalette(static_cast<int>(p->ulFirst), static_cast<int>(p->ulCount), colours);
    return VMI_SUCCESS;
}

// Descriptors hang inside a packet and do not pass through BlockOf, so their length is checked
// here.
bool IsScreen(const VMI_BITMAPDESC *b) { return b && b->ulLength >= sizeof *b && b->ulType == VMI_BMAP_SCREEN; }

// Rounds up to whole bytes, so 15 bits take 2.
int BytesOfBpp(ULONG bpp) { return static_cast<int>((bpp + 7) / 8); }

// Without a rectangle the output keeps its zeros from the log's initialisation. The bounds are
// only logged; they do not limit the copy.
void CopyBounds(const VMI_PMRECT *r, int32_t out[4])
{
    if (!r)
        return;
    out[0] = r->xLeft;
    out[1] = r->yBottom;
    out[2] = r->xRight;
    out[3] = r->yTop;
}

// Parameters are checked first, then the hardware lock, then the pixel size. A refused blit writes
// no pixels and leaves the last logged one in place.
ULONG BitBlt(State &s, const VMI_BLTPACKET *p)
{
    if (!p || p->ulRop != VMI_ROP_COPY || p->ulRectCount > kMaxRects)
        return VMI_ERR_PARAMETER;
    const VMI_BITMAPDESC *src = p->pSrcBmap;
    if (!src || src->ulLength < sizeof *src || src->ulType != VMI_BMAP_MEMORY || !src->pBits ||
        !IsScreen(p->pDstBmap))
        return VMI_ERR_PARAMETER;
    if (p->ulRectCount && (!p->pSrcPoints || !p->pDstRects))
        return VMI_ERR_PARAMETER;
    const int bytes = BytesOfBpp(src->ulBpp);
    // Compared in 64 bits, because a width of 0x40000000 at 4 bytes would wrap to 0 in 32 and
    // pass. A scan line may be longer than its pixels, never shorter.
    if (bytes < 1 || bytes > 4 || uint64_t{src->ulScanLineBytes} < uint64_t{src->ulWidth} * bytes)
        return VMI_ERR_PARAMETER;
    if (!s.hardware)
        return VMI_ERR_NO_HARDWARE;

    os2emu_VmanBlit log{};
    log.flags = p->fsFlags;
    log.rect_count = p->ulRectCount;
    log.src_bpp = static_cast<int>(src->ulBpp);
    log.src_width = static_cast<int>(src->ulWidth);
    log.src_height = static_cast<int>(src->ulHeight);
    CopyBounds(p->pSrcBounds, log.src_bounds);
    CopyBounds(p->pDstBounds, log.dst_bounds);
    {
        // Lives in a block of its own, so it is gone before the log is stored.
        desktop::Pixels px;
        const desktop::Geometry &g = px.geometry();
        // Rows are copied as raw bytes without conversion, so both sides need the same pixel size.
        if (g.bytes_per_pixel != bytes)
            return VMI_ERR_FORMAT;
        const auto *bits = static_cast<const uint8_t *>(src->pBits);
        for (ULONG i = 0; i < p->ulRectCount; ++i) {
            const VMI_POINT &from = p->pSrcPoints[i];
            const VMI_RECT &to = p->pDstRects[i];
            // Widened to 64 bits so that the clipping sums cannot overflow on extreme coordinates.
            int64_t sx = from.x, sy = from.y, dx = to.x, dy = to.y, w = to.cx, h = to.cy;
            // Clip on each side against both bitmaps, moving source and
            // destination together.
            auto cut_start = [](int64_t &a, int64_t &b, int64_t &len, int64_t least_a, int64_t least_b) {
                // The larger overhang decides: source -3, destination -5 and length 20 cut 5,
                // giving 2, 0 and 15.
                const int64_t cut = std::max({int64_t{0}, least_a - a, least_b - b});
                a += cut;
                b += cut;
                len -= cut;
            };
            cut_start(sx, dx, w, 0, 0);
            cut_start(sy, dy, h, 0, 0);
            // Needs the starts already cut. In that example a source 10 wide leaves 8; a start
            // beyond either bitmap gives a negative length, skipped below.
            w = std::min({w, int64_t{src->ulWidth} - sx, int64_t{g.width} - dx});
            h = std::min({h, int64_t{src->ulHeight} - sy, int64_t{g.height} - dy});
            if (w <= 0 || h <= 0)
                continue;
            for (int64_t row = 0; row < h; ++row)
                std::memcpy(px.Row(static_cast<int>(dy + row)) + dx * bytes,
                            bits + static_cast<size_t>(sy + row) * src->ulScanLineBytes + sx * bytes,
                            static_cast<size_t>(w) * bytes);
            log.pixels_written += static_cast<uint32_t>(w * h);
        }
    }
    s.have_blit = true;
    s.last_blit = log;
    // The lists are logged as the caller gave them, before clipping; pixels_written tells what was
    // really copied.
    s.last_points.assign(p->pSrcPoints, p->pSrcPoints + p->ulRectCount);
    s.last_rects.assign(p->pDstRects, p->pDstRects + p->ulRectCount);
    return VMI_SUCCESS;
}

ULONG Lines(State &s, const VMI_LINEPACKET *p)
{
    if (!p || !IsScreen(p->pDstBmap) || p->ulLineCount > kMaxRects || (p->ulLineCount && !p->pLines))
        return VMI_ERR_PARAMETER;
    // Only horizontal lines are taken. The whole list is checked before drawing, so a refused
    // packet leaves no part of itself on the screen.
    for (ULONG i = 0; i < p->ulLineCount; ++i)
        if (p->pLines[i].y0 != p->pLines[i].y1)
            return VMI_ERR_PARAMETER;
    if (!s.hardware)
        return VMI_ERR_NO_HARDWARE;
    desktop::Pixels px;
    const desktop::Geometry &g = px.geometry();
    for (ULONG i = 0; i < p->ulLineCount; ++i) {
        const VMI_LINE &l = p->pLines[i];
        if (l.y0 < 0 || l.y0 >= g.height)
            continue;
        // The ends may come in either order and both are drawn: 5 to -2 fills columns 0 to 5. A
        // line wholly outside gives x0 above x1 and draws nothing.
        const int64_t x0 = std::max<int64_t>(std::min(l.x0, l.x1), 0);
        const int64_t x1 = std::min<int64_t>(std::max(l.x0, l.x1), g.width - 1);
        for (int64_t x = x0; x <= x1; ++x)
            px.Put(static_cast<int>(x), l.y0, p->ulColor);
    }
    return VMI_SUCCESS;
}

ULONG RequestHardware(State &s, const VMI_HWREQUEST *p)
{
    if (!p)
        return VMI_ERR_PARAMETER;
    // Releasing succeeds even when the lock is not held, and its rectangles are not looked at.
    if (!p->fRequest) {
        s.hardware = false;
        return VMI_SUCCESS;
    }
    if (p->ulRectCount > kMaxRects || (p->ulRectCount && !p->pRects))
        return VMI_ERR_PARAMETER;
    // One flag serves all connections, so a second request is busy even from the holder.
    if (s.hardware)
        return VMI_ERR_BUSY;
    s.hardware = true;
    s.have_exclusion = true;
    s.last_exclusion.assign(p->pRects, p->pRects + p->ulRectCount);
    return VMI_SUCCESS;
}

ULONG Dispatch(State &s, ULONG command, PVOID in, PVOID out)
{
    // Handled before the connection check, since it is the command that makes the first
    // connection. A bad block is not counted.
    if (command == VMI_CMD_INIT) {
        auto *info = BlockOf<VMI_INITINFO>(out);
        if (!info)
            return VMI_ERR_PARAMETER;
        ++s.connections;
        info->hConnection = kConnectionHandle;
        return VMI_SUCCESS;
    }
    if (s.connections == 0)
        return VMI_ERR_NOT_OPEN;
    switch (command) {
    // The check above keeps the count from going below zero. The hardware lock is not released
    // here.
    case VMI_CMD_TERMINATE: --s.connections; return VMI_SUCCESS;
    case VMI_CMD_QUERYCHAININFO: {
        auto *q = BlockOf<VMI_CHAINQUERY>(out);
        if (!q)
            return VMI_ERR_PARAMETER;
        // The chain stays owned by the state, and is null with success when the mode list is
        // empty.
        q->pChain = BuildChain(s);
        return VMI_SUCCESS;
    }
    case VMI_CMD_QUERYCURRENTMODE: return QueryCurrent(s, BlockOf<VMI_MODEINFO>(out));
    case VMI_CMD_SETMODE: return SetMode(s, static_cast<const ULONG *>(in));
    case VMI_CMD_PALETTE: return Palette(BlockOf<VMI_PALETTEINFO>(in));
    case VMI_CMD_BITBLT: return BitBlt(s, BlockOf<VMI_BLTPACKET>(in));
    case VMI_CMD_LINE: return Lines(s, BlockOf<VMI_LINEPACKET>(in));
    case VMI_CMD_POINTERVISIBLE: {
        auto *v = BlockOf<VMI_POINTERVIS>(in);
        if (!v)
            return VMI_ERR_PARAMETER;
        s.pointer_visible = v->fVisible != 0;
        return VMI_SUCCESS;
    }
    case VMI_CMD_REQUESTHW: return RequestHardware(s, BlockOf<VMI_HWREQUEST>(in));
    default: return VMI_ERR_UNKNOWN_COMMAND;
    }
}

// Holds the mutex for the whole command, so the functions below it must not lock it again. Every
// call is counted, even one refused afterwards.
ULONG APIENTRY Entry(ULONG connection, ULONG command, PVOID in, PVOID out)
{
    State &s = S();
    std::lock_guard g(s.m);
    s.calls.Add(command);
    uint32_t rc = 0;
    // An injected failure comes before any check or effect, so the command leaves the rest of the
    // state alone.
    if (s.failures.Take(command, rc))
        return rc;
    if (connection != 0)
        return VMI_ERR_PARAMETER;
    rc = Dispatch(s, command, in, out);
    if (rc == VMI_SUCCESS)
        s.successes.Add(command);
    return rc;
}

} // namespace

// Takes the mutex itself; a caller already holding it would deadlock.
bool Present()
{
    State &s = S();
    std::lock_guard g(s.m);
    return s.present;
}

PFN EntryNamed(const char *name)
{
    // Through void (*)(void), the type that stands for any function.
    PFNVMIENTRY entry = &Entry;
    return name && std::strcmp(name, "VMIEntry") == 0 ? reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(entry))
                                                       : nullptr;
}

} // namespace os2emu::vman
