/*
 * mpeg_video.h - MPEGvideo, the video part of the MPEG player: one per video
 * stream 0xE0, driven by the player object through its operations.
 *
 * The part owns the decoder (video_stream.h), made by the first successful
 * AttachDisplay, a decode thread that steps it, the YV12 overlay through
 * which pictures are shown on the caller's surface, the post-filter
 * (video_filters.h) and a filter mutex.  Every finished picture comes back
 * to the part (it is the decoder's picture sink): it is shown through the
 * filter and the overlay unless pacing drops it, and then paced against the
 * clock source (the audio part's play time, or the wall clock without one),
 * on whichever thread stepped the decoder (video_display.cpp,
 * video_pacing.cpp).
 *
 * Without a decoder (no display attached yet, or the only state the sound
 * library ever reaches: it switches video off) the part answers from its
 * probe: size and rate, state -1, and the clock, skip and render operations
 * do nothing.
 *
 * Threads and locks: one decode thread at a time, started by Start and
 * joined by Halt, which every operation that steps the decoder calls first,
 * so that two threads never step one decoder.  The filter mutex (the part's)
 * is held around the overlay's use and replacement and around a filter swap;
 * the caller's display mutex (which may be null) around showing the overlay,
 * the display callback and the destination rectangle.  Order: the filter
 * mutex before the display mutex.  State and description are read from
 * copies that the stepping thread publishes after each step.
 */
#ifndef VANTU_MPEG_VIDEO_MPEG_VIDEO_H
#define VANTU_MPEG_VIDEO_MPEG_VIDEO_H

#include <atomic>
#include <cstdint>
#include <vector>

#include "qel_overlay.h"
#include "qel_thread.h"
#include "qel_video.h"
#include "sound/mpeg/movla_types.h"
#include "sound/mpeg/mpeg_errortext.h"
#include "sound/mpeg/mpeg_playback.h"
#include "sound/mpeg/mpeg_queue.h"
#include "sound/mpeg/video/video_stream.h"

struct MPEGvideoDetails {
    int32_t width;
    int32_t height;
    int32_t current_frame;
    double current_fps;
};

// Seconds of the platform layer's millisecond tick.
double ReadSystemClock();

class MPEGvideo : public MPEGplayback, private VidPictureSink {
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
    // Shows pictures on the surface through a new overlay of the visible
    // region's size; the first call also makes the decoder.  False when the
    // overlay cannot be made, when the stream does not begin with a sequence
    // header ("Not an MPEG video stream") or without memory.
    virtual bool AttachDisplay(QEL_Surface *surface, QEL_Mutex *mutex, MOVLA_DisplayCallback callback);
    virtual void PlaceDisplay(int x, int y);
    virtual void ScaleTo(int width, int height);
    // The region is cut to the padded picture.
    virtual void SetVisibleRegion(int x, int y, int width, int height);
    // Decodes up to picture number `frame` (from the start of the stream
    // when it lies behind) and shows that picture only.
    virtual void RenderFrameNumber(int frame);
    // Shows the stream's last picture at (x, y) of the surface, then returns
    // to the display attached before.
    virtual void RenderLastFrame(QEL_Surface *surface, int x, int y);
    // Installs the filter (null: none) and hands the previous one to the
    // caller, who then owns it.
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
    // The decoder, for tests that look at its counters while the part is
    // halted; null before the first display.
    VidStream *Decoder() const { return decoder_; }

    // The steps of showing and pacing one picture (the decoder's sink).
    void ShowAndPace(VidStream *vs) override;
    void PaceFrame(VidStream *vs) override;
    void ShowPicture(VidStream *vs);

private:
    void Probe();
    static int DecodeThread(void *part);
    // One decoder step on the calling thread, then the published copies.
    void Step();
    void Publish();
    // Steps from here on show the picture whose pacing count is `target`
    // and no other.
    void AimAt(int target);
    // Frees the overlay and makes one of the visible region's size on the
    // surface (none for an empty region); under the filter mutex.
    bool ReplaceOverlay();
    // Positions the queue at the start of the stream's last group of
    // pictures, or at the stream's start without one.
    void SeekLastGroup();
    const uint16_t *ErrorEstimates(const VidPicture *picture);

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
    QEL_Overlay *overlay_ = nullptr;
    float frame_rate_ = 0.0f;
    MOVLA_Filter *filter_ = nullptr;
    QEL_Mutex *filter_mutex_ = nullptr;

    // Pictures handed to the display path, counted by the stepping thread.
    int shown_pictures_ = 0;
    // Kept between pictures for filters that ask for error estimates.
    std::vector<uint16_t> error_estimates_;
    // What the stepping thread last published of the decoder's state.
    std::atomic<bool> film_ended_{false};
    std::atomic<int> frame_number_{0};
    std::atomic<int> pacing_frames_{0};
    std::atomic<double> play_start_{0.0};
};

#endif
