// Helpers of the event tests: a running event loop (with or without its
// thread), a test-made video device whose pump and key-map slots report their
// calls, and short ways to build, push and drain events.
#ifndef TESTS_PLATFORM_EVENTS_EVENT_FIXTURE_H
#define TESTS_PLATFORM_EVENTS_EVENT_FIXTURE_H

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "os2emu/control.h"
#include "platform/events/events_internal.h"
#include "platform/video/video_device.h"
#include "qel.h"

namespace qeltest {

// A device with no display: it counts the pumps and key-map fills the event
// code asks of it, and holds a screen surface when a test gives it one.
struct FakeVideo {
    static inline std::atomic<int> pumps{0};
    static inline std::atomic<int> keymaps{0};
    static inline void (*on_pump)() = nullptr;
    QEL_VideoDevice device{};
    QEL_Surface *screen = nullptr;

    FakeVideo()
    {
        pumps = 0;
        keymaps = 0;
        on_pump = nullptr;
        device.name = "test";
        device.PumpEvents = [](QEL_VideoDevice *) {
            ++pumps;
            if (on_pump)
                on_pump();
        };
        device.InitKeymap = [](QEL_VideoDevice *) { ++keymaps; };
        QEL_CurrentVideo = &device;
    }
    // A screen surface of w x h at 32 bits whose picture starts at (x, y).
    void SetScreen(int w, int h, int x = 0, int y = 0)
    {
        FreeScreen();
        screen = QEL_CreateRGBSurface(0, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        screen->offset = y * screen->pitch + x * 4;
        device.offset_x = x;
        device.offset_y = y;
        device.screen = screen;
    }
    void FreeScreen()
    {
        if (screen) {
            screen->offset = 0;
            device.offset_x = device.offset_y = 0;
            device.screen = nullptr;
            QEL_FreeSurface(screen);
            screen = nullptr;
        }
    }
    ~FakeVideo()
    {
        FreeScreen();
        QEL_CurrentVideo = nullptr;
    }
};

// The event loop of video, without a driver unless the test installs one.
// Without the event thread the tests pump by themselves and nothing runs
// behind their back.
class EventLoop : public ::testing::Test {
protected:
    virtual uint32_t LoopFlags() const { return 0; }
    void SetUp() override
    {
        ASSERT_EQ(QEL_Init(QEL_INIT_NOSIGNALS), 0);
        ASSERT_EQ(QEL_StartEventLoop(LoopFlags()), 0);
    }
    void TearDown() override
    {
        QEL_StopEventLoop();
        QEL_Quit();
    }
};

class ThreadedEventLoop : public EventLoop {
protected:
    uint32_t LoopFlags() const override { return QEL_INIT_EVENTTHREAD; }
};

inline QEL_Event Make(uint8_t type)
{
    QEL_Event e{};
    e.type = type;
    return e;
}

// A user event (type 24 to 31) that carries a number in its second byte.
inline QEL_Event Tagged(uint8_t type, uint8_t tag)
{
    QEL_Event e = Make(type);
    reinterpret_cast<uint8_t *>(&e)[1] = tag;
    return e;
}
inline uint8_t TagOf(const QEL_Event &e) { return reinterpret_cast<const uint8_t *>(&e)[1]; }

inline int Push(QEL_Event e) { return QEL_PushEvent(&e); }

// Everything queued, oldest first, taken out of the queue.
inline std::vector<QEL_Event> Drain()
{
    std::vector<QEL_Event> out;
    QEL_Event e;
    while (QEL_PollEvent(&e))
        out.push_back(e);
    return out;
}

inline int Queued()
{
    QEL_Event e[128];
    return QEL_PeepEvents(e, 128, QEL_PEEKEVENT, QEL_ALLEVENTS);
}

} // namespace qeltest

#endif
