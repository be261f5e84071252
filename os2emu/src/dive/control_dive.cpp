// The test-control entries of DIVE: its presence, failures and log.
#include <algorithm>

#include "dive/dive_state.h"

using namespace os2emu::dive;

// Lets test code steer and inspect the simulated DIVE through the same State that the DIVE calls
// use, under its mutex. Presence and planned failures influence later calls, while counters and
// logs tell what earlier calls did. Results are copied out, so they stay usable after the lock is
// released.
extern "C" OS2EMU_EXPORT void os2emu_DiveSetPresent(int present)
{
    State &s = S();
    std::lock_guard g(s.m);
    s.present = present != 0;
}

extern "C" OS2EMU_EXPORT void os2emu_DiveFail(int call, uint32_t rc, int times)
{
    State &s = S();
    std::lock_guard g(s.m);
    s.failures.Set(call, rc, times);
}

extern "C" OS2EMU_EXPORT int os2emu_DiveInstances(void)
{
    State &s = S();
    std::lock_guard g(s.m);
    // Closed instances keep their slots in the table, so the open flags are counted.
    return static_cast<int>(std::count_if(s.instances.begin(), s.instances.end(),
                                          [](const Instance &i) { return i.open; }));
}

extern "C" OS2EMU_EXPORT int os2emu_DiveImageBuffers(void)
{
    State &s = S();
    std::lock_guard g(s.m);
    return static_cast<int>(s.buffers.size());
}

extern "C" OS2EMU_EXPORT uint32_t os2emu_DiveBlitCount(void)
{
    State &s = S();
    std::lock_guard g(s.m);
    return s.blit_count;
}

extern "C" OS2EMU_EXPORT int os2emu_DiveGetBlit(uint32_t n, os2emu_DiveBlit *blit)
{
    State &s = S();
    std::lock_guard g(s.m);
    // Blits are logged newest first, so 0 is the latest one. The log is bounded, so n may be
    // refused although it is below the blit count.
    if (n >= s.blits.size() || !blit)
        return 0;
    *blit = s.blits[n];
    return 1;
}

extern "C" OS2EMU_EXPORT uint32_t os2emu_DiveSetupCount(void)
{
    State &s = S();
    std::lock_guard g(s.m);
    return s.setup_count;
}

extern "C" OS2EMU_EXPORT int os2emu_DiveLastSetup(SETUP_BLITTER *setup, RECTL *rects, int max)
{
    State &s = S();
    std::lock_guard g(s.m);
    // -1 tells a missing set-up from one with no visible rectangles, which gives 0.
    if (!s.last_setup_valid)
        return -1;
    if (setup)
        *setup = s.last_setup.record;
    const int count = static_cast<int>(s.last_setup.rects.size());
    // At most max rectangles are copied but the full count is returned: 5 with max 3 copies 3.
    if (rects)
        std::copy_n(s.last_setup.rects.begin(), std::clamp(max, 0, count), rects);
    return count;
}

extern "C" OS2EMU_EXPORT uint32_t os2emu_DivePaletteCount(void)
{
    State &s = S();
    std::lock_guard g(s.m);
    return s.palette_count;
}
