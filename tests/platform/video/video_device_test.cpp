// Surfaces and blits through the video driver's slots, with a stand-in driver
// that reports what it was asked (the real driver offers none of them).
#include <gtest/gtest.h>

#include "platform/video/video_device.h"
#include "qel_error.h"
#include "surface_helpers.h"

namespace {

using qeltest::SurfacePtr;

struct FakeDriver {
    static inline int locks = 0, unlocks = 0, fills = 0, lock_result = 0;
    QEL_VideoDevice dev{};
    FakeDriver()
    {
        locks = unlocks = fills = lock_result = 0;
        dev.LockSurface = [](QEL_VideoDevice *, QEL_Surface *) { return ++locks, lock_result; };
        dev.UnlockSurface = [](QEL_VideoDevice *, QEL_Surface *) { ++unlocks; };
        dev.FillRect = [](QEL_VideoDevice *, QEL_Surface *, QEL_Rect *r, uint32_t) { return ++fills, r->x == 7 ? 0 : -1; };
        QEL_CurrentVideo = &dev;
    }
    ~FakeDriver() { QEL_CurrentVideo = nullptr; }
};

TEST(VideoDevice, DisplayMemoryLocksGoThroughTheDriver)
{
    FakeDriver driver;
    SurfacePtr s(QEL_CreateRGBSurface(0, 4, 4, 32, 0, 0, 0, 0));
    SurfacePtr t(QEL_CreateRGBSurface(0, 4, 4, 32, 0, 0, 0, 0));
    s->flags |= QEL_SURFACE_HW;
    ASSERT_EQ(QEL_LockSurface(s.get()), 0);
    QEL_UnlockSurface(s.get());
    EXPECT_EQ(FakeDriver::locks, 1);
    EXPECT_EQ(FakeDriver::unlocks, 1);
    FakeDriver::lock_result = -1;
    EXPECT_EQ(QEL_LockSurface(s.get()), -1);
    EXPECT_EQ(s->locked, 0);
    // A blit whose destination cannot be locked fails.
    EXPECT_EQ(QEL_UpperBlit(t.get(), nullptr, s.get(), nullptr), -1);
    s->flags &= ~QEL_SURFACE_HW;
}

TEST(VideoDevice, AcceleratedFillsAreMovedByTheCentringOffset)
{
    FakeDriver driver;
    driver.dev.info.flags = QEL_VIDEO_CAP_HW_FILL;
    driver.dev.offset_x = 5;
    SurfacePtr s(QEL_CreateRGBSurface(0, 8, 8, 16, 0, 0, 0, 0));
    s->flags |= QEL_SURFACE_HW;
    driver.dev.screen = s.get();
    QEL_Rect r{2, 0, 2, 2};
    EXPECT_EQ(QEL_FillRect(s.get(), &r, 1), 0);
    EXPECT_EQ(FakeDriver::fills, 1);
    // The screen surface is never freed while the driver holds it.
    QEL_FreeSurface(s.get());
    EXPECT_EQ(s->refcount, 1);
    driver.dev.screen = nullptr;
    s->flags &= ~QEL_SURFACE_HW;
}

TEST(VideoDevice, NoDriverMeansSoftwareSurfaces)
{
    ASSERT_EQ(QEL_CurrentVideo, nullptr);
    SurfacePtr s(QEL_CreateRGBSurface(QEL_SURFACE_HW | QEL_SURFACE_COLORKEY, 4, 4, 8, 0, 0, 0, 0));
    EXPECT_FALSE(s->flags & QEL_SURFACE_HW);
    EXPECT_NE(s->pixels, nullptr);
}

} // namespace
