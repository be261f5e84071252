/*
 * gamedd.h - the game-port device "GAME$": two analogue sticks (A and B, two
 * axes and two buttons each) on one port, read through DosDevIOCtl
 * (os2/dos_devices.h) in category IOCTL_CAT_GAME.  Plain C.
 *
 * | function                 | blocks                                        |
 * |--------------------------|-----------------------------------------------|
 * | GAME_GET_VERSION (0x01)  | data out: ULONG, 0x20 for version 2.0         |
 * | GAME_GET_PARMS (0x02)    | data out: GAME_PARMS                          |
 * | GAME_GET_CALIB (0x04)    | data out: GAME_CALIB                          |
 * | GAME_SET_SAMPLE (0x60)   | parameter in: 1 byte, the axes to sample      |
 * |                          | (bit 0 A x, 1 A y, 2 B x, 3 B y)              |
 * | GAME_GET_SAMPLE (0x20)   | data out: GAME_SAMPLE                         |
 * | GAME_GET_STATUS (0x10)   | data out: GAME_STATUS                         |
 *
 * What the stand-in does where the device leaves the choice to it: every
 * value comes from the machine's configuration (os2emu/control_gamedd.h);
 * each GAME_GET_SAMPLE read may move the sample counter on, as configured
 * (never, or every n-th read), so that a caller waiting for a new sample
 * can be shown to wait for ever.  Every function can be made to fail.
 */
#ifndef OS2_GAMEDD_H
#define OS2_GAMEDD_H

#include "os2/os2_types.h"

#define GAME_DEVICE_NAME "GAME$   "

#define IOCTL_CAT_GAME 0x80u
#define GAME_GET_VERSION 0x01u
#define GAME_GET_PARMS 0x02u
#define GAME_GET_CALIB 0x04u
#define GAME_GET_STATUS 0x10u
#define GAME_GET_SAMPLE 0x20u
#define GAME_SET_SAMPLE 0x60u

#define GAME_VERSION_2_0 0x20u

/* Button mask bits of GAME_STATUS and GAME_SAMPLE: 0 while pressed. */
#define GAME_BUTTON_A1 0x10u
#define GAME_BUTTON_A2 0x20u
#define GAME_BUTTON_B1 0x40u
#define GAME_BUTTON_B2 0x80u

/* Bits of GAME_SAMPLE.answered. */
#define GAME_ANSWERED_A 0x03u
#define GAME_ANSWERED_B 0x0Cu

#pragma pack(push, 1)

/* 16 bytes. */
typedef struct GAME_PARMS {
    USHORT useA;        /* non-zero: stick A is in use */
    USHORT useB;        /* non-zero: stick B is in use */
    USHORT mode;
    USHORT format;
    USHORT sampleDivider;
    USHORT scale;
    USHORT reserved[2];
} GAME_PARMS, *PGAME_PARMS;

/* One axis's calibration. */
typedef struct GAME_AXIS_CALIB {
    SHORT lower;
    SHORT centre;
    SHORT upper;
} GAME_AXIS_CALIB;

/* 24 bytes: A x, A y, B x, B y. */
typedef struct GAME_CALIB {
    GAME_AXIS_CALIB Ax;
    GAME_AXIS_CALIB Ay;
    GAME_AXIS_CALIB Bx;
    GAME_AXIS_CALIB By;
} GAME_CALIB, *PGAME_CALIB;

/* 18 bytes. */
typedef struct GAME_STATUS {
    SHORT Ax;
    SHORT Ay;
    SHORT Bx;
    SHORT By;
    USHORT buttons;     /* GAME_BUTTON_ bits, active low; bits 0-3 and 8-15 are 0 */
    USHORT pressCount[4];
} GAME_STATUS, *PGAME_STATUS;

/* 22 bytes. */
typedef struct GAME_SAMPLE {
    SHORT Ax;
    SHORT Ay;
    SHORT Bx;
    SHORT By;
    USHORT buttons;
    USHORT reserved[3];
    UCHAR answered;     /* offset 16: GAME_ANSWERED_ bits of the sticks that answered */
    UCHAR reserved2;
    ULONG sampleCount;  /* offset 18: changes with each new sample */
} GAME_SAMPLE, *PGAME_SAMPLE;

#pragma pack(pop)

#endif
