/*
 * dos_exceptions.h - exception handlers of the Control Program: each thread
 * keeps a chain of registration records, newest first.
 *
 * The stand-in runs a thread's chain only when a test raises an exception
 * through os2emu_RaiseException (os2emu/control_doscalls.h); real faults reach
 * the runtime's signals instead.
 */
#ifndef OS2_DOS_EXCEPTIONS_H
#define OS2_DOS_EXCEPTIONS_H

#include "os2/os2_types.h"

#define EXCEPTION_MAXIMUM_PARAMETERS 4

#define XCPT_CONTINUE_SEARCH 0x00000000u
#define XCPT_CONTINUE_EXECUTION 0xFFFFFFFFu

/* Handler flags of a report. */
#define EH_NONCONTINUABLE 0x1u
#define EH_UNWINDING 0x2u
#define EH_EXIT_UNWIND 0x4u
#define EH_STACK_INVALID 0x8u
#define EH_NESTED_CALL 0x10u

#define XCPT_FATAL_EXCEPTION 0xC0000000u
#define XCPT_ACCESS_VIOLATION 0xC0000005u
#define XCPT_INTEGER_DIVIDE_BY_ZERO 0xC000009Bu
#define XCPT_BREAKPOINT 0xC000009Fu
#define XCPT_SINGLE_STEP 0xC00000A0u
#define XCPT_PROCESS_TERMINATE 0xC0010001u
#define XCPT_ASYNC_PROCESS_TERMINATE 0xC0010002u

typedef struct EXCEPTIONREPORTRECORD {
    ULONG ExceptionNum;
    ULONG fHandlerFlags;
    struct EXCEPTIONREPORTRECORD *NestedExceptionReportRecord;
    PVOID ExceptionAddress;
    ULONG cParameters;
    uintptr_t ExceptionInfo[EXCEPTION_MAXIMUM_PARAMETERS];
} EXCEPTIONREPORTRECORD, *PEXCEPTIONREPORTRECORD;

/* The machine state at the exception; the stand-in fills only the flags. */
typedef struct CONTEXTRECORD {
    ULONG ContextFlags;
    uintptr_t ctx_RegIp;
    uintptr_t ctx_RegSp;
} CONTEXTRECORD, *PCONTEXTRECORD;

struct EXCEPTIONREGISTRATIONRECORD;
typedef ULONG(APIENTRY *ERR)(PEXCEPTIONREPORTRECORD report, struct EXCEPTIONREGISTRATIONRECORD *registration,
                             PCONTEXTRECORD context, PVOID dispatcher_context);

typedef struct EXCEPTIONREGISTRATIONRECORD {
    struct EXCEPTIONREGISTRATIONRECORD *prev_structure;
    ERR ExceptionHandler;
} EXCEPTIONREGISTRATIONRECORD, *PEXCEPTIONREGISTRATIONRECORD;

OS2EMU_BEGIN_DECLS

/* Puts the record at the head of the calling thread's chain. */
OS2EMU_EXPORT APIRET APIENTRY DosSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD record);
/* Takes the record out of the calling thread's chain; ERROR_INVALID_PARAMETER
 * when it is not there. */
OS2EMU_EXPORT APIRET APIENTRY DosUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD record);

OS2EMU_END_DECLS

#endif
