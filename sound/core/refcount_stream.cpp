// A stream that forwards to another and counts its owners, so that two owners
// (a sample and the MPEG player) can each close it once: the last close closes
// the wrapped stream.  Its texts go to qel12's error text.
#include <cstdlib>

#include "qel_error.h"
#include "sound/core/decoder.h"

namespace {

struct Vantu_RefCounter {
    QEL_RWops *stream;
    int32_t refcount;
};

Vantu_RefCounter *CounterOf(QEL_RWops *rw) { return static_cast<Vantu_RefCounter *>(rw->hidden.unknown.data1); }

int CountedSeek(QEL_RWops *rw, int offset, int whence)
{
    QEL_RWops *inner = CounterOf(rw)->stream;
    return inner->seek(inner, offset, whence);
}

int CountedRead(QEL_RWops *rw, void *ptr, int size, int maxnum)
{
    QEL_RWops *inner = CounterOf(rw)->stream;
    return inner->read(inner, ptr, size, maxnum);
}

int CountedWrite(QEL_RWops *rw, const void *ptr, int size, int num)
{
    QEL_RWops *inner = CounterOf(rw)->stream;
    return inner->write(inner, ptr, size, num);
}

int CountedClose(QEL_RWops *rw)
{
    Vantu_RefCounter *counter = CounterOf(rw);
    if (--counter->refcount > 0)
        return 0;
    QEL_RWops *inner = counter->stream;
    std::free(counter);
    QEL_FreeRW(rw);
    return inner->close(inner);
}

} // namespace

QEL_RWops *RWops_RWRefCounter_new(QEL_RWops *stream)
{
    if (!stream) {
        QEL_SetError("NULL argument to RWops_RWRefCounter_new().");
        return nullptr;
    }
    QEL_RWops *rw = QEL_AllocRW();
    if (!rw)
        return nullptr;
    auto *counter = static_cast<Vantu_RefCounter *>(std::malloc(sizeof(Vantu_RefCounter)));
    if (!counter) {
        QEL_SetError("Out of memory.");
        QEL_FreeRW(rw);
        return nullptr;
    }
    counter->stream = stream;
    counter->refcount = 1;
    rw->seek = CountedSeek;
    rw->read = CountedRead;
    rw->write = CountedWrite;
    rw->close = CountedClose;
    rw->type = 0;
    rw->hidden.unknown.data1 = counter;
    rw->hidden.unknown.data2 = nullptr;
    rw->hidden.unknown.data3 = nullptr;
    return rw;
}

void Vantu_RefCounterAddRef(QEL_RWops *counted)
{
    if (counted)
        ++CounterOf(counted)->refcount;
}
