// The video manager on the simulated machine: the module and its entry, the
// chain's byte layout walked as a caller walks it, mode queries and switches,
// blits and lines that need the hardware, the palette, and the log.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "os2/dos_modules.h"
#include "os2/os2_errors.h"
#include "os2/pm_gre.h"
#include "os2/vman.h"
#include "os2emu/control.h"

namespace {

// The 32-bit layout's offsets, here with 8-byte pointers: mode records hold
// no pointer and keep every offset; the others grow where a pointer comes.
constexpr bool k64 = sizeof(void *) == 8;
static_assert(offsetof(VMI_MODEINFO, ulModeId) == 4 && offsetof(VMI_MODEINFO, ulBpp) == 8 &&
              offsetof(VMI_MODEINFO, usWidth) == 12 && offsetof(VMI_MODEINFO, usHeight) == 16 &&
              offsetof(VMI_MODEINFO, ulScanLineBytes) == 32 && offsetof(VMI_MODEINFO, fccColorEncoding) == 36 &&
              offsetof(VMI_MODEINFO, ulColors) == 44);
// An 8-byte pointer must be aligned, which moves pDevices from 12 to 16; pNext follows one pointer
// later, at 12 + 4 = 16 or 16 + 8 = 24.
static_assert(offsetof(VMI_CHAININFO, pDevices) == (k64 ? 16 : 12) && offsetof(VMI_CHAININFO, pNext) == (k64 ? 24 : 16));
static_assert(offsetof(VMI_DEVICEINFO, ulModeCount) == 16 && offsetof(VMI_DEVICEINFO, pModes) == (k64 ? 24 : 20) &&
              offsetof(VMI_DEVICEINFO, pNext) == (k64 ? 40 : 28));
static_assert(sizeof(VMI_BITMAPDESC) == (k64 ? 32 : 28) && offsetof(VMI_BITMAPDESC, pBits) == 24);
static_assert(sizeof(VMI_BLTPACKET) == (k64 ? 104 : 72) && offsetof(VMI_BLTPACKET, pSrcBmap) == 40 &&
              offsetof(VMI_BLTPACKET, pDstRects) == (k64 ? 80 : 60));
static_assert(sizeof(VMI_PALETTEINFO) == (k64 ? 24 : 20) && sizeof(VMI_HWREQUEST) == (k64 ? 24 : 16));

// Copies the bytes out instead of casting the address, so the read is valid whatever the alignment
// or declared type of the memory. T has to be trivially copyable.
template <typename T>
T Read(const void *base, size_t offset)
{
    T v;
    std::memcpy(&v, static_cast<const uint8_t *>(base) + offset, sizeof v);
    return v;
}

// Loads the module and finds the entry by name for each test, then sends commands through that
// pointer. The simulated display is shared state, so tests depend on the resets around them, not
// on their order.
class Vman : public testing::Test {
protected:
    void SetUp() override
    {
        os2emu_DisplayReset();
        ASSERT_EQ(DosLoadModule(nullptr, 0, "VMAN", &module_), NO_ERROR);
        PFN fn = nullptr;
        ASSERT_EQ(DosQueryProcAddr(module_, 0, "VMIEntry", &fn), NO_ERROR);
        entry_ = reinterpret_cast<PFNVMIENTRY>(reinterpret_cast<void (*)()>(fn));
    }
    void TearDown() override
    {
        // Frees whatever handle module_ holds at the end, so a test that frees the module itself
        // must load it again first.
        DosFreeModule(module_);
        os2emu_DisplayReset();
    }

    ULONG Call(ULONG command, PVOID in = nullptr, PVOID out = nullptr) { return entry_(0, command, in, out); }
    // INIT takes its structure through the output pointer and fills in hConnection, which later
    // commands do not pass back. ASSERT returns only from this helper, so a failed Open does not
    // stop the calling test.
    void Open()
    {
        VMI_INITINFO init{sizeof init, 0};
        ASSERT_EQ(Call(VMI_CMD_INIT, nullptr, &init), VMI_SUCCESS);
        EXPECT_NE(init.hConnection, 0u);
    }
    ULONG SetMode(ULONG id) { return Call(VMI_CMD_SETMODE, &id); }
    // A request of 1 takes the hardware and 0 gives it back. The vector is a by-value parameter,
    // so the pointer in hw stays valid for the whole call.
    ULONG Hardware(ULONG request, std::vector<VMI_PMRECT> rects = {})
    {
        VMI_HWREQUEST hw{sizeof hw, request, static_cast<ULONG>(rects.size()), rects.data()};
        return Call(VMI_CMD_REQUESTHW, &hw);
    }

    HMODULE module_ = 0;
    PFNVMIENTRY entry_ = nullptr;
};

TEST_F(Vman, ModuleIsThereOnlyWhileTheMachineHasIt)
{
    // Case and extension do not matter to the lookup. The same handle comes back, but each load
    // needs its own free: this one and SetUp's make two.
    HMODULE again = 0;
    EXPECT_EQ(DosLoadModule(nullptr, 0, "vman.dll", &again), NO_ERROR);
    EXPECT_EQ(again, module_);
    char name[16];
    EXPECT_EQ(DosQueryModuleName(module_, sizeof name, name), NO_ERROR);
    EXPECT_STREQ(name, "VMAN");
    PFN fn = nullptr;
    EXPECT_EQ(DosQueryProcAddr(module_, 0, "VMIEntryX", &fn), ERROR_INVALID_NAME);
    EXPECT_EQ(DosQueryProcAddr(module_, 7, nullptr, &fn), ERROR_INVALID_ORDINAL);
    EXPECT_EQ(DosFreeModule(again), NO_ERROR);

    os2emu_VmanSetPresent(0);
    char fail[32] = "";
    // Starting at 99 shows that a failed load sets the handle to 0 rather than leaving it alone.
    HMODULE none = 99;
    EXPECT_EQ(DosLoadModule(fail, sizeof fail, "VMAN", &none), ERROR_FILE_NOT_FOUND);
    EXPECT_STREQ(fail, "VMAN");
    EXPECT_EQ(none, 0u);
    // Loaded before: its handle stays good until freed.
    EXPECT_EQ(DosQueryProcAddr(module_, 0, "VMIEntry", &fn), NO_ERROR);
    EXPECT_EQ(DosFreeModule(module_), NO_ERROR);
    EXPECT_EQ(DosFreeModule(module_), ERROR_INVALID_HANDLE);
    os2emu_VmanSetPresent(1);
    ASSERT_EQ(DosLoadModule(nullptr, 0, "VMAN", &module_), NO_ERROR);
}

TEST_F(Vman, CommandsNeedAnOpenConnection)
{
    VMI_MODEINFO info{};
    info.ulLength = sizeof info;
    EXPECT_EQ(Call(VMI_CMD_QUERYCURRENTMODE, nullptr, &info), VMI_ERR_NOT_OPEN);
    Open();
    Open();
    // Connections are counted: two INITs take two TERMINATEs, and a third reports that nothing is
    // open.
    EXPECT_EQ(os2emu_VmanConnections(), 2);
    EXPECT_EQ(entry_(5, VMI_CMD_QUERYCURRENTMODE, nullptr, &info), VMI_ERR_PARAMETER);
    info.ulLength = 8;
    EXPECT_EQ(Call(VMI_CMD_QUERYCURRENTMODE, nullptr, &info), VMI_ERR_PARAMETER);
    EXPECT_EQ(Call(0x77), VMI_ERR_UNKNOWN_COMMAND);
    // Makes one call fail with 0x55, after which the command works again. Both calls are counted
    // but only one as a success, hence 2 and 1 below.
    os2emu_VmanFail(VMI_CMD_QUERYCHAININFO, 0x55, 1);
    VMI_CHAINQUERY q{sizeof q, nullptr};
    EXPECT_EQ(Call(VMI_CMD_QUERYCHAININFO, nullptr, &q), 0x55u);
    EXPECT_EQ(Call(VMI_CMD_QUERYCHAININFO, nullptr, &q), VMI_SUCCESS);
    EXPECT_EQ(os2emu_VmanCommandCount(VMI_CMD_QUERYCHAININFO), 2u);
    EXPECT_EQ(os2emu_VmanCommandSuccesses(VMI_CMD_QUERYCHAININFO), 1u);
    EXPECT_EQ(Call(VMI_CMD_TERMINATE), VMI_SUCCESS);
    EXPECT_EQ(Call(VMI_CMD_TERMINATE), VMI_SUCCESS);
    EXPECT_EQ(Call(VMI_CMD_TERMINATE), VMI_ERR_NOT_OPEN);
}

// Two chain entries, three devices, records of differing lengths: walked by
// byte offsets and lengths, every mode comes back in order with its fields.
TEST_F(Vman, ChainIsLaidOutByteForByte)
{
    // The last two numbers are the chain entry and the device within it. The pairs (0, 0), (0, 1)
    // and (1, 0) make three devices under two entries, and the walk must meet the ids in this
    // order.
    const os2emu_VmanMode modes[] = {
        {0x10, 640, 480, FOURCC_LUT8, 0, 0},  {0x11, 640, 480, FOURCC_R555, 0, 0},
        {0x12, 640, 480, FOURCC_R565, 0, 0},  {0x20, 800, 600, FOURCC_BGR3, 0, 1},
        {0x30, 1280, 1024, FOURCC_BGR4, 1, 0}, {0x31, 320, 240, FOURCC_RGB3, 1, 0},
    };
    ASSERT_EQ(os2emu_VmanSetModes(modes, 6), 0);
    Open();
    VMI_CHAINQUERY q{sizeof q, nullptr};
    ASSERT_EQ(Call(VMI_CMD_QUERYCHAININFO, nullptr, &q), VMI_SUCCESS);

    struct Seen {
        ULONG id, bpp, width, height, line, fourcc, colours;
    };
    std::vector<Seen> seen;
    std::vector<ULONG> lengths;
    int chains = 0, devices = 0;
    const size_t chain_devices = offsetof(VMI_CHAININFO, pDevices), chain_next = offsetof(VMI_CHAININFO, pNext);
    const size_t dev_modes = offsetof(VMI_DEVICEINFO, pModes), dev_next = offsetof(VMI_DEVICEINFO, pNext);
    // Both lists end at a null pNext. The links are read at byte offsets rather than through
    // members, so the walk tests the layout itself.
    for (const void *chain = q.pChain; chain; chain = Read<const void *>(chain, chain_next)) {
        ++chains;
        for (const void *dev = Read<const void *>(chain, chain_devices); dev; dev = Read<const void *>(dev, dev_next)) {
            ++devices;
            const auto *rec = Read<const uint8_t *>(dev, dev_modes);
            for (ULONG i = 0, n = Read<ULONG>(dev, 16); i < n; ++i) {
                seen.push_back({Read<ULONG>(rec, 4), Read<ULONG>(rec, 8), Read<USHORT>(rec, 12), Read<USHORT>(rec, 16),
                                Read<ULONG>(rec, 32), Read<ULONG>(rec, 36), Read<ULONG>(rec, 44)});
                lengths.push_back(Read<ULONG>(rec, 0));
                // The record's first field is the distance in bytes to the next one, so rec has to
                // be a byte pointer.
                rec += Read<ULONG>(rec, 0);
            }
        }
    }
    EXPECT_EQ(chains, 2);
    EXPECT_EQ(devices, 3);
    ASSERT_EQ(seen.size(), 6u);
    // The line length is width * bpp / 8 without padding: 800 * 24 / 8 = 2400. Colours follow the
    // bits in use: R555 uses 15 of 16 for 32768, BGR4 uses 24 of 32 for 16777216.
    const Seen want[] = {
        {0x10, 8, 640, 480, 640, FOURCC_LUT8, 256},          {0x11, 16, 640, 480, 1280, FOURCC_R555, 32768},
        {0x12, 16, 640, 480, 1280, FOURCC_R565, 65536},      {0x20, 24, 800, 600, 2400, FOURCC_BGR3, 16777216},
        {0x30, 32, 1280, 1024, 5120, FOURCC_BGR4, 16777216}, {0x31, 24, 320, 240, 960, FOURCC_RGB3, 16777216},
    };
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(seen[i].id, want[i].id) << i;
        EXPECT_EQ(seen[i].bpp, want[i].bpp) << i;
        EXPECT_EQ(seen[i].width, want[i].width) << i;
        EXPECT_EQ(seen[i].height, want[i].height) << i;
        EXPECT_EQ(seen[i].line, want[i].line) << i;
        EXPECT_EQ(seen[i].fourcc, want[i].fourcc) << i;
        EXPECT_EQ(seen[i].colours, want[i].colours) << i;
    }
    EXPECT_NE(lengths[0], lengths[1]); // stepping by the declared size would go wrong

    ASSERT_EQ(os2emu_VmanSetModes(nullptr, 0), 0);
    ASSERT_EQ(Call(VMI_CMD_QUERYCHAININFO, nullptr, &q), VMI_SUCCESS);
    EXPECT_EQ(q.pChain, nullptr);
    const os2emu_VmanMode bad[] = {{0x10, 640, 480, FOURCC_LUT8, 0, 0}, {0x10, 800, 600, FOURCC_LUT8, 0, 0}};
    EXPECT_EQ(os2emu_VmanSetModes(bad, 2), -1); // ids repeat
    const os2emu_VmanMode odd = {0x10, 640, 480, MAKEFOURCC('Y', 'U', 'V', '9'), 0, 0};
    EXPECT_EQ(os2emu_VmanSetModes(&odd, 1), -1);
}

TEST_F(Vman, SwitchesTheDesktopToAListedMode)
{
    Open();
    VMI_MODEINFO info{};
    info.ulLength = sizeof info;
    ASSERT_EQ(Call(VMI_CMD_QUERYCURRENTMODE, nullptr, &info), VMI_SUCCESS);
    EXPECT_EQ(info.usWidth, 1024);
    EXPECT_EQ(info.usHeight, 768);
    EXPECT_EQ(info.fccColorEncoding, FOURCC_BGR4);
    const ULONG desktop_id = info.ulModeId;
    EXPECT_EQ(os2emu_VmanCurrentMode(), desktop_id);

    os2emu_DisplayFill(0xFFFFFF);
    ASSERT_EQ(SetMode(0x111), VMI_SUCCESS); // 800 x 600 LUT8
    os2emu_DisplayFormat f{};
    os2emu_DisplayGetFormat(&f);
    EXPECT_EQ(f.width, 800);
    EXPECT_EQ(f.height, 600);
    EXPECT_EQ(f.fourcc, FOURCC_LUT8);
    EXPECT_EQ(os2emu_DisplayGetRawPixel(5, 5), 0u); // a new mode starts black
    ASSERT_EQ(Call(VMI_CMD_QUERYCURRENTMODE, nullptr, &info), VMI_SUCCESS);
    EXPECT_EQ(info.ulModeId, 0x111u);
    EXPECT_EQ(info.ulBpp, 8u);

    EXPECT_EQ(SetMode(0xBAD), VMI_ERR_PARAMETER);
    EXPECT_EQ(os2emu_VmanCurrentMode(), 0x111u);
    ASSERT_EQ(SetMode(desktop_id), VMI_SUCCESS);
    // There is room for four, so a log entry for the refused mode would show up as a count of 3.
    uint32_t switches[4];
    ASSERT_EQ(os2emu_VmanModeSwitches(switches, 4), 2);
    EXPECT_EQ(switches[0], 0x111u);
    EXPECT_EQ(switches[1], desktop_id);

    ASSERT_EQ(os2emu_DisplayConfigure(1000, 700, FOURCC_BGR4), 0);
    ASSERT_EQ(Call(VMI_CMD_QUERYCURRENTMODE, nullptr, &info), VMI_SUCCESS);
    EXPECT_EQ(info.ulModeId, VMI_MODE_UNLISTED);
    EXPECT_EQ(info.usWidth, 1000);
    EXPECT_EQ(os2emu_VmanSetCurrentMode(0x102), 0);
    EXPECT_EQ(os2emu_VmanCurrentMode(), 0x102u);
}

// A 16-bit surface copied to a 640 x 480 R565 screen: rectangles from
// source points, clipped to the source bitmap and to the desktop.
TEST_F(Vman, BlitsCopyRectanglesWhileTheHardwareIsHeld)
{
    Open();
    ASSERT_EQ(SetMode(0x102), VMI_SUCCESS);
    constexpr int kW = 8, kH = 6;
    std::vector<uint16_t> pixels(kW * kH);
    // Each pixel gets its own non-zero value, 0x1000 + y * 8 + x, so a screen pixel tells which
    // source pixel it came from and differs from black.
    for (int i = 0; i < kW * kH; ++i)
        pixels[i] = static_cast<uint16_t>(0x1000 + i);
    VMI_BITMAPDESC src{sizeof src, VMI_BMAP_MEMORY, kW, kH, 16, kW * 2, pixels.data()};
    VMI_BITMAPDESC screen{sizeof screen, VMI_BMAP_SCREEN, 640, 480, 16, 1280, nullptr};
    VMI_POINT points[] = {{1, 2}, {6, 0}, {0, 0}};
    // Each is x, y, width, height and pairs with the point of the same index. The first puts
    // source (1, 2) at (10, 20), so (12, 21) shows source (1 + 2, 2 + 1) = (3, 3), and column 13
    // stays black.
    VMI_RECT rects[] = {{10, 20, 3, 2}, {638, 479, 4, 4}, {-2, -1, 3, 3}};
    // The bounds do not clip: source column 7 is copied below although no bound goes past 4.
    VMI_PMRECT bounds{1, 3, 2, 4};
    VMI_BLTPACKET blt{};
    blt.ulLength = sizeof blt;
    blt.fsFlags = 0x104;
    blt.ulRectCount = 3;
    blt.ulRop = VMI_ROP_COPY;
    blt.pSrcBmap = &src;
    blt.pDstBmap = &screen;
    blt.pSrcPoints = points;
    blt.pDstRects = rects;
    blt.pSrcBounds = &bounds;

    EXPECT_EQ(Call(VMI_CMD_BITBLT, &blt), VMI_ERR_NO_HARDWARE);
    ASSERT_EQ(Hardware(1, {{10, 458, 12, 460}}), VMI_SUCCESS);
    // The hardware is held, not counted: a second request fails, and one release is then enough.
    EXPECT_EQ(Hardware(1), VMI_ERR_BUSY);
    ASSERT_EQ(Call(VMI_CMD_BITBLT, &blt), VMI_SUCCESS);
    EXPECT_EQ(Hardware(0), VMI_SUCCESS);
    EXPECT_EQ(os2emu_VmanHardwareHeld(), 0);

    auto at = [&](int x, int y) { return static_cast<uint32_t>(pixels[y * kW + x]); };
    EXPECT_EQ(os2emu_DisplayGetRawPixel(10, 20), at(1, 2));
    EXPECT_EQ(os2emu_DisplayGetRawPixel(12, 21), at(3, 3));
    EXPECT_EQ(os2emu_DisplayGetRawPixel(13, 20), 0u);
    // The second rectangle: two source columns left (6, 7) and two screen
    // columns (638, 639), one screen row.
    EXPECT_EQ(os2emu_DisplayGetRawPixel(638, 479), at(6, 0));
    EXPECT_EQ(os2emu_DisplayGetRawPixel(639, 479), at(7, 0));
    // The third: starts off the desktop, so source and destination move
    // together: screen (0, 0) shows source (2, 1).
    EXPECT_EQ(os2emu_DisplayGetRawPixel(0, 0), at(2, 1));
    EXPECT_EQ(os2emu_DisplayGetRawPixel(0, 1), at(2, 2));

    os2emu_VmanBlit log{};
    int32_t logged_points[6], logged_rects[12];
    ASSERT_EQ(os2emu_VmanLastBlit(&log, logged_points, logged_rects, 3), 1);
    EXPECT_EQ(log.flags, 0x104u);
    EXPECT_EQ(log.rect_count, 3u);
    // Counted after clipping: 3 * 2 for the first rectangle, 2 * 1 for the second, and 1 * 2 for
    // the third, of which only column 0 and rows 0 and 1 are on screen.
    EXPECT_EQ(log.pixels_written, 6u + 2u + 2u);
    EXPECT_EQ(log.src_bounds[1], 3);
    EXPECT_EQ(logged_points[2], 6);
    EXPECT_EQ(logged_rects[4], 638);
    int32_t excl[4];
    ASSERT_EQ(os2emu_VmanLastExclusion(excl, 1), 1);
    EXPECT_EQ(excl[1], 458);

    // A 32-bit surface cannot go to a 16-bit screen as it is.
    src.ulBpp = 32;
    // Eight pixels of four bytes fill 32 bytes, so the row length is valid and the format is the
    // one thing wrong. pixels has 96 bytes, half of what this describes, so the refusal must come
    // before any copying.
    src.ulScanLineBytes = kW * 4;
    ASSERT_EQ(Hardware(1), VMI_SUCCESS);
    EXPECT_EQ(Call(VMI_CMD_BITBLT, &blt), VMI_ERR_FORMAT);
    // The formats still differ, so this result shows that the row length is checked first.
    src.ulScanLineBytes = kW * 2; // shorter than a row of 32-bit pixels
    EXPECT_EQ(Call(VMI_CMD_BITBLT, &blt), VMI_ERR_PARAMETER);
    blt.ulLength = sizeof blt - 1;
    EXPECT_EQ(Call(VMI_CMD_BITBLT, &blt), VMI_ERR_PARAMETER);
    EXPECT_EQ(Hardware(0), VMI_SUCCESS);
}

TEST_F(Vman, LinesPaletteAndPointer)
{
    Open();
    ASSERT_EQ(SetMode(0x101), VMI_SUCCESS); // 640 x 480 LUT8
    os2emu_DisplayFill(0xFFFFFF);
    // The screen holds palette indices here, so white's raw value is read back rather than taken
    // to be 0xFFFFFF.
    const uint32_t white = os2emu_DisplayGetRawPixel(0, 0);
    VMI_BITMAPDESC screen{sizeof screen, VMI_BMAP_SCREEN, 640, 480, 8, 640, nullptr};
    VMI_LINE line{0, 7, 639, 7};
    VMI_LINEPACKET lp{sizeof lp, 0x402E, 0, &screen, 1, &line};
    EXPECT_EQ(Call(VMI_CMD_LINE, &lp), VMI_ERR_NO_HARDWARE);
    ASSERT_EQ(Hardware(1), VMI_SUCCESS);
    ASSERT_EQ(Call(VMI_CMD_LINE, &lp), VMI_SUCCESS);
    EXPECT_EQ(os2emu_DisplayGetRawPixel(0, 7), 0u);
    EXPECT_EQ(os2emu_DisplayGetRawPixel(639, 7), 0u);
    EXPECT_EQ(os2emu_DisplayGetRawPixel(0, 8), white);
    VMI_LINE slanted{0, 0, 5, 5};
    lp.pLines = &slanted;
    EXPECT_EQ(Call(VMI_CMD_LINE, &lp), VMI_ERR_PARAMETER);
    // Row 5000 is below the screen and the ends lie past both sides; such a line is clipped to
    // nothing and still succeeds.
    VMI_LINE far_away{-100, 5000, 100000, 5000};
    lp.pLines = &far_away;
    EXPECT_EQ(Call(VMI_CMD_LINE, &lp), VMI_SUCCESS);
    EXPECT_EQ(Hardware(0), VMI_SUCCESS);

    const BYTE entries[2][4] = {{0x33, 0x22, 0x11, 0}, {0x66, 0x55, 0x44, 0}};
    // Bytes go blue, green, red, zero, so 0x33, 0x22, 0x11 becomes 0x112233. Two entries from 254
    // just fit; from 255 they would end at 256, past the last index of 255.
    VMI_PALETTEINFO pal{sizeof pal, VMI_PALETTE_BGR0, 254, 2, const_cast<BYTE *>(&entries[0][0])};
    ASSERT_EQ(Call(VMI_CMD_PALETTE, &pal), VMI_SUCCESS);
    uint32_t colours[256];
    os2emu_DisplayGetPalette(colours);
    EXPECT_EQ(colours[254], 0x112233u);
    EXPECT_EQ(colours[255], 0x445566u);
    pal.ulFirst = 255;
    EXPECT_EQ(Call(VMI_CMD_PALETTE, &pal), VMI_ERR_PARAMETER);

    VMI_POINTERVIS hide{sizeof hide, 0};
    EXPECT_EQ(os2emu_VmanPointerVisible(), 1);
    ASSERT_EQ(Call(VMI_CMD_POINTERVISIBLE, &hide), VMI_SUCCESS);
    EXPECT_EQ(os2emu_VmanPointerVisible(), 0);
}

TEST_F(Vman, GraphicsEngineCallsAreRecorded)
{
    // No Open is needed for these calls. The log keeps their order and numbers the entries 63 and
    // 65, with the function code taken from the last argument.
    EXPECT_EQ(Gre32Entry3(0x1234, 0, GRE_FN_SUSPEND_SCREEN), 1u);
    EXPECT_EQ(Gre32Entry5(0x1234, 0, 0, 0, GRE_FN_RESUME_SCREEN), 1u);
    os2emu_GreCall calls[4];
    ASSERT_EQ(os2emu_GreCalls(calls, 4), 2);
    EXPECT_EQ(calls[0].entry, 63);
    EXPECT_EQ(calls[0].function, 0x40B7u);
    EXPECT_EQ(calls[1].entry, 65);
    EXPECT_EQ(calls[1].hwnd, 0x1234u);
}

} // namespace
