// display_fixture.h - video through the real display driver and its back
// ends on the stand-in's simulated machine, reset before and after each
// test, with a home directory of the test's own (so that no settings file of
// the machine's user is read), and helpers that read what the desktop shows.
#ifndef QEL_TESTS_VIDEO_OS2_DISPLAY_FIXTURE_H
#define QEL_TESTS_VIDEO_OS2_DISPLAY_FIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "os2emu/control.h"
#include "platform/video/os2/os2_video_data.h"
#include "platform/video/video_device.h"
#include "qel.h"

namespace qeltest {

class EmptyHome {
public:
    EmptyHome()
    {
        const char *old = std::getenv("HOME");
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("qel-home-" + std::to_string(::getpid()) + "-" + (info != nullptr ? info->name() : "x"));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        ::setenv("HOME", dir_.c_str(), 1);
    }
    ~EmptyHome()
    {
        if (had_)
            ::setenv("HOME", old_.c_str(), 1);
        else
            ::unsetenv("HOME");
        std::filesystem::remove_all(dir_);
    }
    const std::filesystem::path &dir() const { return dir_; }

private:
    bool had_ = false;
    std::string old_;
    std::filesystem::path dir_;
};

class DisplayTest : public ::testing::Test {
protected:
    struct Corner {
        int x, y, w, h; // the client on the framebuffer, top row first
    };

    void SetUp() override
    {
        os2emu_PmReset();
        os2emu_DisplayReset();
    }
    void TearDown() override
    {
        QEL_Quit();
        os2emu_PmReset();
        os2emu_DisplayReset();
    }
    QEL_Surface *Start(int w, int h, int bpp, uint32_t flags)
    {
        QEL_Surface *s = QEL_SetVideoMode(w, h, bpp, flags);
        EXPECT_NE(s, nullptr) << QEL_GetError();
        if (s == nullptr)
            return nullptr;
        frame_ = QEL_CurrentVideo->driver_data->frame;
        client_ = QEL_CurrentVideo->driver_data->client;
        Sync();
        return s;
    }
    void Sync() { ASSERT_EQ(os2emu_PmSync(frame_, 20000), 1); }
    os2emu_PmWindowState ClientState() const
    {
        os2emu_PmWindowState c{};
        EXPECT_EQ(os2emu_PmQueryWindow(client_, &c), 1);
        return c;
    }
    Corner ClientCorner() const
    {
        const os2emu_PmWindowState c = ClientState();
        os2emu_DisplayFormat f{};
        os2emu_DisplayGetFormat(&f);
        return Corner{c.x, f.height - (c.y + c.cy), c.cx, c.cy};
    }
    // Gives every pixel a value of its own, as far as the depth allows.
    static void Pattern(QEL_Surface *s)
    {
        QEL_LockSurface(s);
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x) {
                const uint32_t v = QEL_MapRGB(s->format, uint8_t(x * 7 + y), uint8_t(y * 5), uint8_t(x ^ y));
                auto *row = static_cast<uint8_t *>(s->pixels) + size_t(y) * s->pitch;
                for (int b = 0; b < s->format->BytesPerPixel; ++b)
                    row[x * s->format->BytesPerPixel + b] = uint8_t(v >> (8 * b));
            }
        QEL_UnlockSurface(s);
    }
    static uint32_t Raw(const QEL_Surface *s, int x, int y)
    {
        const auto *p = static_cast<const uint8_t *>(s->pixels) + size_t(y) * s->pitch + x * s->format->BytesPerPixel;
        uint32_t v = 0;
        for (int b = 0; b < s->format->BytesPerPixel; ++b)
            v |= uint32_t(p[b]) << (8 * b);
        return v;
    }
    // How many pixels of the w x h area of the desktop at (x0, y0), every
    // step-th one each way, differ from expect(x, y) (x and y counted in the
    // area): raw pixel values, or colours when colours is set.
    template <typename Expect>
    static int Differences(int x0, int y0, int w, int h, Expect expect, bool colours = false, int step = 1)
    {
        int wrong = 0;
        for (int y = 0; y < h; y += step)
            for (int x = 0; x < w; x += step) {
                const uint32_t got = colours ? os2emu_DisplayGetPixel(x0 + x, y0 + y)
                                             : os2emu_DisplayGetRawPixel(x0 + x, y0 + y);
                wrong += got != static_cast<uint32_t>(expect(x, y));
            }
        return wrong;
    }
    static uint32_t Colour(const QEL_Surface *s, int x, int y)
    {
        uint8_t r, g, b;
        QEL_GetRGB(Raw(s, x, y), s->format, &r, &g, &b);
        return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    }

    EmptyHome home_;
    HWND frame_ = NULLHANDLE;
    HWND client_ = NULLHANDLE;
};

} // namespace qeltest

#endif
