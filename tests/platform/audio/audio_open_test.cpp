// QEL_OpenAudio: defaults, environment values, refused specs, driver choice,
// status, pause and lock, and the bytes the callback produced against what
// the stand-in's DART mixer played (directly and through a converter).
#include "platform/audio/audio_device.h"
#include "tests/platform/audio/audio_fixture.h"

namespace {

using qeltest::AudioTest;
using qeltest::Eventually;

// Every field the application leaves at zero is filled in, and the results are written back into
// the same spec. The size follows from the other fields: 1024 samples * 2 channels * 2 bytes =
// 4096. The mixer is asked as well, since the spec could look right while the device was set up
// differently.
TEST_F(AudioTest, ZeroSpecOpensWithTheDefaults)
{
    QEL_AudioSpec spec = Spec(0, 0, 0, 0);
    ASSERT_EQ(QEL_OpenAudio(&spec, nullptr), 0) << QEL_GetError();
    EXPECT_EQ(spec.freq, 22050);
    EXPECT_EQ(spec.format, QEL_AUDIO_S16LSB);
    EXPECT_EQ(spec.channels, 2);
    EXPECT_EQ(spec.samples, 1024);
    EXPECT_EQ(spec.size, 4096u);
    EXPECT_EQ(spec.silence, 0);
    char name[16];
    EXPECT_STREQ(QEL_AudioDriverName(name, sizeof name), "DART");
    uint32_t bits = 0, rate = 0, channels = 0;
    ASSERT_EQ(os2emu_MixerSetup(&bits, &rate, &channels), 1);
    EXPECT_EQ(bits, 16u);
    EXPECT_EQ(rate, 22050u);
    EXPECT_EQ(channels, 2u);
}

// Each row sets one variable against an all-zero spec. Format names that are not recognised, and
// frequencies that are zero or not a number, fall back to the defaults. The unset sample count
// follows the rate: 512 at 11025, 1024 at 22050 and 2048 at 44100 each last about 46 ms, while
// 2048 at 48000 would last under 43 ms and 4096 is expected there.
TEST_F(AudioTest, EnvironmentFillsOnlyZeroFields)
{
    struct Case {
        const char *variable;
        const char *value;
        int freq;
        uint16_t format;
        uint8_t channels;
        uint16_t samples;
    } cases[] = {
        {"QEL_AUDIO_FORMAT", "U8", 22050, QEL_AUDIO_U8, 2, 1024},
        {"QEL_AUDIO_FORMAT", "S8", 22050, QEL_AUDIO_S8, 2, 1024},
        {"QEL_AUDIO_FORMAT", "S16MSB", 22050, QEL_AUDIO_S16MSB, 2, 1024},
        {"QEL_AUDIO_FORMAT", "U16MSB", 22050, QEL_AUDIO_U16MSB, 2, 1024},
        {"QEL_AUDIO_FORMAT", "S16SYS", 22050, QEL_AUDIO_S16LSB, 2, 1024},
        {"QEL_AUDIO_FORMAT", "S16", 22050, QEL_AUDIO_S16LSB, 2, 1024},
        {"QEL_AUDIO_FORMAT", "X16", 22050, QEL_AUDIO_S16LSB, 2, 1024},
        {"QEL_AUDIO_FORMAT", "S12", 22050, QEL_AUDIO_S16LSB, 2, 1024},
        {"QEL_AUDIO_FREQUENCY", "11025", 11025, QEL_AUDIO_S16LSB, 2, 512},
        {"QEL_AUDIO_FREQUENCY", "44100", 44100, QEL_AUDIO_S16LSB, 2, 2048},
        {"QEL_AUDIO_FREQUENCY", "48000", 48000, QEL_AUDIO_S16LSB, 2, 4096},
        {"QEL_AUDIO_FREQUENCY", "0", 22050, QEL_AUDIO_S16LSB, 2, 1024},
        {"QEL_AUDIO_FREQUENCY", "fast", 22050, QEL_AUDIO_S16LSB, 2, 1024},
        {"QEL_AUDIO_CHANNELS", "1", 22050, QEL_AUDIO_S16LSB, 1, 1024},
        {"QEL_AUDIO_CHANNELS", "6", 22050, QEL_AUDIO_S16LSB, 6, 1024},
        {"QEL_AUDIO_SAMPLES", "512", 22050, QEL_AUDIO_S16LSB, 2, 512},
        {"QEL_AUDIO_SAMPLES", "65535", 22050, QEL_AUDIO_S16LSB, 2, 65535},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        setenv(c.variable, c.value, 1);
        // Built anew for each case, because opening writes the chosen values back: a reused spec
        // would have no zero fields left for the environment to fill.
        QEL_AudioSpec spec = Spec(0, 0, 0, 0);
        ASSERT_EQ(QEL_OpenAudio(&spec, nullptr), 0) << QEL_GetError();
        EXPECT_EQ(spec.freq, c.freq);
        EXPECT_EQ(spec.format, c.format);
        EXPECT_EQ(spec.channels, c.channels);
        EXPECT_EQ(spec.samples, c.samples);
        // Must come before the next case, since a second open is refused while a device is open.
        QEL_CloseAudio();
        unsetenv(c.variable);
    }
    // A field the application set is not overridden.
    setenv("QEL_AUDIO_FREQUENCY", "11025", 1);
    // The frequency is set here, so the variable is ignored. Both the open device and the variable
    // are left behind: TearDown closes the one, and the next SetUp clears the other.
    QEL_AudioSpec spec = Spec(44100, QEL_AUDIO_S16LSB, 2, 0);
    ASSERT_EQ(QEL_OpenAudio(&spec, nullptr), 0);
    EXPECT_EQ(spec.freq, 44100);
}

// Values are checked before they are narrowed to the field's type. Cut to 8 bits, 258 channels
// would become a valid 2, and 65536 samples cut to 16 bits would become 0, which asks for the
// default; both would then open without complaint.
TEST_F(AudioTest, EnvironmentValuesThatDoNotFitAreRefused)
{
    struct Case {
        const char *variable;
        const char *value;
        const char *error;
    } cases[] = {
        {"QEL_AUDIO_SAMPLES", "65536", "QEL_AUDIO_SAMPLES=65536 is out of range (0 to 65535)"},
        {"QEL_AUDIO_CHANNELS", "258", "QEL_AUDIO_CHANNELS=258 is out of range (0 to 255)"},
        {"QEL_AUDIO_FREQUENCY", "-22050", "QEL_AUDIO_FREQUENCY=-22050 is out of range (0 to 2147483647)"},
        {"QEL_AUDIO_FREQUENCY", "99999999999", "QEL_AUDIO_FREQUENCY=99999999999 is out of range (0 to 2147483647)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        setenv(c.variable, c.value, 1);
        QEL_AudioSpec spec = Spec(0, 0, 0, 0);
        EXPECT_EQ(QEL_OpenAudio(&spec, nullptr), -1);
        EXPECT_STREQ(QEL_GetError(), c.error);
        unsetenv(c.variable);
    }
}

TEST_F(AudioTest, RefusedSpecs)
{
    // These counts come from the application's own spec and are refused with the message below,
    // although the table above accepts 6 channels from the environment.
    for (uint8_t channels : {3, 5, 8}) {
        QEL_AudioSpec spec = Spec(22050, QEL_AUDIO_S16LSB, channels, 1024);
        EXPECT_EQ(QEL_OpenAudio(&spec, nullptr), -1);
        EXPECT_STREQ(QEL_GetError(), "1 (mono) and 2 (stereo) channels supported");
    }
    QEL_AudioSpec spec = Spec(22050, QEL_AUDIO_S16LSB, 2, 1024);
    spec.callback = nullptr;
    EXPECT_EQ(QEL_OpenAudio(&spec, nullptr), -1);
    EXPECT_STREQ(QEL_GetError(), "QEL_OpenAudio() passed a NULL callback");

    QEL_AudioSpec first = Spec(22050, QEL_AUDIO_S16LSB, 2, 1024);
    ASSERT_EQ(QEL_OpenAudio(&first, nullptr), 0);
    // A copy of a spec that has just opened, so nothing in it can be the reason for the refusal
    // except the device already open.
    QEL_AudioSpec second = first;
    EXPECT_EQ(QEL_OpenAudio(&second, nullptr), -1);
    EXPECT_STREQ(QEL_GetError(), "Audio device is already opened");
}

// The DART driver is found in either case, but the disk driver only by its exact lower-case name.
// An unknown name does not make the subsystem's start fail: it returns 0 with no driver chosen,
// and the error appears only when a device is opened.
TEST_F(AudioTest, DriverChoiceByName)
{
    struct Case {
        const char *driver;
        const char *chosen;  // nullptr: none
    } cases[] = {{"dart", "DART"}, {"DART", "DART"}, {"DISK", nullptr}, {"disk", "disk"}, {"esd", nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.driver);
        setenv("QEL_AUDIODRIVER", c.driver, 1);
        // Set for every row, so that the disk driver writes its output under the test's binary
        // directory.
        setenv("QEL_DISKAUDIOFILE", (std::string(QEL_TEST_BINARY_DIR) + "/driver_choice.raw").c_str(), 1);
        ASSERT_EQ(QEL_InitSubSystem(QEL_INIT_AUDIO), 0);
        char name[16];
        const char *got = QEL_AudioDriverName(name, sizeof name);
        if (c.chosen == nullptr) {
            EXPECT_EQ(got, nullptr);
            QEL_AudioSpec spec = Spec(22050, QEL_AUDIO_S16LSB, 2, 1024);
            EXPECT_EQ(QEL_OpenAudio(&spec, nullptr), -1);
            EXPECT_STREQ(QEL_GetError(), "No available audio device");
        } else {
            EXPECT_STREQ(got, c.chosen);
        }
        // Stops the subsystem so that the next case's start reads QEL_AUDIODRIVER afresh.
        QEL_QuitSubSystem(QEL_INIT_AUDIO);
    }
}

// One buffer is 512 samples * 2 channels * 2 bytes = 2048 bytes, the length each callback must be
// given. The wait below therefore covers 16384 bytes of silence, long enough for a callback made
// while paused to show up.
TEST_F(AudioTest, PausedAtFirstThenTheCallbackFillsEveryBuffer)
{
    QEL_AudioSpec spec = Spec(22050, QEL_AUDIO_S16LSB, 2, 512);
    ASSERT_EQ(QEL_OpenAudio(&spec, nullptr), 0);
    EXPECT_EQ(QEL_GetAudioStatus(), QEL_AUDIO_PAUSED);
    // Silence plays while paused, and the callback is not asked.
    ASSERT_TRUE(os2emu_MixerWaitPlayed(8 * spec.size, qeltest::kGenerousMs));
    EXPECT_EQ(log_.calls.load(), 0);

    QEL_PauseAudio(0);
    EXPECT_EQ(QEL_GetAudioStatus(), QEL_AUDIO_PLAYING);
    ASSERT_TRUE(Eventually([&] { return log_.calls >= 6; }));
    // Closing comes before the log and the mixer are compared: lengths is read without the lock,
    // and the comparison needs every buffer the callback filled to have been played.
    QEL_CloseAudio();
    EXPECT_EQ(QEL_GetAudioStatus(), QEL_AUDIO_STOPPED);

    for (int len : log_.lengths)
        EXPECT_EQ(len, 2048);
    // Exact equality after the leading silence: a lost, repeated or reordered buffer fails, and so
    // does silence played after the last one. Skipping the silence cannot eat into the data,
    // because the callback writes only bytes from 1 to 97.
    EXPECT_TRUE(PlayedAfterSilence(0) == log_.Produced()) << "the mixer did not play what the callback gave";
    EXPECT_EQ(os2emu_MciOpenDevices(), 0);
}

TEST_F(AudioTest, ConvertedFormatsPlayWhatTheCallbackGaveInTheDevicesFormat)
{
    struct Case {
        const char *name;
        uint16_t format;
        uint8_t channels;
        int freq;
        uint16_t device_format;
        uint8_t device_channels;
    } cases[] = {
        {"S8 becomes U8", QEL_AUDIO_S8, 1, 11025, QEL_AUDIO_U8, 1},
        {"S16MSB becomes S16LSB", QEL_AUDIO_S16MSB, 2, 22050, QEL_AUDIO_S16LSB, 2},
        {"U16LSB becomes S16LSB", QEL_AUDIO_U16LSB, 2, 22050, QEL_AUDIO_S16LSB, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        os2emu_MciReset();
        // A log for each case, passed in place of log_, keeps the bytes of one format apart from
        // those of the next.
        qeltest::CallbackLog log;
        QEL_AudioSpec spec = Spec(c.freq, c.format, c.channels, 256);
        spec.userdata = &log;
        ASSERT_EQ(QEL_OpenAudio(&spec, nullptr), 0) << QEL_GetError();
        EXPECT_EQ(spec.format, c.format);  // the application keeps its own format
        QEL_PauseAudio(0);
        ASSERT_TRUE(Eventually([&] { return log.calls >= 5; }));
        QEL_CloseAudio();

        // Convert what the callback produced ourselves and compare.
        std::vector<uint8_t> expected = log.Produced();
        QEL_AudioCVT cvt{};
        // A result of 1 means a conversion is needed. The rate is the same on both sides, so only
        // the sample format changes.
        ASSERT_EQ(QEL_BuildAudioCVT(&cvt, c.format, c.channels, c.freq, c.device_format, c.device_channels, c.freq), 1);
        // The conversion works in place, so the buffer is first grown by len_mult; len still
        // counts only the callback's bytes, and the vector is cut to len_cvt afterwards.
        expected.resize(expected.size() * cvt.len_mult);
        cvt.buf = expected.data();
        cvt.len = static_cast<int>(log.Produced().size());
        ASSERT_EQ(QEL_ConvertAudio(&cvt), 0);
        expected.resize(static_cast<size_t>(cvt.len_cvt));
        // The converted total divided by the number of callbacks gives one device buffer: five
        // calls of 256 S8 mono samples give 1280 / 5 = 256 bytes. The silence before the data must
        // be a whole number of such buffers.
        EXPECT_TRUE(PlayedEndsWith(expected, static_cast<uint32_t>(expected.size() / log.lengths.size())));
    }
}

// Passing a second spec means the application accepts what the device offers, so the callback
// writes the device's format and no converter is set up. Silence goes with that format: 0x80 is
// the midpoint of unsigned 8-bit samples, 0 that of signed ones.
TEST_F(AudioTest, ObtainedSpecGetsTheDeviceFormatWithoutAConverter)
{
    for (uint16_t asked : {uint16_t(QEL_AUDIO_S8), uint16_t(QEL_AUDIO_U16MSB)}) {
        QEL_AudioSpec spec = Spec(22050, asked, 2, 1024);
        QEL_AudioSpec obtained{};
        ASSERT_EQ(QEL_OpenAudio(&spec, &obtained), 0);
        EXPECT_EQ(obtained.format, asked == QEL_AUDIO_S8 ? QEL_AUDIO_U8 : QEL_AUDIO_S16LSB);
        EXPECT_EQ(obtained.silence, asked == QEL_AUDIO_S8 ? 0x80 : 0x00);
        EXPECT_EQ(qel::audio::CurrentDevice()->converter.needed, 0);
        QEL_CloseAudio();
    }
    // Without one, the callback is asked for the application's format.
    QEL_AudioSpec spec = Spec(22050, QEL_AUDIO_S8, 2, 1024);
    ASSERT_EQ(QEL_OpenAudio(&spec, nullptr), 0);
    EXPECT_EQ(qel::audio::CurrentDevice()->converter.needed, 1);
    EXPECT_EQ(qel::audio::CurrentDevice()->spec.format, QEL_AUDIO_U8);
}

TEST_F(AudioTest, LockKeepsTheCallbackOutAndIsHarmlessInsideIt)
{
    // Set before the device opens, so every callback takes the lock itself. If that blocked, the
    // count would never reach 3 and the wait below would fail.
    log_.lock_inside = true;
    QEL_AudioSpec spec = Spec(22050, QEL_AUDIO_S16LSB, 2, 256);
    ASSERT_EQ(QEL_OpenAudio(&spec, nullptr), 0);
    QEL_PauseAudio(0);
    ASSERT_TRUE(Eventually([&] { return log_.calls >= 3; }));

    int calls = 0;
    {
        // Releases the lock at the end of the block, before the last wait needs callbacks to run
        // again.
        struct Held {
            Held() { QEL_LockAudio(); }
            ~Held() { QEL_UnlockAudio(); }
        } held;
        // Read with the lock held; read earlier, a callback finishing in between would raise the
        // count and break the comparison below.
        calls = log_.calls;
        // With the lock held the mixer runs dry: what was queued plays, and
        // the callback is not asked for more meanwhile.
        EXPECT_TRUE(Eventually([] { return os2emu_MixerQueued() == 0; }));
        EXPECT_EQ(log_.calls.load(), calls);
    }
    // At least three more callbacks must follow the release, so playback resumes after running
    // dry.
    EXPECT_TRUE(Eventually([&] { return log_.calls > calls + 2; }));
}

// Starting the subsystem makes a device current whose format is still 0, so the mixer refuses it.
// This differs from having no device at all, where signed 16-bit little-endian is assumed and
// dst[0] would become 2.
TEST_F(AudioTest, MixAudioAfterStartWithoutOpenMixesNothing)
{
    ASSERT_EQ(QEL_InitSubSystem(QEL_INIT_AUDIO), 0);
    uint8_t dst[2] = {1, 0};
    const uint8_t src[2] = {1, 0};
    QEL_ClearError();
    QEL_MixAudio(dst, src, 2, 128);
    EXPECT_EQ(dst[0], 1);
    EXPECT_STREQ(QEL_GetError(), "QEL_MixAudio(): unknown audio format");
}

} // namespace

namespace {

using qeltest::AudioTest;

// Here the driver is started by QEL_AudioInit and not through QEL_InitSubSystem. Closing must then
// release the driver as well as the MCI device, which is why the driver name is null afterwards.
TEST_F(AudioTest, DeviceOfADirectAudioInitIsClosedByCloseAudio)
{
    ASSERT_EQ(QEL_AudioInit(nullptr), 0);
    QEL_AudioSpec spec = Spec(22050, QEL_AUDIO_S16LSB, 2, 1024);
    ASSERT_EQ(QEL_OpenAudio(&spec, nullptr), 0);
    EXPECT_EQ(os2emu_MciOpenDevices(), 1);
    QEL_CloseAudio();
    EXPECT_EQ(os2emu_MciOpenDevices(), 0);
    char name[8];
    EXPECT_EQ(QEL_AudioDriverName(name, sizeof name), nullptr);
}

} // namespace
