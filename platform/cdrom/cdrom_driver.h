/*
 * cdrom_driver.h - the table of operations through which the CD-ROM layer
 * (cdrom.cpp) drives the machine's CD audio devices, and the one driver that
 * fills it, over the media control interface (mci_cd.cpp).
 */
#ifndef QEL_CDROM_CDROM_DRIVER_H
#define QEL_CDROM_CDROM_DRIVER_H

#include "qel_cdrom.h"

struct QEL_CDDriver {
    const char *(*Name)(int drive);
    // The system's device id, or -1.
    int (*Open)(int drive);
    int (*ReadToc)(QEL_CD *cdrom);
    // A QEL_CD_* status; the position in frames when position is not null.
    int (*Status)(QEL_CD *cdrom, int *position);
    int (*Play)(QEL_CD *cdrom, int start, int length);
    int (*Pause)(QEL_CD *cdrom);
    int (*Resume)(QEL_CD *cdrom);
    int (*Stop)(QEL_CD *cdrom);
    int (*Eject)(QEL_CD *cdrom);
    void (*Close)(QEL_CD *cdrom);
};

// At most this many drives are counted.
inline constexpr int kMaxDrives = 16;

// Filled by QEL_MciCdInit.
extern QEL_CDDriver QEL_CDcaps;
// The number of drives QEL_MciCdInit found.
extern int QEL_numcds;

// Fills the table and counts and names the drives; 0 or -1.
int QEL_MciCdInit(void);
// Forgets the drives' names; the count becomes 0.
void QEL_MciCdQuit(void);

#endif
