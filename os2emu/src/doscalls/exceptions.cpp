// Exception handlers: one chain of registration records per thread, headed in
// the thread's information block; a test raises a report through the calling
// thread's chain.
#include "doscalls/threads.h"
#include "os2/dos_exceptions.h"
#include "os2/os2_errors.h"
#include "os2emu/control_doscalls.h"

using namespace os2emu;

extern "C" OS2EMU_EXPORT APIRET DosSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD record)
{
    if (!record)
        return ERROR_INVALID_PARAMETER;
    TIB &tib = Self().tib;
    record->prev_structure = tib.tib_pexchain;
    tib.tib_pexchain = record;
    return NO_ERROR;
}

extern "C" OS2EMU_EXPORT APIRET DosUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD record)
{
    if (!record)
        return ERROR_INVALID_PARAMETER;
    TIB &tib = Self().tib;
    for (PEXCEPTIONREGISTRATIONRECORD *link = &tib.tib_pexchain; *link; link = &(*link)->prev_structure) {
        if (*link == record) {
            *link = record->prev_structure;
            return NO_ERROR;
        }
    }
    return ERROR_INVALID_PARAMETER;
}

extern "C" OS2EMU_EXPORT uint32_t os2emu_RaiseException(uint32_t num, uint32_t handler_flags)
{
    EXCEPTIONREPORTRECORD report{};
    report.ExceptionNum = num;
    report.fHandlerFlags = handler_flags;
    report.ExceptionAddress = __builtin_return_address(0);
    CONTEXTRECORD context{};
    PEXCEPTIONREGISTRATIONRECORD rec = Self().tib.tib_pexchain;
    while (rec) {
        // A handler may take itself out of the chain while it runs.
        PEXCEPTIONREGISTRATIONRECORD next = rec->prev_structure;
        const ULONG disposition = rec->ExceptionHandler(&report, rec, &context, nullptr);
        if (disposition == XCPT_CONTINUE_EXECUTION)
            return disposition;
        rec = next;
    }
    return XCPT_CONTINUE_SEARCH;
}
