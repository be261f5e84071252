/*
 * Checks module loading, exception handler chains and memory blocks, each through its success and
 * refusal codes. The module tests go through the system's real dynamic loader. The exception test
 * registers handlers that append to one shared string, so the order in which they ran can be
 * compared as text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "os2/os2.h"
#include "os2emu/control.h"

namespace {

TEST(Modules, LoadQueryAndFreeThroughTheDynamicLoader)
{
    char fail[64] = "untouched";
    HMODULE m = 0;
    ASSERT_EQ(DosLoadModule(fail, sizeof fail, "libm.so.6", &m), NO_ERROR);
    HMODULE again = 0;
    ASSERT_EQ(DosLoadModule(fail, sizeof fail, "libm.so.6", &again), NO_ERROR);
    EXPECT_EQ(again, m); // one module, used twice
    PFN fn = nullptr;
    ASSERT_EQ(DosQueryProcAddr(m, 0, "cos", &fn), NO_ERROR);
    // The step through void (*)() is the usual way to cast between unlike function types without a
    // compiler warning. The cosine of 0 is exactly 1, so comparing with EXPECT_EQ is sound.
    EXPECT_EQ(reinterpret_cast<double (*)(double)>(reinterpret_cast<void (*)()>(fn))(0.0), 1.0);
    EXPECT_EQ(DosQueryProcAddr(m, 0, "no_such_entry", &fn), ERROR_INVALID_NAME);
    // A failed lookup clears the pointer that the successful one had filled.
    EXPECT_EQ(fn, nullptr);
    EXPECT_EQ(DosQueryProcAddr(m, 5, nullptr, &fn), ERROR_INVALID_ORDINAL);
    // Two loads gave the same handle two uses, so the first free leaves it valid and the second
    // ends it.
    EXPECT_EQ(DosFreeModule(m), NO_ERROR);
    EXPECT_EQ(DosQueryProcAddr(m, 0, "cos", &fn), NO_ERROR); // one use is left
    EXPECT_EQ(DosFreeModule(m), NO_ERROR);
    EXPECT_EQ(DosQueryProcAddr(m, 0, "cos", &fn), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosFreeModule(m), ERROR_INVALID_HANDLE);
}

TEST(Modules, FailedLoadSaysWhichObjectAndWhy)
{
    char fail[512] = {};
    // A value other than zero, to show that the failed load clears it.
    HMODULE m = 123;
    EXPECT_EQ(DosLoadModule(fail, sizeof fail, "/nonexistent/libnothing.so", &m), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(m, 0u);
    EXPECT_NE(std::string(fail).find("/nonexistent/libnothing.so"), std::string::npos) << fail;
    // The text is cut to the buffer.
    char tiny[8];
    // Filled without a terminator, so a length of 7 proves that the call wrote one in the last of
    // the 8 bytes.
    std::memset(tiny, 'x', sizeof tiny);
    EXPECT_NE(DosLoadModule(tiny, sizeof tiny, "/nonexistent/libnothing.so", &m), NO_ERROR);
    EXPECT_EQ(std::strlen(tiny), 7u);
    // Not a shared object at all.
    EXPECT_EQ(DosLoadModule(fail, sizeof fail, "/proc/self/status", &m), ERROR_BAD_EXE_FORMAT);
    EXPECT_EQ(DosLoadModule(fail, sizeof fail, nullptr, &m), ERROR_INVALID_PARAMETER);
}

struct Trace {
    std::string calls;
};

// Handlers are plain functions and can capture nothing, so they reach the running test's record
// through this pointer. It must be set before anything is raised.
Trace *trace;

// Each instance is a separate function with its own letter and answer. A call adds two characters:
// the letter, then 'v' for an access violation or '?' for anything else.
template <char Name, ULONG Disposition>
ULONG Handler(PEXCEPTIONREPORTRECORD report, EXCEPTIONREGISTRATIONRECORD *, PCONTEXTRECORD, PVOID)
{
    trace->calls += Name;
    trace->calls += report->ExceptionNum == XCPT_ACCESS_VIOLATION ? 'v' : '?';
    return Disposition;
}

TEST(Exceptions, RaiseRunsTheChainNewestFirstUntilOneContinues)
{
    Trace t;
    trace = &t;
    // These records live on the stack and are linked into the thread's chain, so they must be
    // taken off before the test returns.
    EXCEPTIONREGISTRATIONRECORD a{nullptr, Handler<'a', XCPT_CONTINUE_SEARCH>};
    EXCEPTIONREGISTRATIONRECORD b{nullptr, Handler<'b', XCPT_CONTINUE_EXECUTION>};
    EXCEPTIONREGISTRATIONRECORD c{nullptr, Handler<'c', XCPT_CONTINUE_SEARCH>};
    ASSERT_EQ(DosSetExceptionHandler(&a), NO_ERROR);
    ASSERT_EQ(DosSetExceptionHandler(&b), NO_ERROR);
    ASSERT_EQ(DosSetExceptionHandler(&c), NO_ERROR);
    PTIB tib = nullptr;
    DosGetInfoBlocks(&tib, nullptr);
    EXPECT_EQ(tib->tib_pexchain, &c);

    EXPECT_EQ(os2emu_RaiseException(XCPT_ACCESS_VIOLATION, 0), XCPT_CONTINUE_EXECUTION);
    // The newest handler c passes the exception on, b continues, and a is never asked.
    EXPECT_EQ(t.calls, "cvbv");

    ASSERT_EQ(DosUnsetExceptionHandler(&b), NO_ERROR); // from the middle
    t.calls.clear();
    // The chain is now c, then a. Both pass the exception on, so the raise itself reports that
    // nobody took it.
    EXPECT_EQ(os2emu_RaiseException(XCPT_ACCESS_VIOLATION, 0), XCPT_CONTINUE_SEARCH);
    EXPECT_EQ(t.calls, "cvav");
    EXPECT_EQ(DosUnsetExceptionHandler(&b), ERROR_INVALID_PARAMETER);

    // Another thread has a chain of its own.
    std::thread([&] {
        t.calls.clear();
        EXPECT_EQ(os2emu_RaiseException(XCPT_ACCESS_VIOLATION, 0), XCPT_CONTINUE_SEARCH);
        EXPECT_EQ(t.calls, "");
    }).join();

    EXPECT_EQ(DosUnsetExceptionHandler(&c), NO_ERROR);
    EXPECT_EQ(DosUnsetExceptionHandler(&a), NO_ERROR);
    EXPECT_EQ(tib->tib_pexchain, nullptr);
}

TEST(Memory, BlocksArePageAlignedAndGivenBack)
{
    void *p = nullptr;
    ASSERT_EQ(DosAllocMem(&p, 10000, PAG_COMMIT | PAG_READ | PAG_WRITE), NO_ERROR);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4096, 0u);
    std::memset(p, 0xAB, 10000);
    EXPECT_EQ(DosFreeMem(p), NO_ERROR);
    EXPECT_EQ(DosFreeMem(p), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosAllocMem(&p, 0, PAG_READ), ERROR_INVALID_PARAMETER);
    // Committing without any access right is refused, as is a size of zero above.
    EXPECT_EQ(DosAllocMem(&p, 16, PAG_COMMIT), ERROR_INVALID_PARAMETER);
}

} // namespace
