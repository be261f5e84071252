// The program as the Control Program shows it (its module and path, in the
// information block and through DosQueryModuleName) and the exit list's
// order and rules.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "os2/dos_exitlist.h"
#include "os2/dos_modules.h"
#include "os2/dos_threads.h"
#include "os2/os2_errors.h"
#include "os2emu/control.h"

namespace {

// Gives an empty string if the link can't be read. readlink writes no terminating zero, so the
// length it returns bounds the string.
std::string RealExecutable()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

// A failed query becomes "?", so the caller's comparison fails with a readable value and the
// unfilled buffer is not used.
std::string ModuleName(HMODULE h)
{
    char buf[4096];
    if (DosQueryModuleName(h, sizeof buf, buf) != NO_ERROR)
        return "?";
    return buf;
}

TEST(ProgramPath, IsTheExecutableUnlessSet)
{
    PPIB pib = nullptr;
    ASSERT_EQ(DosGetInfoBlocks(nullptr, &pib), NO_ERROR);
    const std::string real = RealExecutable();
    EXPECT_EQ(ModuleName(pib->pib_hmte), real);
    EXPECT_STREQ(pib->pib_pchcmd, real.c_str());

    os2emu_SetProgramPath("C:\\GAMES\\SHOOT.EXE");
    EXPECT_EQ(ModuleName(pib->pib_hmte), "C:\\GAMES\\SHOOT.EXE");
    EXPECT_STREQ(pib->pib_pchcmd, "C:\\GAMES\\SHOOT.EXE");
    char small[32];
    // The path has 18 characters and takes 19 bytes with its zero, so these two calls sit on
    // either side of the limit.
    EXPECT_EQ(DosQueryModuleName(pib->pib_hmte, 18, small), ERROR_BAD_LENGTH); // no room for the zero
    EXPECT_EQ(DosQueryModuleName(pib->pib_hmte, 19, small), NO_ERROR);
    os2emu_SetProgramPath(nullptr);
    EXPECT_EQ(ModuleName(pib->pib_hmte), real);
    // The arguments follow the path's zero, blank-separated.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Drops the program's own name together with its zero, leaving the arguments.
    all = all.substr(all.find('\0') + 1);
    // The last argument's zero must go before the replacement below, which would turn it into a
    // trailing blank.
    while (!all.empty() && all.back() == '\0')
        all.pop_back();
    std::replace(all.begin(), all.end(), '\0', ' ');
    EXPECT_EQ(std::string(pib->pib_pchcmd + real.size() + 1), all);
}

TEST(ProgramPath, LoadedModulesAndUnknownHandles)
{
    HMODULE h = 0;
    ASSERT_EQ(DosLoadModule(nullptr, 0, "libm.so.6", &h), NO_ERROR);
    const std::string name = ModuleName(h);
    EXPECT_EQ(name.front(), '/');
    EXPECT_NE(name.find("libm"), std::string::npos);
    EXPECT_EQ(DosFreeModule(h), NO_ERROR);
    char buf[16];
    EXPECT_EQ(DosQueryModuleName(0x5151, sizeof buf, buf), ERROR_INVALID_HANDLE);
}

// Exit routines receive just a reason code, so they reach the running test's vector through this
// pointer. It must be set before the list runs.
std::vector<int> *order = nullptr;

// Ends with EXLST_EXIT, which succeeds from inside a running list and is refused outside one.
void APIENTRY First(ULONG reason)
{
    order->push_back(1);
    EXPECT_EQ(reason, TC_EXIT);
    EXPECT_EQ(DosExitList(EXLST_EXIT, nullptr), NO_ERROR);
}
void APIENTRY Second(ULONG) { order->push_back(2); }
void APIENTRY AddsLate(ULONG)
{
    order->push_back(3);
    DosExitList(EXLST_ADD | 0xF000, Second); // runs after the others
}
void APIENTRY Removed(ULONG) { order->push_back(99); }

TEST(ExitList, RunsLowestOrderFirstThenInTheOrderAdded)
{
    std::vector<int> seen;
    order = &seen;
    // The low byte is the request and the byte above it the order: 0x9901 adds a routine at order
    // 0x99.
    ASSERT_EQ(DosExitList(0x9901, AddsLate), NO_ERROR);
    ASSERT_EQ(DosExitList(0x9901, Removed), NO_ERROR);
    ASSERT_EQ(DosExitList(0x1001, First), NO_ERROR);
    ASSERT_EQ(DosExitList(0x9901, Second), NO_ERROR);
    ASSERT_EQ(DosExitList(EXLST_REMOVE, Removed), NO_ERROR);
    EXPECT_EQ(DosExitList(EXLST_REMOVE, Removed), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosExitList(EXLST_EXIT, nullptr), ERROR_INVALID_FUNCTION);
    EXPECT_EQ(DosExitList(0x9907, First), ERROR_INVALID_FUNCTION);
    // Second, moved by AddsLate to a later order while the list runs, runs
    // once, last.
    ASSERT_EQ(os2emu_RunExitList(), 3);
    // First leads at order 0x10. AddsLate was added before Second at 0x99, and while running it
    // moves Second to 0xF0, giving 1, 3, 2.
    EXPECT_EQ(seen, (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(os2emu_RunExitList(), 0);
    order = nullptr;
}

TEST(ExitList, AddingAgainMovesARoutine)
{
    std::vector<int> seen;
    order = &seen;
    // First is added at 0x20 and again at 0x40, which puts it behind Second at 0x30. It runs once,
    // so the count is two.
    ASSERT_EQ(DosExitList(0x2001, First), NO_ERROR);
    ASSERT_EQ(DosExitList(0x3001, Second), NO_ERROR);
    ASSERT_EQ(DosExitList(0x4001, First), NO_ERROR);
    ASSERT_EQ(os2emu_RunExitList(), 2);
    EXPECT_EQ(seen, (std::vector<int>{2, 1}));
    order = nullptr;
}

} // namespace
