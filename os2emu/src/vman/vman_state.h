/*
 * vman_state.h - what the stand-in's video manager keeps: whether the
 * machine has one, its mode list and the chain built from it, the
 * connections, the hardware and pointer state, and the log the test control
 * reads.  One mutex guards all of it; commands that draw take the
 * framebuffer's lock under it (never the other way round).
 */
#ifndef OS2EMU_VMAN_VMAN_STATE_H
#define OS2EMU_VMAN_VMAN_STATE_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "desktop/desktop.h"
#include "os2/dos_modules.h"
#include "os2/vman.h"
#include "os2emu/control_display.h"
#include "support/call_counts.h"
#include "support/injected_failures.h"

namespace os2emu::vman {

struct State {
    std::mutex m;
    bool present = true;
    std::vector<os2emu_VmanMode> modes;
    uint32_t current_id = 0; // the mode last switched to; 0 until one was

    // The chain of the current list, built when first asked for.  Chains
    // of earlier lists stay allocated: a caller may still hold them.
    std::vector<std::unique_ptr<uint64_t[]>> chains;
    PVMI_CHAININFO chain = nullptr;
    bool chain_built = false;

    int connections = 0;
    bool hardware = false;
    bool pointer_visible = true;

    InjectedFailures<uint32_t> failures;
    CallCounts<uint32_t> calls;
    CallCounts<uint32_t> successes;
    std::vector<uint32_t> switches;
    bool have_blit = false;
    os2emu_VmanBlit last_blit{};
    std::vector<VMI_POINT> last_points;
    std::vector<VMI_RECT> last_rects;
    bool have_exclusion = false;
    std::vector<VMI_PMRECT> last_exclusion;
    std::vector<os2emu_GreCall> gre_calls;
};

State &S();

// The default machine's list: 320 x 200 in LUT8; 640 x 480, 800 x 600 and
// 1024 x 768 in LUT8, R565 and BGR4; one chain entry, one device.
std::vector<os2emu_VmanMode> DefaultModes();

// Back to the default machine; connections and logs forgotten.
void Reset();

// Whether the machine has a video manager now, and the module's entries by
// name (only "VMIEntry"), for DosLoadModule and DosQueryProcAddr.
bool Present();
PFN EntryNamed(const char *name);

// Builds the chain for s.modes (caller holds s.m).
PVMI_CHAININFO BuildChain(State &s);

// A mode record for a mode of that size and encoding; keeps ulLength.
void FillModeInfo(VMI_MODEINFO &info, uint32_t id, int width, int height, desktop::Encoding encoding);

// The listed mode the desktop is in, or null (caller holds s.m).
const os2emu_VmanMode *CurrentMode(State &s);

} // namespace os2emu::vman

#endif
