// Pacing of every picture the decoder finishes or skips: the part's play time
// advances by a frame time and is held against the clock source; an early
// video sleeps, a late one drops pictures to catch up.
#include <algorithm>

#include "qel_timer.h"
#include "sound/mpeg/video/mpeg_video.h"

namespace {

// Within this much of the clock a picture is on time.
constexpr double kTolerance = 0.01;
// Late by less than this many frame times: keep every picture; by less than
// the second, drop a few; beyond it, drop more the longer it lasts.
constexpr double kSlightlyLate = 2.0;
constexpr double kVeryLate = 4.0;
constexpr double kLatenessDecay = 0.5;
constexpr double kLatenessStep = 1.0;
constexpr double kLatenessCeiling = 4.0;
constexpr double kDropOffset = 0.9;

} // namespace

void MPEGvideo::ShowAndPace(VidStream *vs)
{
    if (vs->drop_count == 0) {
        ShowPicture(vs);
        ++shown_pictures_;
    }
    PaceFrame(vs);
}

void MPEGvideo::PaceFrame(VidStream *vs)
{
    ++vs->pacing_frames;
    ++vs->frame_number;
    if (vs->picture_rate < 0) {
        vs->picture_rate = VidPictureRate(vs->picture_rate_code);
        if (vs->picture_rate != 0)
            vs->frame_time = 1.0 / vs->picture_rate;
    }
    play_time = play_time + vs->frame_time;

    // Rendering a chosen picture: only that one is shown, and nothing waits.
    if (vs->target_frame != -1) {
        vs->drop_count = vs->pacing_frames == vs->target_frame ? 0 : 1;
        return;
    }
    if (vs->drop_count > 0) {
        --vs->drop_count;
        return;
    }
    if (vs->picture_rate == 0)
        return;

    const double video = PlayTime();
    const double clock = clock_source_ ? clock_source_->PlayTime() : ReadSystemClock() - vs->play_start;
    const double late = clock - video;
    if (late < -kTolerance) {
        vs->lateness = 0;
        QEL_Delay(uint32_t(std::min((-late - kTolerance) * 1000.0, double(UINT32_MAX))));
    } else if (late < kSlightlyLate * vs->frame_time) {
        if (vs->lateness > 0)
            vs->lateness *= kLatenessDecay;
    } else if (late < kVeryLate * vs->frame_time) {
        if (vs->lateness > 0)
            vs->lateness -= kLatenessStep;
        vs->drop_count = int(vs->lateness * 0.5) + 1;
    } else {
        vs->lateness = std::min(vs->lateness + kLatenessStep, kLatenessCeiling);
        vs->drop_count = int(vs->lateness + kDropOffset);
    }
}
