// The operations that step the decoder on the caller's thread: rendering a
// chosen picture (forward, and backward from the start), the last picture,
// skipping seconds; each halts a playing part first.  And a halt that comes
// right after a start.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "os2emu/control.h"
#include "sound/mpeg/mpeg_stream_builder.h"
#include "sound/mpeg_video/video_stream_writer.h"
#include "sound/support/sound_test_support.h"
#include "support/eventually.h"
#include "vplay_support.h"

namespace {

using namespace vplay_test;

constexpr const char *kStream = "mpeg/ipb_176x144.m1v";   // 24 pictures, IBBP...
constexpr int kW = 176, kH = 144;

class Render : public vantu_test::LibraryTest {
protected:
    void SetUp() override
    {
        vantu_test::LibraryTest::SetUp();
        pictures_ = AllPictures(kStream);
        ASSERT_EQ(pictures_.size(), 24u);
    }
    void TearDown() override
    {
        os2emu_ClockSetSpeed(1.0);
        vantu_test::LibraryTest::TearDown();
    }
    std::vector<Bytes> pictures_;
};

TEST_F(Render, RenderFrameNumberShowsThatPictureOnly)
{
    Viewed v(kStream);
    ASSERT_TRUE(v.attached);
    // Forward, forward again from there, then behind (from the start of
    // the stream), and the first picture.
    const int targets[] = {5, 8, 2, 0};
    for (size_t i = 0; i < std::size(targets); ++i) {
        SCOPED_TRACE(testing::Message() << "picture " << targets[i]);
        MOVLA_RenderFrameNumber(v.handle(), targets[i]);
        ASSERT_EQ(v.capture.Count(), i + 1);
        EXPECT_TRUE(v.capture.Frames().back() == pictures_[size_t(targets[i])]);
        EXPECT_EQ(v.player.video()->Decoder()->frame_number, targets[i] + 1);
    }
    // Past the end: nothing more to show.
    MOVLA_RenderFrameNumber(v.handle(), 40);
    EXPECT_EQ(v.capture.Count(), std::size(targets));
    EXPECT_TRUE(v.player.video()->Decoder()->end_of_film);
}

// Moves the frozen clock on by a frame time whenever more than `base` timers
// are pending on it (a decode thread sleeps), so that the thread can finish
// the step it is in, until it is told to stop.
class ClockTicker {
public:
    explicit ClockTicker(uint32_t base) : base_(base), thread_([this] { Run(); }) {}
    ~ClockTicker()
    {
        stop_ = true;
        thread_.join();
    }

private:
    void Run()
    {
        while (!stop_) {
            if (os2emu_ClockPending() > base_)
                os2emu_ClockAdvanceMs(40);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    const uint32_t base_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(Render, RenderingHaltsAPlayingPartFirst)
{
    Viewed v(kStream);
    ASSERT_TRUE(v.attached);
    os2emu_ClockSetSpeed(0.0);
    const uint32_t pending = os2emu_ClockPending();
    MOVLA_Start(v.handle());
    // The decode thread showed its first picture and waits for the next.
    ASSERT_TRUE(os2emu_ClockWaitPending(pending + 1, qeltest::kGenerousMs));
    {
        ClockTicker ticker(pending);
        MOVLA_RenderFrameNumber(v.handle(), 7);
    }
    EXPECT_EQ(MOVLA_GetState(v.handle()), 0);
    // Whatever the thread showed before it stopped, the last picture is the
    // one asked for, and nothing came after it.
    const std::vector<Bytes> got = v.capture.Frames();
    ASSERT_GE(got.size(), 2u);
    EXPECT_TRUE(got.back() == pictures_[7]);
    for (size_t i = 0; i + 1 < got.size(); ++i)
        EXPECT_TRUE(got[i] == pictures_[i]) << i;
}

TEST_F(Render, RenderLastFrameShowsItElsewhereAndPlayingStartsOver)
{
    Viewed v(kStream);
    ASSERT_TRUE(v.attached);
    SurfacePtr other = RgbSurface(300, 200, 0x0000FF);
    MOVLA_PlaceDisplay(v.handle(), 3, 4);
    MOVLA_RenderLastFrame(v.handle(), other.get(), 50, 60);
    ASSERT_EQ(v.capture.Count(), 1u);
    EXPECT_TRUE(v.capture.Frames()[0] == pictures_.back());
    // On the other surface at (50, 60) and at the destination's size (the
    // screen's, given at attachment); the screen itself untouched.
    EXPECT_NE(PixelAt(other.get(), 50 + kW / 2, 60 + kH / 2), 0x0000FFu);
    EXPECT_EQ(PixelAt(other.get(), 49, 60), 0x0000FFu);
    EXPECT_EQ(PixelAt(other.get(), 50 + kW, 60 + kH / 2), 0x0000FFu);
    EXPECT_EQ(PixelAt(v.surface.get(), kW / 2, kH / 2), 0u);
    // The display before it is back, at its place.
    EXPECT_EQ(v.player.video()->DestinationRect().x, 3);
    EXPECT_EQ(v.player.video()->DestinationRect().y, 4);

    // The player rewound: playing shows every picture from the first.
    ASSERT_TRUE(PlayThrough(v.player));
    const std::vector<Bytes> got = v.capture.Frames();
    ASSERT_EQ(got.size(), 25u);
    for (size_t i = 0; i < 24; ++i)
        EXPECT_TRUE(got[i + 1] == pictures_[i]) << i;
    EXPECT_NE(PixelAt(v.surface.get(), 3 + kW / 2, 4 + kH / 2), 0u);
}

TEST_F(Render, RenderLastFrameWithoutGroupsDecodesFromTheStart)
{
    // The same pictures with every group-of-pictures header taken out, in
    // a system stream (a bare video stream is found again after a rewind
    // at its groups, which this one lacks).
    const Bytes stream = vantu_test::ReadFile(kStream);
    Bytes bare;
    int groups = 0;
    for (size_t i = 0; i < stream.size(); ++i) {
        if (i + 8 <= stream.size() && stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 &&
            stream[i + 3] == 0xB8) {
            i += 7;
            ++groups;
            continue;
        }
        bare.push_back(stream[i]);
    }
    ASSERT_GE(groups, 2);
    Bytes system;
    for (size_t at = 0; at < bare.size(); at += 2000) {
        mpeg_test::Pack(system, at);
        if (at == 0)
            mpeg_test::SystemHeader(system, {0xE0});
        mpeg_test::Packet(system, 0xE0, Bytes(bare.begin() + ptrdiff_t(at),
                                              bare.begin() + ptrdiff_t(std::min(at + 2000, bare.size()))));
    }
    mpeg_test::EndCode(system);

    Viewed v(system);
    ASSERT_TRUE(v.attached);
    MOVLA_RenderLastFrame(v.handle(), v.surface.get(), 0, 0);
    ASSERT_EQ(v.capture.Count(), 1u);
    EXPECT_TRUE(v.capture.Frames()[0] == pictures_.back());
}

TEST_F(Render, RenderLastFrameOfAStreamWithoutPicturesShowsNothing)
{
    video_test::StreamWriter w;
    w.Sequence(32, 32);
    w.Gop(true);
    w.End();
    Viewed v(w.Bytes(), 0x445566);
    ASSERT_TRUE(v.attached);
    MOVLA_RenderLastFrame(v.handle(), v.surface.get(), 0, 0);
    EXPECT_EQ(v.capture.Count(), 0u);
    EXPECT_EQ(PixelAt(v.surface.get(), 16, 16), 0x445566u);
}

TEST_F(Render, SkipSecondsDecodesWithoutShowingAndPlaysOnFromThere)
{
    Viewed v(kStream);
    ASSERT_TRUE(v.attached);
    testing::internal::CaptureStdout();
    MOVLA_SkipSeconds(v.handle(), 0.5f);   // 12 pictures at 25 per second
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Video: Skipping 0.500000 seconds...\n");
    EXPECT_EQ(v.capture.Count(), 0u);
    EXPECT_EQ(v.player.video()->Decoder()->pacing_frames, 12);
    EXPECT_EQ(v.player.video()->play_time, 0.0);
    EXPECT_EQ(v.player.video()->Decoder()->target_frame, -1);

    ASSERT_TRUE(PlayThrough(v.player));
    const std::vector<Bytes> got = v.capture.Frames();
    ASSERT_EQ(got.size(), 12u);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(got[i] == pictures_[12 + i]) << i;
}

// A halt right behind a start must stop the new thread even when the thread
// has not taken its first step yet.  The clock stands still but for a
// ticker that lets a sleeping thread finish its step, so a thread that
// missed the halt would go on through the whole film while Halt waits.
TEST_F(Render, HaltRightAfterStartStopsTheThread)
{
    Viewed v(kStream);
    ASSERT_TRUE(v.attached);
    os2emu_ClockSetSpeed(0.0);
    ClockTicker ticker(os2emu_ClockPending());
    for (int round = 0; round < 8; ++round) {
        MOVLA_Start(v.handle());
        MOVLA_Halt(v.handle());
        EXPECT_EQ(MOVLA_GetState(v.handle()), 0);
    }
    // Each round stopped after the few pictures its thread was on.
    EXPECT_FALSE(v.player.video()->Decoder()->end_of_film);
    EXPECT_LT(v.capture.Count(), 24u);
}

} // namespace
