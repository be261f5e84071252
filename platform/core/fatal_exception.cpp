// The system exception handler that the library registers for the thread
// that loads it: on a fatal exception of that thread it closes the audio
// device, so the sound stops with the process.  It never handles an
// exception itself.
#include "os2/os2.h"
#include "platform/core/startup.h"
#include "qel_audio.h"
#include "qel_main.h"

namespace {

constexpr ULONG kSeverityBits = 0xC0000000u;
constexpr ULONG kNotForUs = EH_UNWINDING | EH_EXIT_UNWIND | EH_NESTED_CALL;

EXCEPTIONREGISTRATIONRECORD registration = {nullptr, QEL_FatalExceptionHandler};

} // namespace

extern "C" ULONG QEL_FatalExceptionHandler(PEXCEPTIONREPORTRECORD report, EXCEPTIONREGISTRATIONRECORD *,
                                           PCONTEXTRECORD, PVOID)
{
    if (report->fHandlerFlags & kNotForUs)
        return XCPT_CONTINUE_SEARCH;
    const ULONG num = report->ExceptionNum;
    // Both severity bits: the fatal exceptions, process termination among
    // them; debugger traps are not the end of anything.
    if ((num & kSeverityBits) == kSeverityBits && num != XCPT_BREAKPOINT && num != XCPT_SINGLE_STEP &&
        QEL_WasInit(QEL_INIT_AUDIO))
        QEL_CloseAudio();
    return XCPT_CONTINUE_SEARCH;
}

extern "C" ULONG QEL_DllInitTerm(uintptr_t, ULONG flag)
{
    if (flag == 0)
        DosSetExceptionHandler(&registration);
    else
        DosUnsetExceptionHandler(&registration);
    return 1;
}
