/*
 * game_port.cpp - the simulated game port: the blocks of its configuration,
 * a sample counter that moves as configured, injected failures, and handles
 * that stop working when the port is taken away.
 */
#include "gamedd/game_port.h"

#include <cstring>
#include <mutex>
#include <set>

#include "os2/gamedd.h"
#include "os2/os2_errors.h"
#include "os2emu/control_gamedd.h"
#include "support/call_counts.h"
#include "support/injected_failures.h"

namespace os2emu::gamedd {
namespace {

// One process-wide Port holds the simulated device, and both the device calls and the os2emu_Game*
// controls work on it under its mutex. A port must first be put in with os2emu_GameConfigure; Open
// then hands out a handle, and IoCtl answers from the stored configuration until Close or the next
// configure drops that handle. Handle numbers keep counting up across configure and reset, so a
// stale handle does not come to mean a newer port.
constexpr HFILE kFirstHandle = 0x47440001; // out of the way of other handles

struct Port {
    std::mutex m;
    bool present = false;
    os2emu_GamePort config{};
    uint32_t counter = 0;
    uint32_t reads_since_move = 0;
    // Last byte given to GAME_SET_SAMPLE, or -1 if there was none since the last os2emu_GameReset.
    // It is only recorded: TakeSample does not look at it.
    int sample_axes = -1;
    std::set<HFILE> open;   // handles of the port as it is now
    HFILE next = kFirstHandle;
    InjectedFailures<uint32_t> failures;
    CallCounts<uint32_t> calls;
};

Port &P()
{
    // Allocated once and never deleted, so calls made while other static objects are being
    // destroyed still find a valid port.
    static auto *p = new Port;
    return *p;
}

// Copies a whole block or nothing: a null or short buffer fails before data or data_len is
// touched. A larger buffer is accepted, and data_len then reports the block's own size.
template <typename Block>
APIRET Answer(const Block &block, PVOID data, ULONG data_max, PULONG data_len)
{
    if (!data || data_max < sizeof block)
        return ERROR_BUFFER_OVERFLOW;
    std::memcpy(data, &block, sizeof block);
    if (data_len)
        *data_len = sizeof block;
    return NO_ERROR;
}

GAME_SAMPLE TakeSample(Port &p)
{
    GAME_SAMPLE s{};
    s.Ax = p.config.status.Ax;
    s.Ay = p.config.status.Ay;
    s.Bx = p.config.status.Bx;
    s.By = p.config.status.By;
    s.buttons = p.config.status.buttons;
    s.answered = p.config.answered;
    s.sampleCount = p.counter;
    // The counter moves after the sample was filled, so a read sees the value left by earlier
    // reads. With counter_every = 3 the reads return 0, 0, 0, 1; with 0 the counter stands still.
    if (p.config.counter_every && ++p.reads_since_move >= p.config.counter_every) {
        p.reads_since_move = 0;
        ++p.counter;
    }
    return s;
}

} // namespace

APIRET Open(HFILE &handle)
{
    Port &p = P();
    std::lock_guard g(p.m);
    if (!p.present)
        return ERROR_FILE_NOT_FOUND;
    handle = p.next++;
    p.open.insert(handle);
    return NO_ERROR;
}

// Judged by range alone, without the lock, so it stays true for a closed handle; whether the
// handle still works is decided by the open set.
bool Owns(HFILE handle) { return handle >= kFirstHandle && handle < kFirstHandle + 0x1000000; }

APIRET Close(HFILE handle)
{
    Port &p = P();
    std::lock_guard g(p.m);
    return p.open.erase(handle) ? NO_ERROR : ERROR_INVALID_HANDLE;
}

APIRET IoCtl(HFILE handle, ULONG category, ULONG function, PVOID params, ULONG params_max, PULONG params_len,
             PVOID data, ULONG data_max, PULONG data_len)
{
    Port &p = P();
    std::lock_guard g(p.m);
    if (!p.open.count(handle))
        return ERROR_INVALID_HANDLE;
    if (category != IOCTL_CAT_GAME)
        return ERROR_INVALID_FUNCTION;
    // Counted before the injected failure is taken, so failed calls and unknown functions show up
    // in os2emu_GameCalls, but calls with a bad handle or category do not.
    p.calls.Add(function);
    uint32_t rc = 0;
    if (p.failures.Take(function, rc))
        return rc;
    switch (function) {
    case GAME_GET_VERSION: {
        const ULONG version = p.config.version;
        return Answer(version, data, data_max, data_len);
    }
    case GAME_GET_PARMS: return Answer(p.config.parms, data, data_max, data_len);
    case GAME_GET_CALIB: return Answer(p.config.calib, data, data_max, data_len);
    case GAME_GET_STATUS: return Answer(p.config.status, data, data_max, data_len);
    case GAME_GET_SAMPLE: {
        // Checked here as well as in Answer because TakeSample advances the counter; a call with a
        // short buffer must not use up a read.
        if (!data || data_max < sizeof(GAME_SAMPLE))
            return ERROR_BUFFER_OVERFLOW;
        return Answer(TakeSample(p), data, data_max, data_len);
    }
    case GAME_SET_SAMPLE: {
        // params_len, when given, carries the input length and is set to the one byte consumed;
        // without it params_max counts as the length.
        const ULONG given = params_len ? *params_len : params_max;
        if (!params || params_max < 1 || given < 1)
            return ERROR_INVALID_PARAMETER;
        p.sample_axes = *static_cast<const uint8_t *>(params);
        if (params_len)
            *params_len = 1;
        if (data_len)
            *data_len = 0;
        return NO_ERROR;
    }
    default: return ERROR_INVALID_FUNCTION;
    }
}

} // namespace os2emu::gamedd

using namespace os2emu::gamedd;

// A null port takes the device away. Either way the open handles die and the counter restarts,
// while injected failures, call counts and sample_axes stay until os2emu_GameReset.
extern "C" OS2EMU_EXPORT void os2emu_GameConfigure(const os2emu_GamePort *port)
{
    Port &p = P();
    std::lock_guard g(p.m);
    p.present = port != nullptr;
    p.config = port ? *port : os2emu_GamePort{};
    p.counter = 0;
    p.reads_since_move = 0;
    p.open.clear();
}

// Only fills the caller's structure; it takes effect once passed to os2emu_GameConfigure. The axes
// rest at 500, the middle value of their calibration.
extern "C" OS2EMU_EXPORT void os2emu_GameDefaultPort(os2emu_GamePort *port)
{
    if (!port)
        return;
    *port = os2emu_GamePort{};
    port->version = GAME_VERSION_2_0;
    port->parms.useA = 1;
    port->parms.useB = 1;
    const GAME_AXIS_CALIB axis{0, 500, 1000};
    port->calib = GAME_CALIB{axis, axis, axis, axis};
    port->status.Ax = port->status.Ay = port->status.Bx = port->status.By = 500;
    port->status.buttons = GAME_BUTTON_A1 | GAME_BUTTON_A2 | GAME_BUTTON_B1 | GAME_BUTTON_B2;
    port->answered = GAME_ANSWERED_A | GAME_ANSWERED_B;
    port->counter_every = 1;
}

// Changes what both GAME_GET_STATUS and the next sample report, leaving handles and counter alone.
extern "C" OS2EMU_EXPORT void os2emu_GameSetStatus(const GAME_STATUS *status)
{
    if (!status)
        return;
    Port &p = P();
    std::lock_guard g(p.m);
    p.config.status = *status;
}

extern "C" OS2EMU_EXPORT void os2emu_GameFail(uint32_t function, uint32_t rc, int times)
{
    Port &p = P();
    std::lock_guard g(p.m);
    p.failures.Set(function, rc, times);
}

extern "C" OS2EMU_EXPORT uint32_t os2emu_GameCalls(uint32_t function)
{
    Port &p = P();
    std::lock_guard g(p.m);
    return p.calls.Of(function);
}

extern "C" OS2EMU_EXPORT int os2emu_GameSampleAxes(void)
{
    Port &p = P();
    std::lock_guard g(p.m);
    return p.sample_axes;
}

extern "C" OS2EMU_EXPORT int os2emu_GameOpenHandles(void)
{
    Port &p = P();
    std::lock_guard g(p.m);
    return static_cast<int>(p.open.size());
}

extern "C" OS2EMU_EXPORT void os2emu_GameReset(void)
{
    Port &p = P();
    std::lock_guard g(p.m);
    p.present = false;
    p.config = os2emu_GamePort{};
    p.counter = 0;
    p.reads_since_move = 0;
    p.sample_axes = -1;
    p.open.clear();
    p.failures.Clear();
    p.calls.Clear();
}
