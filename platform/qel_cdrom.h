/*
 * qel_cdrom.h - playing audio CDs in the machine's CD-ROM drives.
 *
 * Start the subsystem with QEL_Init(QEL_INIT_CDROM); count and name the
 * drives, open one, read its status (which also reads the table of contents
 * and the current position), play a range of tracks or frames, pause,
 * resume, stop, eject and close.  Every function that takes a drive takes
 * NULL for the drive opened last.  Time is in CD frames, 75 per second.
 */
#ifndef QEL_CDROM_H
#define QEL_CDROM_H

#include "qel_begin.h"

#define QEL_MAX_TRACKS 99

/* Track types. */
#define QEL_AUDIO_TRACK 0x00
#define QEL_DATA_TRACK 0x04

/* Drive status. */
#define QEL_CD_ERROR (-1)
#define QEL_CD_NODISC 0
#define QEL_CD_STOPPED 1
#define QEL_CD_PLAYING 2
#define QEL_CD_PAUSED 3
/* Non-zero when the drive holds a disc. */
#define QEL_CD_INDRIVE(status) ((int)(status) > 0)

#define QEL_CD_FPS 75
#define QEL_FRAMES_TO_MSF(f, M, S, F)        \
    do {                                     \
        int value_ = (f);                    \
        *(F) = value_ % QEL_CD_FPS;          \
        value_ /= QEL_CD_FPS;                \
        *(S) = value_ % 60;                  \
        value_ /= 60;                        \
        *(M) = value_;                       \
    } while (0)
#define QEL_MSF_TO_FRAMES(M, S, F) ((M) * 60 * QEL_CD_FPS + (S) * QEL_CD_FPS + (F))

typedef struct QEL_CDTrack {
    uint8_t id;       /* the disc's track number */
    uint8_t type;     /* QEL_AUDIO_TRACK or QEL_DATA_TRACK */
    uint16_t unused;
    uint32_t length;  /* frames */
    uint32_t offset;  /* frames from the start of the disc */
} QEL_CDTrack;

typedef struct QEL_CD {
    int id;           /* the system's device id */
    int status;       /* the last status read (QEL_CD_*) */
    int numtracks;
    int cur_track;    /* the track holding the current position */
    int cur_frame;    /* frames into that track */
    /* The tracks, then one entry that holds where the last track ends. */
    QEL_CDTrack track[QEL_MAX_TRACKS + 1];
} QEL_CD;

QEL_BEGIN_DECLS

/* The number of drives; -1 when the subsystem is not running. */
QEL_EXPORT int QEL_CDNumDrives(void);
/* The system's name of drive 0 .. QEL_CDNumDrives() - 1; NULL for another index. */
QEL_EXPORT const char *QEL_CDName(int drive);
/* Opens a drive and makes it the default drive; NULL on failure. */
QEL_EXPORT QEL_CD *QEL_CDOpen(int drive);
/* Reads the status, the table of contents (unless playing or paused, when
 * the table read before stays) and the position into the record. */
QEL_EXPORT int QEL_CDStatus(QEL_CD *cdrom);
/* Plays from start_frame of start_track: ntracks whole tracks and then
 * nframes of the next one; 0 and 0 play to the end of the disc.  Data tracks
 * at either end are left out.  Returns at once; 0 or -1. */
QEL_EXPORT int QEL_CDPlayTracks(QEL_CD *cdrom, int start_track, int start_frame, int ntracks, int nframes);
/* Plays length frames from frame start of the disc; 0 or -1. */
QEL_EXPORT int QEL_CDPlay(QEL_CD *cdrom, int start, int length);
QEL_EXPORT int QEL_CDPause(QEL_CD *cdrom);
QEL_EXPORT int QEL_CDResume(QEL_CD *cdrom);
QEL_EXPORT int QEL_CDStop(QEL_CD *cdrom);
QEL_EXPORT int QEL_CDEject(QEL_CD *cdrom);
/* Closes the drive and frees the record; no drive is the default after it. */
QEL_EXPORT void QEL_CDClose(QEL_CD *cdrom);

QEL_END_DECLS

#endif
