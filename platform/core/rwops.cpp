// Byte streams: the standard I/O kind and the two memory kinds.  Every kind
// frees its record in close; memory given to the memory kinds stays the
// caller's.
#include <climits>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qel_error.h"
#include "qel_rwops.h"

namespace {

// whence goes to fseek unchanged. The new position is returned as an int, so one that ftell cannot
// give or that exceeds INT_MAX yields -1, even though fseek itself succeeded.
int FileStreamSeek(QEL_RWops *ctx, int offset, int whence)
{
    if (std::fseek(ctx->hidden.stdio.fp, offset, whence) == 0) {
        const long pos = std::ftell(ctx->hidden.stdio.fp);
        if (pos >= 0 && pos <= INT_MAX)
            return static_cast<int>(pos);
    }
    QEL_Error(QEL_ERR_SEEK);
    return -1;
}

// Returns the number of whole elements read, not bytes. An error is set only when nothing was read
// and the stream's error flag is up, so end of file gives a plain 0.
int FileStreamRead(QEL_RWops *ctx, void *ptr, int size, int maxnum)
{
    // Besides skipping empty requests, this keeps a negative count from becoming a huge size_t in
    // the casts below.
    if (size <= 0 || maxnum <= 0)
        return 0;
    const size_t n = std::fread(ptr, static_cast<size_t>(size), static_cast<size_t>(maxnum), ctx->hidden.stdio.fp);
    if (n == 0 && std::ferror(ctx->hidden.stdio.fp))
        QEL_Error(QEL_ERR_READ);
    return static_cast<int>(n);
}

int FileStreamWrite(QEL_RWops *ctx, const void *ptr, int size, int num)
{
    if (size <= 0 || num <= 0)
        return 0;
    const size_t n = std::fwrite(ptr, static_cast<size_t>(size), static_cast<size_t>(num), ctx->hidden.stdio.fp);
    if (n == 0 && std::ferror(ctx->hidden.stdio.fp))
        QEL_Error(QEL_ERR_WRITE);
    return static_cast<int>(n);
}

int FileStreamClose(QEL_RWops *ctx)
{
    if (ctx) {
        // Without autoclose the FILE stays open and remains the caller's; the record is freed
        // either way.
        if (ctx->hidden.stdio.autoclose)
            std::fclose(ctx->hidden.stdio.fp);
        QEL_FreeRW(ctx);
    }
    return 0;
}

// Turns whence into a reference offset from base, adds offset and clamps the sum to the block. In
// a 10-byte block with the position at 4, a relative seek of 20 gives 24 and lands on 10, and one
// of -9 gives -5 and lands on 0. Only an unknown whence fails, leaving the position alone.
int MemStreamSeek(QEL_RWops *ctx, int offset, int whence)
{
    uint8_t *base = ctx->hidden.mem.base;
    uint8_t *stop = ctx->hidden.mem.stop;
    intptr_t ref;
    switch (whence) {
    case QEL_RW_SEEK_SET:
        ref = 0;
        break;
    case QEL_RW_SEEK_CUR:
        ref = ctx->hidden.mem.here - base;
        break;
    case QEL_RW_SEEK_END:
        ref = stop - base;
        break;
    default:
        QEL_SetError("Unknown value for 'whence'");
        return -1;
    }
    // Positions are kept as offsets so that clamping never forms a pointer
    // outside the caller's block.
    intptr_t pos = ref + offset;
    if (pos < 0)
        pos = 0;
    // The end itself is a valid position: reads there return 0 elements.
    if (pos > stop - base)
        pos = stop - base;
    ctx->hidden.mem.here = base + pos;
    return static_cast<int>(pos);
}

int MemStreamRead(QEL_RWops *ctx, void *ptr, int size, int maxnum)
{
    if (size <= 0 || maxnum <= 0)
        return 0;
    // Multiplied in 64 bits because the product of two ints can overflow an int. A request above
    // INT32_MAX bytes is refused whole, without moving the position.
    const int64_t total = static_cast<int64_t>(size) * maxnum;
    if (total > INT32_MAX)
        return 0;
    size_t bytes = static_cast<size_t>(total);
    // Seek, read and write all keep here between base and stop, so this difference is not negative
    // when cast.
    const size_t left = static_cast<size_t>(ctx->hidden.mem.stop - ctx->hidden.mem.here);
    if (bytes > left)
        bytes = left;
    // The endian readers' sizes get copies of a fixed length, which the
    // compiler turns into single moves.
    switch (bytes) {
    case 0:
        break;
    case 2:
        std::memcpy(ptr, ctx->hidden.mem.here, 2);
        break;
    case 4:
        std::memcpy(ptr, ctx->hidden.mem.here, 4);
        break;
    case 8:
        std::memcpy(ptr, ctx->hidden.mem.here, 8);
        break;
    default:
        std::memcpy(ptr, ctx->hidden.mem.here, bytes);
        break;
    }
    // The position moves by the bytes copied, while the result counts whole elements. With 10
    // bytes left, a request for 4 elements of 4 bytes copies 10, moves to the end and returns 2.
    ctx->hidden.mem.here += bytes;
    return static_cast<int>(bytes / static_cast<size_t>(size));
}

int MemStreamWrite(QEL_RWops *ctx, const void *ptr, int size, int num)
{
    if (size < 0 || num < 0)
        return 0;
    // Zero-sized elements all count as written; returning here also keeps size out of the division
    // below.
    if (size == 0)
        return num;
    const int64_t left = ctx->hidden.mem.stop - ctx->hidden.mem.here;
    // Unlike a read, a write that does not fit is cut to whole elements. With 10 bytes left, 3
    // elements of 4 bytes become 2, so 8 bytes are copied and 2 stay unused.
    if (static_cast<int64_t>(size) * num > left)
        num = static_cast<int>(left / size);
    const size_t bytes = static_cast<size_t>(num) * static_cast<size_t>(size);
    if (bytes)
        std::memcpy(ctx->hidden.mem.here, ptr, bytes);
    ctx->hidden.mem.here += bytes;
    return num;
}

// Takes the place of MemStreamWrite in streams over constant memory; the position does not move.
int ConstMemStreamWrite(QEL_RWops *, const void *, int, int)
{
    QEL_SetError("Can't write to read-only memory");
    return -1;
}

int MemStreamClose(QEL_RWops *ctx)
{
    if (ctx)
        QEL_FreeRW(ctx);
    return 0;
}

// Reads one value in memory byte order through the stream's own read callback, so it serves every
// kind of stream. Since a failed read gives 0, callers cannot tell it from a stored 0 by the
// result.
template <typename T>
T ReadValue(QEL_RWops *src)
{
    T value = 0;
    // A short read gives 0 rather than whatever the buffer held.
    if (src->read(src, &value, static_cast<int>(sizeof value), 1) != 1)
        return 0;
    return value;
}

// Returns what the write callback returns: 1 when the value was written, 0 when a memory stream
// lacks room for all of it, -1 from a read-only one.
template <typename T>
int WriteValue(QEL_RWops *dst, T value)
{
    return dst->write(dst, &value, static_cast<int>(sizeof value), 1);
}

} // namespace

// The record comes back uninitialised, so whoever allocates it must set the four callbacks and the
// hidden fields its kind uses before the stream is used.
extern "C" QEL_EXPORT QEL_RWops *QEL_AllocRW(void)
{
    auto *area = static_cast<QEL_RWops *>(std::malloc(sizeof(QEL_RWops)));
    if (!area)
        QEL_Error(QEL_ERR_NOMEM);
    return area;
}

// Releases only the record. The close callbacks end here after dealing with what the stream holds.
extern "C" QEL_EXPORT void QEL_FreeRW(QEL_RWops *area)
{
    std::free(area);
}

// If the record cannot be allocated, fp is left open whatever autoclose says, so the caller still
// has to close it.
extern "C" QEL_EXPORT QEL_RWops *QEL_RWFromFP(FILE *fp, int autoclose)
{
    QEL_RWops *rw = QEL_AllocRW();
    if (rw) {
        rw->seek = FileStreamSeek;
        rw->read = FileStreamRead;
        rw->write = FileStreamWrite;
        rw->close = FileStreamClose;
        rw->hidden.stdio.fp = fp;
        rw->hidden.stdio.autoclose = autoclose;
    }
    return rw;
}

extern "C" QEL_EXPORT QEL_RWops *QEL_RWFromFile(const char *file, const char *mode)
{
    if (!file || !*file || !mode || !*mode) {
        QEL_SetError("QEL_RWFromFile(): No file or no mode specified");
        return nullptr;
    }
    FILE *fp = std::fopen(file, mode);
    if (!fp) {
        QEL_SetError("Couldn't open %s", file);
        return nullptr;
    }
    QEL_RWops *rw = QEL_RWFromFP(fp, 1);
    // No stream took over the FILE, so it has to be closed here or it would leak.
    if (!rw)
        std::fclose(fp);
    return rw;
}

extern "C" QEL_EXPORT QEL_RWops *QEL_RWFromMem(void *mem, int size)
{
    QEL_RWops *rw = QEL_AllocRW();
    if (rw) {
        rw->seek = MemStreamSeek;
        rw->read = MemStreamRead;
        rw->write = MemStreamWrite;
        rw->close = MemStreamClose;
        rw->hidden.mem.base = static_cast<uint8_t *>(mem);
        rw->hidden.mem.here = rw->hidden.mem.base;
        // A negative size makes an empty block, which keeps stop from falling below base.
        rw->hidden.mem.stop = rw->hidden.mem.base + (size > 0 ? size : 0);
    }
    return rw;
}

extern "C" QEL_EXPORT QEL_RWops *QEL_RWFromConstMem(const void *mem, int size)
{
    // Dropping const is acceptable because the write callback, the one that stores into the block,
    // is replaced before the stream is handed out.
    QEL_RWops *rw = QEL_RWFromMem(const_cast<void *>(mem), size);
    if (rw)
        rw->write = ConstMemStreamWrite;
    return rw;
}

// The target is little-endian: LE values pass as they lie, BE values are swapped.
extern "C" QEL_EXPORT uint16_t QEL_ReadLE16(QEL_RWops *src) { return ReadValue<uint16_t>(src); }
// The bytes 12 34 (hex) load as 0x3412 and are swapped to 0x1234. A failed read stays 0, since
// swapping 0 changes nothing.
extern "C" QEL_EXPORT uint16_t QEL_ReadBE16(QEL_RWops *src) { return __builtin_bswap16(ReadValue<uint16_t>(src)); }
extern "C" QEL_EXPORT uint32_t QEL_ReadLE32(QEL_RWops *src) { return ReadValue<uint32_t>(src); }
extern "C" QEL_EXPORT uint32_t QEL_ReadBE32(QEL_RWops *src) { return __builtin_bswap32(ReadValue<uint32_t>(src)); }
extern "C" QEL_EXPORT uint64_t QEL_ReadLE64(QEL_RWops *src) { return ReadValue<uint64_t>(src); }
extern "C" QEL_EXPORT uint64_t QEL_ReadBE64(QEL_RWops *src) { return __builtin_bswap64(ReadValue<uint64_t>(src)); }

extern "C" QEL_EXPORT int QEL_WriteLE16(QEL_RWops *dst, uint16_t v) { return WriteValue(dst, v); }
// Swapped before the write, so 0x1234 goes out as the bytes 12 34.
extern "C" QEL_EXPORT int QEL_WriteBE16(QEL_RWops *dst, uint16_t v) { return WriteValue(dst, __builtin_bswap16(v)); }
extern "C" QEL_EXPORT int QEL_WriteLE32(QEL_RWops *dst, uint32_t v) { return WriteValue(dst, v); }
extern "C" QEL_EXPORT int QEL_WriteBE32(QEL_RWops *dst, uint32_t v) { return WriteValue(dst, __builtin_bswap32(v)); }
extern "C" QEL_EXPORT int QEL_WriteLE64(QEL_RWops *dst, uint64_t v) { return WriteValue(dst, v); }
extern "C" QEL_EXPORT int QEL_WriteBE64(QEL_RWops *dst, uint64_t v) { return WriteValue(dst, __builtin_bswap64(v)); }
