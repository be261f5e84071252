/*
 * control_gamedd.h - test control of the game port "GAME$" (os2/gamedd.h):
 * whether the machine has one, the blocks it answers with, how its sample
 * counter moves, its failures, and what was asked of it.
 *
 * The default machine has no game port: DosOpen("GAME$   ") fails with
 * ERROR_FILE_NOT_FOUND.
 */
#ifndef OS2EMU_CONTROL_GAMEDD_H
#define OS2EMU_CONTROL_GAMEDD_H

#include <stdint.h>

#include "os2/gamedd.h"
#include "os2emu/export.h"

OS2EMU_BEGIN_DECLS

typedef struct os2emu_GamePort {
    uint32_t version;        /* GAME_GET_VERSION; GAME_VERSION_2_0 */
    GAME_PARMS parms;        /* GAME_GET_PARMS */
    GAME_CALIB calib;        /* GAME_GET_CALIB */
    GAME_STATUS status;      /* GAME_GET_STATUS, and the positions and buttons of each sample */
    uint8_t answered;        /* GAME_SAMPLE.answered */
    /* The sample counter moves on by one on every counter_every-th
     * GAME_GET_SAMPLE read (1: every read, so two reads always differ);
     * 0: it never moves. */
    uint32_t counter_every;
} os2emu_GamePort;

/* Installs a game port with these answers (the counter starts at 0), or,
 * with NULL, takes it away (open handles are refused from then on). */
OS2EMU_EXPORT void os2emu_GameConfigure(const os2emu_GamePort *port);
/* A port with two sticks in use that both answer, centred calibration
 * (lower 0, centre 500, upper 1000 for each axis), positions at the centre,
 * no button pressed, version 2.0, a counter that moves on every read. */
OS2EMU_EXPORT void os2emu_GameDefaultPort(os2emu_GamePort *port);
/* Changes what GAME_GET_STATUS (and the samples) report from now on. */
OS2EMU_EXPORT void os2emu_GameSetStatus(const GAME_STATUS *status);
/* The next `times` calls of function (-1: every call, 0: none) fail with rc. */
OS2EMU_EXPORT void os2emu_GameFail(uint32_t function, uint32_t rc, int times);
/* DosDevIOCtl calls of function since the last reset (failed ones too). */
OS2EMU_EXPORT uint32_t os2emu_GameCalls(uint32_t function);
/* The axes byte of the last GAME_SET_SAMPLE, -1 when none came. */
OS2EMU_EXPORT int os2emu_GameSampleAxes(void);
/* Handles open now. */
OS2EMU_EXPORT int os2emu_GameOpenHandles(void);
/* No game port, no failures, counts cleared, handles forgotten. */
OS2EMU_EXPORT void os2emu_GameReset(void);

OS2EMU_END_DECLS

#endif
