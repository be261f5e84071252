// The video part's construction with its sequence-header probe, and the
// operations that hold while no decoder is attached.
#include "sound/mpeg/video/mpeg_video.h"

#include <cstdio>

#include "sound/mpeg/mpeg_units.h"
#include "sound/mpeg/video/video_filters.h"

namespace {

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
    if (filter_mutex_)
        QEL_DestroyMutex(filter_mutex_);
    if (filter_ && filter_->destroy)
        filter_->destroy(filter_);
}

void MPEGvideo::Start()
{
    paused = false;
    if (!decoder_)
        return;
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

void MPEGvideo::ReturnToStart() { Halt(); }

void MPEGvideo::ResetClock(double) {}

void MPEGvideo::SkipSeconds(float seconds)
{
    std::printf("Video: Skipping %f seconds...\n", double(seconds));
    if (!decoder_)
        return;
}

int MPEGvideo::GetState()
{
    if (!decoder_)
        return -1;
    return thread_ ? 1 : 0;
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
    }
    return !error_.WasError();
}

bool MPEGvideo::AttachDisplay(QEL_Surface *surface, QEL_Mutex *mutex, MOVLA_DisplayCallback callback)
{
    surface_ = surface;
    display_mutex_ = mutex;
    callback_ = callback;
    if (surface && (destination_.w == 0 || destination_.h == 0)) {
        destination_.w = ClampU16(surface->w);
        destination_.h = ClampU16(surface->h);
    }
    // Without the decoder and its overlay there is nothing to show pictures
    // with yet.
    return false;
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
    DisplayLock lock(display_mutex_);
    region_ = QEL_Rect{Clamp16(x), Clamp16(y), ClampU16(width), ClampU16(height)};
}

void MPEGvideo::RenderFrameNumber(int)
{
    if (!decoder_)
        return;
}

void MPEGvideo::RenderLastFrame(QEL_Surface *surface, int x, int y)
{
    Halt();
    QEL_Surface *kept_surface = surface_;
    const int16_t kept_x = destination_.x, kept_y = destination_.y;
    AttachDisplay(surface, display_mutex_, callback_);
    PlaceDisplay(x, y);
    AttachDisplay(kept_surface, display_mutex_, callback_);
    PlaceDisplay(kept_x, kept_y);
}

MOVLA_Filter *MPEGvideo::SetFilter(MOVLA_Filter *filter)
{
    if (filter_mutex_)
        QEL_mutexP(filter_mutex_);
    MOVLA_Filter *previous = filter_;
    filter_ = filter;
    if (filter_mutex_)
        QEL_mutexV(filter_mutex_);
    return previous;
}
