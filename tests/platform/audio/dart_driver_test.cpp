// The DART driver over the stand-in's mixer: format choice, the set-up
// fallbacks, buffers of another number or size than asked for, failed
// writes, a stalled mixer, and closing after a failed open.
#include "tests/platform/audio/audio_fixture.h"

namespace {

using qeltest::AudioTest;
using qeltest::Eventually;

// The zero defaults make a query that fills in nothing show up as 0 in the comparisons, instead of
// as leftover stack bytes.
struct Setup {
    uint32_t bits = 0, rate = 0, channels = 0;
};

// The return value of 1 says the mixer holds a set-up, so this is meant to be called between a
// successful open and the close. The check is an EXPECT because gtest's ASSERT macros return
// without a value and cannot be used in a function that returns one.
Setup MixerSetup()
{
    Setup s;
    EXPECT_EQ(os2emu_MixerSetup(&s.bits, &s.rate, &s.channels), 1);
    return s;
}

TEST_F(AudioTest, DartTakesU8OrS16LittleEndian)
{
    // The bits column also picks the expected sample format: 8 means unsigned bytes and 16 means
    // signed little-endian. QEL_AUDIO_S8, for example, has bits 8, so the device must come back as
    // QEL_AUDIO_U8.
    struct Case {
        uint16_t asked;
        uint32_t bits;
    } cases[] = {{QEL_AUDIO_U8, 8},     {QEL_AUDIO_S8, 8},      {QEL_AUDIO_S16LSB, 16},
                 {QEL_AUDIO_S16MSB, 16}, {QEL_AUDIO_U16LSB, 16}, {QEL_AUDIO_U16MSB, 16}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked);
        QEL_AudioSpec spec = Spec(22050, c.asked, 2, 1024);
        // Passing a second spec lets the open report the device's own format, which is what this
        // test compares; with a null pointer the application would go on seeing the format it
        // asked for.
        QEL_AudioSpec obtained{};
        ASSERT_EQ(QEL_OpenAudio(&spec, &obtained), 0);
        EXPECT_EQ(obtained.format, c.bits == 8 ? QEL_AUDIO_U8 : QEL_AUDIO_S16LSB);
        EXPECT_EQ(MixerSetup().bits, c.bits);
        QEL_CloseAudio();
    }
}

TEST_F(AudioTest, DartSetupFallsBackToLowerRatesAndStereoAbove44100)
{
    // Each refused pair is a rate and a channel count, and a count of 0 covers every count tried
    // at that rate. In the second row 48000 and then 44100 are refused with six channels, so 48000
    // stereo is what remains. In the third row 48000 is refused altogether, which leaves 44100
    // stereo. At 44100 or below there is no second attempt, so one refusal gives -1.
    struct Case {
        const char *name;
        int freq;
        uint8_t channels;
        std::vector<std::pair<uint32_t, uint32_t>> refused;
        int result;
        uint32_t rate, channels_used;
    } cases[] = {
        {"48000 refused", 48000, 2, {{48000, 0}}, 0, 44100, 2},
        {"six channels twice refused", 48000, 6, {{48000, 6}, {44100, 6}}, 0, 48000, 2},
        {"everything above refused", 48000, 6, {{48000, 0}, {44100, 6}}, 0, 44100, 2},
        {"nothing at 44100 or below", 44100, 6, {{44100, 6}}, -1, 0, 0},
        {"no retry at 22050", 22050, 2, {{22050, 2}}, -1, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Refusals stay in force until a reset. Without it the first row's ban on 48000 would
        // carry over into the second row, which expects 48000 to succeed.
        os2emu_MciReset();
        for (auto [rate, channels] : c.refused)
            os2emu_MixerRefuse(rate, channels);
        // Zero samples leaves the buffer length to the library, so the size below is checked
        // against the obtained sample count and not against a fixed number.
        QEL_AudioSpec spec = Spec(c.freq, QEL_AUDIO_S16LSB, c.channels, 0);
        QEL_AudioSpec obtained{};
        ASSERT_EQ(QEL_OpenAudio(&spec, &obtained), c.result);
        if (c.result == 0) {
            EXPECT_EQ(obtained.freq, static_cast<int>(c.rate));
            EXPECT_EQ(obtained.channels, c.channels_used);
            EXPECT_EQ(obtained.size, obtained.samples * 2u * c.channels_used);
        } else {
            EXPECT_STREQ(QEL_GetError(),
                         "[MCI_MIXSETUP, MCI_MIXSETUP_INIT] The device does not support this format.");
            // A refused set-up comes after the device was opened, so the failed open has to close
            // it again.
            EXPECT_EQ(os2emu_MciOpenDevices(), 0);
        }
        // This also runs for the rows whose open failed, where there is nothing left to close.
        QEL_CloseAudio();
    }
}

TEST_F(AudioTest, SixChannelsOnAStereoMixerAreConvertedAndPlayed)
{
    // With both six-channel set-ups refused the driver ends at 48000 stereo, as in the second row
    // of the fallback test.
    os2emu_MixerRefuse(48000, 6);
    os2emu_MixerRefuse(44100, 6);
    QEL_AudioSpec spec = Spec(48000, QEL_AUDIO_S16LSB, 6, 256);
    // The null second argument keeps the application on its six-channel spec, so the library has
    // to convert each buffer for the stereo device.
    ASSERT_EQ(QEL_OpenAudio(&spec, nullptr), 0);
    QEL_PauseAudio(0);
    ASSERT_TRUE(Eventually([&] { return log_.calls >= 4; }));
    QEL_CloseAudio();
    // 256 frames of stereo are 1024 bytes on the device, 3072 for the callback.
    EXPECT_EQ(log_.lengths.front(), 3072);
    // The log is read after the close, when the callback no longer adds to it.
    const std::vector<uint8_t> produced = log_.Produced();
    std::vector<uint8_t> expected;
    // A six-channel frame is 6 * 2 = 12 bytes, and the expected stereo frame is its first 4 bytes,
    // the first two channels unchanged. The other four channels must not be mixed in.
    for (size_t frame = 0; frame + 12 <= produced.size(); frame += 12)
        expected.insert(expected.end(), produced.begin() + static_cast<long>(frame),
                        produced.begin() + static_cast<long>(frame) + 4);
    EXPECT_TRUE(PlayedAfterSilence(0) == expected);
}

TEST_F(AudioTest, DartUsesTheBufferCountAndSizeTheMixerReturns)
{
    // A size of 0 leaves the requested size alone: 1024 samples of 4 bytes. Otherwise the mixer's
    // bytes decide the samples, so 3000 bytes give 3000 / 4 = 750 and 1024 bytes give 256.
    struct Case {
        uint32_t count;
        uint32_t size;
        uint16_t samples;  // what the application is told
    } cases[] = {{3, 0, 1024}, {5, 0, 1024}, {4, 3000, 750}, {2, 1024, 256}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        os2emu_MciReset();
        os2emu_MixerSetBufferCount(c.count);
        os2emu_MixerSetBufferSize(c.size);
        // Each pass has its own log, so the lengths and bytes of one buffer size do not mix with
        // those of the next. It has to outlive the close, because the callback writes to it until
        // then.
        qeltest::CallbackLog log;
        QEL_AudioSpec spec = Spec(22050, QEL_AUDIO_S16LSB, 2, 1024);
        spec.userdata = &log;
        ASSERT_EQ(QEL_OpenAudio(&spec, nullptr), 0) << QEL_GetError();
        // With a null second argument the open writes the real buffer length back into the spec
        // that was passed in.
        EXPECT_EQ(spec.samples, c.samples);
        EXPECT_EQ(spec.size, c.samples * 4u);
        QEL_PauseAudio(0);
        ASSERT_TRUE(Eventually([&] { return log.calls >= 8; }));
        // The driver keeps at most four buffers queued even when the mixer hands out five, and no
        // more than it has when there are fewer.
        EXPECT_LE(os2emu_MixerQueued(), c.count < 4 ? c.count : 4u);
        QEL_CloseAudio();
        for (int len : log.lengths)
            EXPECT_EQ(len, static_cast<int>(c.samples) * 4);
        EXPECT_TRUE(PlayedAfterSilence(0) == log.Produced());
    }
}

TEST_F(AudioTest, FailedWritesAreReportedAndCloseStillReturns)
{
    os2emu_MixerFailWrites(1);
    QEL_AudioSpec spec = Spec(22050, QEL_AUDIO_S16LSB, 2, 256);
    ASSERT_EQ(QEL_OpenAudio(&spec, nullptr), 0);
    QEL_PauseAudio(0);
    // The callback has to go on being called although no write succeeds, so a failed write must
    // not end the audio thread.
    ASSERT_TRUE(Eventually([&] { return log_.calls >= 3; }));
    EXPECT_EQ(os2emu_MixerQueued(), 0u);
    QEL_CloseAudio();
    EXPECT_EQ(os2emu_MixerPlayedBytes(), 0u);
    EXPECT_EQ(os2emu_MciOpenDevices(), 0);
}

TEST_F(AudioTest, StalledMixerDoesNotHoldUpClose)
{
    os2emu_MixerStall(1);
    QEL_AudioSpec spec = Spec(22050, QEL_AUDIO_S16LSB, 2, 256);
    ASSERT_EQ(QEL_OpenAudio(&spec, nullptr), 0);
    QEL_PauseAudio(0);
    // Waiting for four queued buffers makes the close meet a full queue that the stalled mixer
    // will not empty. A close that waited for playback to finish would hang here.
    ASSERT_TRUE(os2emu_MixerWaitQueued(4, qeltest::kGenerousMs));
    QEL_CloseAudio();
    EXPECT_EQ(os2emu_MciOpenDevices(), 0);
    EXPECT_EQ(QEL_GetAudioStatus(), QEL_AUDIO_STOPPED);
}

TEST_F(AudioTest, FailedOpensCloseWhatTheyBuilt)
{
    struct Case {
        uint16_t message;
        const char *error;
    } cases[] = {
        {MCI_OPEN, "[MCI_OPEN] The device is in use by another application."},
        {MCI_BUFFER, "[MCI_BUFFER] The device is in use by another application."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        os2emu_MciReset();
        // The failure hits a single command: the second open below succeeds without another reset.
        os2emu_MciFailCommand(c.message, MCIERR_DEVICE_LOCKED, 1);
        QEL_AudioSpec spec = Spec(22050, QEL_AUDIO_S16LSB, 2, 1024);
        EXPECT_EQ(QEL_OpenAudio(&spec, nullptr), -1);
        EXPECT_STREQ(QEL_GetError(), c.error);
        EXPECT_EQ(os2emu_MciOpenDevices(), 0);
        // Null pointers are passed because just the return value matters here; 0 says that no
        // mixer set-up is left.
        EXPECT_EQ(os2emu_MixerSetup(nullptr, nullptr, nullptr), 0);
        // The failure stopped the subsystem; the next open starts it again.
        EXPECT_EQ(QEL_WasInit(QEL_INIT_AUDIO), 0u);
        ASSERT_EQ(QEL_OpenAudio(&spec, nullptr), 0) << QEL_GetError();
        QEL_CloseAudio();
        // The second close finds nothing open and must leave the device count at 0.
        QEL_CloseAudio();
        EXPECT_EQ(os2emu_MciOpenDevices(), 0);
    }
}

TEST_F(AudioTest, RefusedAcquireDoesNotFailTheOpen)
{
    os2emu_MciFailCommand(MCI_ACQUIREDEVICE, MCIERR_DEVICE_LOCKED, 1);
    QEL_AudioSpec spec = Spec(22050, QEL_AUDIO_S16LSB, 2, 1024);
    EXPECT_EQ(QEL_OpenAudio(&spec, nullptr), 0);
    // The refusal still leaves its text behind, so a set error does not mean the open failed; the
    // return value decides.
    EXPECT_STREQ(QEL_GetError(), "[MCI_ACQUIREDEVICE] The device is in use by another application.");
}

} // namespace

namespace {

using qeltest::AudioTest;

TEST_F(AudioTest, DartSendsTheMessagesWithTheSystemsFlags)
{
    QEL_AudioSpec spec = Spec(22050, QEL_AUDIO_S16LSB, 2, 1024);
    ASSERT_EQ(QEL_OpenAudio(&spec, nullptr), 0);
    QEL_CloseAudio();
    // The flags are spelled out as numbers, so a wrong constant in a header would not pass
    // unnoticed. MCI_MIXSETUP and MCI_BUFFER are each sent twice in one open and close, and for
    // them the flags compared are those of the second sending. MCI_STOP is expected once although
    // playback was never unpaused.
    const struct {
        uint16_t message;
        uint32_t flags;  // the last time it was sent
        int count;
    } expected[] = {
        {MCI_OPEN, 0x1002, 1},         {MCI_MIXSETUP, 0x20002, 2},    {MCI_BUFFER, 0x80002, 2},
        {MCI_ACQUIREDEVICE, 0x200, 1}, {MCI_RELEASEDEVICE, 0x100, 1}, {MCI_STOP, 0x2, 1},
        {MCI_CLOSE, 0x2, 1},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.message);
        EXPECT_EQ(os2emu_MciLastFlags(e.message), e.flags);
        EXPECT_EQ(os2emu_MciCommandCount(e.message), e.count);
    }
}

} // namespace
