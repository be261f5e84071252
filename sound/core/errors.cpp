// Per-thread error texts of the library: one record per thread that ever had
// an error, found by qel12's thread id, kept until Vantu_Quit.  The list's
// mutex is held only while the list is searched, extended or freed; a record
// itself is only touched by its own thread.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "qel_thread.h"
#include "sound/core/library_state.h"
#include "sound/core/mutex_lock.h"

namespace {

constexpr int kMessageSize = 128;

struct Vantu_ThreadError {
    uint32_t thread_id;
    int pending;
    char message[kMessageSize];
    Vantu_ThreadError *next;
};

QEL_Mutex *error_mutex = nullptr;
// Read without the mutex only to see that the list is empty.
std::atomic<Vantu_ThreadError *> error_head{nullptr};

Vantu_ThreadError *FindOwnRecord()
{
    if (!error_head.load(std::memory_order_acquire))
        return nullptr;
    const uint32_t id = QEL_ThreadID();
    vantu::MutexLock lock(error_mutex);
    for (Vantu_ThreadError *r = error_head.load(std::memory_order_relaxed); r; r = r->next)
        if (r->thread_id == id)
            return r;
    return nullptr;
}

} // namespace

namespace vantu {

bool CreateErrorList()
{
    error_head = nullptr;
    error_mutex = QEL_CreateMutex();
    return error_mutex != nullptr;
}

void DestroyErrorList()
{
    {
        MutexLock lock(error_mutex);
        for (Vantu_ThreadError *r = error_head.exchange(nullptr); r;) {
            Vantu_ThreadError *next = r->next;
            std::free(r);
            r = next;
        }
    }
    QEL_DestroyMutex(error_mutex);
    error_mutex = nullptr;
}

} // namespace vantu

void Vantu_SetThreadError(const char *text)
{
    if (!text || !vantu::LibraryRunning())
        return;
    Vantu_ThreadError *record = FindOwnRecord();
    if (!record) {
        record = static_cast<Vantu_ThreadError *>(std::calloc(1, sizeof(Vantu_ThreadError)));
        if (!record)
            return;   // nowhere to keep it; the call's result still tells the failure
        record->thread_id = QEL_ThreadID();
        vantu::MutexLock lock(error_mutex);
        record->next = error_head.load(std::memory_order_relaxed);
        error_head.store(record, std::memory_order_release);
    }
    record->pending = 1;
    // memmove: the text may be this record's own message handed back.
    const size_t length = strnlen(text, kMessageSize - 1);
    std::memmove(record->message, text, length);
    record->message[length] = '\0';
}

extern "C" VANTU_EXPORT const char *Vantu_GetError(void)
{
    if (!vantu::LibraryRunning())
        return "Not initialized";
    Vantu_ThreadError *record = FindOwnRecord();
    if (!record || !record->pending)
        return nullptr;
    record->pending = 0;
    return record->message;
}

extern "C" VANTU_EXPORT void Vantu_ClearError(void)
{
    if (!vantu::LibraryRunning())
        return;
    if (Vantu_ThreadError *record = FindOwnRecord())
        record->pending = 0;
}
