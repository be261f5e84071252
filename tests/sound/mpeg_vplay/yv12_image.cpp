// A guarded YV12 picture for the post-filter and display tests.
#include "yv12_image.h"

#include <algorithm>

namespace vplay_test {

// Builds an overlay whose three planes each lie between two runs of 64 guard bytes, so that a
// stray write next to a plane changes a guard. The overlay record points at this object's own
// pitch and plane arrays.
Yv12Image::Yv12Image(int w, int h, uint8_t y, uint8_t v, uint8_t u) : w_(w), h_(h)
{
    const uint8_t fill[3] = {y, v, u};
    for (int p = 0; p < 3; ++p) {
        // A 6x5 picture gets 6 * 5 = 30 bytes of Y and 3 * 3 = 9 each of V and U.
        pitches_[p] = uint16_t(p ? w / 2 : w);
        const size_t size = size_t(pitches_[p]) * size_t(p ? chroma_h() : h);
        memory_[p].assign(size + 2 * kGuard, kGuardByte);
        std::fill(memory_[p].begin() + kGuard, memory_[p].end() - kGuard, fill[p]);
        planes_[p] = memory_[p].data() + kGuard;
    }
    overlay_.format = QEL_YV12_OVERLAY;
    overlay_.w = w;
    overlay_.h = h;
    overlay_.planes = 3;
    overlay_.pitches = pitches_;
    overlay_.pixels = planes_;
}

bool Yv12Image::GuardsIntact() const
{
    for (const auto &m : memory_) {
        const auto bad = [](uint8_t b) { return b != kGuardByte; };
        if (std::any_of(m.begin(), m.begin() + kGuard, bad) || std::any_of(m.end() - kGuard, m.end(), bad))
            return false;
    }
    return true;
}

} // namespace vplay_test
