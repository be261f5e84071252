// Blits between every pair of the common formats, plain, colour-keyed, with
// per-surface alpha (100 and the 50 % case) and per-pixel alpha, over widths 1
// to 9 at odd offsets in both surfaces, each pixel compared with the scalar
// reference.  Pixels outside the rectangle must stay as they were.
#include <gtest/gtest.h>

#include <cmath>

#include "blit_reference.h"
#include "platform/video/blit_route.h"
#include "qel_error.h"
#include "surface_helpers.h"

namespace {

using qeltest::Format;
using qeltest::Get;
using qeltest::Put;
using qeltest::SurfacePtr;

// The value of a mode also seeds its random data in RunCase, so inserting or reordering entries
// changes what the later modes are tested with.
enum class Mode { plain, key, alpha100, alpha128, pixel_alpha, key_alpha100 };

const char *Name(Mode m)
{
    switch (m) {
    case Mode::plain: return "plain";
    case Mode::key: return "key";
    case Mode::alpha100: return "alpha100";
    case Mode::alpha128: return "alpha128";
    case Mode::pixel_alpha: return "pixel_alpha";
    default: return "key_alpha100";
    }
}

uint32_t MaskOf(const QEL_PixelFormat *f)
{
    // Four bytes are handled apart because shifting a 32-bit one by 32 is undefined; two bytes
    // give (1 << 16) - 1 = 0xFFFF.
    return f->BytesPerPixel == 4 ? 0xFFFFFFFFu : (1u << (8 * f->BytesPerPixel)) - 1;
}

// The bits a pixel of the format can meaningfully hold.
uint32_t UsedBits(const QEL_PixelFormat *f)
{
    return f->palette ? 0xFFu : (f->Rmask | f->Gmask | f->Bmask | f->Amask);
}

void FillPalette(QEL_Surface *s, uint32_t seed)
{
    qeltest::Lcg rng{seed};
    for (int i = 0; i < 256; ++i) {
        const uint32_t v = rng.Next();
        s->format->palette->colors[i] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), 0};
    }
}

// Random source pixels; a third of them the key, alpha often 0 or 255.
void FillSource(QEL_Surface *s, uint32_t key, bool with_key, qeltest::Lcg &rng)
{
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            uint32_t v = rng.Next() ^ (rng.Next() << 16);
            if (s->format->Amask) {
                const uint32_t pick = rng.Next() % 4;
                const uint32_t alpha = pick == 0 ? 0 : pick == 1 ? 255 : v >> 24;
                v = (v & ~s->format->Amask) | ((alpha << s->format->Ashift) & s->format->Amask);
            }
            if (with_key && rng.Next() % 3 == 0)
                v = key;
            Put(s, x, y, v & UsedBits(s->format));
        }
}

void RunCase(const Format &sf, const Format &df, Mode mode)
{
    qeltest::Lcg rng{0x1234u + static_cast<uint32_t>(mode)};
    for (int w = 1; w <= 9; ++w) {
        // The two start columns move in opposite directions, source 0 to 3 and destination 4 down
        // to 1, so their alignments vary against each other. At most the blit reaches column 11 of
        // a 13-wide source and column 12 of a 14-wide destination, so nothing is clipped and an
        // untouched column remains to check.
        for (int offset = 0; offset < 4; ++offset) {
            SurfacePtr src = qeltest::Make(sf, 13, 3);
            SurfacePtr dst = qeltest::Make(df, 14, 4);
            ASSERT_TRUE(src && dst);
            if (src->format->palette)
                FillPalette(src.get(), 77);
            if (dst->format->palette)
                FillPalette(dst.get(), 99);
            // The key must fit the pixel size and carry no alpha bits; a two-byte format without
            // alpha keeps 0xC3E1 of the constant. A paletted source uses index 7.
            const uint32_t key = src->format->palette ? 7u : (0x00A5C3E1u & MaskOf(src->format) & ~src->format->Amask);
            const bool keyed = mode == Mode::key || mode == Mode::key_alpha100;
            FillSource(src.get(), key, keyed, rng);
            for (int y = 0; y < dst->h; ++y)
                for (int x = 0; x < dst->w; ++x)
                    Put(dst.get(), x, y, (rng.Next() ^ (rng.Next() << 12)) & UsedBits(dst->format));

            if (keyed)
                QEL_SetColorKey(src.get(), QEL_SURFACE_COLORKEY, key);
            // Per-pixel alpha runs with the flag set and the surface alpha at 255. The last branch
            // clears the flag for the plain and keyed modes, because a surface with an alpha mask
            // blends without being asked.
            if (mode == Mode::alpha100 || mode == Mode::key_alpha100)
                QEL_SetAlpha(src.get(), QEL_SURFACE_ALPHA, 100);
            else if (mode == Mode::alpha128)
                QEL_SetAlpha(src.get(), QEL_SURFACE_ALPHA, 128);
            else if (mode == Mode::pixel_alpha)
                QEL_SetAlpha(src.get(), QEL_SURFACE_ALPHA, 255);
            else if (src->format->Amask)
                QEL_SetAlpha(src.get(), 0, 0);

            // A 32-bit surface serves as a plain store here: Put and Get move raw pixel values,
            // which fit whatever the destination format is.
            SurfacePtr before(QEL_CreateRGBSurface(0, dst->w, dst->h, 32, 0, 0, 0, 0));
            for (int y = 0; y < dst->h; ++y)
                for (int x = 0; x < dst->w; ++x)
                    Put(before.get(), x, y, Get(dst.get(), x, y));

            QEL_Rect sr{static_cast<int16_t>(offset), 1, static_cast<uint16_t>(w), 2};
            QEL_Rect dr{static_cast<int16_t>(3 - offset + 1), 1, 0, 0};
            const int rc = QEL_UpperBlit(src.get(), &sr, dst.get(), &dr);

            const bool pal_dst = dst->format->BytesPerPixel == 1;
            const bool blends = (mode != Mode::plain && mode != Mode::key) &&
                                !(mode == Mode::pixel_alpha && !src->format->Amask);
            // The refusal depends on the formats and the mode, not on width or offset, so the
            // first one ends the whole case.
            if (pal_dst && blends && src->format->BytesPerPixel == 1) {
                EXPECT_EQ(rc, -1);
                EXPECT_STREQ(QEL_GetError(), "Blit combination not supported");
                return;
            }
            ASSERT_EQ(rc, 0) << QEL_GetError();

            // This has to follow the blit: identity is read from the map that the blit has just
            // set up, so the reference takes over the route's own decision and does not check it.
            qelref::Setup u{src->format, dst->format, keyed,
                            (src->flags & QEL_SURFACE_ALPHA) != 0, src->map->identity != 0, false};
            if (pal_dst) {
                QEL_Color grid[256];
                for (int i = 0; i < 256; ++i)
                    grid[i] = qelref::GridColor(i);
                // memcmp covers all 256 entries, so a single differing colour makes this false.
                u.grid_palette = std::memcmp(grid, dst->format->palette->colors, sizeof grid) == 0;
            }
            for (int y = 0; y < dst->h; ++y)
                for (int x = 0; x < dst->w; ++x) {
                    const uint32_t old = Get(before.get(), x, y);
                    uint32_t want = old;
                    // Both rectangles start at row 1, so y also names the source row.
                    if (x >= dr.x && x < dr.x + w && y >= 1 && y < 3)
                        want = qelref::Expected(u, Get(src.get(), offset + x - dr.x, y), old);
                    ASSERT_EQ(Get(dst.get(), x, y), want & MaskOf(dst->format))
                        << sf.name << " -> " << df.name << " " << Name(mode) << " w=" << w << " offset=" << offset
                        << " at " << x << "," << y << " src=" << std::hex << Get(src.get(), offset + x - dr.x, y)
                        << " dst=" << old;
                }
        }
    }
}

} // namespace

namespace qeltest {
// googletest finds PrintTo through the namespace of the argument's type, so it has to live in
// qeltest beside Format and not in the unnamed namespace. Messages then show the format's name in
// place of its raw bytes.
void PrintTo(const Format &f, std::ostream *os) { *os << f.name; }
} // namespace qeltest

namespace {

class BlitMatrix : public testing::TestWithParam<std::tuple<Format, Format>> {};

TEST_P(BlitMatrix, EveryModeMatchesTheReference)
{
    const auto &[sf, df] = GetParam();
    for (Mode m : {Mode::plain, Mode::key, Mode::alpha100, Mode::alpha128, Mode::pixel_alpha, Mode::key_alpha100}) {
        if (m == Mode::pixel_alpha && !sf.a)
            continue;
        RunCase(sf, df, m);
        // A failed ASSERT inside RunCase returns from RunCase alone, so without this check the
        // remaining modes would still run.
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(CommonFormats, BlitMatrix,
                         testing::Combine(testing::ValuesIn(qeltest::CommonFormats()),
                                          testing::ValuesIn(qeltest::CommonFormats())),
                         [](const auto &info) {
                             // googletest wants unique test names made of letters, digits and
                             // underscores, so the names from CommonFormats must be distinct and
                             // hold nothing else.
                             return std::string(std::get<0>(info.param).name) + "_to_" + std::get<1>(info.param).name;
                         });

} // namespace
