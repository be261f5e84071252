/*
 * os2.h - the OS/2 interfaces that the stand-in provides, all in one include:
 * the Control Program families, the runtime's additions, the Presentation
 * Manager's window and graphics calls and its graphics-engine entries, the
 * devices (game port), DIVE, the video manager and Unicode conversion.
 * Other families add their header here.
 */
#ifndef OS2_OS2_H
#define OS2_OS2_H

#include "os2/os2_types.h"
#include "os2/os2_errors.h"
#include "os2/dos_exceptions.h"
#include "os2/dos_semaphores.h"
#include "os2/dos_threads.h"
#include "os2/dos_timers.h"
#include "os2/dos_modules.h"
#include "os2/dos_memory.h"
#include "os2/dos_exitlist.h"
#include "os2/dos_devices.h"
#include "os2/gamedd.h"
#include "os2/runtime.h"
#include "os2/pm_types.h"
#include "os2/pm_win.h"
#include "os2/pm_gpi.h"
#include "os2/pm_gre.h"
#include "os2/fourcc.h"
#include "os2/dive.h"
#include "os2/vman.h"
#include "os2/uconv.h"

#endif
