/*
 * cdrom.cpp - the exported CD-ROM functions: argument checks, the default
 * drive, the table of contents search for the current track and the track
 * range arithmetic of QEL_CDPlayTracks, over the operations of cdrom_driver.h.
 *
 * Depends on the driver table and the error texts.  No locking: drive
 * records belong to the application's thread.
 */
#include <cstdlib>

#include "platform/cdrom/cdrom_driver.h"
#include "platform/core/subsystems.h"
#include "qel_cdrom.h"
#include "qel_error.h"

namespace {

// Turns calls on a caller's drive record into operations of QEL_CDcaps. QEL_StartCDSubsystem must
// succeed first; QEL_CDOpen then makes a record, and until a close, a null drive in later calls
// stands for the one opened last. QEL_CDStatus fills the record's track table, which
// QEL_CDPlayTracks works from, so a status call with the disc stopped has to come between opening
// and playing by track.
bool running = false;
QEL_CD *default_cdrom = nullptr;

// Non-zero when the call may go on; cdrom becomes the default drive when it
// was null and a drive is needed.
bool QEL_CheckCD(bool need_cdrom, QEL_CD *&cdrom)
{
    // The reference replaces the caller's own null parameter, so with need_cdrom a true result
    // means a non-null drive.
    if (need_cdrom && cdrom == nullptr) {
        cdrom = default_cdrom;
        if (cdrom == nullptr) {
            QEL_SetError("CD-ROM not opened");
            return false;
        }
    }
    if (!running) {
        QEL_SetError("CD-ROM subsystem not initialized");
        return false;
    }
    return true;
}

bool ValidDrive(int drive)
{
    // The count is 0 until a start has found drives and again after a stop, so every index is
    // refused then.
    if (drive < 0 || drive >= QEL_numcds) {
        QEL_SetError("Invalid CD-ROM drive index");
        return false;
    }
    return true;
}

} // namespace

extern "C" int QEL_StartCDSubsystem(void)
{
    // QEL_MciCdInit raises the count as it stores names, and its failure path frees that many, so
    // it has to begin at 0.
    QEL_numcds = 0;
    const int result = QEL_MciCdInit();
    if (result == 0)
        running = true;
    default_cdrom = nullptr;
    return result;
}

extern "C" void QEL_StopCDSubsystem(void)
{
    QEL_MciCdQuit();
    running = false;
}

extern "C" QEL_EXPORT int QEL_CDNumDrives(void)
{
    QEL_CD *none = nullptr;
    if (!QEL_CheckCD(false, none))
        return -1;
    return QEL_numcds;
}

extern "C" QEL_EXPORT const char *QEL_CDName(int drive)
{
    if (!ValidDrive(drive))
        return nullptr;
    return QEL_CDcaps.Name ? QEL_CDcaps.Name(drive) : "";
}

extern "C" QEL_EXPORT QEL_CD *QEL_CDOpen(int drive)
{
    QEL_CD *none = nullptr;
    if (!QEL_CheckCD(false, none) || !ValidDrive(drive))
        return nullptr;
    auto *cdrom = static_cast<QEL_CD *>(std::calloc(1, sizeof(QEL_CD)));
    if (cdrom == nullptr) {
        QEL_Error(QEL_ERR_NOMEM);
        return nullptr;
    }
    // The zeroed record has numtracks 0, so QEL_CDPlayTracks refuses every starting track until
    // QEL_CDStatus has read the table.
    cdrom->id = QEL_CDcaps.Open(drive);
    if (cdrom->id < 0) {
        std::free(cdrom);
        return nullptr;
    }
    default_cdrom = cdrom;
    return cdrom;
}

extern "C" QEL_EXPORT int QEL_CDStatus(QEL_CD *cdrom)
{
    if (!QEL_CheckCD(true, cdrom))
        return QEL_CD_ERROR;
    // While the disc plays the table is not read again; the count of the
    // last reading stays so that the position search and QEL_CDPlayTracks
    // keep working.
    const int tracks = cdrom->numtracks;
    cdrom->numtracks = 0;
    cdrom->cur_track = 0;
    cdrom->cur_frame = 0;
    int position = 0;
    const int status = QEL_CDcaps.Status(cdrom, &position);
    // Stored before ReadToc, which looks at this field and skips the reading for a playing or
    // paused disc.
    cdrom->status = status;
    if (status > 0) {
        const bool moving = status == QEL_CD_PLAYING || status == QEL_CD_PAUSED;
        if (moving)
            cdrom->numtracks = tracks;
        else if (QEL_CDcaps.ReadToc(cdrom) < 0)
            return QEL_CD_ERROR;
        if (moving) {
            int i = 0;
            // Stops at the last track that begins at or before the position. With offsets 0 and
            // 1000, position 1200 gives track 1, frame 200; the last track has no upper bound
            // here.
            while (i + 1 < cdrom->numtracks && cdrom->track[i + 1].offset <= static_cast<uint32_t>(position))
                ++i;
            cdrom->cur_track = i;
            cdrom->cur_frame = position - static_cast<int>(cdrom->track[i].offset);
        }
    }
    return status;
}

extern "C" QEL_EXPORT int QEL_CDPlayTracks(QEL_CD *cdrom, int strack, int sframe, int ntracks, int nframes)
{
    if (!QEL_CheckCD(true, cdrom))
        return -1;
    if (strack < 0 || strack >= cdrom->numtracks) {
        QEL_SetError("Invalid starting track");
        return -1;
    }
    int etrack;
    if (ntracks == 0 && nframes == 0) {
        // The entry just past the last track holds the end of the disc's tracks, so it can serve
        // as the end point with nframes 0.
        etrack = cdrom->numtracks;
    } else {
        etrack = strack + ntracks;
        // With ntracks 0 the end lies in the starting track, and nframes counts from sframe;
        // adding sframe makes it relative to the track's start, as the end sum below expects.
        if (ntracks == 0)
            nframes += sframe;
    }
    if (ntracks < 0 || etrack > cdrom->numtracks) {
        QEL_SetError("Invalid play length");
        return -1;
    }

    while (strack <= etrack && cdrom->track[strack].type == QEL_DATA_TRACK)
        ++strack;
    while (etrack > strack && cdrom->track[etrack - 1].type == QEL_DATA_TRACK)
        --etrack;

    if (sframe < 0 || static_cast<uint32_t>(sframe) >= cdrom->track[strack].length) {
        QEL_SetError("Invalid starting frame for track %d", strack);
        return -1;
    }
    if (nframes > static_cast<int64_t>(cdrom->track[etrack].length)) {
        QEL_SetError("Invalid ending frame for track %d", etrack);
        return -1;
    }
    const int64_t start = static_cast<int64_t>(cdrom->track[strack].offset) + sframe;
    // The end point less the start, shortened by ten frames. For a track at offset 1000, sframe
    // 100, ntracks 0 and nframes 200, nframes is now 300, start 1100 and length 190. A negative
    // result returns 0 without playing.
    const int64_t length = static_cast<int64_t>(cdrom->track[etrack].offset) + nframes - start - 10;
    if (length < 0)
        return 0;
    return QEL_CDcaps.Play(cdrom, static_cast<int>(start), static_cast<int>(length));
}

extern "C" QEL_EXPORT int QEL_CDPlay(QEL_CD *cdrom, int start, int length)
{
    if (!QEL_CheckCD(true, cdrom))
        return -1;
    return QEL_CDcaps.Play(cdrom, start, length);
}

extern "C" QEL_EXPORT int QEL_CDPause(QEL_CD *cdrom)
{
    if (!QEL_CheckCD(true, cdrom))
        return -1;
    // The null position spares the driver a second query. Pause passes on the driver's result,
    // whereas QEL_CDResume and QEL_CDStop drop it and return 0.
    if (QEL_CDcaps.Status(cdrom, nullptr) == QEL_CD_PLAYING)
        return QEL_CDcaps.Pause(cdrom);
    return 0;
}

extern "C" QEL_EXPORT int QEL_CDResume(QEL_CD *cdrom)
{
    if (!QEL_CheckCD(true, cdrom))
        return -1;
    if (QEL_CDcaps.Status(cdrom, nullptr) == QEL_CD_PAUSED)
        (void)QEL_CDcaps.Resume(cdrom);
    return 0;
}

extern "C" QEL_EXPORT int QEL_CDStop(QEL_CD *cdrom)
{
    if (!QEL_CheckCD(true, cdrom))
        return -1;
    const int status = QEL_CDcaps.Status(cdrom, nullptr);
    if (status == QEL_CD_PLAYING || status == QEL_CD_PAUSED)
        (void)QEL_CDcaps.Stop(cdrom);
    return 0;
}

extern "C" QEL_EXPORT int QEL_CDEject(QEL_CD *cdrom)
{
    if (!QEL_CheckCD(true, cdrom))
        return -1;
    return QEL_CDcaps.Eject(cdrom);
}

extern "C" QEL_EXPORT void QEL_CDClose(QEL_CD *cdrom)
{
    if (!QEL_CheckCD(true, cdrom))
        return;
    // The driver still needs the id in the record, so closing comes before the free. The default
    // is cleared whichever drive was closed.
    QEL_CDcaps.Close(cdrom);
    std::free(cdrom);
    default_cdrom = nullptr;
}
