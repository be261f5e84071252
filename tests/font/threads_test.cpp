/*
 * threads_test.cpp - fonts opened, used and closed on several threads at once
 * over the one shared FreeType library.
 */
#include <atomic>
#include <thread>

#include "krt_support.h"

using namespace krt_test;

namespace {

using FontThreads = KrtTest;

// Six threads each open, outline, render and close a font 25 times, over two font files loaded
// beforehand and only read from then on. The threads count failures in one atomic, which is
// checked after all of them have been joined.
TEST_F(FontThreads, OpenRenderAndCloseOnManyThreads) {
    const std::vector<uint8_t> sans = ReadFile(FontPath("DejaVuSans.ttf"));
    const std::vector<uint8_t> pair = ReadFile(FontPath("krt-pair.ttc"));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            const std::vector<uint8_t> &data = t % 2 ? pair : sans;
            for (int round = 0; round < 25; ++round) {
                QEL_RWops *rw = QEL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
                // Odd threads alternate between faces 0 and 1 of the collection while even ones
                // stay on face 0; sizes run from 10 to 16.
                KRT_Font *font = KRT_OpenFontIndexRW(rw, 1, 10 + round % 7, t % 2 ? round % 2 : 0);
                if (!font) {
                    ++failures;
                    continue;
                }
                KRT_SetFontOutline(font, round % 3);
                QEL_Surface *s = KRT_RenderText_Blended(font, "AV threads", Colour(1, 2, 3));
                if (!s) {
                    ++failures;
                }
                QEL_FreeSurface(s);
                KRT_CloseFont(font);
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
