// The video part: construction with its sequence-header probe, the decode
// thread, display attachment and placement, and the operations that step the
// decoder on the caller's thread (skip and the two render operations).
#include "sound/mpeg/video/mpeg_video.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "qel_timer.h"
#include "sound/core/mutex_lock.h"
#include "sound/core/thread_runtime.h"
#include "sound/mpeg/mpeg_units.h"
#include "sound/mpeg/video/video_filters.h"

namespace {

constexpr uint32_t kGroupStartCode = 0x000001B8;

// Frames per second by picture-rate code, as the probe reports them.
float ProbeRate(int code)
{
    switch (code) {
    case 1: return 23.97f;
    case 2: return 24.0f;
    case 3: return 25.0f;
    case 4: return 29.97f;
    case 6: return 50.0f;
    case 7: return 59.94f;
    case 8: return 60.0f;
    case 9: return 15.0f;
    default: return 30.0f;
    }
}

int16_t Clamp16(int v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
uint16_t ClampU16(int v) { return uint16_t(v < 0 ? 0 : v > 65535 ? 65535 : v); }

// Truncates toward zero; a time given from outside cannot push the counters
// past what an int holds.
int TruncToInt(double v)
{
    if (!(v > double(INT_MIN)))
        return v < 0 ? INT_MIN : 0;
    return v < double(INT_MAX) ? int(v) : INT_MAX;
}

// Holds the caller's display mutex, which may be null: then the platform
// layer refuses it with its own error and the fields are set all the same.
class DisplayLock {
public:
    explicit DisplayLock(QEL_Mutex *mutex) : mutex_(mutex) { QEL_mutexP(mutex_); }
    ~DisplayLock() { QEL_mutexV(mutex_); }
    DisplayLock(const DisplayLock &) = delete;
    DisplayLock &operator=(const DisplayLock &) = delete;

private:
    QEL_Mutex *mutex_;
};

} // namespace

double ReadSystemClock() { return QEL_GetTicks() * 0.001; }

MPEGvideo::MPEGvideo(MPEGqueue *queue) : source_(queue)
{
    Probe();
    padded_width_ = (width_ + 15) & ~15;
    padded_height_ = (height_ + 15) & ~15;
    region_ = QEL_Rect{0, 0, ClampU16(width_), ClampU16(height_)};
    destination_ = QEL_Rect{0, 0, 0, 0};
    filter_ = MOVLA_CreateNullFilter();
    filter_mutex_ = QEL_CreateMutex();
}

void MPEGvideo::Probe()
{
    // A mark at the read position brings the queue back after the search;
    // a stream cut before its first packet has no position to mark, and the
    // search then finds nothing.
    MPEGqueueMark *mark = source_->NewMark(0);
    uint32_t code = 0;
    for (int i = 0; i < 3; ++i)
        code = code << 8 | uint32_t(source_->ReadByte() & 0xFF);
    bool found = false;
    while (!source_->AtEnd()) {
        const int byte = source_->ReadByte();
        if (byte < 0)
            break;
        code = code << 8 | uint32_t(byte);
        if (code == mpeg_units::kSequenceHeaderCode) {
            found = true;
            break;
        }
    }
    uint8_t fields[4] = {};
    if (found && source_->CopyData(fields, 4) == 4) {
        width_ = fields[0] * 16 + fields[1] / 16;
        height_ = (fields[1] % 16) * 256 + fields[2];
        frame_rate_ = ProbeRate(fields[3] & 0x0F);
    } else {
        width_ = height_ = 0;
        frame_rate_ = 0.0f;
        error_.SetText("Not a valid MPEG video stream");
    }
    source_->GoToMark(mark);
    source_->DeleteMark(mark);
}

MPEGvideo::~MPEGvideo()
{
    Halt();
    playing = false;
    paused = false;
    DestroyVidStream(decoder_);
    QEL_FreeYUVOverlay(overlay_);
    if (filter_mutex_)
        QEL_DestroyMutex(filter_mutex_);
    if (filter_ && filter_->destroy)
        filter_->destroy(filter_);
}

void MPEGvideo::Publish()
{
    if (!decoder_)
        return;
    film_ended_ = decoder_->end_of_film;
    frame_number_ = decoder_->frame_number;
    pacing_frames_ = decoder_->pacing_frames;
    play_start_ = decoder_->play_start;
}

void MPEGvideo::Step()
{
    mpegVidRsrc(decoder_, false);
    Publish();
}

int MPEGvideo::DecodeThread(void *arg)
{
    auto *part = static_cast<MPEGvideo *>(arg);
    VidStream *vs = part->decoder_;
    // The wall clock less the play start then counts only the time spent
    // playing.  The force-exit flag was cleared before the thread was made,
    // so a halt that comes before this first step is not lost.
    vs->play_start += ReadSystemClock();
    part->Publish();
    while (part->playing && !part->force_exit) {
        const int paced = vs->pacing_frames;
        // Steps until a picture was paced; the end of the film ends the
        // thread instead of stepping a decoder that has nothing more.
        while (vs->pacing_frames == paced && part->playing && !part->force_exit && !vs->end_of_film)
            part->Step();
        if (vs->end_of_film || part->force_exit) {
            part->playing = false;
            break;
        }
    }
    vs->play_start -= ReadSystemClock();
    part->Publish();
    return 0;
}

void MPEGvideo::Start()
{
    paused = false;
    if (!decoder_)
        return;
    // A thread that ended by itself at the end of the film is joined too.
    if (playing || thread_)
        Halt();
    playing = true;
    force_exit = false;
    thread_ = vantu::CreateThread(DecodeThread, this);
    if (!thread_)
        playing = false;
}

void MPEGvideo::Halt()
{
    if (thread_) {
        force_exit = true;
        QEL_WaitThread(thread_, nullptr);
        thread_ = nullptr;
    }
    playing = false;
    paused = false;
}

void MPEGvideo::ReturnToStart()
{
    Halt();
    if (decoder_) {
        ResetVidStream(decoder_);
        Publish();
    }
}

void MPEGvideo::ResetClock(double seconds)
{
    if (!decoder_)
        return;
    VidStream *vs = decoder_;
    vs->target_frame = -1;
    vs->play_start = -seconds;
    play_time = seconds;
    if (seconds > 0) {
        const double frame_time = vs->frame_time != 0.0 ? vs->frame_time : 1.0 / double(frame_rate_);
        vs->pacing_frames = TruncToInt(seconds / frame_time);
        vs->frame_number = 0;
        // The next group of pictures sets both counters from its time code.
        vs->timecode_resync = true;
    }
    Publish();
}

void MPEGvideo::SkipSeconds(float seconds)
{
    std::printf("Video: Skipping %f seconds...\n", double(seconds));
    const int target = TruncToInt(double(seconds * frame_rate_));
    if (!decoder_)
        return;
    Halt();
    VidStream *vs = decoder_;
    AimAt(target);
    while (vs->pacing_frames < target && !vs->end_of_film)
        Step();
    ResetClock(0.0);
}

int MPEGvideo::GetState()
{
    if (!decoder_)
        return -1;
    return (!thread_ || film_ended_) ? 0 : 1;
}

MPEGplayback *MPEGvideo::SetClockSource(MPEGplayback *source)
{
    clock_source_ = source;
    return source;
}

bool MPEGvideo::DescribeVideo(MPEGvideoDetails *details)
{
    if (details) {
        details->width = width_;
        details->height = height_;
        details->current_frame = 0;
        details->current_fps = 0.0;
        if (decoder_) {
            details->current_frame = frame_number_;
            details->current_fps = pacing_frames_ / (ReadSystemClock() - play_start_);
        }
    }
    return !error_.WasError();
}

bool MPEGvideo::AttachDisplay(QEL_Surface *surface, QEL_Mutex *mutex, MOVLA_DisplayCallback callback)
{
    {
        // The display path reads these under the filter mutex.
        vantu::MutexLock lock(filter_mutex_);
        surface_ = surface;
        display_mutex_ = mutex;
        callback_ = callback;
        if (!ReplaceOverlay())
            return false;
    }
    if (destination_.w == 0 || destination_.h == 0) {
        vantu::MutexLock lock(display_mutex_);
        destination_.w = ClampU16(surface->w);
        destination_.h = ClampU16(surface->h);
    }
    if (decoder_)
        return true;
    BuildVlcTables();
    decoder_ = NewVidStream(VID_BUFFER_BYTES);
    if (!decoder_)
        return false;
    decoder_->sink = this;
    decoder_->source = source_;
    decoder_->error = &error_;
    if (!mpegVidRsrc(decoder_, true)) {
        error_.SetText("Not an MPEG video stream");
        return false;
    }
    const bool ring = InitPictureRing(decoder_, padded_width_, padded_height_);
    Publish();
    return ring;
}

bool MPEGvideo::ReplaceOverlay()
{
    QEL_FreeYUVOverlay(overlay_);
    overlay_ = nullptr;
    if (!surface_ || region_.w == 0 || region_.h == 0)
        return false;
    overlay_ = QEL_CreateYUVOverlay(region_.w, region_.h, QEL_YV12_OVERLAY, surface_);
    return overlay_ != nullptr;
}

void MPEGvideo::PlaceDisplay(int x, int y)
{
    DisplayLock lock(display_mutex_);
    destination_.x = Clamp16(x);
    destination_.y = Clamp16(y);
}

void MPEGvideo::ScaleTo(int width, int height)
{
    DisplayLock lock(display_mutex_);
    destination_.w = ClampU16(width);
    destination_.h = ClampU16(height);
}

void MPEGvideo::SetVisibleRegion(int x, int y, int width, int height)
{
    // Cut to the padded picture, so that no filter is asked for pixels the
    // decoder does not have.
    if (x < 0) {
        width += x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        y = 0;
    }
    x = std::min(x, padded_width_);
    y = std::min(y, padded_height_);
    width = std::clamp(width, 0, padded_width_ - x);
    height = std::clamp(height, 0, padded_height_ - y);
    // The decode thread's order: the overlay is replaced under the filter
    // mutex, so that no picture is being shown through it meanwhile.
    vantu::MutexLock filter(filter_mutex_);
    DisplayLock display(display_mutex_);
    region_ = QEL_Rect{int16_t(x), int16_t(y), uint16_t(width), uint16_t(height)};
    if (overlay_)
        ReplaceOverlay();
}

void MPEGvideo::AimAt(int target)
{
    // Pacing drops every picture after one whose count is not the target;
    // the next picture is dropped too unless it is the target itself.
    decoder_->target_frame = target;
    decoder_->drop_count = decoder_->pacing_frames == target ? 0 : 1;
}

void MPEGvideo::RenderFrameNumber(int frame)
{
    if (!decoder_)
        return;
    // The caller's thread steps the decoder now; the decode thread must not.
    Halt();
    VidStream *vs = decoder_;
    vs->timecode_resync = true;
    if (frame < vs->frame_number) {
        source_->ReturnToStart();
        source_->NextPacket(true, true);
        ReturnToStart();
    }
    // Pacing shows the picture whose number is the target and none before
    // it.  The steps
    // go on until that picture is shown; a group of pictures may move the
    // frame number past the target meanwhile (its time code counts in
    // display order, ahead of the reference picture still to be shown), so
    // once the target is reached the picture is waited for, not the number.
    AimAt(frame);
    const int shown = shown_pictures_;
    while (!vs->end_of_film && shown_pictures_ == shown && (frame >= vs->frame_number || vs->drop_count == 0))
        Step();
    vs->target_frame = -1;
    // Playing on from here shows the picture after it.
    vs->drop_count = 0;
}

void MPEGvideo::SeekLastGroup()
{
    MPEGqueueMark *mark = nullptr;
    uint32_t code = 0;
    for (int i = 0; i < 3; ++i)
        code = code << 8 | uint32_t(source_->ReadByte() & 0xFF);
    while (!source_->AtEnd()) {
        const int byte = source_->ReadByte();
        if (byte < 0)
            break;
        code = code << 8 | uint32_t(byte);
        if (code != kGroupStartCode)
            continue;
        // A start code split over two packets cannot be marked; the group
        // found before it stays the one to go back to.
        if (MPEGqueueMark *at = source_->NewMark(-4)) {
            source_->DeleteMark(mark);
            mark = at;
            source_->DropConsumed();
        }
    }
    if (!source_->GoToMark(mark)) {
        source_->ReturnToStart();
        source_->NextPacket(true, true);
    }
    source_->DeleteMark(mark);
}

void MPEGvideo::RenderLastFrame(QEL_Surface *surface, int x, int y)
{
    Halt();
    QEL_Surface *kept_surface = surface_;
    const int kept_x = destination_.x, kept_y = destination_.y;
    AttachDisplay(surface, display_mutex_, callback_);
    PlaceDisplay(x, y);
    if (VidStream *vs = decoder_) {
        if (!vs->end_of_film) {
            SeekLastGroup();
            ClearBitBuffer(vs);
            // Nothing is shown on the way: every picture up to the end is
            // paced as one to drop.
            RenderFrameNumber(INT_MAX);
            source_->DropConsumed();
        }
        // A stream that never gave a picture has nothing to show.
        if (vs->current)
            ShowPicture(vs);
    }
    AttachDisplay(kept_surface, display_mutex_, callback_);
    PlaceDisplay(kept_x, kept_y);
}

MOVLA_Filter *MPEGvideo::SetFilter(MOVLA_Filter *filter)
{
    vantu::MutexLock lock(filter_mutex_);
    MOVLA_Filter *previous = filter_;
    filter_ = filter;
    return previous;
}
