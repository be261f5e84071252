/*
 * error_record.h - the per-thread error record behind QEL_SetError/QEL_GetError.
 *
 * The record holds the format and copies of up to five arguments; expansion
 * happens only when the text is asked for.  Threads made by QEL_CreateThread
 * own one inside their QEL_Thread; every other thread shares a static one.
 */
#ifndef QEL_CORE_ERROR_RECORD_H
#define QEL_CORE_ERROR_RECORD_H

#include <cstdint>

inline constexpr int kErrorTextMax = 128;   // format and string slots, with the zero byte
inline constexpr int kErrorArgsMax = 5;
inline constexpr int kErrorBufferSize = 1024;

struct QEL_ErrorRecord {
    int error;                  // 1 after QEL_SetError, 0 after QEL_ClearError
    char format[kErrorTextMax];
    int argc;
    union Arg {
        int32_t value_i;
        void *value_ptr;        // pointer-sized, so %p keeps the whole address
        double value_f;
        char buf[kErrorTextMax];
    } args[kErrorArgsMax];
};

extern "C" {
// The calling thread's record: its own when it was made by QEL_CreateThread.
QEL_ErrorRecord *QEL_GetErrorRecord(void);
// Expands the calling thread's record into out (at most size - 1 characters).
char *QEL_BuildErrorText(char *out, int size);
}

#endif
