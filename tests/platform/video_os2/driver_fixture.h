// driver_fixture.h - the OS/2 display driver over the stand-in's window
// system with a recording back end of the test's own, so that the window
// thread, the window procedure and the driver operations are tested apart
// from DIVE and VMAN: what the driver asks the back end to draw is recorded,
// and what the window procedure posts comes out of the event queue.
#ifndef QEL_TESTS_VIDEO_OS2_DRIVER_FIXTURE_H
#define QEL_TESTS_VIDEO_OS2_DRIVER_FIXTURE_H

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "os2emu/control.h"
#include "platform/video/os2/os2_video_data.h"
#include "platform/video/video_internal.h"
#include "qel.h"
#include "support/eventually.h"

namespace qeltest {

inline constexpr uint32_t kSyncMs = 20000;

// What the back end was asked to do.
struct BackendLog {
    struct Update {
        QEL_Os2Origin origin;
        QEL_Rect layout;
        std::vector<QEL_Rect> rects;
    };
    std::mutex lock;
    std::vector<Update> updates;
    std::vector<const QEL_Os2Mode *> set_modes; // null: back to the desktop
    std::vector<int> visible_region;            // VisibleRegionChanged arguments
    int palette_first = -1, palette_count = 0;

    void Clear()
    {
        std::lock_guard<std::mutex> g(lock);
        updates.clear();
        set_modes.clear();
        visible_region.clear();
    }
    std::vector<Update> Updates()
    {
        std::lock_guard<std::mutex> g(lock);
        return updates;
    }
    std::vector<const QEL_Os2Mode *> SetModes()
    {
        std::lock_guard<std::mutex> g(lock);
        return set_modes;
    }
};

BackendLog &Log();
// The recording back ends: one that scales the picture to the window (as
// DIVE does) and one that does not and switches modes (as VMAN does).  Their
// desktop mode is the stand-in desktop's size at 32 bits, and they also list
// 640 x 480 and 800 x 600 at 8 and 32 bits.
extern const QEL_Os2Backend kScalingBackend;
extern const QEL_Os2Backend kModeSwitchingBackend;

// Video started over one of the recording back ends; a mode set by each test.
class Os2Driver : public ::testing::Test {
protected:
    void StartVideo(const QEL_Os2Backend *backend);
    void TearDown() override;

    // Sets a mode and finds its frame and client.
    QEL_Surface *SetMode(int w, int h, int bpp, uint32_t flags);
    // Waits until the window thread has handled everything injected.
    void Sync() { ASSERT_EQ(os2emu_PmSync(frame_, kSyncMs), 1); }
    // Every event queued now.
    std::vector<QEL_Event> Drain();
    // Syncs, then drains.
    std::vector<QEL_Event> SyncAndDrain();
    // The client's bottom-left corner on the desktop and its size.
    os2emu_PmWindowState Client() const;
    QEL_Os2VideoData *Data() const { return QEL_CurrentVideo->driver_data; }

    HWND frame_ = NULLHANDLE;
    HWND client_ = NULLHANDLE;
};

std::vector<QEL_Event> OfType(const std::vector<QEL_Event> &events, uint8_t type);

} // namespace qeltest

#endif
