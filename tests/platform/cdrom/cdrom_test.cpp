// The CD-ROM functions over the stand-in's CD audio drives: subsystem and
// drive checks, the table of contents, track-range plays, the position while
// playing, pause, resume, stop and eject.
#include <gtest/gtest.h>

#include <cstdlib>

#include "os2/mci.h"
#include "os2emu/control.h"
#include "qel.h"
#include "support/eventually.h"

namespace {

// CD audio runs at 75 frames a second, so positions and lengths written with this constant are
// frame counts: 30 * kSecond is 2250 frames.
constexpr uint32_t kSecond = 75;

// A data track, then three audio tracks of one, two and three minutes.
const os2emu_CdTrack kMixedDisc[] = {
    {0, 30 * kSecond, 1},
    {30 * kSecond, 60 * kSecond, 0},
    {90 * kSecond, 120 * kSecond, 0},
    {210 * kSecond, 180 * kSecond, 0},
};

class CdromTest : public testing::Test {
protected:
    void SetUp() override
    {
        os2emu_MciReset();
        // Frozen: the position moves only when a test advances the clock.
        os2emu_ClockSetSpeed(0.0);
    }

    void TearDown() override
    {
        QEL_Quit();
        os2emu_MciReset();
        os2emu_ClockSetSpeed(1.0);
    }

    // Puts a disc in drive 0, starts the subsystem and opens the drive. It uses EXPECT checks
    // because ASSERT can only return from a void function. After a failed open the null goes back
    // to the test, whose next ASSERT on the drive's status is what stops it.
    QEL_CD *OpenWithDisc(const os2emu_CdTrack *tracks, int count)
    {
        EXPECT_EQ(os2emu_CdInsertDisc(0, tracks, count), 0);
        EXPECT_EQ(QEL_Init(QEL_INIT_CDROM), 0) << QEL_GetError();
        QEL_CD *cd = QEL_CDOpen(0);
        EXPECT_NE(cd, nullptr) << QEL_GetError();
        return cd;
    }

    // ASSERT_EQ needs a void function, hence the results by reference. A failure ends this helper,
    // not the calling test.
    static void LastPlay(uint32_t &from, uint32_t &to) { ASSERT_EQ(os2emu_CdLastPlay(0, &from, &to), 1); }
};

TEST_F(CdromTest, NothingWorksBeforeTheSubsystemStarts)
{
    EXPECT_EQ(QEL_CDNumDrives(), -1);
    // Cleared so that the text checked next cannot be left over from the drive count.
    QEL_ClearError();
    EXPECT_EQ(QEL_CDStatus(nullptr), QEL_CD_ERROR);
    EXPECT_STREQ(QEL_GetError(), "CD-ROM not opened");
    // An object that was never opened gets past the null check and reaches the subsystem check.
    // The two different texts thus show that the handle is looked at first.
    QEL_CD fake{};
    EXPECT_EQ(QEL_CDStatus(&fake), QEL_CD_ERROR);
    EXPECT_STREQ(QEL_GetError(), "CD-ROM subsystem not initialized");
    EXPECT_EQ(QEL_CDOpen(0), nullptr);
    EXPECT_STREQ(QEL_GetError(), "CD-ROM subsystem not initialized");
}

TEST_F(CdromTest, DrivesAreCountedAndNamed)
{
    // The drives are counted during QEL_Init, so their number must be set before it.
    os2emu_CdSetDrives(2);
    ASSERT_EQ(QEL_Init(QEL_INIT_CDROM), 0);
    EXPECT_EQ(QEL_CDNumDrives(), 2);
    EXPECT_STREQ(QEL_CDName(0), "CDAUDIO01");
    EXPECT_STREQ(QEL_CDName(1), "CDAUDIO02");
    // With two drives the valid indexes are 0 and 1; these are the nearest values on either side.
    for (int bad : {-1, 2}) {
        EXPECT_EQ(QEL_CDName(bad), nullptr);
        EXPECT_STREQ(QEL_GetError(), "Invalid CD-ROM drive index");
        EXPECT_EQ(QEL_CDOpen(bad), nullptr);
    }
    // The refused opens above left no current drive, so a null handle still has nothing to stand
    // for.
    EXPECT_EQ(QEL_CDStatus(nullptr), QEL_CD_ERROR);
    EXPECT_STREQ(QEL_GetError(), "CD-ROM not opened");
    QEL_QuitSubSystem(QEL_INIT_CDROM);
    EXPECT_EQ(QEL_CDNumDrives(), -1);
}

TEST_F(CdromTest, StatusReadsTheTableOfContents)
{
    QEL_CD *cd = OpenWithDisc(kMixedDisc, 4);
    // The track table in cd is filled by this call, not by the open, so it must come before the
    // fields are read.
    ASSERT_EQ(QEL_CDStatus(cd), QEL_CD_STOPPED);
    ASSERT_EQ(cd->numtracks, 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Ids count from 1 while the array index counts from 0.
        EXPECT_EQ(cd->track[i].id, i + 1);
        EXPECT_EQ(cd->track[i].type, i == 0 ? QEL_DATA_TRACK : QEL_AUDIO_TRACK);
        EXPECT_EQ(cd->track[i].offset, kMixedDisc[i].start);
        EXPECT_EQ(cd->track[i].length, kMixedDisc[i].length);
    }
    // One entry past the last track marks the end of the disc: the last track starts at 210 s and
    // runs 180 s, giving 390 s. Its length is 0 as nothing follows.
    EXPECT_EQ(cd->track[4].offset, 390 * kSecond);
    EXPECT_EQ(cd->track[4].length, 0u);
    EXPECT_EQ(cd->status, QEL_CD_STOPPED);
}

TEST_F(CdromTest, WholeDiscPlaySkipsTheLeadingDataTrack)
{
    QEL_CD *cd = OpenWithDisc(kMixedDisc, 4);
    ASSERT_EQ(QEL_CDStatus(cd), QEL_CD_STOPPED);
    // With both lengths 0 the play runs to the end of the disc. It would begin at frame 0, but
    // track 0 holds data, so the start moves to track 1 at 30 s.
    ASSERT_EQ(QEL_CDPlayTracks(cd, 0, 0, 0, 0), 0);
    uint32_t from, to;
    LastPlay(from, to);
    EXPECT_EQ(from, 30 * kSecond);
    // The end is held back by 10 frames: 390 * 75 is 29250, so the play stops at 29240.
    EXPECT_EQ(to, 390 * kSecond - 10);
    EXPECT_EQ(os2emu_CdMode(0), MCI_MODE_PLAY);
}

TEST_F(CdromTest, TrackRangePlays)
{
    QEL_CD *cd = OpenWithDisc(kMixedDisc, 4);
    ASSERT_EQ(QEL_CDStatus(cd), QEL_CD_STOPPED);
    // A range covers ntracks whole tracks and then nframes of the one after. With ntracks 0,
    // nframes counts from sframe instead. In the last case tracks 1 and 2 end at 210 s, and 750
    // more frames less the 10 held back give 740.
    struct Case {
        int strack, sframe, ntracks, nframes;
        uint32_t from, to;
    } cases[] = {
        // Two seconds from one second into track 2, less 10 frames.
        {2, 75, 0, 150, 90 * kSecond + 75, 90 * kSecond + 75 + 140},
        // Track 1 whole.
        {1, 0, 1, 0, 30 * kSecond, 90 * kSecond - 10},
        // Tracks 1 and 2 and 10 seconds of track 3.
        {1, 0, 2, 750, 30 * kSecond, 210 * kSecond + 740},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.strack);
        ASSERT_EQ(QEL_CDPlayTracks(cd, c.strack, c.sframe, c.ntracks, c.nframes), 0) << QEL_GetError();
        uint32_t from, to;
        LastPlay(from, to);
        EXPECT_EQ(from, c.from);
        EXPECT_EQ(to, c.to);
    }
}

TEST_F(CdromTest, BadTrackRangesAreRefused)
{
    QEL_CD *cd = OpenWithDisc(kMixedDisc, 4);
    ASSERT_EQ(QEL_CDStatus(cd), QEL_CD_STOPPED);
    // The values lie just past a limit. Tracks run from 0 to 3, so 4 is no start and 5 tracks are
    // too many. Track 1 has 60 * 75 = 4500 frames, so 4499 is its last starting frame. One track
    // from track 1 puts the end in track 2, which has 9000 frames, so 9001 is too far.
    struct Case {
        int strack, sframe, ntracks, nframes;
        const char *error;
    } cases[] = {
        {4, 0, 0, 0, "Invalid starting track"},
        {-1, 0, 0, 0, "Invalid starting track"},
        {0, 0, 5, 0, "Invalid play length"},
        {2, 0, -1, 0, "Invalid play length"},
        {1, 60 * 75, 1, 0, "Invalid starting frame for track 1"},
        {1, -1, 1, 0, "Invalid starting frame for track 1"},
        {1, 0, 1, 120 * 75 + 1, "Invalid ending frame for track 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        // The count is compared afterwards to show that a bad range is refused before a play
        // command reaches the drive.
        const int plays = os2emu_MciCommandCount(MCI_PLAY);
        EXPECT_EQ(QEL_CDPlayTracks(cd, c.strack, c.sframe, c.ntracks, c.nframes), -1);
        EXPECT_STREQ(QEL_GetError(), c.error);
        EXPECT_EQ(os2emu_MciCommandCount(MCI_PLAY), plays);
    }
    // A range shorter than the 10 frames held back plays nothing, successfully.
    const int plays = os2emu_MciCommandCount(MCI_PLAY);
    EXPECT_EQ(QEL_CDPlayTracks(cd, 2, 0, 0, 5), 0);
    EXPECT_EQ(os2emu_MciCommandCount(MCI_PLAY), plays);
}

TEST_F(CdromTest, PositionWhilePlayingFindsTheTrack)
{
    QEL_CD *cd = OpenWithDisc(kMixedDisc, 4);
    ASSERT_EQ(QEL_CDStatus(cd), QEL_CD_STOPPED);
    // From 30 s into the last track; 2 s and 10 frames later.
    ASSERT_EQ(QEL_CDPlay(cd, 240 * kSecond, 60 * kSecond), 0);
    // Ten frames last 133.3 ms, which integer division cuts to 133. The extra millisecond makes up
    // for it: 2134 ms is 160.05 frames, while 2133 ms would give only 159.
    os2emu_ClockAdvanceMs(2000 + 10 * 1000 / 75 + 1);
    EXPECT_EQ(QEL_CDStatus(cd), QEL_CD_PLAYING);
    EXPECT_EQ(cd->cur_track, 3);
    // The play began at 240 s and track 3 begins at 210 s, so it started 30 s, or 2250 frames,
    // into the track. The 160 frames played since then are added, giving 2410.
    EXPECT_EQ(cd->cur_frame, 30 * 75 + 160);
    // The table read while stopped stays usable during the play.
    EXPECT_EQ(cd->numtracks, 4);
    // A track play needs the table, and no stopped status call has come between to read it again.
    EXPECT_EQ(QEL_CDPlayTracks(cd, 1, 0, 1, 0), 0);
}

TEST_F(CdromTest, MsfPositionReadsAsFrames)
{
    const os2emu_CdTrack one[] = {{0, 600 * kSecond, 0}};
    QEL_CD *cd = OpenWithDisc(one, 1);
    ASSERT_EQ(QEL_CDStatus(cd), QEL_CD_STOPPED);
    // Frame 160 is 2 seconds and 10 frames, so a wrong conversion from minutes, seconds and frames
    // would show in either part. The clock stands still, so the position read back is exactly the
    // start.
    ASSERT_EQ(QEL_CDPlay(cd, 160, 1000), 0);
    EXPECT_EQ(QEL_CDStatus(cd), QEL_CD_PLAYING);
    EXPECT_EQ(cd->cur_track, 0);
    EXPECT_EQ(cd->cur_frame, 160);
    // The range of 1000 frames lasts about 13.3 s, so 62 s is well beyond it.
    os2emu_ClockAdvanceMs(62 * 1000);  // past the end of the range
    EXPECT_EQ(QEL_CDStatus(cd), QEL_CD_STOPPED);
}

TEST_F(CdromTest, PauseResumeStopAndEject)
{
    QEL_CD *cd = OpenWithDisc(kMixedDisc, 4);
    // A null handle stands for the drive opened last, here cd, and most calls in this test use it.
    ASSERT_EQ(QEL_CDStatus(nullptr), QEL_CD_STOPPED);
    // Nothing to pause or resume on a stopped drive.
    EXPECT_EQ(QEL_CDPause(nullptr), 0);
    EXPECT_EQ(QEL_CDResume(nullptr), 0);
    // The success above came without a pause command being sent to the drive.
    EXPECT_EQ(os2emu_MciCommandCount(MCI_PAUSE), 0);

    ASSERT_EQ(QEL_CDPlayTracks(nullptr, 1, 0, 1, 0), 0);
    // One second is 75 frames, which the paused position must still show further down although 5
    // more seconds pass.
    os2emu_ClockAdvanceMs(1000);
    EXPECT_EQ(QEL_CDPause(nullptr), 0);
    EXPECT_EQ(os2emu_CdMode(0), MCI_MODE_PAUSE);
    const uint32_t paused_at = os2emu_CdPosition(0);
    os2emu_ClockAdvanceMs(5000);
    EXPECT_EQ(os2emu_CdPosition(0), paused_at);
    EXPECT_EQ(QEL_CDStatus(cd), QEL_CD_PAUSED);
    EXPECT_EQ(cd->cur_frame, 75);

    EXPECT_EQ(QEL_CDResume(nullptr), 0);
    EXPECT_EQ(os2emu_CdMode(0), MCI_MODE_PLAY);
    // Paused again so that the stop below meets a paused drive and not a playing one.
    EXPECT_EQ(QEL_CDPause(nullptr), 0);
    EXPECT_EQ(QEL_CDStop(nullptr), 0);  // stops a paused drive too
    EXPECT_EQ(os2emu_CdMode(0), MCI_MODE_STOP);

    EXPECT_EQ(QEL_CDEject(nullptr), 0);
    EXPECT_EQ(os2emu_CdDoorOpen(0), 1);
    EXPECT_EQ(QEL_CDStatus(nullptr), QEL_CD_NODISC);
    // The status call with a null handle has updated cd itself, so its field can be read directly.
    EXPECT_FALSE(QEL_CD_INDRIVE(cd->status));
    // Without a disc, resume and stop still report success.
    EXPECT_EQ(QEL_CDResume(nullptr), 0);
    EXPECT_EQ(QEL_CDStop(nullptr), 0);

    QEL_CDClose(nullptr);
    // Closing also ends the current drive, so null no longer stands for one, and no device is left
    // open.
    EXPECT_EQ(QEL_CDStatus(nullptr), QEL_CD_ERROR);
    EXPECT_STREQ(QEL_GetError(), "CD-ROM not opened");
    EXPECT_EQ(os2emu_MciOpenDevices(), 0);
}

TEST_F(CdromTest, MciMessagesCarryTheSystemsFlags)
{
    QEL_CD *cd = OpenWithDisc(kMixedDisc, 4);
    // The flags of the last command of each kind, as they stand after the open, play, pause and
    // stop below. MCI_RESUME has 0 because no resume has been sent by then; its real flags are
    // checked later.
    const struct {
        uint16_t message;
        uint32_t flags;
    } expected[] = {{MCI_SYSINFO, 0x402}, {MCI_OPEN, 0x2}, {MCI_SET, 0x10002}, {MCI_STATUS, 0x102},
                    {MCI_GETTOC, 0x2},    {MCI_PLAY, 0xC}, {MCI_PAUSE, 0x2},   {MCI_RESUME, 0x0},
                    {MCI_STOP, 0x2}};
    ASSERT_EQ(QEL_CDStatus(cd), QEL_CD_STOPPED);
    // Must be read straight after the table is loaded, because the calls below send further status
    // commands with other flags.
    EXPECT_EQ(os2emu_MciLastFlags(MCI_STATUS), 0x122u);  // the track types come last
    ASSERT_EQ(QEL_CDPlay(cd, 0, 750), 0);
    ASSERT_EQ(QEL_CDPause(cd), 0);
    ASSERT_EQ(QEL_CDStop(cd), 0);
    for (const auto &e : expected) {
        SCOPED_TRACE(e.message);
        EXPECT_EQ(os2emu_MciLastFlags(e.message), e.flags);
    }
    ASSERT_EQ(QEL_CDPlay(cd, 0, 750), 0);
    ASSERT_EQ(QEL_CDPause(cd), 0);
    ASSERT_EQ(QEL_CDResume(cd), 0);
    EXPECT_EQ(os2emu_MciLastFlags(MCI_RESUME), 0x2u);
    ASSERT_EQ(QEL_CDEject(cd), 0);
    // Ejecting also goes through MCI_SET, so it replaces the flags that opening the drive left
    // there.
    EXPECT_EQ(os2emu_MciLastFlags(MCI_SET), 0x2002u);
    QEL_CDClose(cd);
    EXPECT_EQ(os2emu_MciLastFlags(MCI_CLOSE), 0x2u);
}

TEST_F(CdromTest, DriveWithoutADisc)
{
    ASSERT_EQ(QEL_Init(QEL_INIT_CDROM), 0);
    // Opening succeeds without a disc; the lack of one shows only in the status.
    QEL_CD *cd = QEL_CDOpen(0);
    ASSERT_NE(cd, nullptr);
    EXPECT_EQ(QEL_CDStatus(cd), QEL_CD_NODISC);
    EXPECT_EQ(cd->numtracks, 0);
    EXPECT_EQ(QEL_CDPlay(cd, 0, 75), -1);
    // With no tracks in the table even track 0 is out of range, hence the text below.
    EXPECT_EQ(QEL_CDPlayTracks(cd, 0, 0, 0, 0), -1);
    EXPECT_STREQ(QEL_GetError(), "Invalid starting track");
    QEL_CDClose(cd);
}

TEST_F(CdromTest, SystemFailuresGiveErrors)
{
    // A drive whose time format cannot be set is closed again.
    ASSERT_EQ(os2emu_CdInsertDisc(0, kMixedDisc, 4), 0);
    ASSERT_EQ(QEL_Init(QEL_INIT_CDROM), 0);
    // The final 1 limits the failure to the next such command, which is why the second open below
    // succeeds without any reset.
    os2emu_MciFailCommand(MCI_SET, MCIERR_HARDWARE, 1);
    EXPECT_EQ(QEL_CDOpen(0), nullptr);
    EXPECT_EQ(os2emu_MciOpenDevices(), 0);

    QEL_CD *cd = QEL_CDOpen(0);
    ASSERT_NE(cd, nullptr);
    os2emu_MciFailCommand(MCI_GETTOC, MCIERR_HARDWARE, 1);
    EXPECT_EQ(QEL_CDStatus(cd), QEL_CD_ERROR);
    EXPECT_STREQ(QEL_GetError(), "Out of memory");
    // The table read failed last time, yet the handle stays usable: once this single failure is
    // spent, the status is read normally.
    os2emu_MciFailCommand(MCI_STATUS, MCIERR_HARDWARE, 1);
    EXPECT_EQ(QEL_CDStatus(cd), QEL_CD_ERROR);
    ASSERT_EQ(QEL_CDStatus(cd), QEL_CD_STOPPED);
    os2emu_MciFailCommand(MCI_PLAY, MCIERR_HARDWARE, 1);
    EXPECT_EQ(QEL_CDPlay(cd, 0, 75), -1);
    os2emu_MciFailCommand(MCI_SET, MCIERR_HARDWARE, 1);
    EXPECT_EQ(QEL_CDEject(cd), -1);
    QEL_CDClose(cd);

    // Stopped first so that the next QEL_Init has to count the drives again and meets the failure.
    QEL_QuitSubSystem(QEL_INIT_CDROM);
    os2emu_MciFailCommand(MCI_SYSINFO, MCIERR_HARDWARE, 1);
    EXPECT_EQ(QEL_Init(QEL_INIT_CDROM), -1);
    EXPECT_STREQ(QEL_GetError(), "Couldn't count the CD audio devices");
}

} // namespace
