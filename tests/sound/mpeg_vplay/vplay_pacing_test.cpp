// Pacing on the stand-in's clock: pictures paced one by one against a clock
// source the test sets (how late the video is decides the drop counts and
// the lateness level), early pictures sleeping for exactly the time they are
// ahead, the wall clock as the reference without a clock source, pictures
// aimed at by a target frame, and the clock reset's counters.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "os2emu/control.h"
#include "sound/support/sound_test_support.h"
#include "support/eventually.h"
#include "vplay_support.h"

namespace {

using namespace vplay_test;

// A clock a fixed time ahead of (positive) or behind the video.
class OffsetClock : public FollowVideo {
public:
    OffsetClock(MPEGvideo *video, double offset) : FollowVideo(video), offset(offset) {}
    double PlayTime() override { return FollowVideo::PlayTime() + offset; }
    std::atomic<double> offset;
};

class Pacing : public vantu_test::LibraryTest {
protected:
    // A 25 frames-per-second stream with a display, halted: the test paces
    // pictures itself, as the decoder would hand them over.
    void Open(const char *file = "mpeg/ipb_176x144.m1v")
    {
        viewed_ = std::make_unique<Viewed>(file);
        ASSERT_TRUE(viewed_->attached);
        video_ = viewed_->player.video();
        vs_ = video_->Decoder();
        ASSERT_NE(vs_, nullptr);
    }
    void TearDown() override
    {
        os2emu_ClockSetSpeed(1.0);
        viewed_.reset();
        vantu_test::LibraryTest::TearDown();
    }
    MOVLA_Handle *handle() const { return viewed_->handle(); }
    const Capture &capture() const { return viewed_->capture; }

    std::unique_ptr<Viewed> viewed_;
    MPEGvideo *video_ = nullptr;
    VidStream *vs_ = nullptr;
};

TEST_F(Pacing, LateVideoDropsAsItsLatenessGrows)
{
    Open();
    OffsetClock clock(video_, 0.0);
    video_->SetClockSource(&clock);
    struct Decision {
        double late;      // seconds the clock is ahead of the video
        double lateness;  // the level afterwards
        int drop;         // pictures not to show next
    };
    // 25 frames per second: one frame time is 0.04 s.
    const Decision decisions[] = {
        {0.1, 0.0, 1},    // 2.5 frame times, not late before: one dropped, level stays
        {0.2, 1.0, 1},    // 5 frame times again and again: the level climbs ...
        {0.2, 2.0, 2}, {0.2, 3.0, 3}, {0.2, 4.0, 4},
        {0.2, 4.0, 4},    // ... to its ceiling
        {0.05, 2.0, 0},   // 1.25 frame times: the level halves, nothing dropped
        {0.12, 1.0, 1},   // 3 frame times after being late: one level less
        {0.005, 0.5, 0},  // on time
    };
    for (const Decision &d : decisions) {
        SCOPED_TRACE(testing::Message() << d.late << " s late");
        clock.offset = d.late;
        video_->PaceFrame(vs_);
        EXPECT_DOUBLE_EQ(vs_->lateness, d.lateness);
        EXPECT_EQ(vs_->drop_count, d.drop);
        // The pictures to drop are paced without a decision.
        for (int i = d.drop; i > 0; --i) {
            video_->PaceFrame(vs_);
            EXPECT_EQ(vs_->drop_count, i - 1);
        }
    }
    EXPECT_DOUBLE_EQ(vs_->frame_time, 0.04);
}

TEST_F(Pacing, FrameTimeComesFromThePictureRateCode)
{
    Open();
    // The video part's own rate for code 13 is 30; pacing's is 15.
    const struct {
        int code;
        double frame_time;
    } rows[] = {{5, 1.0 / 30}, {13, 1.0 / 15}, {3, 1.0 / 25}, {9, 1.0 / 15}};
    FollowVideo clock(video_);
    video_->SetClockSource(&clock);
    for (const auto &r : rows) {
        vs_->picture_rate = -1.0;
        vs_->picture_rate_code = uint8_t(r.code);
        const double before = video_->play_time;
        video_->PaceFrame(vs_);
        EXPECT_DOUBLE_EQ(vs_->frame_time, r.frame_time) << r.code;
        EXPECT_DOUBLE_EQ(video_->play_time - before, r.frame_time) << r.code;
    }
}

TEST_F(Pacing, TargetFrameShowsOnlyThatPicture)
{
    Open();
    vs_->target_frame = 10;
    OffsetClock clock(video_, 5.0);   // far late: still no decision is made
    video_->SetClockSource(&clock);
    for (int n = 1; n <= 12; ++n) {
        video_->PaceFrame(vs_);
        ASSERT_EQ(vs_->pacing_frames, n);
        EXPECT_EQ(vs_->drop_count, n == 10 ? 0 : 1) << n;
        EXPECT_EQ(vs_->lateness, 0.0);
    }
}

// Runs one pacing step on a thread of its own, so that the test can watch it
// sleep on the frozen clock.
struct PacingThread {
    PacingThread(MPEGvideo *video, VidStream *vs)
        : thread([=, this] {
              video->PaceFrame(vs);
              done = true;
          })
    {
    }
    ~PacingThread() { thread.join(); }
    std::atomic<bool> done{false};
    std::thread thread;
};

TEST_F(Pacing, EarlyVideoSleepsForTheTimeItIsAhead)
{
    Open();
    OffsetClock clock(video_, 0.0);
    video_->SetClockSource(&clock);
    os2emu_ClockSetSpeed(0.0);
    const uint32_t pending = os2emu_ClockPending();

    // 5 ms ahead lies within the tolerance: no sleep at all.
    clock.offset = -0.005;
    video_->PaceFrame(vs_);

    // 30.5 ms ahead: the 10 ms tolerance is kept, the rest slept, whole
    // milliseconds truncated.
    vs_->lateness = 3.0;
    clock.offset = -0.0305;
    {
        PacingThread t(video_, vs_);
        ASSERT_TRUE(os2emu_ClockWaitPending(pending + 1, qeltest::kGenerousMs));
        os2emu_ClockAdvanceMs(19);
        EXPECT_FALSE(t.done.load());
        os2emu_ClockAdvanceMs(1);
        EXPECT_TRUE(qeltest::Eventually([&] { return t.done.load(); }));
    }
    EXPECT_EQ(vs_->lateness, 0.0);
    EXPECT_EQ(vs_->drop_count, 0);
}

// The decode thread itself, without a clock source: the wall clock since
// the thread started is the reference, so on a frozen clock each picture
// waits until the clock reaches it (less the tolerance).
TEST_F(Pacing, WithoutAClockSourceTheWallClockPacesTheDecodeThread)
{
    Open();
    video_->SetClockSource(nullptr);
    os2emu_ClockSetSpeed(0.0);
    const uint32_t pending = os2emu_ClockPending();
    MOVLA_Start(handle());

    // The first picture is shown at once and then waits 30 ms: it is due at
    // 40 ms, 10 of which the tolerance allows.
    ASSERT_TRUE(os2emu_ClockWaitPending(pending + 1, qeltest::kGenerousMs));
    EXPECT_EQ(capture().Count(), 1u);
    os2emu_ClockAdvanceMs(29);
    EXPECT_EQ(capture().Count(), 1u);
    os2emu_ClockAdvanceMs(1);
    ASSERT_TRUE(qeltest::Eventually([&] { return capture().Count() == 2; }));
    // From then on one picture per frame time, give or take the millisecond
    // that truncating a sleep computed in seconds may cost (the next sleep
    // makes up for it).
    for (size_t shown = 2; shown < 6; ++shown) {
        ASSERT_TRUE(os2emu_ClockWaitPending(pending + 1, qeltest::kGenerousMs));
        os2emu_ClockAdvanceMs(38);
        EXPECT_EQ(capture().Count(), shown);
        os2emu_ClockAdvanceMs(2);
        ASSERT_TRUE(qeltest::Eventually([&] { return capture().Count() == shown + 1; }));
    }
    EXPECT_EQ(MOVLA_GetState(handle()), 1);
    // A halt waits for the sleep in progress and then stops the thread
    // before it shows another picture.
    ASSERT_TRUE(os2emu_ClockWaitPending(pending + 1, qeltest::kGenerousMs));
    const uint32_t waiting = os2emu_ThreadsWaiting();
    std::thread halt([&] { MOVLA_Halt(handle()); });
    ASSERT_TRUE(qeltest::Eventually([&] { return os2emu_ThreadsWaiting() > waiting; }));
    os2emu_ClockAdvanceMs(40);
    halt.join();
    EXPECT_EQ(MOVLA_GetState(handle()), 0);
    EXPECT_EQ(capture().Count(), 6u);
}

TEST_F(Pacing, LateVideoShowsFewerPicturesAndStillEnds)
{
    Open();
    OffsetClock clock(video_, 0.2);
    video_->SetClockSource(&clock);
    MOVLA_Start(handle());
    ASSERT_TRUE(PlaysToTheEnd(handle()));
    MOVLA_Halt(handle());
    EXPECT_GT(capture().Count(), 0u);
    EXPECT_LT(capture().Count(), 12u);   // of 24 pictures
    // Every picture was paced, shown or not.
    EXPECT_EQ(vs_->frame_number, 24);
}

TEST_F(Pacing, ResetClockSetsTheCountersFromTheTime)
{
    Open("mpeg_video/ipb_352x240.m1v");   // 30 frames per second
    vs_->target_frame = 3;
    vs_->pacing_frames = 7;
    vs_->frame_number = 7;
    video_->ResetClock(0.0);
    EXPECT_EQ(video_->play_time, 0.0);
    EXPECT_EQ(vs_->target_frame, -1);
    EXPECT_EQ(vs_->pacing_frames, 7);
    EXPECT_EQ(vs_->frame_number, 7);
    EXPECT_FALSE(vs_->timecode_resync);

    video_->ResetClock(2.0);
    EXPECT_EQ(video_->play_time, 2.0);
    EXPECT_EQ(vs_->play_start, -2.0);
    EXPECT_EQ(vs_->pacing_frames, 60);
    EXPECT_EQ(vs_->frame_number, 0);
    EXPECT_TRUE(vs_->timecode_resync);
}

TEST_F(Pacing, ResetClockAtTwentyFiveFramesPerSecond)
{
    Open();
    // 2 / 0.04 in doubles: the frame time lies just above 0.04, but the
    // quotient rounds to exactly 50.
    video_->ResetClock(2.0);
    EXPECT_EQ(vs_->pacing_frames, 50);
}

} // namespace
