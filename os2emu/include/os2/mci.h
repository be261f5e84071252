/*
 * mci.h - the multimedia system's media control interface (MDM) as the
 * stand-in provides it: mciSendCommand and mciGetErrorString, the messages
 * and records of the amplifier-mixer with its DART buffers, and of the CD
 * audio device.
 *
 * Only what the audio and CD-ROM code sends is here.  Notification windows
 * are not supported (hwndCallback is ignored; every command completes before
 * it returns, as with MCI_WAIT).  Plain C.
 */
#ifndef OS2_MCI_H
#define OS2_MCI_H

#include "os2/os2_types.h"

/* Messages. */
#define MCI_OPEN 1
#define MCI_CLOSE 2
#define MCI_PLAY 4
#define MCI_STOP 6
#define MCI_PAUSE 7
#define MCI_STATUS 10
#define MCI_SET 12
#define MCI_SYSINFO 15
#define MCI_ACQUIREDEVICE 23
#define MCI_RELEASEDEVICE 24
#define MCI_GETTOC 26
#define MCI_RESUME 29
#define MCI_BUFFER 62
#define MCI_MIXSETUP 63

/* Flags common to all messages. */
#define MCI_NOTIFY 0x00000001u
#define MCI_WAIT 0x00000002u
#define MCI_FROM 0x00000004u
#define MCI_TO 0x00000008u
#define MCI_TRACK 0x00000020u

/* MCI_OPEN: pszDeviceType holds a device type (low 16 bits) and an index
 * (high 16 bits) instead of a name. */
#define MCI_OPEN_TYPE_ID 0x00001000u
/* MCI_ACQUIREDEVICE, MCI_RELEASEDEVICE. */
#define MCI_EXCLUSIVE_INSTANCE 0x00000200u
#define MCI_RETURN_RESOURCE 0x00000100u
/* MCI_SYSINFO. */
#define MCI_SYSINFO_QUANTITY 0x00000100u
#define MCI_SYSINFO_NAME 0x00000400u
/* MCI_SET. */
#define MCI_SET_DOOR_OPEN 0x00002000u
#define MCI_SET_TIME_FORMAT 0x00010000u
/* MCI_STATUS. */
#define MCI_STATUS_ITEM 0x00000100u
/* MCI_BUFFER. */
#define MCI_ALLOCATE_MEMORY 0x00040000u
#define MCI_DEALLOCATE_MEMORY 0x00080000u
/* MCI_MIXSETUP. */
#define MCI_MIXSETUP_INIT 0x00010000u
#define MCI_MIXSETUP_DEINIT 0x00020000u

/* Device types. */
#define MCI_DEVTYPE_CD_AUDIO 3
#define MCI_DEVTYPE_WAVEFORM_AUDIO 7
#define MCI_DEVTYPE_AUDIO_AMPMIX 9

/* Status items and their answers. */
#define MCI_STATUS_MODE 3
#define MCI_STATUS_NUMBER_OF_TRACKS 4
#define MCI_STATUS_POSITION 5
#define MCI_CD_STATUS_TRACK_TYPE 0x2000
#define MCI_MODE_NOT_READY 1
#define MCI_MODE_PAUSE 2
#define MCI_MODE_PLAY 3
#define MCI_MODE_STOP 4
#define MCI_CD_TRACK_AUDIO 1
#define MCI_CD_TRACK_DATA 2

/* Time formats; MMTIME counts 3000 units per second. */
#define MCI_FORMAT_MMTIME 0
#define MCI_FORMAT_MSF 5
#define MSF_MINUTE(msf) ((BYTE)(msf))
#define MSF_SECOND(msf) ((BYTE)((msf) >> 8))
#define MSF_FRAME(msf) ((BYTE)((msf) >> 16))
#define MAKE_MSF(m, s, f) ((ULONG)(BYTE)(m) | ((ULONG)(BYTE)(s) << 8) | ((ULONG)(BYTE)(f) << 16))

/* Waveform data of a mixer set-up. */
#define MCI_WAVE_FORMAT_PCM 1
#define MCI_PLAY_MODE 4

/* Flags of the mixer's event routine. */
#define MIX_STREAM_ERROR 0x00000080u
#define MIX_WRITE_COMPLETE 0x00000002u

/* Error codes; 0 is success. */
#define MCIERR_SUCCESS 0u
#define MCIERR_INVALID_DEVICE_ID 5001u
#define MCIERR_MISSING_PARAMETER 5003u
#define MCIERR_UNSUPPORTED_FUNCTION 5004u
#define MCIERR_INVALID_FLAG 5005u
#define MCIERR_OUT_OF_MEMORY 5006u
#define MCIERR_DEVICE_NOT_READY 5007u
#define MCIERR_OUTOFRANGE 5008u
#define MCIERR_INVALID_DEVICE_NAME 5009u
#define MCIERR_DEVICE_LOCKED 5010u
#define MCIERR_UNSUPP_FORMAT_MODE 5011u
#define MCIERR_INVALID_BUFFER 5012u
#define MCIERR_HARDWARE 5013u
#define MCIERR_INVALID_MEDIA_TYPE 5014u

typedef uintptr_t HWND_MCI;

typedef struct MCI_GENERIC_PARMS {
    HWND_MCI hwndCallback;
} MCI_GENERIC_PARMS, *PMCI_GENERIC_PARMS;

typedef struct MCI_OPEN_PARMS {
    HWND_MCI hwndCallback;
    USHORT usDeviceID;      /* out */
    USHORT usReserved0;
    PSZ pszDeviceType;      /* a name, or a type id with MCI_OPEN_TYPE_ID */
    PSZ pszElementName;
    PSZ pszAlias;
} MCI_OPEN_PARMS, *PMCI_OPEN_PARMS;

typedef struct MCI_AMP_OPEN_PARMS {
    HWND_MCI hwndCallback;
    USHORT usDeviceID;      /* out */
    USHORT usReserved0;
    PSZ pszDeviceType;
    PSZ pszElementName;
    PSZ pszAlias;
    PVOID pDevDataPtr;
} MCI_AMP_OPEN_PARMS, *PMCI_AMP_OPEN_PARMS;

typedef struct MCI_SYSINFO_PARMS {
    HWND_MCI hwndCallback;
    PSZ pszReturn;          /* the answer, as text */
    ULONG ulRetSize;
    ULONG ulNumber;         /* MCI_SYSINFO_NAME: which device, from 1 */
    USHORT usDeviceType;
    USHORT usReserved0;
} MCI_SYSINFO_PARMS, *PMCI_SYSINFO_PARMS;

typedef struct MCI_SET_PARMS {
    HWND_MCI hwndCallback;
    ULONG ulTimeFormat;
    ULONG ulSpeedFormat;
    ULONG ulAudio;
    ULONG ulLevel;
    ULONG ulOver;
    ULONG ulItem;
    ULONG ulValue;
} MCI_SET_PARMS, *PMCI_SET_PARMS;

typedef struct MCI_STATUS_PARMS {
    HWND_MCI hwndCallback;
    ULONG ulReturn;         /* out */
    ULONG ulItem;
    ULONG ulValue;          /* the track, with MCI_TRACK */
} MCI_STATUS_PARMS, *PMCI_STATUS_PARMS;

typedef struct MCI_PLAY_PARMS {
    HWND_MCI hwndCallback;
    ULONG ulFrom;           /* in the device's time format */
    ULONG ulTo;
} MCI_PLAY_PARMS, *PMCI_PLAY_PARMS;

/* One entry of a CD's table of contents: 20 bytes, addresses in MMTIME. */
#pragma pack(push, 1)
typedef struct MCI_TOC_REC {
    BYTE TrackNum;
    ULONG ulStartAddr;
    ULONG ulEndAddr;
    BYTE Control;
    USHORT usCountry;
    ULONG ulOwner;
    ULONG ulSerialNum;
} MCI_TOC_REC, *PMCI_TOC_REC;
#pragma pack(pop)

typedef struct MCI_TOC_PARMS {
    HWND_MCI hwndCallback;
    PVOID pBuf;             /* room for ulBufSize / 20 records */
    ULONG ulBufSize;
} MCI_TOC_PARMS, *PMCI_TOC_PARMS;

/* One DART buffer: the mixer fills pBuffer and ulBufferLength at
 * MCI_BUFFER; the driver keeps what it likes in ulUserParm. */
typedef struct MCI_MIX_BUFFER {
    ULONG ulStructLength;
    PVOID pBuffer;
    ULONG ulBufferLength;
    ULONG ulFlags;
    uintptr_t ulUserParm;
    ULONG ulTime;
    ULONG ulReserved1;
    ULONG ulReserved2;
} MCI_MIX_BUFFER, *PMCI_MIX_BUFFER;

typedef uintptr_t HMIX;
/* Queues ulNumBuffers buffers for playing; 0 or an MCIERR_ code. */
typedef ULONG(APIENTRY *PMIXWRITE)(HMIX ulMixHandle, PMCI_MIX_BUFFER pBuffers, ULONG ulNumBuffers);
/* Called on the mixer's own thread when a buffer has played (MIX_WRITE_COMPLETE). */
typedef LONG(APIENTRY *PMIXEVENT)(ULONG ulStatus, PMCI_MIX_BUFFER pBuffer, ULONG ulFlags);

typedef struct MCI_MIXSETUP_PARMS {
    HWND_MCI hwndCallback;
    ULONG ulBitsPerSample;
    ULONG ulFormatTag;
    ULONG ulSamplesPerSec;  /* in: asked; out: what the mixer uses */
    ULONG ulChannels;       /* in: asked; out: what the mixer uses */
    ULONG ulFormatMode;
    ULONG ulDeviceType;
    HMIX ulMixHandle;       /* out */
    PMIXWRITE pmixWrite;    /* out */
    PVOID pmixRead;
    PMIXEVENT pmixEvent;    /* in */
    PVOID pExtendedInfo;
    ULONG ulBufferSize;
    ULONG ulNumBuffers;
} MCI_MIXSETUP_PARMS, *PMCI_MIXSETUP_PARMS;

typedef struct MCI_BUFFER_PARMS {
    HWND_MCI hwndCallback;
    ULONG ulStructLength;
    ULONG ulNumBuffers;     /* in: asked; out: given */
    ULONG ulBufferSize;     /* in: asked; out: given */
    ULONG ulMinToStart;
    ULONG ulSrcStart;
    ULONG ulTgtStart;
    PVOID pBufList;         /* MCI_MIX_BUFFER records */
} MCI_BUFFER_PARMS, *PMCI_BUFFER_PARMS;

OS2EMU_BEGIN_DECLS

/* Sends a message to device usDeviceID (0 for MCI_OPEN and MCI_SYSINFO);
 * 0 on success, else an MCIERR_ code in the low 16 bits. */
OS2EMU_EXPORT ULONG APIENTRY mciSendCommand(USHORT usDeviceID, USHORT usMessage, ULONG ulParam1, PVOID pParam2,
                                            USHORT usUserParm);
/* The text of an error code, cut to usLength - 1 characters; MCIERR_SUCCESS,
 * or MCIERR_OUTOFRANGE for a code without a text. */
OS2EMU_EXPORT ULONG APIENTRY mciGetErrorString(ULONG ulError, PSZ pszBuffer, USHORT usLength);

OS2EMU_END_DECLS

#endif
