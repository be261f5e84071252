// Starts the platform layer with its timers, runs a periodic timer and a
// thread of its own beside the main thread, and says what each did.
#include <cstdio>

#include "os2/runtime.h"
#include "qel.h"

namespace {

struct TimerLog {
    QEL_Semaphore *done;
    int fired = 0;
    uint32_t at[5] = {};
};

// Runs on the timer thread: notes when it ran, five times, then ends itself.
uint32_t Tick(uint32_t interval, void *param)
{
    auto *log = static_cast<TimerLog *>(param);
    log->at[log->fired++] = QEL_GetTicks();
    if (log->fired < 5)
        return interval;
    QEL_SemPost(log->done);
    return 0;
}

struct Work {
    uint32_t id = 0;
    uint64_t sum = 0;
    char error[64] = {};
};

// Runs on a thread of its own, with an error text of its own.
int Sum(void *param)
{
    auto *work = static_cast<Work *>(param);
    work->id = QEL_ThreadID();
    for (uint64_t i = 1; i <= 1000000; ++i)
        work->sum += i;
    QEL_SetError("thread %u summed to %u", work->id, static_cast<uint32_t>(work->sum % 1000000007u));
    std::snprintf(work->error, sizeof work->error, "%s", QEL_GetError());
    return 7;
}

} // namespace

int main()
{
    if (QEL_Init(QEL_INIT_TIMER) < 0) {
        std::fprintf(stderr, "QEL_Init failed: %s\n", QEL_GetError());
        return 1;
    }
    const QEL_Version *v = QEL_Linked_Version();
    std::printf("qel12 %d.%d.%d started, timers running\n", v->major, v->minor, v->patch);

    TimerLog log{QEL_CreateSemaphore(0)};
    const uint32_t start = QEL_GetTicks();
    QEL_TimerID timer = QEL_AddTimer(25, Tick, &log); // taken up to 30 ms
    if (!timer) {
        std::fprintf(stderr, "QEL_AddTimer failed: %s\n", QEL_GetError());
        QEL_Quit();
        return 1;
    }

    Work work;
    QEL_Thread *thread = QEL_CreateThread(Sum, &work, _beginthread, _endthread);
    if (!thread) {
        std::fprintf(stderr, "QEL_CreateThread failed: %s\n", QEL_GetError());
        QEL_Quit();
        return 1;
    }
    int status = 0;
    QEL_WaitThread(thread, &status);
    std::printf("thread %u (main is %u) returned %d: sum of 1..1000000 is %llu\n", work.id, QEL_ThreadID(),
                status, static_cast<unsigned long long>(work.sum));
    std::printf("its own error text: \"%s\"; main's is still \"%s\"\n", work.error, QEL_GetError());

    QEL_SemWait(log.done);
    std::printf("timer of 25 ms ran %d times, at", log.fired);
    for (int i = 0; i < log.fired; ++i)
        std::printf(" %u", log.at[i] - start);
    std::printf(" ms, then ended itself\n");

    const uint32_t before = QEL_GetTicks();
    QEL_Delay(40);
    std::printf("QEL_Delay(40) took %u ms\n", QEL_GetTicks() - before);

    QEL_DestroySemaphore(log.done);
    QEL_Quit();
    std::printf("qel12 stopped\n");
    return 0;
}
