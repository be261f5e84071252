/*
 * pm_gre.h - the two graphics-engine entries that a full-screen program
 * calls around video-manager mode switches: entry 63 (three arguments) with
 * GRE_FN_SUSPEND_SCREEN before the switch, so that the window system stops
 * drawing on the screen, and entry 65 (five arguments) with
 * GRE_FN_RESUME_SCREEN after the desktop mode is back.  Plain C.
 *
 * The stand-in only records the calls (os2emu/control_display.h) and
 * answers 1; the window system draws on regardless.  The first argument is
 * the window (or device) the call is made for; the other arguments are kept
 * as given.
 */
#ifndef OS2_PM_GRE_H
#define OS2_PM_GRE_H

#include "os2/os2_types.h"

#define GRE_FN_SUSPEND_SCREEN 0x40B7u
#define GRE_FN_RESUME_SCREEN 0x40B8u

OS2EMU_BEGIN_DECLS

OS2EMU_EXPORT ULONG APIENTRY Gre32Entry3(LHANDLE hwnd, ULONG ulArg, ULONG ulFunction);
OS2EMU_EXPORT ULONG APIENTRY Gre32Entry5(LHANDLE hwnd, ULONG ulArg1, ULONG ulArg2, ULONG ulArg3, ULONG ulFunction);

OS2EMU_END_DECLS

#endif
