// The thread list: an array of thread records under a recursive lock.  The
// error-record lookup reads the array pointer without the lock first, so that
// programs that never make a thread never take it.
#include "platform/thread/thread_list.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "os2/os2.h"
#include "platform/thread/thread_record.h"
#include "qel_error.h"
#include "qel_thread.h"

namespace qel {
namespace {

constexpr size_t kGrowBy = 32;

std::atomic<QEL_Thread **> list_array{nullptr};
size_t list_count = 0;
size_t list_capacity = 0;
std::atomic<QEL_Mutex *> list_lock{nullptr};

// The lock's own calls go straight to the system: an error text set here
// would look the record up through this very lock.
class ListGuard {
public:
    explicit ListGuard(QEL_Mutex *m) : m_(m)
    {
        if (m_)
            DosRequestMutexSem(m_->handle, SEM_INDEFINITE_WAIT);
    }
    ~ListGuard()
    {
        if (m_)
            DosReleaseMutexSem(m_->handle);
    }
    ListGuard(const ListGuard &) = delete;
    ListGuard &operator=(const ListGuard &) = delete;

private:
    QEL_Mutex *m_;
};

QEL_Mutex *LockForListing()
{
    static std::once_flag once;
    std::call_once(once, [] { list_lock.store(QEL_CreateMutex()); });
    return list_lock.load();
}

} // namespace

QEL_ErrorRecord *ThreadErrorRecord()
{
    if (!list_array.load(std::memory_order_acquire))
        return nullptr;
    const uint32_t me = QEL_ThreadID();
    ListGuard g(list_lock.load());
    QEL_Thread **array = list_array.load(std::memory_order_relaxed);
    for (size_t i = 0; array && i < list_count; ++i) {
        if (ThreadId(array[i]) == me)
            return &array[i]->error;
    }
    return nullptr;
}

bool ListThread(QEL_Thread *thread)
{
    ListGuard g(LockForListing());
    QEL_Thread **array = list_array.load(std::memory_order_relaxed);
    if (list_count == list_capacity) {
        const size_t capacity = list_capacity + kGrowBy;
        auto **grown = static_cast<QEL_Thread **>(std::realloc(array, capacity * sizeof(QEL_Thread *)));
        if (!grown) {
            QEL_Error(QEL_ERR_NOMEM);
            return false;
        }
        array = grown;
        list_capacity = capacity;
        list_array.store(array, std::memory_order_release);
    }
    array[list_count++] = thread;
    return true;
}

void UnlistThread(QEL_Thread *thread)
{
    QEL_Mutex *lock = list_lock.load();
    if (!lock)
        return;
    ListGuard g(lock);
    QEL_Thread **array = list_array.load(std::memory_order_relaxed);
    for (size_t i = 0; i < list_count; ++i) {
        if (array[i] != thread)
            continue;
        std::memmove(array + i, array + i + 1, (list_count - i - 1) * sizeof *array);
        if (--list_count == 0) {
            list_array.store(nullptr, std::memory_order_release);
            std::free(array);
            list_capacity = 0;
        }
        return;
    }
}

size_t ListedThreads()
{
    ListGuard g(list_lock.load());
    return list_count;
}

size_t ThreadListCapacity()
{
    ListGuard g(list_lock.load());
    return list_capacity;
}

} // namespace qel
