// The software cursor's cost per motion event: erasing the 16 x 16 arrow,
// moving it and drawing it again (saving the pixels under it), as the mouse
// posters do for every motion while the core draws the cursor.  Beside it, the
// bare memory traffic of the same work: three copies of the cursor's area
// (restore, save, draw).  The display behind is the null display, so the
// figure is the core's own.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "null_display.h"
#include "platform/events/events_internal.h"

namespace {

void CursorMotion(benchmark::State &state, int depth, bool through_poster)
{
    QEL_Surface *screen = bench::StartNullVideo(640, 480, depth);
    if (!screen) {
        state.SkipWithError("video did not start");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        // Positions that keep the arrow inside and always move it.
        const int x = 100 + (i & 63), y = 100 + ((i >> 6) & 63);
        ++i;
        if (through_poster) {
            QEL_QueueMotionEvent(0, 0, static_cast<int16_t>(x), static_cast<int16_t>(y));
            QEL_Event e;
            while (QEL_PollEvent(&e)) {
            }
        } else {
            QEL_MoveCursor(x, y);
        }
    }
    state.SetItemsProcessed(state.iterations());
    bench::StopNullVideo();
}

void BM_CursorMove32(benchmark::State &state) { CursorMotion(state, 32, false); }
void BM_CursorMove16(benchmark::State &state) { CursorMotion(state, 16, false); }
void BM_CursorMove8(benchmark::State &state) { CursorMotion(state, 8, false); }
void BM_MotionEventWithCursor32(benchmark::State &state) { CursorMotion(state, 32, true); }

void BM_CopyCursorArea32(benchmark::State &state)
{
    std::vector<uint8_t> screen(640 * 480 * 4), save(16 * 16 * 4), arrow(16 * 16 * 4, 0xFF);
    int i = 0;
    for (auto _ : state) {
        const int x = 100 + (i & 63), y = 100 + ((i >> 6) & 63);
        ++i;
        for (int r = 0; r < 16; ++r) {
            uint8_t *row = screen.data() + (static_cast<size_t>(y + r) * 640 + x) * 4;
            std::memcpy(row, save.data() + r * 64, 64);
            std::memcpy(save.data() + r * 64, row, 64);
            std::memcpy(row, arrow.data() + r * 64, 64);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CursorMove32);
BENCHMARK(BM_CursorMove16);
BENCHMARK(BM_CursorMove8);
BENCHMARK(BM_MotionEventWithCursor32);
BENCHMARK(BM_CopyCursorArea32);

} // namespace
