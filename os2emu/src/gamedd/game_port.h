/*
 * game_port.h - the game-port device "GAME$" behind the Control Program's
 * device calls (doscalls/devices.cpp): opening, the I/O controls and closing.
 */
#ifndef OS2EMU_GAMEDD_GAME_PORT_H
#define OS2EMU_GAMEDD_GAME_PORT_H

#include "os2/dos_devices.h"

namespace os2emu::gamedd {

// NO_ERROR and a new handle, or ERROR_FILE_NOT_FOUND while there is no port.
APIRET Open(HFILE &handle);
// Whether a handle is one of the port's (open or once open).
bool Owns(HFILE handle);
APIRET Close(HFILE handle);
APIRET IoCtl(HFILE handle, ULONG category, ULONG function, PVOID params, ULONG params_max, PULONG params_len,
             PVOID data, ULONG data_max, PULONG data_len);

} // namespace os2emu::gamedd

#endif
