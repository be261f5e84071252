// The stand-in's media control interface on its own: error texts, device
// ids, the mixer's timing on the clock and its test switches, and the CD
// drive's answers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "os2/mci.h"
#include "os2emu/control.h"
#include "support/eventually.h"

namespace {

// A speed of 0 stops the clock, so playback moves only when a test advances it. Speed and device
// state are shared by the process, so both are put back afterwards.
class MciTest : public testing::Test {
protected:
    void SetUp() override
    {
        os2emu_MciReset();
        os2emu_ClockSetSpeed(0.0);
    }
    void TearDown() override
    {
        os2emu_ClockSetSpeed(1.0);
        os2emu_MciReset();
    }
};

TEST_F(MciTest, ErrorTextsAndUnknownDevices)
{
    char text[64];
    EXPECT_EQ(mciGetErrorString(MCIERR_DEVICE_NOT_READY, text, sizeof text), MCIERR_SUCCESS);
    EXPECT_STREQ(text, "The device is not ready.");
    // Eight bytes hold seven characters and the zero. The text is cut to fit and the call still
    // reports success.
    EXPECT_EQ(mciGetErrorString(MCIERR_DEVICE_NOT_READY, text, 8), MCIERR_SUCCESS);
    EXPECT_STREQ(text, "The dev");
    EXPECT_EQ(mciGetErrorString(12345, text, sizeof text), MCIERR_OUTOFRANGE);
    MCI_GENERIC_PARMS generic{};
    EXPECT_EQ(mciSendCommand(77, MCI_STOP, MCI_WAIT, &generic, 0), MCIERR_INVALID_DEVICE_ID);
    MCI_OPEN_PARMS open{};
    open.pszDeviceType = const_cast<char *>("nosuchdevice");
    EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_WAIT, &open, 0), MCIERR_INVALID_DEVICE_NAME);
}

// Shared with the thread that reports finished buffers, hence the atomics. test_thread is taken
// when the object is made, so it must be made on the test's own thread.
struct Completion {
    std::atomic<int> count{0};
    std::atomic<bool> on_test_thread{false};
    std::thread::id test_thread = std::this_thread::get_id();
};
// CountCompletion finds the test's local counter through this, so it must be set before any buffer
// is written.
Completion *completion = nullptr;

// Counts finished writes and ignores other events. The thread check comes before the increment, so
// a test that has seen the new count also sees the result of the check.
LONG APIENTRY CountCompletion(ULONG, PMCI_MIX_BUFFER, ULONG flags)
{
    if (flags == MIX_WRITE_COMPLETE) {
        if (std::this_thread::get_id() == completion->test_thread)
            completion->on_test_thread = true;
        ++completion->count;
    }
    return 1;
}

TEST_F(MciTest, MixerPlaysEachBufferForItsDurationOnTheClock)
{
    Completion done;
    completion = &done;
    MCI_AMP_OPEN_PARMS open{};
    // With MCI_OPEN_TYPE_ID the device type is a number carried in the pointer field, not the
    // address of a name.
    open.pszDeviceType = reinterpret_cast<PSZ>(static_cast<uintptr_t>(MCI_DEVTYPE_AUDIO_AMPMIX));
    ASSERT_EQ(mciSendCommand(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_TYPE_ID, &open, 0), MCIERR_SUCCESS);
    MCI_AMP_OPEN_PARMS second = open;
    EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_TYPE_ID, &second, 0), MCIERR_DEVICE_LOCKED);

    MCI_MIXSETUP_PARMS setup{};
    setup.ulBitsPerSample = 16;
    setup.ulFormatTag = MCI_WAVE_FORMAT_PCM;
    setup.ulSamplesPerSec = 1000;
    setup.ulChannels = 1;
    setup.ulFormatMode = MCI_PLAY_MODE;
    setup.ulDeviceType = MCI_DEVTYPE_WAVEFORM_AUDIO;
    setup.pmixEvent = CountCompletion;
    // On success the setup block is also an answer: it receives the write entry and the mix handle
    // used for the writes below.
    ASSERT_EQ(mciSendCommand(open.usDeviceID, MCI_MIXSETUP, MCI_WAIT | MCI_MIXSETUP_INIT, &setup, 0), 0u);
    ASSERT_NE(setup.pmixWrite, nullptr);

    // Five buffers asked for, three given; only those three records filled.
    os2emu_MixerSetBufferCount(3);
    // Zeroed first, so a record that was given no memory shows a null pointer.
    MCI_MIX_BUFFER records[5]{};
    MCI_BUFFER_PARMS buffers{};
    buffers.ulNumBuffers = 5;
    buffers.ulBufferSize = 200;  // 100 samples: 100 ms at 1000 Hz
    buffers.pBufList = records;
    ASSERT_EQ(mciSendCommand(open.usDeviceID, MCI_BUFFER, MCI_WAIT | MCI_ALLOCATE_MEMORY, &buffers, 0), 0u);
    // The number actually given is written back over the number asked for.
    EXPECT_EQ(buffers.ulNumBuffers, 3u);
    EXPECT_NE(records[2].pBuffer, nullptr);
    EXPECT_EQ(records[3].pBuffer, nullptr);

    // Different fill bytes let the recording show that both buffers were played, and in which
    // order.
    for (int i = 0; i < 2; ++i)
        std::memset(records[i].pBuffer, 0x10 + i, 200);
    ASSERT_EQ(setup.pmixWrite(setup.ulMixHandle, records, 2), 0u);
    EXPECT_EQ(os2emu_MixerQueued(), 2u);
    // One millisecond short of the first buffer's 100 ms. The next step reaches it exactly.
    os2emu_ClockAdvanceMs(99);
    EXPECT_EQ(done.count.load(), 0);
    os2emu_ClockAdvanceMs(1);
    // The completion arrives on another thread, so the test polls for it. The second buffer still
    // has its own 100 ms to play, so the count rests at 1.
    ASSERT_TRUE(qeltest::Eventually([&] { return done.count == 1; }));
    // While stalled, the second buffer stays queued though 500 ms pass, five times its length.
    // Lifting the stall lets it finish with no further advance of the clock.
    os2emu_MixerStall(1);
    os2emu_ClockAdvanceMs(500);
    EXPECT_EQ(os2emu_MixerQueued(), 1u);
    os2emu_MixerStall(0);
    ASSERT_TRUE(qeltest::Eventually([&] { return done.count == 2; }));
    EXPECT_FALSE(done.on_test_thread);

    std::vector<uint8_t> played(os2emu_MixerPlayedBytes());
    // Two buffers of 200 bytes. The first byte comes from the first buffer and the last from the
    // second.
    ASSERT_EQ(played.size(), 400u);
    os2emu_MixerCopyPlayed(played.data(), 0, played.size());
    EXPECT_EQ(played[0], 0x10);
    EXPECT_EQ(played[399], 0x11);

    // The switch stays on until it is turned off, so it is cleared before the device is closed.
    os2emu_MixerFailWrites(1);
    EXPECT_EQ(setup.pmixWrite(setup.ulMixHandle, records, 1), MCIERR_DEVICE_NOT_READY);
    os2emu_MixerFailWrites(0);
    MCI_GENERIC_PARMS generic{};
    EXPECT_EQ(mciSendCommand(open.usDeviceID, MCI_CLOSE, MCI_WAIT, &generic, 0), 0u);
    EXPECT_EQ(os2emu_MciOpenDevices(), 0);
    // Once closed, the write entry refuses the old handle.
    EXPECT_EQ(setup.pmixWrite(setup.ulMixHandle, records, 1), MCIERR_INVALID_DEVICE_ID);
}

TEST_F(MciTest, MixerRefusesWhatTestsSayItCannotPlay)
{
    // Both refusals are set before any setup is tried, and they apply as each setup is made.
    os2emu_MixerRefuse(48000, 0);
    os2emu_MixerRefuseBits(8);
    MCI_AMP_OPEN_PARMS open{};
    open.pszDeviceType = reinterpret_cast<PSZ>(static_cast<uintptr_t>(MCI_DEVTYPE_AUDIO_AMPMIX));
    ASSERT_EQ(mciSendCommand(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_TYPE_ID, &open, 0), 0u);
    // The first two rows meet the refusals set above. 12 bits is refused without being named
    // there, and six channels at 44100 are accepted.
    struct Case {
        ULONG bits, rate, channels, result;
    } cases[] = {{16, 48000, 2, MCIERR_UNSUPP_FORMAT_MODE},
                 {8, 22050, 2, MCIERR_UNSUPP_FORMAT_MODE},
                 {12, 22050, 2, MCIERR_UNSUPP_FORMAT_MODE},
                 {16, 44100, 6, MCIERR_SUCCESS}};
    // The same open device takes all four setups, so a refused one leaves it ready for the next.
    for (const auto &c : cases) {
        MCI_MIXSETUP_PARMS setup{};
        setup.ulBitsPerSample = c.bits;
        setup.ulFormatTag = MCI_WAVE_FORMAT_PCM;
        setup.ulSamplesPerSec = c.rate;
        setup.ulChannels = c.channels;
        setup.ulFormatMode = MCI_PLAY_MODE;
        setup.ulDeviceType = MCI_DEVTYPE_WAVEFORM_AUDIO;
        EXPECT_EQ(mciSendCommand(open.usDeviceID, MCI_MIXSETUP, MCI_WAIT | MCI_MIXSETUP_INIT, &setup, 0), c.result);
    }
}

TEST_F(MciTest, CdDriveAnswersInItsTimeFormat)
{
    os2emu_CdSetDrives(2);
    // Start and length are in frames, 75 to the second: track 1 lasts 10 s, and track 2 runs from
    // frame 750 to 2250. The last field makes track 2 a data track.
    const os2emu_CdTrack tracks[] = {{0, 750, 0}, {750, 1500, 1}};
    // Drives count from 0 here but from 1 in device names, so the disc goes into CDAUDIO02.
    ASSERT_EQ(os2emu_CdInsertDisc(1, tracks, 2), 0);

    char answer[128];
    MCI_SYSINFO_PARMS info{};
    info.pszReturn = answer;
    info.ulRetSize = sizeof answer;
    info.usDeviceType = MCI_DEVTYPE_CD_AUDIO;
    ASSERT_EQ(mciSendCommand(0, MCI_SYSINFO, MCI_WAIT | MCI_SYSINFO_QUANTITY, &info, 0), 0u);
    EXPECT_STREQ(answer, "2");
    info.ulNumber = 2;
    ASSERT_EQ(mciSendCommand(0, MCI_SYSINFO, MCI_WAIT | MCI_SYSINFO_NAME, &info, 0), 0u);
    EXPECT_STREQ(answer, "CDAUDIO02");
    info.ulNumber = 3;
    EXPECT_EQ(mciSendCommand(0, MCI_SYSINFO, MCI_WAIT | MCI_SYSINFO_NAME, &info, 0), MCIERR_OUTOFRANGE);

    MCI_OPEN_PARMS open{};
    open.pszDeviceType = const_cast<char *>("cdaudio02");
    ASSERT_EQ(mciSendCommand(0, MCI_OPEN, MCI_WAIT, &open, 0), 0u);
    const USHORT id = open.usDeviceID;

    MCI_TOC_REC toc[2];
    MCI_TOC_PARMS toc_parms{};
    toc_parms.pBuf = toc;
    toc_parms.ulBufSize = sizeof toc;
    static_assert(sizeof(MCI_TOC_REC) == 20);
    ASSERT_EQ(mciSendCommand(id, MCI_GETTOC, MCI_WAIT, &toc_parms, 0), 0u);
    // Copied to locals because EXPECT_EQ binds its arguments by reference, which a field of a
    // packed record may not allow.
    const BYTE track = toc[1].TrackNum;
    const ULONG start = toc[1].ulStartAddr, end = toc[1].ulEndAddr;
    EXPECT_EQ(track, 2);
    // Until a format is set, times are in units of 1/3000 s, which makes 40 to a frame. Track 2
    // starts at 750 frames, or 30000 units, which is 10 s.
    EXPECT_EQ(start, 750u * 40);
    EXPECT_EQ(end, 2250u * 40);
    // Room for one 20-byte record while the disc has two tracks: the call is refused and not
    // answered in part.
    toc_parms.ulBufSize = 20;
    EXPECT_EQ(mciSendCommand(id, MCI_GETTOC, MCI_WAIT, &toc_parms, 0), MCIERR_INVALID_BUFFER);

    MCI_STATUS_PARMS status{};
    status.ulItem = MCI_CD_STATUS_TRACK_TYPE;
    // With MCI_TRACK the value field goes in as the track number. The answer comes back in
    // ulReturn.
    status.ulValue = 2;
    ASSERT_EQ(mciSendCommand(id, MCI_STATUS, MCI_WAIT | MCI_TRACK | MCI_STATUS_ITEM, &status, 0), 0u);
    EXPECT_EQ(status.ulReturn, static_cast<ULONG>(MCI_CD_TRACK_DATA));

    MCI_SET_PARMS set{};
    // The format stays with the open device, so the play positions and the status below are in
    // minutes, seconds and frames.
    set.ulTimeFormat = MCI_FORMAT_MSF;
    ASSERT_EQ(mciSendCommand(id, MCI_SET, MCI_WAIT | MCI_SET_TIME_FORMAT, &set, 0), 0u);
    MCI_PLAY_PARMS play{};
    play.ulFrom = MAKE_MSF(0, 5, 0);
    play.ulTo = MAKE_MSF(0, 25, 0);
    // Sent without MCI_WAIT, so it returns at once. The clock is stopped, and playback moves only
    // with the advance that follows.
    ASSERT_EQ(mciSendCommand(id, MCI_PLAY, MCI_FROM | MCI_TO, &play, 0), 0u);
    os2emu_ClockAdvanceMs(1500);
    status.ulItem = MCI_STATUS_POSITION;
    ASSERT_EQ(mciSendCommand(id, MCI_STATUS, MCI_WAIT | MCI_STATUS_ITEM, &status, 0), 0u);
    // 1500 ms is 112.5 frames, counted as 112, or 1 s and 37 frames. Added to the start at 5 s
    // this gives 0:06:37.
    EXPECT_EQ(status.ulReturn, MAKE_MSF(0, 6, 37));
    // The disc ends at frame 2250, exactly 30 s, so this is one frame too far.
    play.ulTo = MAKE_MSF(0, 30, 1);  // past the end of the disc
    EXPECT_EQ(mciSendCommand(id, MCI_PLAY, MCI_FROM | MCI_TO, &play, 0), MCIERR_OUTOFRANGE);

    // The other drive is empty.
    open.pszDeviceType = const_cast<char *>("CDAUDIO01");
    // Opening works without a disc. Its absence shows only in the mode that is asked for next.
    ASSERT_EQ(mciSendCommand(0, MCI_OPEN, MCI_WAIT, &open, 0), 0u);
    status.ulItem = MCI_STATUS_MODE;
    ASSERT_EQ(mciSendCommand(open.usDeviceID, MCI_STATUS, MCI_WAIT | MCI_STATUS_ITEM, &status, 0), 0u);
    EXPECT_EQ(status.ulReturn, static_cast<ULONG>(MCI_MODE_NOT_READY));
    // Both drives are still open at this point. The fixture's reset clears them.
    EXPECT_EQ(os2emu_MciOpenDevices(), 2);
}

} // namespace
