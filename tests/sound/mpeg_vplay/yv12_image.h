/*
 * yv12_image.h - a YV12 picture in a QEL_Overlay record for the post-filter
 * and display tests, with guard bytes around every plane, so that a test
 * sees a single byte written outside the picture.  Chrominance planes have
 * (h + 1) / 2 rows of w / 2 bytes, as an overlay of odd height holds them.
 */
#ifndef TESTS_SOUND_MPEG_VPLAY_YV12_IMAGE_H
#define TESTS_SOUND_MPEG_VPLAY_YV12_IMAGE_H

#include <cstdint>
#include <vector>

#include "qel_overlay.h"

namespace vplay_test {

class Yv12Image {
public:
    Yv12Image(int w, int h, uint8_t y = 0, uint8_t v = 128, uint8_t u = 128);
    Yv12Image(const Yv12Image &) = delete;
    Yv12Image &operator=(const Yv12Image &) = delete;

    QEL_Overlay *overlay() { return &overlay_; }
    int w() const { return w_; }
    int h() const { return h_; }
    int chroma_h() const { return (h_ + 1) / 2; }

    uint8_t &Y(int x, int y) { return planes_[0][y * pitches_[0] + x]; }
    uint8_t &V(int x, int y) { return planes_[1][y * pitches_[1] + x]; }
    uint8_t &U(int x, int y) { return planes_[2][y * pitches_[2] + x]; }
    // Plane p (0 Y, 1 V, 2 U) at (x, y).
    uint8_t &At(int p, int x, int y) { return planes_[p][y * pitches_[p] + x]; }

    // Every byte of plane p set by f(x, y).
    template <typename F>
    void Fill(int p, F f)
    {
        const int pw = p ? w_ / 2 : w_, ph = p ? chroma_h() : h_;
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x)
                At(p, x, y) = uint8_t(f(x, y));
    }

    bool GuardsIntact() const;

private:
    static constexpr int kGuard = 64;
    static constexpr uint8_t kGuardByte = 0xA5;

    int w_, h_;
    std::vector<uint8_t> memory_[3];
    uint16_t pitches_[3];
    uint8_t *planes_[3];
    QEL_Overlay overlay_{};
};

} // namespace vplay_test

#endif
