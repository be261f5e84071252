// Where pictures land: placement, scaling and a visible region through the
// overlay onto the caller's surface, the display callback, filter swaps, the
// visible region cut to the picture, and the failures of attaching a
// display.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "sound/mpeg_video/video_test_support.h"
#include "sound/mpeg/video/video_filters.h"
#include "sound/support/sound_test_support.h"
#include "support/eventually.h"
#include "vplay_support.h"

namespace {

using namespace vplay_test;

constexpr const char *kStream = "mpeg/ipb_176x144.m1v";
constexpr int kW = 176, kH = 144;
constexpr uint32_t kBackground = 0x123456;

class Display : public vantu_test::LibraryTest {};

// The first picture shown at its own size in the top-left corner of a
// surface of its size: what every other placement is compared with.
SurfacePtr Reference()
{
    Viewed v(kStream, kBackground);
    EXPECT_TRUE(v.attached);
    MOVLA_RenderFrameNumber(v.handle(), 0);
    return std::move(v.surface);
}

// Every pixel of the surface is the reference's pixel that `from` names for
// it, or the background where `from` names none.
template <typename From>
void ExpectPicture(const QEL_Surface *s, const QEL_Surface *ref, From from)
{
    int wrong = 0;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            int rx, ry;
            const uint32_t want = from(x, y, &rx, &ry) ? PixelAt(ref, rx, ry) : kBackground;
            if (PixelAt(s, x, y) != want && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << PixelAt(s, x, y) << " not "
                              << want;
        }
    EXPECT_EQ(wrong, 0);
}

struct Shown {
    std::mutex lock;
    QEL_Surface *surface = nullptr;
    int x = -1, y = -1, w = -1, h = -1, calls = 0;
};
Shown g_shown;

int RecordDisplay(QEL_Surface *surface, int x, int y, int w, int h)
{
    std::lock_guard<std::mutex> g(g_shown.lock);
    g_shown.surface = surface;
    g_shown.x = x;
    g_shown.y = y;
    g_shown.w = w;
    g_shown.h = h;
    ++g_shown.calls;
    return 0;
}

TEST_F(Display, PlacedScaledAndCutPicturesLandWhereAsked)
{
    const SurfacePtr ref = Reference();
    ASSERT_NE(PixelAt(ref.get(), 10, 10), kBackground);
    g_shown.calls = 0;
    QEL_Mutex *mutex = QEL_CreateMutex();

    // At its own size, placed; the size set before the display is kept.
    {
        Player p(kStream);
        SurfacePtr s = RgbSurface(400, 300, kBackground);
        MOVLA_ScaleTo(p.handle(), kW, kH);
        MOVLA_PlaceDisplay(p.handle(), 20, 30);
        ASSERT_TRUE(MOVLA_AttachDisplay(p.handle(), s.get(), mutex, RecordDisplay));
        MOVLA_RenderFrameNumber(p.handle(), 0);
        ExpectPicture(s.get(), ref.get(), [](int x, int y, int *rx, int *ry) {
            *rx = x - 20;
            *ry = y - 30;
            return *rx >= 0 && *rx < kW && *ry >= 0 && *ry < kH;
        });
        std::lock_guard<std::mutex> g(g_shown.lock);
        EXPECT_EQ(g_shown.calls, 1);
        EXPECT_EQ(g_shown.surface, s.get());
        EXPECT_EQ(g_shown.x, 20);
        EXPECT_EQ(g_shown.y, 30);
        EXPECT_EQ(g_shown.w, kW);
        EXPECT_EQ(g_shown.h, kH);
    }
    // Twice its size: every pixel a 2 x 2 block.
    {
        Player p(kStream);
        SurfacePtr s = RgbSurface(400, 300, kBackground);
        ASSERT_TRUE(MOVLA_AttachDisplay(p.handle(), s.get(), mutex, nullptr));
        MOVLA_ScaleBy(p.handle(), 2);
        MOVLA_PlaceDisplay(p.handle(), 10, 5);
        MOVLA_RenderFrameNumber(p.handle(), 0);
        ExpectPicture(s.get(), ref.get(), [](int x, int y, int *rx, int *ry) {
            *rx = (x - 10) / 2;
            *ry = (y - 5) / 2;
            return x >= 10 && x < 10 + 2 * kW && y >= 5 && y < 5 + 2 * kH;
        });
    }
    // A visible region at even coordinates: the picture's part, at the
    // corner of the destination.
    {
        Player p(kStream);
        SurfacePtr s = RgbSurface(100, 80, kBackground);
        ASSERT_TRUE(MOVLA_AttachDisplay(p.handle(), s.get(), mutex, nullptr));
        MOVLA_SetVisibleRegion(p.handle(), 16, 8, 64, 48);
        MOVLA_ScaleTo(p.handle(), 64, 48);
        MOVLA_RenderFrameNumber(p.handle(), 0);
        ExpectPicture(s.get(), ref.get(), [](int x, int y, int *rx, int *ry) {
            *rx = 16 + x;
            *ry = 8 + y;
            return x < 64 && y < 48;
        });
    }
    QEL_DestroyMutex(mutex);
}

TEST_F(Display, VisibleRegionIsCutToThePaddedPicture)
{
    Player p("mpeg/ipb_200x120.m1v");   // padded 208 x 128
    SurfacePtr s = RgbSurface(208, 128);
    ASSERT_TRUE(MOVLA_AttachDisplay(p.handle(), s.get(), nullptr, nullptr));
    const struct {
        int x, y, w, h;
        QEL_Rect cut;
    } rows[] = {
        {-8, -4, 400, 300, {0, 0, 208, 128}},
        {200, 120, 64, 64, {200, 120, 8, 8}},
        {10, 20, 30, 40, {10, 20, 30, 40}},
        {300, 0, 10, 10, {208, 0, 0, 10}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.w << "x" << r.h);
        MOVLA_SetVisibleRegion(p.handle(), r.x, r.y, r.w, r.h);
        const QEL_Rect got = p.video()->VisibleRegion();
        EXPECT_EQ(got.x, r.cut.x);
        EXPECT_EQ(got.y, r.cut.y);
        EXPECT_EQ(got.w, r.cut.w);
        EXPECT_EQ(got.h, r.cut.h);
    }
    // After an empty region there is no overlay: pictures are decoded and
    // paced, and nothing is shown.
    Capture capture;
    MOVLA_Filter *previous = MOVLA_SetVideoFilter(p.handle(), capture.NewFilter());
    previous->destroy(previous);
    MOVLA_RenderFrameNumber(p.handle(), 3);
    EXPECT_EQ(capture.Count(), 0u);
    EXPECT_EQ(p.video()->Decoder()->frame_number, 4);
}

TEST_F(Display, FilterSwapsHandOverTheFilterThatWasInstalled)
{
    static int destroyed = 0;
    destroyed = 0;
    const auto make = [] {
        MOVLA_Filter *f = MOVLA_CreateNullFilter();
        f->destroy = [](MOVLA_Filter *self) {
            ++destroyed;
            MOVLA_FreeFilter(self);
        };
        return f;
    };
    MOVLA_Filter *first = make(), *second = make();
    {
        Player p(kStream);
        SurfacePtr s = RgbSurface(kW, kH, kBackground);
        ASSERT_TRUE(MOVLA_AttachDisplay(p.handle(), s.get(), nullptr, nullptr));
        MOVLA_Filter *null_filter = MOVLA_SetVideoFilter(p.handle(), first);
        ASSERT_NE(null_filter, nullptr);
        EXPECT_EQ(null_filter->run, MOVLA_NullFilterRun);
        MOVLA_FreeFilter(null_filter);
        EXPECT_EQ(MOVLA_SetVideoFilter(p.handle(), second), first);
        first->destroy(first);
        EXPECT_EQ(destroyed, 1);
        // With no filter the overlay is shown as it stands.
        EXPECT_EQ(MOVLA_SetVideoFilter(p.handle(), nullptr), second);
        MOVLA_RenderFrameNumber(p.handle(), 0);
        EXPECT_EQ(MOVLA_SetVideoFilter(p.handle(), second), nullptr);
    }
    // Closing the player destroyed only the filter it held.
    EXPECT_EQ(destroyed, 2);
}

TEST_F(Display, AttachingADisplayFails)
{
    // An 8-bit surface takes no YUV overlay: no decoder is made.
    {
        Player p(kStream);
        QEL_Surface *s = QEL_CreateRGBSurface(0, kW, kH, 8, 0, 0, 0, 0);
        EXPECT_FALSE(MOVLA_AttachDisplay(p.handle(), s, nullptr, nullptr));
        EXPECT_EQ(p.video()->Decoder(), nullptr);
        EXPECT_EQ(p.video()->GetState(), -1);
        QEL_FreeSurface(s);
    }
    // A group of pictures before the first sequence header (in the queue
    // itself: the demultiplexer of a bare stream starts at its header): the
    // probe finds the header behind it, the decoder does not accept it.
    {
        Bytes data = {0, 0, 1, 0xB8, 0, 8, 0, 0};
        const Bytes stream = vantu_test::ReadFile(kStream);
        data.insert(data.end(), stream.begin(), stream.end());
        auto queue = video_test::QueueOf(data);
        MPEGvideo part(queue.get());
        EXPECT_FALSE(part.Error().WasError());
        EXPECT_EQ(part.Width(), kW);
        SurfacePtr s = RgbSurface(kW, kH);
        EXPECT_FALSE(part.AttachDisplay(s.get(), nullptr, nullptr));
        EXPECT_STREQ(part.Error().TheError(), "Not an MPEG video stream");
        // Playing what the decoder cannot show ends instead of spinning.
        FollowVideo clock(&part);
        part.SetClockSource(&clock);
        part.Start();
        EXPECT_TRUE(qeltest::Eventually([&] { return part.GetState() == 0; }));
    }
}

// A sequence header cut inside its size field is no sequence header.
TEST_F(Display, ProbeNeedsTheWholeSizeField)
{
    for (size_t keep : {4u, 6u, 7u}) {
        const Bytes data = {0, 0, 1, 0xB3, 0x0B, 0x00, 0x90, 0x23};
        auto queue = video_test::QueueOf(Bytes(data.begin(), data.begin() + ptrdiff_t(keep)));
        MPEGvideo part(queue.get());
        EXPECT_STREQ(part.Error().TheError(), "Not a valid MPEG video stream") << keep;
        EXPECT_EQ(part.Width(), 0);
    }
    auto queue = video_test::QueueOf({0, 0, 1, 0xB3, 0x0B, 0x00, 0x90, 0x23});
    MPEGvideo part(queue.get());
    EXPECT_FALSE(part.Error().WasError());
    EXPECT_EQ(part.Width(), 176);
    EXPECT_EQ(part.Height(), 144);
    EXPECT_FLOAT_EQ(part.FrameRate(), 25.0f);
}

// What a filter is given besides the pixels, by what its flags ask for: the
// picture's macroblock quantisers, and each pixel's error estimate from the
// noise of the non-intra matrix at its place in the block (row x mod 8,
// column y mod 8) scaled by its macroblock's quantiser.
struct InfoSeen {
    bool qscale = false, error = false;
    std::vector<uint16_t> q, e;
};

void RecordInfo(QEL_Overlay *, QEL_Overlay *, QEL_Rect *, MOVLA_FilterInfo *info, void *data)
{
    auto *seen = static_cast<InfoSeen *>(data);
    seen->qscale = info->mb_qscale != nullptr;
    seen->error = info->pixel_error != nullptr;
    if (info->mb_qscale)
        seen->q.assign(info->mb_qscale, info->mb_qscale + (kW / 16) * (kH / 16));
    if (info->pixel_error)
        seen->e.assign(info->pixel_error, info->pixel_error + kW * kH);
}

TEST_F(Display, FiltersGetTheInformationTheirFlagsAskFor)
{
    for (uint32_t flags = 0; flags < 4; ++flags) {
        SCOPED_TRACE(testing::Message() << "flags " << flags);
        Player p(kStream);
        SurfacePtr s = RgbSurface(kW, kH);
        ASSERT_TRUE(MOVLA_AttachDisplay(p.handle(), s.get(), nullptr, nullptr));
        InfoSeen seen;
        MOVLA_Filter *f = MOVLA_CreateNullFilter();
        f->flags = flags;
        f->run = RecordInfo;
        f->data = &seen;
        MOVLA_Filter *previous = MOVLA_SetVideoFilter(p.handle(), f);
        previous->destroy(previous);
        MOVLA_RenderFrameNumber(p.handle(), 1);   // a B picture: coded macroblocks
        f->data = nullptr;                        // not the filter's to free
        EXPECT_EQ(seen.qscale, (flags & MOVLA_FILTER_WANTS_QSCALE) != 0);
        EXPECT_EQ(seen.error, (flags & MOVLA_FILTER_WANTS_ERROR) != 0);
        if (flags != 3)
            continue;
        ASSERT_EQ(seen.q.size(), size_t(kW / 16 * (kH / 16)));
        EXPECT_TRUE(std::any_of(seen.q.begin(), seen.q.end(), [](uint16_t q) { return q > 0 && q < 32; }));
        const int16_t *noise = p.video()->Decoder()->noise_base;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int32_t product = int32_t(noise[(x % 8) * 8 + y % 8]) * seen.q[size_t(y / 16 * (kW / 16) + x / 16)];
                ASSERT_EQ(seen.e[size_t(y * kW + x)], uint16_t(uint32_t(product) >> 8)) << x << ", " << y;
            }
    }
}

// Region changes, placement and scaling from the caller's thread while the
// decode thread shows pictures under the same display mutex: the overlay is
// replaced only between pictures (no lock-order inversion, no picture shown
// through a freed overlay).
TEST_F(Display, RegionChangesWhilePlaying)
{
    Player p(kStream);
    SurfacePtr s = RgbSurface(400, 300);
    QEL_Mutex *mutex = QEL_CreateMutex();
    ASSERT_TRUE(MOVLA_AttachDisplay(p.handle(), s.get(), mutex, RecordDisplay));
    Capture capture;
    CaptureInto(p, capture);
    FollowVideo clock(p.video());
    p.video()->SetClockSource(&clock);
    for (int round = 0; round < 3; ++round) {
        MOVLA_ReturnToStart(p.handle());
        MOVLA_Start(p.handle());
        for (int i = 0; MOVLA_GetState(p.handle()) == 1 && i < 100000; ++i) {
            MOVLA_SetVisibleRegion(p.handle(), (i % 4) * 8, (i % 3) * 8, 64 + (i % 5) * 16, 48 + (i % 2) * 32);
            MOVLA_PlaceDisplay(p.handle(), i % 50, i % 40);
            MOVLA_ScaleTo(p.handle(), 64 + i % 100, 48 + i % 80);
        }
        ASSERT_TRUE(PlaysToTheEnd(p.handle()));
    }
    MOVLA_Halt(p.handle());
    // Every picture was shown, each through the region in force then.
    EXPECT_EQ(capture.Count(), 3u * 24u);
    QEL_DestroyMutex(mutex);
}

} // namespace
