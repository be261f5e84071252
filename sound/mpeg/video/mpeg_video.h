/*
 * mpeg_video.h - MPEGvideo, the video part of the MPEG player: one per video
 * stream 0xE0, driven by the player object through its operations.
 *
 * What is here: the construction, whose probe finds the stream's first
 * sequence header (picture size and rate) without consuming data, and the
 * operations the player reaches while no display is attached: halt, rewind,
 * clock reset and clock source, skip, state, description, the display
 * placement fields and destruction.
 *
 * The seam for the decoder: decoder_ stays null until AttachDisplay builds
 * the decoder over a display, and every operation that decodes, paces or
 * shows checks it first, so "no decoder" is the state in which the part
 * answers now.  The decoder, its decode thread, the overlay, the post-filters
 * and the pacing plug in behind AttachDisplay, Start and the render
 * operations without changing what the player sees.
 */
#ifndef VANTU_MPEG_VIDEO_MPEG_VIDEO_H
#define VANTU_MPEG_VIDEO_MPEG_VIDEO_H

#include <cstdint>

#include "qel_thread.h"
#include "qel_video.h"
#include "sound/mpeg/movla_types.h"
#include "sound/mpeg/mpeg_errortext.h"
#include "sound/mpeg/mpeg_playback.h"
#include "sound/mpeg/mpeg_queue.h"

struct MPEGvideoDetails {
    int32_t width;
    int32_t height;
    int32_t current_frame;
    double current_fps;
};

struct VidStream;   // the video decoder's state

class MPEGvideo : public MPEGplayback {
public:
    // Probes the queue for its first sequence header and returns it to where
    // it was; without one the error holder says "Not a valid MPEG video stream".
    explicit MPEGvideo(MPEGqueue *queue);

    void Start() override;
    void Halt() override;
    void ReturnToStart() override;
    void ResetClock(double seconds) override;
    void SkipSeconds(float seconds) override;
    int GetState() override;

    virtual MPEGplayback *SetClockSource(MPEGplayback *source);
    virtual bool DescribeVideo(MPEGvideoDetails *details);
    virtual bool AttachDisplay(QEL_Surface *surface, QEL_Mutex *mutex, MOVLA_DisplayCallback callback);
    virtual void PlaceDisplay(int x, int y);
    virtual void ScaleTo(int width, int height);
    virtual void SetVisibleRegion(int x, int y, int width, int height);
    virtual void RenderFrameNumber(int frame);
    virtual void RenderLastFrame(QEL_Surface *surface, int x, int y);
    // Installs the filter and hands the previous one to the caller.
    virtual MOVLA_Filter *SetFilter(MOVLA_Filter *filter);
    virtual ~MPEGvideo();

    MPEGerrortext &Error() { return error_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int PaddedWidth() const { return padded_width_; }
    int PaddedHeight() const { return padded_height_; }
    float FrameRate() const { return frame_rate_; }
    QEL_Rect VisibleRegion() const { return region_; }
    QEL_Rect DestinationRect() const { return destination_; }
    MPEGplayback *ClockSource() const { return clock_source_; }

private:
    void Probe();

    MPEGplayback *clock_source_ = nullptr;
    MPEGerrortext error_;
    MPEGqueue *source_;
    VidStream *decoder_ = nullptr;
    QEL_Surface *surface_ = nullptr;
    QEL_Mutex *display_mutex_ = nullptr;
    QEL_Thread *thread_ = nullptr;
    MOVLA_DisplayCallback callback_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t padded_width_ = 0;
    int32_t padded_height_ = 0;
    QEL_Rect region_{};
    QEL_Rect destination_{};
    float frame_rate_ = 0.0f;
    MOVLA_Filter *filter_ = nullptr;
    QEL_Mutex *filter_mutex_ = nullptr;
};

#endif
