/*
 * mpeg_playback.h - MPEGplayback, the interface through which the player
 * object drives its audio and video parts: start, halt, rewind, clock, skip,
 * pause and state, with the flags and the play time every part keeps.
 *
 * The flags and the play time are read by a part's decode thread (and the play
 * time by the other part's pacing) while the controlling thread writes them,
 * so they are atomics.  A part is deleted through its own type (the player
 * holds both pointers), so the base has no virtual destructor of its own and
 * every part declares one after its own operations.
 */
#ifndef VANTU_MPEG_PLAYBACK_H
#define VANTU_MPEG_PLAYBACK_H

#include <atomic>

class MPEGplayback {
public:
    MPEGplayback(const MPEGplayback &) = delete;
    MPEGplayback &operator=(const MPEGplayback &) = delete;

    virtual void SetLooping(bool flag) { looping = flag; }
    // The play time in seconds; a part may compute a live value.
    virtual double PlayTime() { return play_time; }
    virtual void Start() = 0;
    virtual void Halt() = 0;
    virtual void ReturnToStart() = 0;
    virtual void ResetClock(double seconds) = 0;
    virtual void SkipSeconds(float seconds) = 0;
    // A part's halt clears paused, so paused is set only after the halt.
    virtual void TogglePause()
    {
        if (paused) {
            paused = false;
            Start();
        } else {
            Halt();
            paused = true;
        }
    }
    // 1 playing, 0 stopped, -1 no valid stream.
    virtual int GetState() = 0;

    std::atomic<bool> playing{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> looping{false};
    std::atomic<double> play_time{0.0};
    // Tells a part's decode thread to stop.
    std::atomic<bool> force_exit{false};

protected:
    MPEGplayback() = default;
    ~MPEGplayback() = default;
};

#endif
