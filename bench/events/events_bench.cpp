// Polling an empty event queue while the event thread runs, beside one
// uncontended QEL_mutexP/QEL_mutexV round, which is the floor of any queue
// call.  The two are timed in alternating blocks within one benchmark, so
// that the load of the machine weighs on both alike; the "ratio" counter is
// poll time over mutex time (target: at most 2).
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/events/events_internal.h"
#include "qel.h"

namespace {

constexpr int kBlock = 1000;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_PollEmptyQueueBesideMutexRound(benchmark::State &state)
{
    QEL_Init(QEL_INIT_NOSIGNALS);
    QEL_StartEventLoop(QEL_INIT_EVENTTHREAD);
    QEL_Mutex *mutex = QEL_CreateMutex();
    double poll_seconds = 0, mutex_seconds = 0;
    int64_t rounds = 0;
    QEL_Event event;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBlock; ++i)
            benchmark::DoNotOptimize(QEL_PollEvent(&event));
        const auto polled = std::chrono::steady_clock::now();
        for (int i = 0; i < kBlock; ++i) {
            QEL_mutexP(mutex);
            QEL_mutexV(mutex);
            benchmark::ClobberMemory();
        }
        const auto locked = std::chrono::steady_clock::now();
        const double poll = Seconds(polled - start);
        poll_seconds += poll;
        mutex_seconds += Seconds(locked - polled);
        rounds += kBlock;
        state.SetIterationTime(poll);
    }
    QEL_DestroyMutex(mutex);
    QEL_StopEventLoop();
    QEL_Quit();
    state.SetItemsProcessed(rounds);
    state.counters["poll_ns"] = benchmark::Counter(poll_seconds * 1e9 / static_cast<double>(rounds));
    state.counters["mutex_ns"] = benchmark::Counter(mutex_seconds * 1e9 / static_cast<double>(rounds));
    state.counters["ratio"] = benchmark::Counter(mutex_seconds > 0 ? poll_seconds / mutex_seconds : 0);
}
BENCHMARK(BM_PollEmptyQueueBesideMutexRound)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
