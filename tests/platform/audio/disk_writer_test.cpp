// The disk writer: what it writes (the callback's bytes, in the
// application's own format), its file and delay settings, and its failures.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "tests/platform/audio/audio_fixture.h"

namespace {

using qeltest::AudioTest;
using qeltest::Eventually;

// Picks the disk driver through the environment and gives each test an output file of its own. The
// settings have to be in place before QEL_OpenAudio, so a test that needs other values changes
// them first.
class DiskWriterTest : public AudioTest {
protected:
    void SetUp() override
    {
        // The base class goes first, so the variables set below win over whatever it sets.
        AudioTest::SetUp();
        // Naming the file after the running test keeps tests that run side by side from writing to
        // the same file.
        path_ = std::string(QEL_TEST_BINARY_DIR) + "/" +
                testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw";
        // A file left by an aborted run could otherwise be mistaken for this run's output.
        std::remove(path_.c_str());
        setenv("QEL_AUDIODRIVER", "disk", 1);
        setenv("QEL_DISKAUDIOFILE", path_.c_str(), 1);
    }

    void TearDown() override
    {
        AudioTest::TearDown();
        std::remove(path_.c_str());
    }

    // Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector. The
    // tests call it after QEL_CloseAudio, when no more buffers are being added.
    std::vector<uint8_t> Written() const
    {
        std::ifstream in(path_, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    std::string path_;
};

TEST_F(DiskWriterTest, FileHoldsSilenceWhilePausedThenTheCallbacksBytes)
{
    setenv("QEL_DISKAUDIODELAY", "0", 1);
    QEL_AudioSpec spec = Spec(22050, QEL_AUDIO_S16LSB, 2, 1024);
    // The capture has to start before the open, because the open itself prints the warning.
    testing::internal::CaptureStderr();
    ASSERT_EQ(QEL_OpenAudio(&spec, nullptr), 0) << QEL_GetError();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING: You are using the QEL disk writer audio driver!\n Writing to file [" + path_ + "].\n");
    char name[8];
    EXPECT_STREQ(QEL_AudioDriverName(name, sizeof name), "disk");
    QEL_PauseAudio(0);
    ASSERT_TRUE(Eventually([&] { return log_.calls >= 4; }));
    QEL_CloseAudio();

    const std::vector<uint8_t> written = Written();
    // A buffer is 1024 samples * 2 channels * 2 bytes = 4096 bytes, and the file must consist of
    // whole buffers.
    ASSERT_EQ(written.size() % 4096, 0u);
    size_t first = 0;
    // Silence in signed 16-bit is zero bytes, so the first byte that is not zero marks where the
    // callback's data starts. It has to fall on a buffer boundary, which relies on the callback's
    // data not starting with a zero.
    while (first < written.size() && written[first] == 0)
        ++first;
    EXPECT_EQ(first % 4096, 0u);
    EXPECT_TRUE(std::vector<uint8_t>(written.begin() + static_cast<long>(first), written.end()) == log_.Produced());
}

TEST_F(DiskWriterTest, SpecIsTakenAsItIs)
{
    setenv("QEL_DISKAUDIODELAY", "-5", 1);  // counts as no delay
    QEL_AudioSpec spec = Spec(8000, QEL_AUDIO_U16MSB, 4, 100);
    QEL_AudioSpec obtained{};
    ASSERT_EQ(QEL_OpenAudio(&spec, &obtained), 0);
    EXPECT_EQ(obtained.format, QEL_AUDIO_U16MSB);
    EXPECT_EQ(obtained.channels, 4);
    // 100 samples * 4 channels * 2 bytes are 800.
    EXPECT_EQ(obtained.size, 800u);
    QEL_PauseAudio(0);
    ASSERT_TRUE(Eventually([&] { return log_.calls >= 2; }));
    QEL_CloseAudio();
    const std::vector<uint8_t> written = Written();
    const std::vector<uint8_t> produced = log_.Produced();
    // The number of silent buffers before the unpause is not known, so the comparison works back
    // from the end of the file. This check keeps the iterator arithmetic below inside the vector.
    ASSERT_GE(written.size(), produced.size());
    EXPECT_TRUE(std::vector<uint8_t>(written.end() - static_cast<long>(produced.size()), written.end()) == produced);
}

TEST_F(DiskWriterTest, DefaultDelayPacesBuffersOnTheClock)
{
    // On a frozen clock each buffer waits for 150 ms of it to pass.
    os2emu_ClockSetSpeed(0.0);
    QEL_AudioSpec spec = Spec(22050, QEL_AUDIO_S16LSB, 2, 1024);
    ASSERT_EQ(QEL_OpenAudio(&spec, nullptr), 0);
    QEL_PauseAudio(0);
    // Once the audio thread is waiting on the frozen clock, the call count holds still and can be
    // read. It may still be 0 if the thread is waiting after a silent buffer, hence the comparison
    // relative to calls.
    ASSERT_TRUE(os2emu_ClockWaitPending(1, qeltest::kGenerousMs));
    const int calls = log_.calls;
    os2emu_ClockAdvanceMs(149);
    // After 149 ms the thread must still be waiting; the last millisecond completes the 150. The
    // clock then stands still again, so the count cannot run past calls + 1.
    ASSERT_TRUE(os2emu_ClockWaitPending(1, qeltest::kGenerousMs));
    EXPECT_EQ(log_.calls.load(), calls);
    os2emu_ClockAdvanceMs(1);
    EXPECT_TRUE(Eventually([&] { return log_.calls == calls + 1; }));
}

TEST_F(DiskWriterTest, ShortWriteStopsTheAudioThread)
{
    // On Linux /dev/full can be opened but every write to it fails for lack of space, so the open
    // succeeds and the error comes from the audio thread. TearDown removes path_, not this device.
    setenv("QEL_DISKAUDIOFILE", "/dev/full", 1);
    setenv("QEL_DISKAUDIODELAY", "0", 1);
    QEL_AudioSpec spec = Spec(22050, QEL_AUDIO_S16LSB, 2, 1024);
    ASSERT_EQ(QEL_OpenAudio(&spec, nullptr), 0) << QEL_GetError();
    QEL_PauseAudio(0);
    // The status changes without a call to QEL_CloseAudio: the audio thread gives up by itself.
    EXPECT_TRUE(Eventually([] { return QEL_GetAudioStatus() == QEL_AUDIO_STOPPED; }));
}

TEST_F(DiskWriterTest, UnopenableFileFailsTheOpenWithItsText)
{
    setenv("QEL_DISKAUDIOFILE", "/nonexistent-dir/qelaudio.raw", 1);
    QEL_AudioSpec spec = Spec(22050, QEL_AUDIO_S16LSB, 2, 1024);
    EXPECT_EQ(QEL_OpenAudio(&spec, nullptr), -1);
    EXPECT_STREQ(QEL_GetError(), "Couldn't open /nonexistent-dir/qelaudio.raw");
    EXPECT_EQ(QEL_WasInit(QEL_INIT_AUDIO), 0u);
}

TEST_F(DiskWriterTest, DefaultFileNameIsQelaudioRaw)
{
    setenv("QEL_DISKAUDIODELAY", "0", 1);
    unsetenv("QEL_DISKAUDIOFILE");
    // The default name is relative, so the test moves into a directory of its own to know where
    // the file will appear.
    const std::string dir = std::string(QEL_TEST_BINARY_DIR) + "/disk_default";
    // Removing an earlier file makes its presence at the end prove that this run created it.
    std::remove((dir + "/qelaudio.raw").c_str());
    ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    QEL_AudioSpec spec = Spec(22050, QEL_AUDIO_S16LSB, 2, 1024);
    testing::internal::CaptureStderr();
    ASSERT_EQ(QEL_OpenAudio(&spec, nullptr), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[qelaudio.raw]"), std::string::npos);
    QEL_CloseAudio();
    std::ifstream in(dir + "/qelaudio.raw", std::ios::binary);
    EXPECT_TRUE(in.good());
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    ASSERT_EQ(chdir(old), 0);
}

} // namespace
