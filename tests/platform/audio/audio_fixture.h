// What the audio device tests share: a clean environment and stand-in before
// each test, a callback that writes a known byte pattern and keeps what it
// gave, and waits on conditions with generous limits.
#ifndef QEL_TESTS_PLATFORM_AUDIO_AUDIO_FIXTURE_H
#define QEL_TESTS_PLATFORM_AUDIO_AUDIO_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "os2/mci.h"
#include "os2emu/control.h"
#include "qel.h"
#include "support/eventually.h"

namespace qeltest {

// Records every callback: how often, with which lengths, and the bytes it
// wrote (a running counter that never starts a buffer with 0 or 0x80).
struct CallbackLog {
    std::mutex lock;
    std::vector<uint8_t> produced;
    std::vector<int> lengths;
    std::atomic<int> calls{0};
    uint32_t counter = 0;
    bool lock_inside = false;  // take QEL_LockAudio inside the callback

    static void Fill(void *userdata, uint8_t *stream, int len)
    {
        auto *log = static_cast<CallbackLog *>(userdata);
        if (log->lock_inside)
            QEL_LockAudio();
        {
            std::lock_guard guard(log->lock);
            for (int i = 0; i < len; ++i)
                stream[i] = static_cast<uint8_t>(1 + (log->counter++ % 97));
            log->produced.insert(log->produced.end(), stream, stream + len);
            log->lengths.push_back(len);
        }
        if (log->lock_inside)
            QEL_UnlockAudio();
        ++log->calls;
    }

    std::vector<uint8_t> Produced()
    {
        std::lock_guard guard(lock);
        return produced;
    }
};

class AudioTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"QEL_AUDIODRIVER", "QEL_AUDIO_FREQUENCY", "QEL_AUDIO_FORMAT", "QEL_AUDIO_CHANNELS",
                                 "QEL_AUDIO_SAMPLES", "QEL_DISKAUDIOFILE", "QEL_DISKAUDIODELAY"})
            unsetenv(name);
        os2emu_MciReset();
        // Sixteen times real time: buffers play fast, and waits still mean
        // what they say.
        os2emu_ClockSetSpeed(16.0);
    }

    void TearDown() override
    {
        // A test may have frozen the clock; threads asleep on it must wake.
        os2emu_ClockSetSpeed(16.0);
        QEL_CloseAudio();
        QEL_Quit();
        os2emu_MciReset();
        os2emu_ClockSetSpeed(1.0);
    }

    QEL_AudioSpec Spec(int freq, uint16_t format, uint8_t channels, uint16_t samples)
    {
        QEL_AudioSpec spec{};
        spec.freq = freq;
        spec.format = format;
        spec.channels = channels;
        spec.samples = samples;
        spec.callback = CallbackLog::Fill;
        spec.userdata = &log_;
        return spec;
    }

    // What the mixer played, from the first byte that is not silence.
    static std::vector<uint8_t> PlayedAfterSilence(uint8_t silence)
    {
        std::vector<uint8_t> played(os2emu_MixerPlayedBytes());
        os2emu_MixerCopyPlayed(played.data(), 0, played.size());
        size_t first = 0;
        while (first < played.size() && played[first] == silence)
            ++first;
        return {played.begin() + static_cast<long>(first), played.end()};
    }

    // True when the mixer's stream ends with tail and what comes before it
    // is whole buffers of size bytes (the silence played while paused).
    static bool PlayedEndsWith(const std::vector<uint8_t> &tail, uint32_t size)
    {
        std::vector<uint8_t> played(os2emu_MixerPlayedBytes());
        os2emu_MixerCopyPlayed(played.data(), 0, played.size());
        if (tail.empty() || played.size() < tail.size() || (played.size() - tail.size()) % size != 0)
            return false;
        return std::equal(tail.begin(), tail.end(), played.end() - static_cast<long>(tail.size()));
    }

    CallbackLog log_;
};

} // namespace qeltest

#endif
