/*
 * control.h - the test-control interface of the OS/2 stand-in: what tests and
 * examples use to configure the simulated machine, inject input and read back
 * what the libraries made it do.  Applications of the libraries never use it.
 *
 * Each area of the stand-in has its own control_<area>.h, included here.
 */
#ifndef OS2EMU_CONTROL_H
#define OS2EMU_CONTROL_H

#include <stdint.h>

#include "os2emu/export.h"

#include "os2emu/control_doscalls.h"
#include "os2emu/control_mci.h"
#include "os2emu/control_pm.h"
#include "os2emu/control_display.h"
#include "os2emu/control_gamedd.h"
#include "os2emu/control_uconv.h"

#endif
