/*
 * cd_audio.cpp - the stand-in's CD audio drives: a disc with a track table
 * that tests put in, the drive's mode and position (which moves with the
 * stand-in's clock while it plays and stops at the end of the range), and the
 * MCI messages of a CD audio device: set (time format, door), status, table
 * of contents, play, pause, resume and stop.
 *
 * Depends on mci_device.h and the clock of control_doscalls.h.  A drive's
 * state belongs to the drive, not to the device ids opened on it.  No sound
 * is produced.
 */
#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <vector>

#include "os2/mci.h"
#include "os2emu/control_mci.h"
#include "mci_device.h"

namespace os2emu::mci {
namespace {

// Each drive keeps its state in frames, 75 to the second, and its position is not advanced by a
// thread but worked out from the clock whenever somebody looks. MCI messages reach
// CdDevice::Command, which takes the shared lock, finds the drive by index, calls Update and then
// hands over to the handler for the message. The os2emu_Cd* controls go through WithDrive, which
// does the same, so both sides see one up-to-date state. A disc must be inserted before play,
// pause, resume or stop succeeds.
constexpr int kMaxDrives = 26;
constexpr int kMaxTracks = 99;
// Rounds down to 13,333,333 ns, so a full second of clock time yields 75 whole frames; rounded up
// it would yield 74.
constexpr uint64_t kNsPerFrame = 1'000'000'000ull / 75;

struct Drive {
    bool has_disc = false;
    bool door_opened = false;
    std::vector<os2emu_CdTrack> tracks;
    int mode = MCI_MODE_NOT_READY;
    // While playing, from is the frame that belongs to started_ns, so a resume rewrites it; to is
    // exclusive.
    uint32_t from = 0, to = 0;       // the range being played
    uint64_t started_ns = 0;         // clock time when play started or resumed
    uint32_t position = 0;           // while not playing
    bool played = false;
    // The range as asked for by the last successful play. Kept apart from from and to because a
    // resume changes from.
    uint32_t last_from = 0, last_to = 0;

    // First frame after the last track. It looks at the last entry alone, so the track table has
    // to be in ascending order. An empty table gives 0, which leaves no playable range.
    uint32_t DiscEnd() const
    {
        return tracks.empty() ? 0 : tracks.back().start + tracks.back().length;
    }

    // Brings the position up to the clock; a play that reached its end stops.
    void Update()
    {
        if (mode != MCI_MODE_PLAY)
            return;
        const uint64_t now = os2emu_ClockNow();
        const uint64_t elapsed = now > started_ns ? (now - started_ns) / kNsPerFrame : 0;
        // Summed in 64 bits so that a long clock jump cannot wrap. Playing 150 to 300, one second
        // adds 75 frames and gives 225; after two seconds the sum is 300, which reaches the end
        // and stops the drive there.
        const uint64_t pos = from + elapsed;
        if (pos >= to) {
            position = to;
            mode = MCI_MODE_STOP;
        } else {
            position = static_cast<uint32_t>(pos);
        }
    }
};

// The lock covers the vector as well as the drives in it, since os2emu_CdSetDrives may move or
// remove elements; no reference to a Drive may outlive the lock.
struct Drives {
    std::mutex lock;
    std::vector<Drive> drives = std::vector<Drive>(1);
};

Drives &drives()
{
    static Drives d;
    return d;
}

// A minute has 60 * 75 = 4500 frames: frame 4651 becomes 1 minute, 2 seconds, 1 frame, and FromMsf
// turns that back into 4500 + 150 + 1.
ULONG ToMsf(uint32_t frames) { return MAKE_MSF(frames / 4500, (frames / 75) % 60, frames % 75); }

uint32_t FromMsf(ULONG msf) { return MSF_MINUTE(msf) * 4500u + MSF_SECOND(msf) * 75u + MSF_FRAME(msf); }

// One opened device. It stores the drive's index rather than a pointer, and has only the time
// format to itself, so two devices on one drive share its playback but may use different units.
class CdDevice : public Device {
public:
    explicit CdDevice(int drive) : drive_(drive) {}

    ULONG Command(USHORT message, ULONG flags, void *params) override
    {
        std::lock_guard guard(drives().lock);
        // The drive may have been removed by os2emu_CdSetDrives or ResetCdDrives since the device
        // was opened.
        if (drive_ >= static_cast<int>(drives().drives.size()))
            return MCIERR_HARDWARE;
        Drive &d = drives().drives[static_cast<size_t>(drive_)];
        // Must come before the dispatch: a play that has run out becomes a stop first, so a late
        // pause does not turn it into a paused one, and the handlers find a current position.
        d.Update();
        switch (message) {
        case MCI_SET:
            return Set(d, flags, static_cast<MCI_SET_PARMS *>(params));
        case MCI_STATUS:
            return Status(d, flags, static_cast<MCI_STATUS_PARMS *>(params));
        case MCI_GETTOC:
            return Toc(d, static_cast<MCI_TOC_PARMS *>(params));
        case MCI_PLAY:
            return Play(d, flags, static_cast<MCI_PLAY_PARMS *>(params));
        case MCI_PAUSE:
            if (!d.has_disc)
                return MCIERR_DEVICE_NOT_READY;
            if (d.mode == MCI_MODE_PLAY)
                d.mode = MCI_MODE_PAUSE;
            return MCIERR_SUCCESS;
        case MCI_RESUME:
            if (!d.has_disc)
                return MCIERR_DEVICE_NOT_READY;
            if (d.mode == MCI_MODE_PAUSE) {
                d.mode = MCI_MODE_PLAY;
                // Rebases the play on the present moment; otherwise the time spent paused would
                // count as played. Paused at 225 in a range ending at 300, it has 75 frames left.
                d.from = d.position;
                d.started_ns = os2emu_ClockNow();
            }
            return MCIERR_SUCCESS;
        case MCI_STOP:
            if (!d.has_disc)
                return MCIERR_DEVICE_NOT_READY;
            // The position is kept, so a later play without MCI_FROM goes on from here.
            if (d.mode == MCI_MODE_PLAY || d.mode == MCI_MODE_PAUSE)
                d.mode = MCI_MODE_STOP;
            return MCIERR_SUCCESS;
        default:
            return MCIERR_UNSUPPORTED_FUNCTION;
        }
    }

private:
    // MMTIME has 3000 units to the second, hence 40 to a frame: 75 frames are 3000 units. Decode
    // rounds down to a whole frame, so 79 units mean frame 1.
    ULONG Encode(uint32_t frames) const { return time_format_ == MCI_FORMAT_MSF ? ToMsf(frames) : frames * 40; }
    uint32_t Decode(ULONG value) const { return time_format_ == MCI_FORMAT_MSF ? FromMsf(value) : value / 40; }

    ULONG Set(Drive &d, ULONG flags, MCI_SET_PARMS *set)
    {
        // Handled before the time format and without reading set, which may be null here. Opening
        // the door takes the disc out, and a play ends with it.
        if (flags & MCI_SET_DOOR_OPEN) {
            d.has_disc = false;
            d.door_opened = true;
            d.mode = MCI_MODE_NOT_READY;
            d.position = 0;
            return MCIERR_SUCCESS;
        }
        if (flags & MCI_SET_TIME_FORMAT) {
            if (set == nullptr)
                return MCIERR_MISSING_PARAMETER;
            if (set->ulTimeFormat != MCI_FORMAT_MSF && set->ulTimeFormat != MCI_FORMAT_MMTIME)
                return MCIERR_OUTOFRANGE;
            time_format_ = set->ulTimeFormat;
            return MCIERR_SUCCESS;
        }
        return MCIERR_INVALID_FLAG;
    }

    ULONG Status(Drive &d, ULONG flags, MCI_STATUS_PARMS *status)
    {
        if (status == nullptr || !(flags & MCI_STATUS_ITEM))
            return MCIERR_MISSING_PARAMETER;
        switch (status->ulItem) {
        // Answered without a disc too, so a caller can poll for MCI_MODE_NOT_READY.
        case MCI_STATUS_MODE:
            status->ulReturn = static_cast<ULONG>(d.mode);
            return MCIERR_SUCCESS;
        case MCI_STATUS_NUMBER_OF_TRACKS:
            if (!d.has_disc)
                return MCIERR_DEVICE_NOT_READY;
            status->ulReturn = static_cast<ULONG>(d.tracks.size());
            return MCIERR_SUCCESS;
        case MCI_STATUS_POSITION:
            if (!d.has_disc)
                return MCIERR_DEVICE_NOT_READY;
            status->ulReturn = Encode(d.position);
            return MCIERR_SUCCESS;
        case MCI_CD_STATUS_TRACK_TYPE:
            if (!d.has_disc)
                return MCIERR_DEVICE_NOT_READY;
            // Track numbers start at 1; refusing 0 keeps the subtraction below from wrapping.
            if (!(flags & MCI_TRACK) || status->ulValue < 1 || status->ulValue > d.tracks.size())
                return MCIERR_OUTOFRANGE;
            status->ulReturn = d.tracks[status->ulValue - 1].data ? MCI_CD_TRACK_DATA : MCI_CD_TRACK_AUDIO;
            return MCIERR_SUCCESS;
        default:
            return MCIERR_UNSUPPORTED_FUNCTION;
        }
    }

    ULONG Toc(Drive &d, MCI_TOC_PARMS *toc)
    {
        if (toc == nullptr || toc->pBuf == nullptr)
            return MCIERR_MISSING_PARAMETER;
        if (!d.has_disc)
            return MCIERR_DEVICE_NOT_READY;
        // The whole table has to fit; a short buffer is refused before anything is written.
        if (toc->ulBufSize < d.tracks.size() * sizeof(MCI_TOC_REC))
            return MCIERR_INVALID_BUFFER;
        auto *out = static_cast<MCI_TOC_REC *>(toc->pBuf);
        for (size_t i = 0; i < d.tracks.size(); ++i) {
            MCI_TOC_REC rec{};
            rec.TrackNum = static_cast<BYTE>(i + 1);
            // Addresses in the table are in MMTIME units whatever time format the device has set,
            // so Encode is not used.
            rec.ulStartAddr = d.tracks[i].start * 40;
            rec.ulEndAddr = (d.tracks[i].start + d.tracks[i].length) * 40;
            rec.Control = d.tracks[i].data ? 0x40 : 0x00;
            // Copied bytewise, so the caller's buffer need not be aligned for the record.
            std::memcpy(&out[i], &rec, sizeof rec);
        }
        return MCIERR_SUCCESS;
    }

    ULONG Play(Drive &d, ULONG flags, MCI_PLAY_PARMS *play)
    {
        if (!d.has_disc)
            return MCIERR_DEVICE_NOT_READY;
        if ((flags & (MCI_FROM | MCI_TO)) && play == nullptr)
            return MCIERR_MISSING_PARAMETER;
        // Without MCI_FROM play starts at the current position. After a play to the end of the
        // disc that equals DiscEnd, so such a call gets MCIERR_OUTOFRANGE.
        const uint32_t from = (flags & MCI_FROM) ? Decode(play->ulFrom) : d.position;
        const uint32_t to = (flags & MCI_TO) ? Decode(play->ulTo) : d.DiscEnd();
        // All checks precede the first change to the drive, so a refused play leaves a running one
        // undisturbed.
        if (from >= to || to > d.DiscEnd())
            return MCIERR_OUTOFRANGE;
        d.from = from;
        d.to = to;
        d.position = from;
        d.started_ns = os2emu_ClockNow();
        d.mode = MCI_MODE_PLAY;
        d.played = true;
        d.last_from = from;
        d.last_to = to;
        return MCIERR_SUCCESS;
    }

    int drive_;
    ULONG time_format_ = MCI_FORMAT_MMTIME;
};

} // namespace

std::shared_ptr<Device> OpenCdDrive(int drive, ULONG &error)
{
    // CdDriveCount takes the lock itself and the mutex is not recursive, so callers must not hold
    // it. error is written on failure only.
    if (drive < 0 || drive >= CdDriveCount()) {
        error = MCIERR_INVALID_DEVICE_NAME;
        return nullptr;
    }
    return std::make_shared<CdDevice>(drive);
}

int CdDriveCount()
{
    std::lock_guard guard(drives().lock);
    return static_cast<int>(drives().drives.size());
}

// Names count from 1: drive 0 is CDAUDIO01. CdDriveByName compares against these names without
// regard to case.
void CdDriveName(int drive, char *out, size_t size)
{
    std::snprintf(out, size, "CDAUDIO%02d", drive + 1);
}

int CdDriveByName(const char *name)
{
    const int count = CdDriveCount();
    for (int i = 0; i < count; ++i) {
        char candidate[32];
        CdDriveName(i, candidate, sizeof candidate);
        if (strcasecmp(candidate, name) == 0)
            return i;
    }
    return -1;
}

// Leaves one empty drive. Devices still open on higher drives get MCIERR_HARDWARE from then on.
void ResetCdDrives()
{
    std::lock_guard guard(drives().lock);
    drives().drives.assign(1, Drive{});
}

} // namespace os2emu::mci

namespace {

// Runs fn on the drive under the lock; fallback when there is no such drive.
template <typename Fn, typename R>
R WithDrive(int drive, R fallback, Fn fn)
{
    auto &all = os2emu::mci::drives();
    std::lock_guard guard(all.lock);
    if (drive < 0 || drive >= static_cast<int>(all.drives.size()))
        return fallback;
    auto &d = all.drives[static_cast<size_t>(drive)];
    d.Update();
    return fn(d);
}

} // namespace

extern "C" OS2EMU_EXPORT void os2emu_CdSetDrives(int count)
{
    auto &all = os2emu::mci::drives();
    std::lock_guard guard(all.lock);
    // Clamped to 0..kMaxDrives. Drives below the new count keep their disc and state; added ones
    // start empty.
    count = count < 0 ? 0 : count > os2emu::mci::kMaxDrives ? os2emu::mci::kMaxDrives : count;
    all.drives.resize(static_cast<size_t>(count));
}

extern "C" OS2EMU_EXPORT int os2emu_CdInsertDisc(int drive, const os2emu_CdTrack *tracks, int count)
{
    if (count < 0 || count > os2emu::mci::kMaxTracks || (count > 0 && tracks == nullptr))
        return -1;
    return WithDrive(drive, -1, [&](os2emu::mci::Drive &d) {
        // Replaces the whole drive, so a running play, the door flag and the record of the last
        // play all go with the old disc.
        d = os2emu::mci::Drive{};
        d.tracks.assign(tracks, tracks + count);
        d.has_disc = true;
        d.mode = MCI_MODE_STOP;
        return 0;
    });
}

// Unlike an MCI door-open it leaves door_opened alone, and the record of the last play also
// survives.
extern "C" OS2EMU_EXPORT void os2emu_CdRemoveDisc(int drive)
{
    WithDrive(drive, 0, [](os2emu::mci::Drive &d) {
        d.has_disc = false;
        d.tracks.clear();
        d.mode = MCI_MODE_NOT_READY;
        d.position = 0;
        return 0;
    });
}

// Tells whether an MCI_SET opened the door since the last disc was inserted or the drive was
// reset.
extern "C" OS2EMU_EXPORT int os2emu_CdDoorOpen(int drive)
{
    return WithDrive(drive, 0, [](os2emu::mci::Drive &d) { return d.door_opened ? 1 : 0; });
}

extern "C" OS2EMU_EXPORT int os2emu_CdMode(int drive)
{
    return WithDrive(drive, 0, [](os2emu::mci::Drive &d) { return d.mode; });
}

extern "C" OS2EMU_EXPORT uint32_t os2emu_CdPosition(int drive)
{
    return WithDrive(drive, 0u, [](os2emu::mci::Drive &d) { return d.position; });
}

// Returns 1 if the drive has played since its last insert or reset. The range is the one
// requested, in frames, not how far play got; for a missing drive the outputs stay unwritten.
extern "C" OS2EMU_EXPORT int os2emu_CdLastPlay(int drive, uint32_t *from, uint32_t *to)
{
    return WithDrive(drive, 0, [&](os2emu::mci::Drive &d) {
        if (from)
            *from = d.last_from;
        if (to)
            *to = d.last_to;
        return d.played ? 1 : 0;
    });
}
