/*
 * dive_blit.cpp - one blit of an image buffer into the framebuffer: nearest
 * pixel scaling from the source rectangle to the destination rectangle,
 * conversion to the desktop's encoding, clipping to the visible rectangles
 * and the desktop, and the line marks.
 *
 * Positions arrive in the window system's upward coordinates and sizes as
 * 32-bit values, so everything is worked out in 64 bits and turned into
 * framebuffer rows (top first) only once clipped to the desktop.
 */
#include <algorithm>
#include <cstring>
#include <limits>

#include "desktop/pixel_convert.h"
#include "dive/dive_state.h"

namespace os2emu::dive {
namespace {

int Narrow(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

ULONG Blit(const ImageBuffer &buffer, const Setup &setup, const BYTE *line_marks, os2emu_DiveBlit &log)
{
    const SETUP_BLITTER &r = setup.record;
    const uint64_t sx = r.ulSrcPosX, sy = r.ulSrcPosY, sw = r.ulSrcWidth, sh = r.ulSrcHeight;
    if (sw == 0 || sh == 0 || sx + sw > buffer.width || sy + sh > buffer.height)
        return DIVE_ERR_SOURCE_RECTANGLE;
    if (setup.source != buffer.encoding)
        return DIVE_ERR_SOURCE_FORMAT;

    log.lines = line_marks ? 1 : 0;
    log.src_x = Narrow(static_cast<int64_t>(sx));
    log.src_y = Narrow(static_cast<int64_t>(sy));
    log.src_w = Narrow(static_cast<int64_t>(sw));
    log.src_h = Narrow(static_cast<int64_t>(sh));
    log.first_line = log.last_line = -1;
    log.marked_lines = 0;
    for (uint64_t y = sy; y < sy + sh; ++y) {
        if (line_marks && !line_marks[y])
            continue;
        if (log.first_line < 0)
            log.first_line = static_cast<int>(y);
        log.last_line = static_cast<int>(y);
        ++log.marked_lines;
    }
    log.visible_rects = static_cast<int>(setup.rects.size());
    log.pixels_written = 0;

    const int64_t dw = r.ulDstWidth, dh = r.ulDstHeight;
    const int64_t left = static_cast<int64_t>(r.lScreenPosX) + r.lDstPosX;
    const int64_t bottom = static_cast<int64_t>(r.lScreenPosY) + r.lDstPosY;
    const int64_t right = left + dw, top = bottom + dh;

    // The palette is read before the framebuffer is held: packing for LUT8
    // takes the palette's own lock.
    desktop::ConvertContext context;
    desktop::Pixels px;
    const desktop::Geometry &g = px.geometry();
    log.dst_x = Narrow(left);
    log.dst_y = Narrow(g.height - top);
    log.dst_w = Narrow(dw);
    log.dst_h = Narrow(dh);
    if (dw == 0 || dh == 0 || log.marked_lines == 0)
        return DIVE_SUCCESS;

    const desktop::RowConverter convert = desktop::ConverterFor(buffer.encoding, g.encoding);
    // The display driver's usual blit: its own encoding, not scaled across.
    const bool plain_rows = buffer.encoding == g.encoding && sw == static_cast<uint64_t>(dw);
    std::vector<uint32_t> columns;
    for (const RECTL &v : setup.rects) {
        const int64_t vl = std::max({left, static_cast<int64_t>(r.lScreenPosX) + v.xLeft, int64_t{0}});
        const int64_t vr = std::min({right, static_cast<int64_t>(r.lScreenPosX) + v.xRight, int64_t{g.width}});
        const int64_t vb = std::max({bottom, static_cast<int64_t>(r.lScreenPosY) + v.yBottom, int64_t{0}});
        const int64_t vt = std::min({top, static_cast<int64_t>(r.lScreenPosY) + v.yTop, int64_t{g.height}});
        if (vl >= vr || vb >= vt)
            continue;
        const size_t n = static_cast<size_t>(vr - vl);
        columns.resize(n);
        for (size_t k = 0; k < n; ++k) {
            const uint64_t i = static_cast<uint64_t>(vl - left) + k;
            columns[k] = static_cast<uint32_t>(sx + i * sw / static_cast<uint64_t>(dw));
        }
        const int64_t first_row = g.height - vt, end_row = g.height - vb;
        const int64_t top_row = g.height - top; // the destination's first row, maybe off the desktop
        for (int64_t row = first_row; row < end_row; ++row) {
            const uint64_t step = static_cast<uint64_t>(row - top_row) * sh / static_cast<uint64_t>(dh);
            const uint64_t src_row = r.fInvert ? sy + sh - 1 - step : sy + step;
            if (line_marks && !line_marks[src_row])
                continue;
            const uint8_t *src = buffer.pixels + src_row * buffer.line_bytes;
            uint8_t *dst = px.Row(static_cast<int>(row)) + static_cast<size_t>(vl) * g.bytes_per_pixel;
            if (plain_rows)
                std::memcpy(dst, src + static_cast<size_t>(columns[0]) * g.bytes_per_pixel, n * g.bytes_per_pixel);
            else
                convert(src, columns.data(), n, dst, context);
            log.pixels_written += static_cast<uint32_t>(n);
        }
    }
    return DIVE_SUCCESS;
}

} // namespace os2emu::dive
