// Full-screen (640 x 480) blits beside memcpy of the same rows, and beside
// pixman's OVER where the machine has pixman (per-pixel alpha, and an opaque
// source through a constant mask for the per-surface alpha).  Each benchmark
// reports bytes of destination per second; the program runs them repeated and
// interleaved and prints the ratios of the medians at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/support/ratios.h"
#include "qel_video.h"

#ifdef QEL_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

// Every surface here is this size except the stretch source, which is half of it each way. One
// pass into a 32-bit destination therefore counts 640 * 480 * 4 = 1,228,800 bytes.
constexpr int kW = 640, kH = 480;

// Owns the surface and frees it when the benchmark function returns. Do not copy a Surf: both
// copies would free the same surface.
struct Surf {
    QEL_Surface *s;
    explicit Surf(QEL_Surface *p) : s(p) {}
    ~Surf() { QEL_FreeSurface(s); }
};

// Fills whole rows up to the pitch, padding included, from a generator that depends only on the
// seed. Benchmarks to be compared must use equal seeds and an equal alpha_spread to work on the
// same picture.
void Noise(QEL_Surface *s, uint32_t seed, bool alpha_spread = false)
{
    uint32_t v = seed;
    for (int y = 0; y < s->h; ++y) {
        auto *row = static_cast<uint8_t *>(s->pixels) + y * s->pitch;
        for (int x = 0; x < s->pitch; ++x) {
            v = v * 1664525u + 1013904223u;
            // The top byte is taken because the low bits of such a generator repeat after short
            // periods.
            row[x] = static_cast<uint8_t>(v >> 24);
        }
        // Overwrites the alpha byte so that neighbouring pixels cycle through transparent, opaque
        // and in between, leaving no long runs of one kind. In row 0, x = 0 gets 0, x = 1 gets 255
        // (7 % 3 is 1) and x = 302 gets 46, the low byte of x.
        if (alpha_spread && s->format->BytesPerPixel == 4)
            for (int x = 0; x < s->w; ++x)
                row[4 * x + 3] = static_cast<uint8_t>((x * 7 + y) % 3 == 0 ? 0 : (x * 7 + y) % 3 == 1 ? 255 : x);
    }
}

QEL_Surface *Xrgb() { return QEL_CreateRGBSurface(0, kW, kH, 32, 0xFF0000, 0xFF00, 0xFF, 0); }
QEL_Surface *Argb() { return QEL_CreateRGBSurface(0, kW, kH, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000); }

void Finish(benchmark::State &state, const QEL_Surface *dst)
{
    // Counts destination pixels whatever the source depth, and leaves out row padding. This sets
    // the bytes_per_second counter that the ratios are made from, so it has to follow the timing
    // loop, when the iteration count is final.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * dst->h * dst->w * dst->format->BytesPerPixel);
}

void Blit(benchmark::State &state, QEL_Surface *src, QEL_Surface *dst)
{
    for (auto _ : state) {
        // Made anew for each pass, so that nothing the blit may write into it carries over. The
        // destination pixels are not refilled: from the second pass on, a blend works on the
        // result of the one before.
        QEL_Rect d{0, 0, 0, 0};
        QEL_UpperBlit(src, nullptr, dst, &d);
        benchmark::ClobberMemory();
    }
    Finish(state, dst);
}

void BM_MemcpyRows32(benchmark::State &state)
{
    Surf a(Xrgb()), b(Xrgb());
    Noise(a.s, 1);
    for (auto _ : state) {
        for (int y = 0; y < kH; ++y)
            std::memcpy(static_cast<uint8_t *>(b.s->pixels) + y * b.s->pitch,
                        static_cast<uint8_t *>(a.s->pixels) + y * a.s->pitch, kW * 4);
        benchmark::ClobberMemory();
    }
    Finish(state, b.s);
}

void BM_Blit32to32Same(benchmark::State &state)
{
    Surf a(Xrgb()), b(Xrgb());
    Noise(a.s, 1);
    Blit(state, a.s, b.s);
}

void BM_Blit8to32(benchmark::State &state)
{
    Surf a(QEL_CreateRGBSurface(0, kW, kH, 8, 0, 0, 0, 0)), b(Xrgb());
    Noise(a.s, 2);
    // The noise bytes serve as palette indices, so all 256 entries need a colour. The blue value
    // wraps at 256: entry 100 becomes {100, 155, 44}.
    for (int i = 0; i < 256; ++i)
        a.s->format->palette->colors[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
    Blit(state, a.s, b.s);
}

void BM_Blit32to565(benchmark::State &state)
{
    Surf a(Xrgb()), b(QEL_CreateRGBSurface(0, kW, kH, 16, 0xF800, 0x07E0, 0x001F, 0));
    Noise(a.s, 3);
    Blit(state, a.s, b.s);
}

void BM_PixelAlphaARGBtoXRGB(benchmark::State &state)
{
    Surf a(Argb()), b(Xrgb());
    // Seeds 4 and 5 and the alpha spread match BM_PixmanOver, which this is divided by.
    Noise(a.s, 4, true);
    Noise(b.s, 5);
    Blit(state, a.s, b.s);
}

void BM_SurfaceAlpha128(benchmark::State &state)
{
    Surf a(Xrgb()), b(Xrgb());
    Noise(a.s, 6);
    Noise(b.s, 7);
    QEL_SetAlpha(a.s, QEL_SURFACE_ALPHA, 128);
    Blit(state, a.s, b.s);
}

void BM_SurfaceAlpha100(benchmark::State &state)
{
    Surf a(Xrgb()), b(Xrgb());
    Noise(a.s, 6);
    Noise(b.s, 7);
    // Alpha 100 and seeds 6 and 7 must stay the same as in BM_PixmanOverConstMask100, or the
    // printed ratio compares different work.
    QEL_SetAlpha(a.s, QEL_SURFACE_ALPHA, 100);
    Blit(state, a.s, b.s);
}

// A sprite that is mostly its key colour: a ring and a few bars visible.
QEL_Surface *Sprite()
{
    QEL_Surface *s = Xrgb();
    QEL_FillRect(s, nullptr, 0xFF00FF);
    for (int y = 0; y < kH; ++y) {
        auto *row = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(s->pixels) + y * s->pitch);
        for (int x = 0; x < kW; ++x) {
            const int dx = x - kW / 2, dy = y - kH / 2;
            const int r2 = dx * dx + dy * dy;
            // The ring lies strictly between radius 180 and 190 around the centre: (505, 240) is
            // 185 away and visible. The bars are the first 4 rows of every 60, in stretches of 50
            // pixels starting every 200, the last one cut to 40 by the right edge.
            if ((r2 > 180 * 180 && r2 < 190 * 190) || (y % 60 < 4 && x % 200 < 50))
                row[x] = 0x102030u + static_cast<uint32_t>(x * y);
        }
    }
    return s;
}

void KeyBlit(benchmark::State &state, bool rle)
{
    Surf a(Sprite()), b(Xrgb());
    // The key must equal the colour Sprite() fills with, otherwise the background would be copied
    // too. Only the RLE flag differs between the two benchmarks.
    QEL_SetColorKey(a.s, QEL_SURFACE_COLORKEY | (rle ? QEL_SURFACE_RLE_OK : 0), 0xFF00FF);
    Blit(state, a.s, b.s);
}

void BM_ColorKeyPlain(benchmark::State &state) { KeyBlit(state, false); }
void BM_ColorKeyRle(benchmark::State &state) { KeyBlit(state, true); }

void BM_FillRect32(benchmark::State &state)
{
    Surf b(Xrgb());
    for (auto _ : state) {
        QEL_FillRect(b.s, nullptr, 0x336699);
        benchmark::ClobberMemory();
    }
    Finish(state, b.s);
}

void BM_SoftStretch2x(benchmark::State &state)
{
    // The source has a quarter of the destination's pixels, yet the rate still counts the bytes
    // written to the full-size destination.
    Surf a(QEL_CreateRGBSurface(0, kW / 2, kH / 2, 32, 0, 0, 0, 0)), b(Xrgb());
    Noise(a.s, 8);
    for (auto _ : state) {
        QEL_SoftStretch(a.s, nullptr, b.s, nullptr);
        benchmark::ClobberMemory();
    }
    Finish(state, b.s);
}

#ifdef QEL_HAVE_PIXMAN
void BM_PixmanOver(benchmark::State &state)
{
    Surf a(Argb()), b(Xrgb());
    Noise(a.s, 4, true);
    Noise(b.s, 5);
    // The pixman images use the surfaces' own pixels without copying them, so they are released
    // below while a and b still exist.
    pixman_image_t *src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, static_cast<uint32_t *>(a.s->pixels), a.s->pitch);
    pixman_image_t *dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, static_cast<uint32_t *>(b.s->pixels), b.s->pitch);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    Finish(state, b.s);
}
BENCHMARK(BM_PixmanOver);

// What the per-surface alpha blit does: an opaque source over the destination
// through a mask of one alpha everywhere.
void BM_PixmanOverConstMask100(benchmark::State &state)
{
    Surf a(Xrgb()), b(Xrgb());
    Noise(a.s, 6);
    Noise(b.s, 7);
    pixman_image_t *src = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, static_cast<uint32_t *>(a.s->pixels), a.s->pitch);
    pixman_image_t *dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, static_cast<uint32_t *>(b.s->pixels), b.s->pitch);
    // pixman colours have 16 bits a channel. Multiplying by 257 maps 0..255 onto 0..65535, so 100
    // becomes 25700. Only the alpha of this mask takes part in the blend.
    const pixman_color_t alpha = {0, 0, 0, 100 * 257};
    pixman_image_t *mask = pixman_image_create_solid_fill(&alpha);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(mask);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    Finish(state, b.s);
}
BENCHMARK(BM_PixmanOverConstMask100);
#endif

BENCHMARK(BM_MemcpyRows32);
BENCHMARK(BM_Blit32to32Same);
BENCHMARK(BM_Blit8to32);
BENCHMARK(BM_Blit32to565);
BENCHMARK(BM_PixelAlphaARGBtoXRGB);
BENCHMARK(BM_SurfaceAlpha128);
BENCHMARK(BM_SurfaceAlpha100);
BENCHMARK(BM_ColorKeyPlain);
BENCHMARK(BM_ColorKeyRle);
BENCHMARK(BM_FillRect32);
BENCHMARK(BM_SoftStretch2x);

} // namespace

int main(int argc, char **argv)
{
#ifndef QEL_HAVE_PIXMAN
    std::printf("bench_video: built without pixman; its peers are left out\n");
#endif
    // Must finish before the ratios are printed, as it records the medians that PrintRatio looks
    // up. With seven repetitions the median is the fourth fastest run.
    bench_ratios::RunInterleaved(argc, argv, 7);
    std::printf("\n");
    using bench_ratios::PrintRatio;
    // The strings must match the benchmark function names exactly; a name with no recorded rate
    // prints as not measured. That is also what the two pixman lines show in a build without
    // pixman, or when a filter leaves out either side.
    PrintRatio("BM_Blit32to32Same", "BM_MemcpyRows32", "plain copy");
    PrintRatio("BM_SurfaceAlpha128", "BM_MemcpyRows32", "alpha 128");
    // Above 1.00 our blit is the faster one. The target is only text in the output: a lower ratio
    // does not change the exit code.
    PrintRatio("BM_SurfaceAlpha100", "BM_PixmanOverConstMask100", "target at least 1.00");
    PrintRatio("BM_PixelAlphaARGBtoXRGB", "BM_PixmanOver", "per-pixel alpha");
    benchmark::Shutdown();
    return 0;
}
