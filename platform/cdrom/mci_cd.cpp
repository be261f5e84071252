/*
 * mci_cd.cpp - the CD-ROM driver over the media control interface: drives
 * counted and named through the system information, opened by name in
 * minutes-seconds-frames time, their table of contents read in MMTIME units
 * (3000 per second) and turned into CD frames (75 per second).
 *
 * Depends on os2/mci.h (mciSendCommand) and the error texts.  Plays are sent
 * without waiting: the device plays on its own.
 */
#include <cstdlib>
#include <cstring>
#include <vector>

#include "os2/mci.h"
#include "platform/cdrom/cdrom_driver.h"
#include "qel_error.h"

// Carries out the CD operations as media control messages and translates between device time and
// CD frames. QEL_MciCdInit fills QEL_CDcaps and stores the drive names; QEL_MciCdOpen opens a
// device by such a name, and the id it returns addresses the later messages through DeviceId.
// Opening also selects the time format that the position query and QEL_MciCdPlay depend on.
// QEL_numcds tells how many entries of drive_names are owned, and QEL_MciCdQuit frees exactly
// those.
QEL_CDDriver QEL_CDcaps;
int QEL_numcds = 0;

namespace {

constexpr size_t kNameMax = 128;
char *drive_names[kMaxDrives];

// The error code is in the low 16 bits of the result; the high word is ignored.
bool Failed(ULONG result) { return (result & 0xFFFF) != 0; }

// The id came from a USHORT in QEL_MciCdOpen, so narrowing it back loses nothing.
USHORT DeviceId(const QEL_CD *cdrom) { return static_cast<USHORT>(cdrom->id); }

ULONG SendStatus(const QEL_CD *cdrom, ULONG flags, ULONG item, ULONG value, ULONG &answer)
{
    MCI_STATUS_PARMS status{};
    status.ulItem = item;
    status.ulValue = value;
    const ULONG result = mciSendCommand(DeviceId(cdrom), MCI_STATUS, flags, &status, 0);
    // Written even when the command failed, so callers test the result before using the answer.
    answer = status.ulReturn;
    return result;
}

int FramesFromMsf(ULONG msf)
{
    // A minute has 60 * 75 = 4500 frames: 2:03:10 is 9000 + 225 + 10 = 9235.
    return MSF_MINUTE(msf) * 4500 + MSF_SECOND(msf) * 75 + MSF_FRAME(msf);
}

ULONG MsfFromFrames(int frames)
{
    // The reverse of FramesFromMsf: 9235 gives 9235 / 4500 = 2 minutes, 123 % 60 = 3 seconds and
    // 9235 % 75 = 10 frames.
    return MAKE_MSF(frames / 4500, (frames / 75) % 60, frames % 75);
}

// The text belongs to this driver and lasts until QEL_MciCdQuit. The index is not checked here;
// QEL_CDName does that.
const char *QEL_MciCdName(int drive) { return drive_names[drive]; }

int QEL_MciCdOpen(int drive)
{
    MCI_OPEN_PARMS open{};
    open.pszDeviceType = drive_names[drive];
    if (Failed(mciSendCommand(0, MCI_OPEN, MCI_WAIT, &open, 0)))
        return -1;
    MCI_SET_PARMS set{};
    // FramesFromMsf and MsfFromFrames are right only for a device in this format, so a device that
    // refuses it is closed again and the open fails.
    set.ulTimeFormat = MCI_FORMAT_MSF;
    if (Failed(mciSendCommand(open.usDeviceID, MCI_SET, MCI_WAIT | MCI_SET_TIME_FORMAT, &set, 0))) {
        MCI_GENERIC_PARMS close{};
        mciSendCommand(open.usDeviceID, MCI_CLOSE, MCI_WAIT, &close, 0);
        return -1;
    }
    return open.usDeviceID;
}

int QEL_MciCdStatus(QEL_CD *cdrom, int *position)
{
    ULONG mode = 0;
    int status;
    if (Failed(SendStatus(cdrom, MCI_WAIT | MCI_STATUS_ITEM, MCI_STATUS_MODE, 0, mode)))
        return QEL_CD_ERROR;
    switch (mode) {
    case MCI_MODE_NOT_READY: status = QEL_CD_NODISC; break;
    case MCI_MODE_PAUSE: status = QEL_CD_PAUSED; break;
    case MCI_MODE_PLAY: status = QEL_CD_PLAYING; break;
    case MCI_MODE_STOP: status = QEL_CD_STOPPED; break;
    default: status = QEL_CD_ERROR; break;
    }
    if (position != nullptr) {
        *position = 0;
        // The position is asked for only while it has a meaning; otherwise it stays 0. If this
        // second query fails, the whole status becomes an error.
        if (status == QEL_CD_PLAYING || status == QEL_CD_PAUSED) {
            ULONG msf = 0;
            if (Failed(SendStatus(cdrom, MCI_WAIT | MCI_STATUS_ITEM, MCI_STATUS_POSITION, 0, msf)))
                return QEL_CD_ERROR;
            *position = FramesFromMsf(msf);
        }
    }
    return status;
}

uint32_t FramesFromMmtime(ULONG mmtime)
{
    // One frame is 40 units, and a part of a frame is dropped: 6000 units give 150 frames. The
    // product is formed in 64 bits because 32 would overflow above about 57 million units.
    return static_cast<uint32_t>(static_cast<uint64_t>(mmtime) * 75 / 3000);
}

int QEL_MciCdReadToc(QEL_CD *cdrom)
{
    // Relies on the caller having stored the current status in the record; the old table then
    // stays as it is.
    if (cdrom->status == QEL_CD_PLAYING || cdrom->status == QEL_CD_PAUSED)
        return 0;
    ULONG count = 0;
    if (Failed(SendStatus(cdrom, MCI_WAIT | MCI_STATUS_ITEM, MCI_STATUS_NUMBER_OF_TRACKS, 0, count)))
        return -1;
    // An entry is also written after the last track, so the record's array needs room for
    // QEL_MAX_TRACKS + 1.
    if (count > QEL_MAX_TRACKS)
        count = QEL_MAX_TRACKS;
    std::vector<MCI_TOC_REC> toc;
    try {
        // At least one element, so that data() points at real storage even for a disc without
        // tracks.
        toc.resize(count ? count : 1);
    } catch (...) {
        QEL_Error(QEL_ERR_NOMEM);
        return -1;
    }
    MCI_TOC_PARMS request{};
    request.pBuf = toc.data();
    request.ulBufSize = static_cast<ULONG>(count * sizeof(MCI_TOC_REC));
    if (count > 0 && Failed(mciSendCommand(DeviceId(cdrom), MCI_GETTOC, MCI_WAIT, &request, 0))) {
        QEL_Error(QEL_ERR_NOMEM);
        return -1;
    }
    for (ULONG i = 0; i < count; ++i) {
        QEL_CDTrack &track = cdrom->track[i];
        track.id = toc[i].TrackNum;
        ULONG type = 0;
        if (Failed(SendStatus(cdrom, MCI_WAIT | MCI_TRACK | MCI_STATUS_ITEM, MCI_CD_STATUS_TRACK_TYPE,
                              toc[i].TrackNum, type)))
            return -1;
        track.type = type == MCI_CD_TRACK_AUDIO ? QEL_AUDIO_TRACK : QEL_DATA_TRACK;
        // The records are packed: copy the fields out before using them.
        const ULONG start = toc[i].ulStartAddr;
        const ULONG end_addr = toc[i].ulEndAddr;
        // An end before the start is raised to the start, giving length 0 instead of an unsigned
        // wrap.
        const ULONG end = end_addr > start ? end_addr : start;
        track.offset = FramesFromMmtime(start);
        // Subtracting converted addresses keeps offset + length equal to the converted end. Start
        // 100 and end 240 become frames 2 and 6, so the length is 4; converting the difference of
        // 140 would give 3.
        track.length = FramesFromMmtime(end) - track.offset;
    }
    // Set only after every track was read, so a failure part-way does not announce half-filled
    // entries.
    cdrom->numtracks = static_cast<int>(count);
    QEL_CDTrack &after = cdrom->track[count];
    after = QEL_CDTrack{};
    // This closing entry has length 0 and begins where the last track ends; QEL_CDPlayTracks uses
    // it as the end of a play that runs to the end of the disc.
    if (count > 0)
        after.offset = cdrom->track[count - 1].offset + cdrom->track[count - 1].length;
    return 0;
}

int QEL_MciCdPlay(QEL_CD *cdrom, int start, int length)
{
    MCI_PLAY_PARMS play{};
    play.ulFrom = MsfFromFrames(start);
    // Both ends are absolute disc times: start 1100 and length 190 play from 0:14:50 to 0:17:15.
    play.ulTo = MsfFromFrames(start + length);
    if (QEL_MciCdStatus(cdrom, nullptr) == QEL_CD_PAUSED) {
        MCI_GENERIC_PARMS resume{};
        mciSendCommand(DeviceId(cdrom), MCI_RESUME, 0, &resume, 0);
    }
    return Failed(mciSendCommand(DeviceId(cdrom), MCI_PLAY, MCI_FROM | MCI_TO, &play, 0)) ? -1 : 0;
}

// Serves the messages that need no parameters beyond the generic block.
int SendSimple(QEL_CD *cdrom, USHORT message, ULONG flags)
{
    MCI_GENERIC_PARMS parms{};
    return Failed(mciSendCommand(DeviceId(cdrom), message, flags, &parms, 0)) ? -1 : 0;
}

int QEL_MciCdPause(QEL_CD *cdrom) { return SendSimple(cdrom, MCI_PAUSE, MCI_WAIT); }

int QEL_MciCdResume(QEL_CD *cdrom) { return SendSimple(cdrom, MCI_RESUME, MCI_WAIT); }

int QEL_MciCdStop(QEL_CD *cdrom)
{
    // A paused device is resumed first so that the stop ends the play.
    (void)SendSimple(cdrom, MCI_RESUME, 0);
    return SendSimple(cdrom, MCI_STOP, MCI_WAIT);
}

int QEL_MciCdEject(QEL_CD *cdrom)
{
    MCI_SET_PARMS set{};
    return Failed(mciSendCommand(DeviceId(cdrom), MCI_SET, MCI_WAIT | MCI_SET_DOOR_OPEN, &set, 0)) ? -1 : 0;
}

void QEL_MciCdClose(QEL_CD *cdrom) { (void)SendSimple(cdrom, MCI_CLOSE, MCI_WAIT); }

// Answers come back as text, the device count included. The array reference keeps sizeof at the
// full buffer size, and the buffer is terminated before and after the call.
bool SystemInfo(ULONG flags, ULONG number, char (&answer)[kNameMax])
{
    MCI_SYSINFO_PARMS info{};
    answer[0] = '\0';
    info.pszReturn = answer;
    info.ulRetSize = sizeof answer;
    info.ulNumber = number;
    info.usDeviceType = MCI_DEVTYPE_CD_AUDIO;
    const ULONG result = mciSendCommand(0, MCI_SYSINFO, flags, &info, 0);
    answer[kNameMax - 1] = '\0';
    return !Failed(result);
}

} // namespace

int QEL_MciCdInit(void)
{
    QEL_CDcaps = {QEL_MciCdName, QEL_MciCdOpen,  QEL_MciCdReadToc, QEL_MciCdStatus, QEL_MciCdPlay,
                  QEL_MciCdPause, QEL_MciCdResume, QEL_MciCdStop,   QEL_MciCdEject,  QEL_MciCdClose};
    char answer[kNameMax];
    if (!SystemInfo(MCI_WAIT | MCI_SYSINFO_QUANTITY, 0, answer)) {
        QEL_SetError("Couldn't count the CD audio devices");
        return -1;
    }
    // Text that is not a number gives 0, which counts as success with no drives.
    int count = std::atoi(answer);
    if (count > kMaxDrives)
        count = kMaxDrives;
    for (int i = 0; i < count; ++i) {
        // The system numbers devices from 1, drive indexes start at 0.
        if (!SystemInfo(MCI_WAIT | MCI_SYSINFO_NAME, static_cast<ULONG>(i + 1), answer)) {
            QEL_SetError("Couldn't name CD audio device %d", i + 1);
            QEL_MciCdQuit();
            return -1;
        }
        drive_names[i] = strdup(answer);
        if (drive_names[i] == nullptr) {
            QEL_Error(QEL_ERR_NOMEM);
            QEL_MciCdQuit();
            return -1;
        }
        // Raised only once the name is stored: if the third device fails, the count is 2 and
        // QEL_MciCdQuit frees names 0 and 1.
        QEL_numcds = i + 1;
    }
    return 0;
}

void QEL_MciCdQuit(void)
{
    for (int i = 0; i < QEL_numcds; ++i) {
        std::free(drive_names[i]);
        // Cleared names and a zero count make a second call do nothing.
        drive_names[i] = nullptr;
    }
    QEL_numcds = 0;
}
