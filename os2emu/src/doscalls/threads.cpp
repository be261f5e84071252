// Thread records of the stand-in: ordinals (1 for the first thread, never
// reused), information blocks, waiting for, killing and interrupting threads.
//
// A record is found through a thread-local pointer on its own thread and
// through the table by ordinal from others; the table lock guards the table
// and the priority fields that other threads change.  A thread's end is seen
// by a thread-local guard whose destructor runs when the thread ends, however
// it ends (return, _endthread, or a thread the stand-in did not start).
#include "doscalls/threads.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include "doscalls/kernel_objects.h"
#include "doscalls/program.h"
#include "os2/os2_errors.h"

namespace os2emu {
namespace {

constexpr ULONG kRegularLevel0 = PRTYC_REGULAR << 8;

struct Table {
    std::mutex m;
    std::condition_variable ended;
    std::unordered_map<TID, ThreadRec *> live;
    TID next_tid = 1;
    uint64_t ended_seq = 0;
    TID last_ended = 0;
    uint32_t waiting = 0; // threads inside DosWaitThread
    ULONG process_priority = kRegularLevel0;
};

Table &T()
{
    static Table *t = new Table;
    return *t;
}

void EndThread(ThreadRec *rec);

struct EndGuard {
    ThreadRec *rec = nullptr;
    ~EndGuard()
    {
        if (rec)
            EndThread(rec);
    }
};
thread_local EndGuard end_guard;
// Set once the guard has run: a call from a later thread-local destructor gets
// a record of its own, which nothing ends any more.
thread_local bool thread_ended = false;

bool IsFirstThread() { return syscall(SYS_gettid) == getpid(); }

void FillStack(ThreadRec *rec)
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return;
    void *addr = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
        rec->tib.tib_pstacklimit = addr;
        rec->tib.tib_pstack = static_cast<char *>(addr) + size;
    }
    pthread_attr_destroy(&attr);
}

ThreadRec *NewRecordLocked(Table &t)
{
    auto *rec = new ThreadRec;
    const TID tid = t.next_tid++;
    if (t.next_tid == 0)
        t.next_tid = 1;
    rec->tib2.tib2_ultid = tid;
    rec->tib2.tib2_ulpri = t.process_priority;
    rec->tib2.tib2_version = 20;
    rec->tib.tib_ptib2 = &rec->tib2;
    rec->tib.tib_version = 20;
    rec->tib.tib_ordinal = tid;
    t.live.emplace(tid, rec);
    return rec;
}

void Attach(ThreadRec *rec)
{
    tls_self = rec;
    FillStack(rec);
    if (!IsFirstThread() && !thread_ended)
        end_guard.rec = rec;
}

void EndThread(ThreadRec *rec)
{
    const TID tid = rec->tib2.tib2_ultid;
    ReleaseMutexesOfEndedThread(tid);
    Table &t = T();
    {
        std::lock_guard g(t.m);
        t.live.erase(tid);
        ++t.ended_seq;
        t.last_ended = tid;
    }
    t.ended.notify_all();
    tls_self = nullptr;
    thread_ended = true;
    delete rec;
}

ThreadRec *FindLocked(Table &t, ULONG id)
{
    if (id == 0)
        return tls_self;
    auto it = t.live.find(id);
    return it == t.live.end() ? nullptr : it->second;
}

// The priority rule: a new class starts its levels from 0, no class change
// moves the level; either way the level stays within 0..31.
void ApplyPriority(ThreadRec *rec, ULONG pclass, LONG delta)
{
    ULONG cls = (rec->tib2.tib2_ulpri >> 8) & 0xFF;
    LONG level = static_cast<LONG>(rec->tib2.tib2_ulpri & 0xFF);
    if (pclass != PRTYC_NOCHANGE) {
        cls = pclass;
        level = 0;
    }
    level += delta;
    if (level < 0)
        level = 0;
    if (level > PRTYD_MAXIMUM)
        level = PRTYD_MAXIMUM;
    rec->tib2.tib2_ulpri = (cls << 8) | static_cast<ULONG>(level);
}

PIB &ProcessBlock()
{
    static PIB *pib = [] {
        auto *p = new PIB{};
        p->pib_ulpid = static_cast<ULONG>(getpid());
        p->pib_ulppid = static_cast<ULONG>(getppid());
        p->pib_ultype = 3; // a Presentation Manager program
        p->pib_hmte = program::kModule;
        p->pib_pchcmd = program::CommandLine();
        return p;
    }();
    return *pib;
}

std::recursive_mutex &CritSec()
{
    static auto *m = new std::recursive_mutex;
    return *m;
}

} // namespace

__attribute__((tls_model("initial-exec"))) constinit thread_local ThreadRec *tls_self = nullptr;

ThreadRec &RegisterSelf()
{
    ThreadRec *rec;
    {
        Table &t = T();
        std::lock_guard g(t.m);
        rec = NewRecordLocked(t);
    }
    Attach(rec);
    return *rec;
}

ThreadRec *ReserveThread()
{
    Self(); // the creator has an ordinal before its children
    Table &t = T();
    std::lock_guard g(t.m);
    return NewRecordLocked(t);
}

void AdoptThread(ThreadRec *rec) { Attach(rec); }

void DropReservedThread(ThreadRec *rec)
{
    Table &t = T();
    {
        std::lock_guard g(t.m);
        t.live.erase(rec->tib2.tib2_ultid);
    }
    t.ended.notify_all();
    delete rec;
}

bool ThreadAlive(TID tid)
{
    Table &t = T();
    std::lock_guard g(t.m);
    return tid != 0 && t.live.count(tid) != 0;
}

uint32_t ThreadsWaiting()
{
    Table &t = T();
    std::lock_guard g(t.m);
    return t.waiting;
}

bool InterruptThread(TID tid)
{
    Table &t = T();
    std::lock_guard g(t.m);
    auto it = t.live.find(tid);
    if (tid == 0 || it == t.live.end())
        return false;
    ThreadRec *rec = it->second;
    rec->interrupt.store(true);
    if (Waitable *w = rec->waiting_on.load()) {
        // The thread cannot end while the table lock is held, so w is the
        // object it still waits on (kernel objects are never freed).
        std::lock_guard wg(w->m);
        w->cv.notify_all();
    }
    return true;
}

} // namespace os2emu

using namespace os2emu;

extern "C" OS2EMU_EXPORT APIRET DosGetInfoBlocks(PTIB *pptib, PPIB *pppib)
{
    if (pptib)
        *pptib = &Self().tib;
    if (pppib)
        *pppib = &ProcessBlock();
    return NO_ERROR;
}

extern "C" OS2EMU_EXPORT APIRET DosWaitThread(PTID ptid, ULONG option)
{
    if (!ptid || (option != DCWW_WAIT && option != DCWW_NOWAIT))
        return ERROR_INVALID_PARAMETER;
    const TID me = SelfTid();
    Table &t = T();
    std::unique_lock lk(t.m);
    const TID tid = *ptid;
    if (tid == 0) {
        const size_t others = t.live.size() - (t.live.count(me) ? 1 : 0);
        if (others == 0)
            return ERROR_INVALID_THREADID;
        if (option == DCWW_NOWAIT)
            return ERROR_THREAD_NOT_TERMINATED;
        const uint64_t seq = t.ended_seq;
        ++t.waiting;
        t.ended.wait(lk, [&] { return t.ended_seq != seq; });
        --t.waiting;
        *ptid = t.last_ended;
        return NO_ERROR;
    }
    if (tid == me)
        return ERROR_INVALID_THREADID;
    if (!t.live.count(tid))
        return tid < t.next_tid ? NO_ERROR : ERROR_INVALID_THREADID;
    if (option == DCWW_NOWAIT)
        return ERROR_THREAD_NOT_TERMINATED;
    ++t.waiting;
    t.ended.wait(lk, [&] { return !t.live.count(tid); });
    --t.waiting;
    return NO_ERROR;
}

extern "C" OS2EMU_EXPORT APIRET DosKillThread(TID tid)
{
    // Ending another thread at an arbitrary point would leave its locks and
    // heap in whatever state it was in; nothing here can do that safely.
    if (!ThreadAlive(tid))
        return ERROR_INVALID_THREADID;
    return ERROR_BUSY;
}

extern "C" OS2EMU_EXPORT APIRET DosSetPriority(ULONG scope, ULONG pclass, LONG delta, ULONG id)
{
    if (scope > PRTYS_THREAD)
        return ERROR_INVALID_SCOPE;
    if (pclass > PRTYC_FOREGROUNDSERVER)
        return ERROR_INVALID_PCLASS;
    if (delta < PRTYD_MINIMUM || delta > PRTYD_MAXIMUM)
        return ERROR_INVALID_PDELTA;
    Self();
    Table &t = T();
    std::lock_guard g(t.m);
    if (scope == PRTYS_THREAD) {
        ThreadRec *rec = FindLocked(t, id);
        if (!rec)
            return ERROR_INVALID_THREADID;
        ApplyPriority(rec, pclass, delta);
        return NO_ERROR;
    }
    if (id != 0 && id != ProcessBlock().pib_ulpid)
        return ERROR_INVALID_PROCID;
    for (auto &entry : t.live)
        ApplyPriority(entry.second, pclass, delta);
    ThreadRec probe;
    probe.tib2.tib2_ulpri = t.process_priority;
    ApplyPriority(&probe, pclass, delta);
    t.process_priority = probe.tib2.tib2_ulpri;
    return NO_ERROR;
}

extern "C" OS2EMU_EXPORT APIRET DosEnterMustComplete(PULONG pnesting)
{
    TIB2 &tib2 = Self().tib2;
    if (tib2.tib2_usMCCount == 0xFFFF)
        return ERROR_INVALID_FUNCTION;
    ++tib2.tib2_usMCCount;
    if (pnesting)
        *pnesting = tib2.tib2_usMCCount;
    return NO_ERROR;
}

extern "C" OS2EMU_EXPORT APIRET DosExitMustComplete(PULONG pnesting)
{
    TIB2 &tib2 = Self().tib2;
    if (tib2.tib2_usMCCount == 0)
        return ERROR_ALREADY_RESET;
    --tib2.tib2_usMCCount;
    if (pnesting)
        *pnesting = tib2.tib2_usMCCount;
    return NO_ERROR;
}

extern "C" OS2EMU_EXPORT APIRET DosEnterCritSec(void)
{
    ThreadRec &self = Self();
    CritSec().lock();
    ++self.critsec_depth;
    return NO_ERROR;
}

extern "C" OS2EMU_EXPORT APIRET DosExitCritSec(void)
{
    ThreadRec &self = Self();
    if (self.critsec_depth == 0)
        return ERROR_NOT_OWNER;
    --self.critsec_depth;
    CritSec().unlock();
    return NO_ERROR;
}
