// The graphics engine's two entries around full-screen mode switches: kept
// in the video manager's log, answered with success.
#include "os2/pm_gre.h"
#include "vman/vman_state.h"

using namespace os2emu::vman;

namespace {

ULONG Record(int entry, LHANDLE hwnd, ULONG function)
{
    State &s = S();
    std::lock_guard g(s.m);
    s.gre_calls.push_back(os2emu_GreCall{entry, hwnd, function});
    return 1;
}

} // namespace

extern "C" OS2EMU_EXPORT ULONG Gre32Entry3(LHANDLE hwnd, ULONG, ULONG function) { return Record(63, hwnd, function); }

extern "C" OS2EMU_EXPORT ULONG Gre32Entry5(LHANDLE hwnd, ULONG, ULONG, ULONG, ULONG function)
{
    return Record(65, hwnd, function);
}
