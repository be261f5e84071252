// The platform core beside what the C++ library offers for the same job:
// an uncontended mutex round beside std::mutex, a semaphore ping-pong between
// two threads beside the same over std::condition_variable, and reading a
// memory stream with QEL_ReadLE32 beside memcpy of the same bytes.  After the
// run, each pair's ratio is printed (time per iteration, ours / the peer's;
// the medians when the run has repetitions).  The machine's load moves the
// ping-pong most: run it on a quiet machine, with --benchmark_repetitions.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os2/runtime.h"
#include "qel.h"

namespace {

void BM_QelMutex(benchmark::State &state)
{
    QEL_Mutex *m = QEL_CreateMutex();
    for (auto _ : state) {
        QEL_mutexP(m);
        QEL_mutexV(m);
    }
    QEL_DestroyMutex(m);
}
BENCHMARK(BM_QelMutex);

void BM_StdMutex(benchmark::State &state)
{
    std::mutex m;
    for (auto _ : state) {
        m.lock();
        m.unlock();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StdMutex);

struct QelPingPong {
    QEL_Semaphore *ping = QEL_CreateSemaphore(0);
    QEL_Semaphore *pong = QEL_CreateSemaphore(0);
    bool stop = false;
};

int QelPartner(void *p)
{
    auto *pp = static_cast<QelPingPong *>(p);
    for (;;) {
        QEL_SemWait(pp->ping);
        if (pp->stop)
            return 0;
        QEL_SemPost(pp->pong);
    }
}

void BM_QelSemaphorePingPong(benchmark::State &state)
{
    QelPingPong pp;
    QEL_Thread *partner = QEL_CreateThread(QelPartner, &pp, _beginthread, _endthread);
    for (auto _ : state) {
        QEL_SemPost(pp.ping);
        QEL_SemWait(pp.pong);
    }
    pp.stop = true;
    QEL_SemPost(pp.ping);
    QEL_WaitThread(partner, nullptr);
    QEL_DestroySemaphore(pp.ping);
    QEL_DestroySemaphore(pp.pong);
}
BENCHMARK(BM_QelSemaphorePingPong)->UseRealTime();

// The peer: a counting semaphore over std::mutex and std::condition_variable.
class StdSemaphore {
public:
    void Post()
    {
        {
            std::lock_guard g(m_);
            ++count_;
        }
        cv_.notify_one();
    }
    void Wait()
    {
        std::unique_lock lk(m_);
        cv_.wait(lk, [&] { return count_ > 0; });
        --count_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int count_ = 0;
};

void BM_StdConditionPingPong(benchmark::State &state)
{
    StdSemaphore ping, pong;
    bool stop = false;
    std::thread partner([&] {
        for (;;) {
            ping.Wait();
            if (stop)
                return;
            pong.Post();
        }
    });
    for (auto _ : state) {
        ping.Post();
        pong.Wait();
    }
    stop = true;
    ping.Post();
    partner.join();
}
BENCHMARK(BM_StdConditionPingPong)->UseRealTime();

constexpr int kStreamBytes = 64 * 1024;

std::vector<uint8_t> Bytes()
{
    std::vector<uint8_t> v(kStreamBytes);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<uint8_t>(i * 31 + 7);
    return v;
}

void BM_MemStreamReadLE32(benchmark::State &state)
{
    const std::vector<uint8_t> bytes = Bytes();
    QEL_RWops *rw = QEL_RWFromConstMem(bytes.data(), kStreamBytes);
    for (auto _ : state) {
        rw->seek(rw, 0, QEL_RW_SEEK_SET);
        uint32_t sum = 0;
        for (int i = 0; i < kStreamBytes / 4; ++i)
            sum += QEL_ReadLE32(rw);
        benchmark::DoNotOptimize(sum);
    }
    rw->close(rw);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kStreamBytes);
}
BENCHMARK(BM_MemStreamReadLE32);

void BM_MemcpySameBytes(benchmark::State &state)
{
    const std::vector<uint8_t> bytes = Bytes();
    std::vector<uint8_t> out(kStreamBytes);
    for (auto _ : state) {
        std::memcpy(out.data(), bytes.data(), kStreamBytes);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kStreamBytes);
}
BENCHMARK(BM_MemcpySameBytes);

// Prints the runs as usual and keeps each one's time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // With --benchmark_repetitions the median stands for the benchmark.
        for (const Run &r : runs) {
            const std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                time_[name] = r.GetAdjustedRealTime();
                medians_[name] = true;
            } else if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !medians_[name]) {
                time_[name] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const
    {
        const char *pairs[][2] = {{"BM_QelMutex", "BM_StdMutex"},
                                  {"BM_QelSemaphorePingPong/real_time", "BM_StdConditionPingPong/real_time"},
                                  {"BM_MemStreamReadLE32", "BM_MemcpySameBytes"}};
        std::printf("\n");
        for (const auto &p : pairs) {
            auto ours = time_.find(p[0]);
            auto peer = time_.find(p[1]);
            if (ours != time_.end() && peer != time_.end() && peer->second > 0)
                std::printf("%-36s / %-36s %8.2fx\n", p[0], p[1], ours->second / peer->second);
        }
    }

private:
    std::map<std::string, double> time_;
    std::map<std::string, bool> medians_;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
