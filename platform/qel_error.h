/*
 * qel_error.h - the error text of the calling thread.
 *
 * QEL_SetError keeps the format and copies of up to five arguments; the text is
 * expanded only when QEL_GetError asks for it, into one 1024-byte buffer shared
 * by all threads (copy it if you keep it).  Threads made by QEL_CreateThread
 * have a record of their own; all other threads share one.
 */
#ifndef QEL_ERROR_H
#define QEL_ERROR_H

#include "qel_begin.h"

enum {
    QEL_ERR_NOMEM = 0,  /* "Out of memory" */
    QEL_ERR_READ = 1,   /* "Error reading from datastream" */
    QEL_ERR_WRITE = 2,  /* "Error writing to datastream" */
    QEL_ERR_SEEK = 3    /* "Error seeking in datastream" */
};

QEL_BEGIN_DECLS

/* Only '.' and digits may stand between '%' and its letter; c d i o u x X
 * take a 32-bit value, p a pointer, f a double, s a string; any other letter
 * takes nothing and prints nothing, and "%%" prints one '%'. */
QEL_EXPORT void QEL_SetError(const char *format, ...);
QEL_EXPORT char *QEL_GetError(void);
QEL_EXPORT void QEL_ClearError(void);
/* Sets the fixed text of a code above; any other code gives "Unknown QEL error". */
QEL_EXPORT void QEL_Error(int code);

QEL_END_DECLS

#endif
