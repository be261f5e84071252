// The game port: there only when configured, its blocks laid out as the
// joystick driver reads them, the sample counter's three behaviours, and
// failures.
#include <gtest/gtest.h>

#include <cstddef>

#include "os2/dos_devices.h"
#include "os2/gamedd.h"
#include "os2/os2_errors.h"
#include "os2emu/control.h"

namespace {

// The blocks are passed as raw bytes, so their sizes and offsets are part of the interface. A
// status is four 2-byte axes, then the buttons at offset 8. The sample's 4-byte counter sits at
// offset 18, which it can do only without padding.
static_assert(sizeof(GAME_PARMS) == 16 && sizeof(GAME_CALIB) == 24 && sizeof(GAME_STATUS) == 18 &&
              sizeof(GAME_SAMPLE) == 22);
static_assert(offsetof(GAME_CALIB, Bx) == 12 && offsetof(GAME_STATUS, buttons) == 8 &&
              offsetof(GAME_SAMPLE, answered) == 16 && offsetof(GAME_SAMPLE, sampleCount) == 18);

// Opens what exists and creates nothing, so a missing device is reported as an error.
constexpr ULONG kOpenFlags = OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW;
constexpr ULONG kOpenMode = OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE;

// The port's configuration is shared by the whole process. Resetting before and after each test
// keeps one test's port from being found by the next, which AbsentUntilConfigured depends on.
class GamePort : public testing::Test {
protected:
    void SetUp() override { os2emu_GameReset(); }
    void TearDown() override { os2emu_GameReset(); }

    // Expects success, so it is for tests that have configured a port. If the open fails, the test
    // is marked as failed and carries on with whatever handle was set.
    HFILE Open(const char *name = GAME_DEVICE_NAME)
    {
        HFILE h = 0;
        ULONG action = 0;
        EXPECT_EQ(DosOpen(name, &h, &action, 0, FILE_NORMAL, kOpenFlags, kOpenMode, nullptr), NO_ERROR);
        EXPECT_EQ(action, FILE_EXISTED);
        return h;
    }

    // The block's type sets the size that is passed. The returned length is checked only on
    // success, and the code goes back to the caller, so refusals can be tested through it too.
    template <typename Block>
    APIRET Read(HFILE h, ULONG function, Block &block)
    {
        ULONG len = 0;
        const APIRET rc = DosDevIOCtl(h, IOCTL_CAT_GAME, function, nullptr, 0, nullptr, &block, sizeof block, &len);
        if (rc == NO_ERROR) {
            EXPECT_EQ(len, sizeof block);
        }
        return rc;
    }

    // Reading is what moves the counter, so an extra call changes the values seen later.
    ULONG Counter(HFILE h)
    {
        GAME_SAMPLE s{};
        EXPECT_EQ(Read(h, GAME_GET_SAMPLE, s), NO_ERROR);
        return s.sampleCount;
    }
};

TEST_F(GamePort, AbsentUntilConfigured)
{
    HFILE h = 0;
    ULONG action = 0;
    EXPECT_EQ(DosOpen(GAME_DEVICE_NAME, &h, &action, 0, FILE_NORMAL, kOpenFlags, kOpenMode, nullptr),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DosOpen("NUL", &h, &action, 0, FILE_NORMAL, kOpenFlags, kOpenMode, nullptr), ERROR_FILE_NOT_FOUND);
    os2emu_GamePort port;
    os2emu_GameDefaultPort(&port);
    os2emu_GameConfigure(&port);
    // Configured or not, the device can't be created: asking to create it if new is refused as a
    // bad parameter.
    EXPECT_EQ(DosOpen(GAME_DEVICE_NAME, &h, &action, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                      kOpenMode, nullptr),
              ERROR_INVALID_PARAMETER);
    // The lower-case spelling opens the device as well.
    h = Open("game$");
    EXPECT_EQ(os2emu_GameOpenHandles(), 1);
    EXPECT_EQ(DosClose(h), NO_ERROR);
    // The closed handle is dead for a second close and for device calls alike.
    EXPECT_EQ(DosClose(h), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosDevIOCtl(h, IOCTL_CAT_GAME, GAME_GET_VERSION, nullptr, 0, nullptr, nullptr, 0, nullptr),
              ERROR_INVALID_HANDLE);
}

TEST_F(GamePort, AnswersWithTheConfiguredBlocks)
{
    os2emu_GamePort port;
    os2emu_GameDefaultPort(&port);
    port.version = 0x10;
    port.parms.useA = 1;
    port.parms.useB = 0;
    port.calib.Bx = GAME_AXIS_CALIB{-3, 40, 900};
    // A clear bit means pressed. The mask names A2, B1 and B2 as released, so A1 is the one button
    // held down.
    port.status = GAME_STATUS{12, -34, 56, 78, GAME_BUTTON_A2 | GAME_BUTTON_B1 | GAME_BUTTON_B2, {0, 0, 0, 0}};
    port.answered = GAME_ANSWERED_A;
    os2emu_GameConfigure(&port);
    const HFILE h = Open();

    ULONG version = 0;
    ASSERT_EQ(Read(h, GAME_GET_VERSION, version), NO_ERROR);
    EXPECT_EQ(version, 0x10u);
    GAME_PARMS parms{};
    ASSERT_EQ(Read(h, GAME_GET_PARMS, parms), NO_ERROR);
    EXPECT_EQ(parms.useA, 1);
    EXPECT_EQ(parms.useB, 0);
    GAME_CALIB calib{};
    ASSERT_EQ(Read(h, GAME_GET_CALIB, calib), NO_ERROR);
    EXPECT_EQ(calib.Bx.lower, -3);
    EXPECT_EQ(calib.Bx.upper, 900);
    // Only Bx was changed above, so this centre comes from the default port.
    EXPECT_EQ(calib.Ax.centre, 500);
    GAME_STATUS status{};
    ASSERT_EQ(Read(h, GAME_GET_STATUS, status), NO_ERROR);
    EXPECT_EQ(status.Ay, -34);
    EXPECT_EQ(status.buttons & GAME_BUTTON_A1, 0); // A1 pressed: its bit is clear
    GAME_SAMPLE sample{};
    ASSERT_EQ(Read(h, GAME_GET_SAMPLE, sample), NO_ERROR);
    EXPECT_EQ(sample.answered, GAME_ANSWERED_A);
    // Only stick A is said to have answered, yet the sample still carries stick B's configured
    // position.
    EXPECT_EQ(sample.Bx, 56);

    // Changes the position without configuring the port again, and the handle already open sees
    // it.
    GAME_STATUS moved = port.status;
    moved.Ax = 999;
    os2emu_GameSetStatus(&moved);
    ASSERT_EQ(Read(h, GAME_GET_STATUS, status), NO_ERROR);
    EXPECT_EQ(status.Ax, 999);

    UCHAR axes = 0x0F;
    ULONG plen = 1;
    // -1 stands for no sample mask set so far. The call below stores the byte it is given.
    EXPECT_EQ(os2emu_GameSampleAxes(), -1);
    EXPECT_EQ(DosDevIOCtl(h, IOCTL_CAT_GAME, GAME_SET_SAMPLE, &axes, 1, &plen, nullptr, 0, nullptr), NO_ERROR);
    EXPECT_EQ(os2emu_GameSampleAxes(), 0x0F);
    EXPECT_EQ(DosDevIOCtl(h, IOCTL_CAT_GAME, GAME_SET_SAMPLE, nullptr, 0, nullptr, nullptr, 0, nullptr),
              ERROR_INVALID_PARAMETER);

    // A data block too small is refused, not overrun.
    uint8_t small[17] = {};
    ULONG len = 0;
    // 17 bytes is one short of the 18-byte status block.
    EXPECT_EQ(DosDevIOCtl(h, IOCTL_CAT_GAME, GAME_GET_STATUS, nullptr, 0, nullptr, small, 17, &len),
              ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(DosDevIOCtl(h, IOCTL_CAT_GAME, 0x33, nullptr, 0, nullptr, small, 17, &len), ERROR_INVALID_FUNCTION);
    EXPECT_EQ(DosDevIOCtl(h, 0x81, GAME_GET_STATUS, nullptr, 0, nullptr, &status, sizeof status, &len),
              ERROR_INVALID_FUNCTION);
    // Four calls above name this function, two answered and two refused. Three of them are
    // counted.
    EXPECT_EQ(os2emu_GameCalls(GAME_GET_STATUS), 3u);
}

TEST_F(GamePort, SampleCounterMovesAsConfigured)
{
    // The first read gives 0, and the counter then goes up by one after each run of "every" reads.
    // With 3, seven reads give 0, 0, 0, 1, 1, 1, 2. With 0 it stands still however often it is
    // read.
    struct Case {
        uint32_t every;
        int reads;
        ULONG last;
    };
    const Case cases[] = {{1, 5, 4}, {3, 7, 2}, {0, 200, 0}};
    for (const Case &c : cases) {
        os2emu_GamePort port;
        os2emu_GameDefaultPort(&port);
        port.counter_every = c.every;
        // Configuring again starts the counter from 0, so the 4 reached by the first case does not
        // carry into the second.
        os2emu_GameConfigure(&port);
        const HFILE h = Open();
        ULONG last = 0;
        for (int i = 0; i < c.reads; ++i)
            last = Counter(h);
        EXPECT_EQ(last, c.last) << "every " << c.every;
        DosClose(h);
    }
}

TEST_F(GamePort, FailuresAndRemoval)
{
    os2emu_GamePort port;
    os2emu_GameDefaultPort(&port);
    os2emu_GameConfigure(&port);
    const HFILE h = Open();
    GAME_CALIB calib{};
    // The failure is set for the next two reads of this block. The third succeeds with no further
    // call to clear it.
    os2emu_GameFail(GAME_GET_CALIB, ERROR_INVALID_FUNCTION, 2);
    EXPECT_EQ(Read(h, GAME_GET_CALIB, calib), ERROR_INVALID_FUNCTION);
    EXPECT_EQ(Read(h, GAME_GET_CALIB, calib), ERROR_INVALID_FUNCTION);
    EXPECT_EQ(Read(h, GAME_GET_CALIB, calib), NO_ERROR);

    // Removing the port also ends its open handles, so the test has no handle left to close.
    os2emu_GameConfigure(nullptr);
    EXPECT_EQ(Read(h, GAME_GET_CALIB, calib), ERROR_INVALID_HANDLE);
    EXPECT_EQ(os2emu_GameOpenHandles(), 0);
}

} // namespace
