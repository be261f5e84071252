// Overlay conversion: YV12 to 32-bit at one times 640 x 480 and at two times
// from 320 x 240, YV12 to 16-bit at two times, YUY2 to 32-bit at one times and
// the stretch route from 320 x 240 to 400 x 300.  Each beside memcpy of the
// output's bytes and, where the machine has it, libswscale making the same
// pixel layout from the same picture (nearest-neighbour scaling; its range
// expansion makes other pixels, only the time is compared).  Rates are output
// bytes per second, so the ratios read straight off the rows.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "qel.h"

#ifdef QEL_BENCH_HAVE_SWSCALE
extern "C" {
#include <libswscale/swscale.h>
}
#endif

namespace {

struct Case {
    uint32_t format;
    int w, h;      // overlay
    int dw, dh;    // shown at
    int depth;     // display
};

constexpr Case kYv12x1{QEL_YV12_OVERLAY, 640, 480, 640, 480, 32};
constexpr Case kYv12x2{QEL_YV12_OVERLAY, 320, 240, 640, 480, 32};
constexpr Case kYv12x2to16{QEL_YV12_OVERLAY, 320, 240, 640, 480, 16};
constexpr Case kYuy2x1{QEL_YUY2_OVERLAY, 640, 480, 640, 480, 32};
constexpr Case kStretch{QEL_YV12_OVERLAY, 320, 240, 400, 300, 32};

void Noise(uint8_t *p, size_t n, uint32_t seed)
{
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        p[i] = static_cast<uint8_t>(seed >> 24);
    }
}

int64_t OutputBytes(const Case &c) { return int64_t{c.dw} * c.dh * (c.depth == 16 ? 2 : 4); }

void Overlay(benchmark::State &state, const Case &c)
{
    QEL_Surface *display = QEL_CreateRGBSurface(0, c.dw, c.dh, c.depth, 0, 0, 0, 0);
    QEL_Overlay *o = QEL_CreateYUVOverlay(c.w, c.h, c.format, display);
    if (!o) {
        state.SkipWithError("no overlay");
        return;
    }
    Noise(o->pixels[0], static_cast<size_t>(c.w) * c.h * 2, 1);
    QEL_Rect dst{0, 0, static_cast<uint16_t>(c.dw), static_cast<uint16_t>(c.dh)};
    for (auto _ : state) {
        QEL_Rect d = dst;
        QEL_DisplayYUVOverlay(o, &d);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * OutputBytes(c));
    QEL_FreeYUVOverlay(o);
    QEL_FreeSurface(display);
}

void Memcpy(benchmark::State &state, const Case &c)
{
    const size_t n = static_cast<size_t>(OutputBytes(c));
    std::vector<uint8_t> a(n), b(n);
    Noise(a.data(), n, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * OutputBytes(c));
}

#ifdef QEL_BENCH_HAVE_SWSCALE
void Swscale(benchmark::State &state, const Case &c)
{
    const bool planar = c.format == QEL_YV12_OVERLAY;
    const AVPixelFormat in = planar ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUYV422;
    const AVPixelFormat out = c.depth == 16 ? AV_PIX_FMT_RGB565LE : AV_PIX_FMT_BGRA;
    SwsContext *ctx = sws_getContext(c.w, c.h, in, c.dw, c.dh, out, SWS_POINT, nullptr, nullptr, nullptr);
    if (!ctx) {
        state.SkipWithError("libswscale refused the conversion");
        return;
    }
    std::vector<uint8_t> picture(static_cast<size_t>(c.w) * c.h * 2);
    Noise(picture.data(), picture.size(), 1);
    std::vector<uint8_t> target(static_cast<size_t>(OutputBytes(c)));
    const uint8_t *planes[4] = {picture.data(), nullptr, nullptr, nullptr};
    int strides[4] = {planar ? c.w : 2 * c.w, 0, 0, 0};
    if (planar) {
        // The same buffer as the overlay's YV12 planes, handed over as Y, U, V.
        const uint8_t *v = picture.data() + c.w * c.h;
        const uint8_t *u = v + (c.w / 2) * c.h / 2;
        planes[1] = u;
        planes[2] = v;
        strides[1] = strides[2] = c.w / 2;
    }
    uint8_t *dst[4] = {target.data(), nullptr, nullptr, nullptr};
    int dst_strides[4] = {c.dw * (c.depth == 16 ? 2 : 4), 0, 0, 0};
    for (auto _ : state) {
        sws_scale(ctx, planes, strides, 0, c.h, dst, dst_strides);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * OutputBytes(c));
    sws_freeContext(ctx);
}
#endif

#define QEL_OVERLAY_BENCH(name, c)                                                   \
    void BM_##name##_Overlay(benchmark::State &s) { Overlay(s, c); }                 \
    void BM_##name##_Memcpy(benchmark::State &s) { Memcpy(s, c); }                   \
    BENCHMARK(BM_##name##_Overlay);                                                  \
    BENCHMARK(BM_##name##_Memcpy);
#ifdef QEL_BENCH_HAVE_SWSCALE
#define QEL_OVERLAY_PEER(name, c)                                                    \
    void BM_##name##_Swscale(benchmark::State &s) { Swscale(s, c); }                 \
    BENCHMARK(BM_##name##_Swscale);
#else
#define QEL_OVERLAY_PEER(name, c)
#endif

QEL_OVERLAY_BENCH(Yv12To32x1_640x480, kYv12x1)
QEL_OVERLAY_PEER(Yv12To32x1_640x480, kYv12x1)
QEL_OVERLAY_BENCH(Yv12To32x2_320x240, kYv12x2)
QEL_OVERLAY_PEER(Yv12To32x2_320x240, kYv12x2)
QEL_OVERLAY_BENCH(Yv12To16x2_320x240, kYv12x2to16)
QEL_OVERLAY_PEER(Yv12To16x2_320x240, kYv12x2to16)
QEL_OVERLAY_BENCH(Yuy2To32x1_640x480, kYuy2x1)
QEL_OVERLAY_PEER(Yuy2To32x1_640x480, kYuy2x1)
QEL_OVERLAY_BENCH(Yv12To32Stretch_320x240_400x300, kStretch)
QEL_OVERLAY_PEER(Yv12To32Stretch_320x240_400x300, kStretch)

} // namespace
BENCHMARK_MAIN();
