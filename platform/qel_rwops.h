/*
 * qel_rwops.h - byte streams over files and memory, and endian I/O.
 *
 * A stream is four operations and a private part.  seek returns the new offset
 * from the start or -1; read and write return whole objects transferred; close
 * releases what the stream holds and frees the record.  Other libraries make
 * their own kinds from QEL_AllocRW and give the record back with QEL_FreeRW.
 */
#ifndef QEL_RWOPS_H
#define QEL_RWOPS_H

#include <stdio.h>

#include "qel_begin.h"

#define QEL_RW_SEEK_SET 0
#define QEL_RW_SEEK_CUR 1
#define QEL_RW_SEEK_END 2

typedef struct QEL_RWops {
    int (*seek)(struct QEL_RWops *context, int offset, int whence);
    int (*read)(struct QEL_RWops *context, void *ptr, int size, int maxnum);
    int (*write)(struct QEL_RWops *context, const void *ptr, int size, int num);
    int (*close)(struct QEL_RWops *context);
    uint32_t type;
    union {
        struct {
            int autoclose;
            FILE *fp;
        } stdio;
        struct {
            uint8_t *base;
            uint8_t *here;
            uint8_t *stop;
        } mem;
        struct {
            void *data1;
            void *data2;
            void *data3;
        } unknown;
    } hidden;
} QEL_RWops;

QEL_BEGIN_DECLS

QEL_EXPORT QEL_RWops *QEL_RWFromFile(const char *file, const char *mode);
QEL_EXPORT QEL_RWops *QEL_RWFromFP(FILE *fp, int autoclose);
QEL_EXPORT QEL_RWops *QEL_RWFromMem(void *mem, int size);
QEL_EXPORT QEL_RWops *QEL_RWFromConstMem(const void *mem, int size);
QEL_EXPORT QEL_RWops *QEL_AllocRW(void);
QEL_EXPORT void QEL_FreeRW(QEL_RWops *area);

/* One value in the named byte order; a short read gives 0. */
QEL_EXPORT uint16_t QEL_ReadLE16(QEL_RWops *src);
QEL_EXPORT uint16_t QEL_ReadBE16(QEL_RWops *src);
QEL_EXPORT uint32_t QEL_ReadLE32(QEL_RWops *src);
QEL_EXPORT uint32_t QEL_ReadBE32(QEL_RWops *src);
QEL_EXPORT uint64_t QEL_ReadLE64(QEL_RWops *src);
QEL_EXPORT uint64_t QEL_ReadBE64(QEL_RWops *src);
/* What the stream's write returned: 1 written, 0 not, -1 read-only memory. */
QEL_EXPORT int QEL_WriteLE16(QEL_RWops *dst, uint16_t value);
QEL_EXPORT int QEL_WriteBE16(QEL_RWops *dst, uint16_t value);
QEL_EXPORT int QEL_WriteLE32(QEL_RWops *dst, uint32_t value);
QEL_EXPORT int QEL_WriteBE32(QEL_RWops *dst, uint32_t value);
QEL_EXPORT int QEL_WriteLE64(QEL_RWops *dst, uint64_t value);
QEL_EXPORT int QEL_WriteBE64(QEL_RWops *dst, uint64_t value);

QEL_END_DECLS

#endif
