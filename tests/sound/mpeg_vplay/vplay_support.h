/*
 * vplay_support.h - playing video through the player in tests: a player over
 * a fixture with video on and a 32-bit display surface, a post-filter that
 * keeps every picture it is given (and passes it on to the overlay as the
 * null filter does), and clock sources a test controls.
 */
#ifndef TESTS_SOUND_MPEG_VPLAY_VPLAY_SUPPORT_H
#define TESTS_SOUND_MPEG_VPLAY_VPLAY_SUPPORT_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qel_video.h"
#include "sound/mpeg/movla.h"
#include "sound/mpeg/mpeg_playback.h"
#include "sound/mpeg/video/mpeg_video.h"

namespace vplay_test {

using Bytes = std::vector<uint8_t>;

// The pictures a capturing filter was run on, each the visible region as
// planes Y, then U (Cb), then V (Cr), the layout of the corpus references.
class Capture {
public:
    // A filter record that captures into this object; the caller owns the
    // record (its destroy frees only the record).
    MOVLA_Filter *NewFilter();

    size_t Count() const;
    std::vector<Bytes> Frames() const;

private:
    static void Run(QEL_Overlay *dest, QEL_Overlay *source, QEL_Rect *region, MOVLA_FilterInfo *info, void *data);

    mutable std::mutex lock_;
    std::vector<Bytes> frames_;
};

// A playback part that is only a clock, for the video part to be paced by.
class TestClock : public MPEGplayback {
public:
    void Start() override {}
    void Halt() override {}
    void ReturnToStart() override {}
    void ResetClock(double) override {}
    void SkipSeconds(float) override {}
    int GetState() override { return 1; }
};

// A clock that is wherever the video is: pacing never waits and never drops.
class FollowVideo : public TestClock {
public:
    explicit FollowVideo(MPEGvideo *video) : video_(video) {}
    double PlayTime() override { return video_->play_time; }

private:
    MPEGvideo *video_;
};

struct SurfaceDeleter {
    void operator()(QEL_Surface *s) const { QEL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<QEL_Surface, SurfaceDeleter>;

// A software surface in 0x00RRGGBB pixels, filled with `fill`.
SurfacePtr RgbSurface(int w, int h, uint32_t fill = 0);
uint32_t PixelAt(const QEL_Surface *s, int x, int y);

// A player over a fixture under tests/data, with its audio switched off
// unless asked for; closed with the object.
class Player {
public:
    explicit Player(const std::string &relative, bool audio = false);
    // Over bytes the test made.
    explicit Player(Bytes data, bool audio = false);
    ~Player();
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;

    MOVLA_Handle *handle() const { return handle_; }
    MPEGvideo *video() const;
    MOVLA_StreamInfo info{};

private:
    Bytes data_;
    MOVLA_Handle *handle_ = nullptr;
};

// Waits (real time, generously) until the player stopped by itself.
bool PlaysToTheEnd(MOVLA_Handle *handle);

// Starts the player and waits until it stopped by itself, paced by a clock
// that never drops a picture; false when it did not stop.
bool PlayThrough(Player &player);

// Installs a capturing filter in the player's video part (the filter it
// replaces is destroyed).
void CaptureInto(Player &player, Capture &capture);

// A player whose video is shown on a surface of the picture's size and
// caught by a capturing filter.
struct Viewed {
    explicit Viewed(const std::string &relative, uint32_t fill = 0);
    explicit Viewed(Bytes data, uint32_t fill = 0);
    MOVLA_Handle *handle() const { return player.handle(); }

    Player player;
    SurfacePtr surface;
    bool attached = false;   // MOVLA_AttachDisplay succeeded
    Capture capture;

private:
    void Attach(uint32_t fill);
};

// Every picture of a fixture in display order, played through a player of
// its own with pacing that never drops.
std::vector<Bytes> AllPictures(const std::string &relative);

} // namespace vplay_test

#endif
