/*
 * procs.h - the window procedures the window system brings itself: the
 * frame's (decorations, icon, passing activation and close to the client).
 * The default procedure is WinDefWindowProc.
 */
#ifndef OS2EMU_PM_PROCS_H
#define OS2EMU_PM_PROCS_H

#include "os2/pm_win.h"

namespace os2emu::pm {

MRESULT EXPENTRY FrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

} // namespace os2emu::pm

#endif
