// The test-control entries of the video manager and the graphics-engine
// calls, and the reset of both.
#include <algorithm>

#include "vman/vman_state.h"

using namespace os2emu;
using namespace os2emu::vman;

namespace os2emu::vman {

// Lets a test set up the simulated video manager and read back what was recorded about it. The
// entries share one State and take its mutex s.m: some replace settings such as the mode list or
// the failures to inject, others copy out counters and the last recorded calls. Reset puts all of
// that back to its starting values but does not itself reconfigure the desktop. The chain is
// dropped whenever the mode list is replaced, here and in os2emu_VmanSetModes, so that it cannot
// describe old modes.
void Reset()
{
    State &s = S();
    std::lock_guard g(s.m);
    s.present = true;
    s.modes = DefaultModes();
    s.current_id = 0;
    s.chain = nullptr;
    s.chain_built = false;
    s.connections = 0;
    s.hardware = false;
    s.pointer_visible = true;
    s.failures.Clear();
    s.calls.Clear();
    s.successes.Clear();
    s.switches.clear();
    s.have_blit = false;
    s.last_blit = {};
    s.last_points.clear();
    s.last_rects.clear();
    s.have_exclusion = false;
    s.last_exclusion.clear();
    s.gre_calls.clear();
}

} // namespace os2emu::vman

namespace {

bool Valid(const os2emu_VmanMode &m)
{
    // The encoding is thrown away; the call just tells whether the fourcc is known. Refusing
    // VMI_MODE_UNLISTED keeps it free as the "no mode" answer of os2emu_VmanCurrentMode.
    desktop::Encoding e{};
    return m.id != 0 && m.id != VMI_MODE_UNLISTED && m.width >= 1 && m.height >= 1 && m.width <= desktop::kMaxSide &&
           m.height <= desktop::kMaxSide && desktop::EncodingFromFourcc(m.fourcc, e);
}

template <typename T>
int CopyOut(const std::vector<T> &from, T *to, int max)
{
    // Copies what fits but returns the full size: 5 entries with max 3 copy 3 and return 5. A null
    // target or max 0 therefore asks for the size alone.
    if (to && max > 0)
        std::copy_n(from.begin(), std::min<size_t>(from.size(), static_cast<size_t>(max)), to);
    return static_cast<int>(from.size());
}

} // namespace

extern "C" OS2EMU_EXPORT void os2emu_VmanSetPresent(int present)
{
    State &s = S();
    std::lock_guard g(s.m);
    s.present = present != 0;
}

extern "C" OS2EMU_EXPORT int os2emu_VmanSetModes(const os2emu_VmanMode *modes, int count)
{
    // A count of 0 is valid, even with a null pointer, and empties the list.
    if (count < 0 || count > 256 || (count && !modes))
        return -1;
    for (int i = 0; i < count; ++i) {
        // The whole list is checked before the state is touched, so a refused list changes
        // nothing.
        if (!Valid(modes[i]))
            return -1;
        // Ids have to be unique because os2emu_VmanSetCurrentMode takes the first match.
        for (int j = 0; j < i; ++j)
            if (modes[j].id == modes[i].id)
                return -1;
    }
    State &s = S();
    std::lock_guard g(s.m);
    s.modes.assign(modes, modes + count);
    s.chain = nullptr;
    s.chain_built = false;
    return 0;
}

extern "C" OS2EMU_EXPORT int os2emu_VmanDefaultModes(os2emu_VmanMode *modes, int max)
{
    // Gives the built-in list, not the one now set, and so needs no lock.
    return CopyOut(DefaultModes(), modes, max);
}

extern "C" OS2EMU_EXPORT int os2emu_VmanSetCurrentMode(uint32_t id)
{
    State &s = S();
    std::lock_guard g(s.m);
    for (const os2emu_VmanMode &m : s.modes) {
        if (m.id != id)
            continue;
        desktop::Encoding e{};
        // The result can be ignored for a list set by os2emu_VmanSetModes, since Valid has already
        // accepted its fourccs.
        desktop::EncodingFromFourcc(m.fourcc, e);
        // The desktop changes before the id is recorded, both under s.m, so the other entries here
        // cannot see one without the other.
        desktop::Reconfigure(m.width, m.height, e);
        s.current_id = id;
        return 0;
    }
    // An unknown id leaves the desktop and the current mode as they were.
    return -1;
}

extern "C" OS2EMU_EXPORT uint32_t os2emu_VmanCurrentMode(void)
{
    State &s = S();
    std::lock_guard g(s.m);
    const os2emu_VmanMode *m = CurrentMode(s);
    return m ? m->id : VMI_MODE_UNLISTED;
}

extern "C" OS2EMU_EXPORT void os2emu_VmanFail(uint32_t command, uint32_t rc, int times)
{
    State &s = S();
    std::lock_guard g(s.m);
    // The next calls of this command get rc, as many as times says; -1 lasts until changed and 0
    // cancels.
    s.failures.Set(command, rc, times);
}

extern "C" OS2EMU_EXPORT uint32_t os2emu_VmanCommandCount(uint32_t command)
{
    State &s = S();
    std::lock_guard g(s.m);
    return s.calls.Of(command);
}

extern "C" OS2EMU_EXPORT uint32_t os2emu_VmanCommandSuccesses(uint32_t command)
{
    State &s = S();
    std::lock_guard g(s.m);
    return s.successes.Of(command);
}

extern "C" OS2EMU_EXPORT int os2emu_VmanConnections(void)
{
    State &s = S();
    std::lock_guard g(s.m);
    return s.connections;
}

extern "C" OS2EMU_EXPORT int os2emu_VmanHardwareHeld(void)
{
    State &s = S();
    std::lock_guard g(s.m);
    return s.hardware ? 1 : 0;
}

extern "C" OS2EMU_EXPORT int os2emu_VmanPointerVisible(void)
{
    State &s = S();
    std::lock_guard g(s.m);
    return s.pointer_visible ? 1 : 0;
}

extern "C" OS2EMU_EXPORT int os2emu_VmanModeSwitches(uint32_t *ids, int max)
{
    State &s = S();
    std::lock_guard g(s.m);
    return CopyOut(s.switches, ids, max);
}

extern "C" OS2EMU_EXPORT int os2emu_VmanLastBlit(os2emu_VmanBlit *blit, int32_t *points, int32_t *rects, int max)
{
    State &s = S();
    std::lock_guard g(s.m);
    // have_blit tells "no blit since the reset" from a blit without rectangles.
    if (!s.have_blit)
        return 0;
    if (blit)
        *blit = s.last_blit;
    // A negative max is raised to 0 first, as the cast would turn it into a huge count.
    const size_t n = std::min<size_t>(s.last_rects.size(), static_cast<size_t>(std::max(max, 0)));
    for (size_t i = 0; i < n; ++i) {
        if (points) {
            // One max limits both arrays, so they need room for 2 * max and 4 * max integers.
            // Rectangle 2 fills points[4] and [5] and rects[8] to [11].
            points[2 * i] = s.last_points[i].x;
            points[2 * i + 1] = s.last_points[i].y;
        }
        if (rects) {
            rects[4 * i] = s.last_rects[i].x;
            rects[4 * i + 1] = s.last_rects[i].y;
            rects[4 * i + 2] = s.last_rects[i].cx;
            rects[4 * i + 3] = s.last_rects[i].cy;
        }
    }
    // Says that a blit was there, not how many rectangles were copied.
    return 1;
}

extern "C" OS2EMU_EXPORT int os2emu_VmanLastExclusion(int32_t *rects, int max)
{
    State &s = S();
    std::lock_guard g(s.m);
    // -1 means no exclusion was recorded; 0 means one with an empty list.
    if (!s.have_exclusion)
        return -1;
    const size_t n = std::min<size_t>(s.last_exclusion.size(), static_cast<size_t>(std::max(max, 0)));
    for (size_t i = 0; rects && i < n; ++i) {
        // Written as edges (left, bottom, right, top), unlike os2emu_VmanLastBlit, which gives a
        // position and a size.
        rects[4 * i] = s.last_exclusion[i].xLeft;
        rects[4 * i + 1] = s.last_exclusion[i].yBottom;
        rects[4 * i + 2] = s.last_exclusion[i].xRight;
        rects[4 * i + 3] = s.last_exclusion[i].yTop;
    }
    // The full count, even when max let fewer be copied.
    return static_cast<int>(s.last_exclusion.size());
}

extern "C" OS2EMU_EXPORT int os2emu_GreCalls(os2emu_GreCall *calls, int max)
{
    State &s = S();
    std::lock_guard g(s.m);
    return CopyOut(s.gre_calls, calls, max);
}
