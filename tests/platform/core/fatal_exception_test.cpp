/*
 * Checks the OS/2 exception handler that shuts audio down when its thread meets a fatal exception.
 * The handler sits in a chain belonging to one thread, and the module entry adds or removes it.
 * The tests share that registration, so one that removes it must put it back.
 */
#include <gtest/gtest.h>

#include <thread>

#include "os2/os2.h"
#include "os2emu/control.h"
#include "platform/core/startup.h"
#include "qel.h"

namespace {

// Walks the handler chain of the calling thread, so the answer holds for that thread alone.
bool QelHandlerRegistered()
{
    PTIB tib = nullptr;
    DosGetInfoBlocks(&tib, nullptr);
    for (EXCEPTIONREGISTRATIONRECORD *r = tib->tib_pexchain; r; r = r->prev_structure) {
        if (r->ExceptionHandler == QEL_FatalExceptionHandler)
            return true;
    }
    return false;
}

// gtest runs the tests on the thread that loaded (here: started) the library.
TEST(FatalException, HandlerIsRegisteredForTheLoadingThreadOnly)
{
    EXPECT_TRUE(QelHandlerRegistered());
    // Starts as true so that the check fails unless the thread really ran and found no handler.
    bool elsewhere = true;
    std::thread([&] { elsewhere = QelHandlerRegistered(); }).join();
    EXPECT_FALSE(elsewhere);
}

TEST(FatalException, FatalExceptionsCloseTheAudioDevice)
{
    const struct {
        uint32_t num;
        uint32_t flags;
        bool closes;
    } cases[] = {
        {XCPT_ACCESS_VIOLATION, 0, true},
        {XCPT_INTEGER_DIVIDE_BY_ZERO, 0, true},
        {XCPT_PROCESS_TERMINATE, 0, true},
        {XCPT_ASYNC_PROCESS_TERMINATE, 0, true},
        {XCPT_BREAKPOINT, 0, false},
        {XCPT_SINGLE_STEP, 0, false},
        {0x80000001u, 0, false}, // a warning, not an error
        {XCPT_ACCESS_VIOLATION, EH_UNWINDING, false},
        {XCPT_ACCESS_VIOLATION, EH_EXIT_UNWIND, false},
        {XCPT_ACCESS_VIOLATION, EH_NESTED_CALL, false},
    };
    for (const auto &c : cases) {
        // Started in every round, because a closing case has just stopped it.
        ASSERT_EQ(QEL_InitSubSystem(QEL_INIT_AUDIO), 0) << QEL_GetError();
        // Whether or not audio is closed, the exception is passed on to the next handler.
        EXPECT_EQ(os2emu_RaiseException(c.num, c.flags), XCPT_CONTINUE_SEARCH);
        EXPECT_EQ(QEL_WasInit(QEL_INIT_AUDIO) == 0, c.closes) << std::hex << c.num << " " << c.flags;
    }
    QEL_Quit();
    // Without audio running there is nothing to close.
    EXPECT_EQ(os2emu_RaiseException(XCPT_ACCESS_VIOLATION, 0), XCPT_CONTINUE_SEARCH);
}

TEST(FatalException, OtherThreadsExceptionsDoNotReachIt)
{
    ASSERT_EQ(QEL_InitSubSystem(QEL_INIT_AUDIO), 0);
    std::thread([] { os2emu_RaiseException(XCPT_ACCESS_VIOLATION, 0); }).join();
    EXPECT_EQ(QEL_WasInit(QEL_INIT_AUDIO), QEL_INIT_AUDIO);
    QEL_Quit();
}

TEST(FatalException, ModuleEntryRegistersAtLoadAndRemovesAtUnload)
{
    // A second argument of 1 unloads and 0 loads. The handler is already registered here, so
    // unloading comes first and the final load restores it for other tests.
    EXPECT_EQ(QEL_DllInitTerm(0, 1), 1u);
    EXPECT_FALSE(QelHandlerRegistered());
    EXPECT_EQ(QEL_DllInitTerm(0, 1), 1u); // success whatever the system said
    EXPECT_EQ(QEL_DllInitTerm(0, 0), 1u);
    EXPECT_TRUE(QelHandlerRegistered());
}

} // namespace
