/*
 * devices.cpp - DosOpen, DosDevIOCtl and DosClose for devices.  The only
 * device is the game port; names are compared without trailing blanks and
 * without regard to case.
 */
#include <cctype>
#include <string>

#include "gamedd/game_port.h"
#include "os2/dos_devices.h"
#include "os2/os2_errors.h"

namespace {

// Opens, drives and closes the game port through the Control Program's device calls. DosOpen
// checks the request, matches the normalised name and gets a handle from gamedd; the other two
// calls first ask gamedd whether it owns the handle and answer ERROR_INVALID_HANDLE if not. No
// handle table is kept here.
std::string DeviceName(const char *name)
{
    std::string s(name);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    // toupper is undefined for negative values, so a signed char must pass through unsigned char
    // first.
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

extern "C" OS2EMU_EXPORT APIRET DosOpen(PCSZ name, PHFILE phf, PULONG action, ULONG, ULONG, ULONG open_flags,
                                        ULONG, PVOID eaop)
{
    if (!name || !phf || eaop)
        return ERROR_INVALID_PARAMETER;
    // Only the low byte of the flags is checked; higher bits are ignored.
    if ((open_flags & 0x0F) != OPEN_ACTION_OPEN_IF_EXISTS || (open_flags & 0xF0) != OPEN_ACTION_FAIL_IF_NEW)
        return ERROR_INVALID_PARAMETER;
    if (DeviceName(name) != "GAME$")
        return ERROR_FILE_NOT_FOUND;
    HFILE h = 0;
    // Opening into a local leaves the caller's handle and action untouched on failure.
    const APIRET rc = os2emu::gamedd::Open(h);
    if (rc != NO_ERROR)
        return rc;
    *phf = h;
    if (action)
        *action = FILE_EXISTED;
    return NO_ERROR;
}

extern "C" OS2EMU_EXPORT APIRET DosClose(HFILE h)
{
    return os2emu::gamedd::Owns(h) ? os2emu::gamedd::Close(h) : ERROR_INVALID_HANDLE;
}

extern "C" OS2EMU_EXPORT APIRET DosDevIOCtl(HFILE h, ULONG category, ULONG function, PVOID params, ULONG params_max,
                                            PULONG params_len, PVOID data, ULONG data_max, PULONG data_len)
{
    if (!os2emu::gamedd::Owns(h))
        return ERROR_INVALID_HANDLE;
    return os2emu::gamedd::IoCtl(h, category, function, params, params_max, params_len, data, data_max, data_len);
}
