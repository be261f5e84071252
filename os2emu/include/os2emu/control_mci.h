/*
 * control_mci.h - test control of the multimedia part of the stand-in: the
 * DART mixer (what it accepts, how it answers, what it played) and the CD
 * drives (their number, the disc in each, what they were told to play).
 *
 * The mixer plays each buffer for as long as its samples last on the
 * stand-in's clock (os2emu/control_doscalls.h), so a test that speeds the
 * clock up plays faster, and one that freezes it plays nothing until it
 * advances it.  A CD drive's position moves with the same clock.
 */
#ifndef OS2EMU_CONTROL_MCI_H
#define OS2EMU_CONTROL_MCI_H

#include <stdint.h>

#include "os2emu/export.h"

OS2EMU_BEGIN_DECLS

/* Closes every open device and forgets every switch below, the played data
 * and the command log; drives go back to one, empty, door closed. */
OS2EMU_EXPORT void os2emu_MciReset(void);
/* Makes the next `times` sends of message (any device) fail with error. */
OS2EMU_EXPORT void os2emu_MciFailCommand(uint16_t message, uint32_t error, int times);
/* Devices open now. */
OS2EMU_EXPORT int os2emu_MciOpenDevices(void);
/* How often message was sent since the last reset, and the flags it was
 * last sent with. */
OS2EMU_EXPORT int os2emu_MciCommandCount(uint16_t message);
OS2EMU_EXPORT uint32_t os2emu_MciLastFlags(uint16_t message);

/* The mixer refuses set-ups with this rate (0: any rate) and channel count
 * (0: any count); calls add up. */
OS2EMU_EXPORT void os2emu_MixerRefuse(uint32_t rate, uint32_t channels);
/* The mixer refuses set-ups with this many bits per sample. */
OS2EMU_EXPORT void os2emu_MixerRefuseBits(uint32_t bits);
/* MCI_BUFFER answers with this many buffers (0: as many as asked; records
 * are filled only up to the number asked for) and this size (0: as asked). */
OS2EMU_EXPORT void os2emu_MixerSetBufferCount(uint32_t count);
OS2EMU_EXPORT void os2emu_MixerSetBufferSize(uint32_t bytes);
/* While stalled, buffers stay queued: none completes. */
OS2EMU_EXPORT void os2emu_MixerStall(int stalled);
/* While failing, the write entry refuses buffers (MCIERR_DEVICE_NOT_READY). */
OS2EMU_EXPORT void os2emu_MixerFailWrites(int failing);

/* The set-up in force: 1 and its values when the mixer is set up, else 0. */
OS2EMU_EXPORT int os2emu_MixerSetup(uint32_t *bits, uint32_t *rate, uint32_t *channels);
/* Bytes played so far (every completed buffer, in order). */
OS2EMU_EXPORT uint64_t os2emu_MixerPlayedBytes(void);
/* Copies up to len played bytes from offset; returns the count copied. */
OS2EMU_EXPORT uint64_t os2emu_MixerCopyPlayed(void *buffer, uint64_t offset, uint64_t len);
/* Waits (real time, at most real_timeout_ms) until at least `bytes` have
 * played; 1 when they have, else 0. */
OS2EMU_EXPORT int os2emu_MixerWaitPlayed(uint64_t bytes, uint32_t real_timeout_ms);
/* Buffers written and not yet completed, and a wait for at least count. */
OS2EMU_EXPORT uint32_t os2emu_MixerQueued(void);
OS2EMU_EXPORT int os2emu_MixerWaitQueued(uint32_t count, uint32_t real_timeout_ms);
/* Completion calls made so far. */
OS2EMU_EXPORT uint32_t os2emu_MixerCompletions(void);

typedef struct os2emu_CdTrack {
    uint32_t start;   /* CD frames (75 per second) from the start of the disc */
    uint32_t length;  /* CD frames */
    int data;         /* non-zero for a data track */
} os2emu_CdTrack;

/* The number of CD drives the system reports (at most 26); new drives are empty. */
OS2EMU_EXPORT void os2emu_CdSetDrives(int count);
/* Puts a disc of tracks numbered from 1 into drive (from 0) and closes its
 * door; 0, or -1 for a bad drive or more than 99 tracks. */
OS2EMU_EXPORT int os2emu_CdInsertDisc(int drive, const os2emu_CdTrack *tracks, int count);
/* Takes the disc out. */
OS2EMU_EXPORT void os2emu_CdRemoveDisc(int drive);
/* 1 when the door was opened (ejected) since the disc went in. */
OS2EMU_EXPORT int os2emu_CdDoorOpen(int drive);
/* The drive's mode (MCI_MODE_* of os2/mci.h) and position in CD frames. */
OS2EMU_EXPORT int os2emu_CdMode(int drive);
OS2EMU_EXPORT uint32_t os2emu_CdPosition(int drive);
/* The range of the last play, in CD frames; 0 when nothing was played. */
OS2EMU_EXPORT int os2emu_CdLastPlay(int drive, uint32_t *from, uint32_t *to);

OS2EMU_END_DECLS

#endif
