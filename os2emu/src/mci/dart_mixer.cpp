/*
 * dart_mixer.cpp - the stand-in's amplifier-mixer with DART buffers: a mixer
 * set-up that returns a write entry, buffer memory handed out through
 * MCI_BUFFER, and a thread of its own that plays the queued buffers one after
 * another, each for as long as its samples last on the stand-in's clock, and
 * then calls the set-up's event routine with MIX_WRITE_COMPLETE.
 *
 * Depends on mci_device.h and the clock of control_doscalls.h.  What played
 * is kept (up to kPlayedMax bytes) for tests.  There is one mixer device;
 * a second open finds it busy.
 */
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "os2/mci.h"
#include "os2emu/control_mci.h"
#include "mci_device.h"

namespace os2emu::mci {
namespace {

// A client sets the mixer up, gets memory through MCI_BUFFER and queues buffers through Write,
// which gives each a deadline on the clock right behind the one before. The mixer's thread in Run
// waits for the front deadline, records the samples, and calls the event routine with the lock
// released, so that routine may queue more. One lock and one condition in MixerWorld cover the
// switches, the records and the device's own queue. Anything that drops the queue goes through
// StopLocked, which also waits out a running event routine.
constexpr uint64_t kPlayedMax = 64ull << 20;

// A zero is a wildcard: {44100, 0} refuses 44100 Hz with any channel count, and {0, 0} refuses
// every format.
struct Refusal {
    uint32_t rate;
    uint32_t channels;
};

// The switches and the record of what played; shared by every mixer device.
struct MixerWorld {
    std::mutex lock;
    // Shared by the player thread, StopLocked and the waiting test calls, so it is signalled with
    // notify_all; waking a single waiter could pick the wrong one.
    std::condition_variable changed;
    std::vector<Refusal> refused;
    std::vector<uint32_t> refused_bits;
    // For this and buffer_size, 0 means that the client's own request is used.
    uint32_t buffer_count = 0;
    uint32_t buffer_size = 0;
    bool stalled = false;
    bool failing_writes = false;
    bool open = false;
    bool set_up = false;
    uint32_t bits = 0, rate = 0, channels = 0;
    // Stops growing at kPlayedMax, while played_bytes goes on counting.
    std::vector<uint8_t> played;
    uint64_t played_bytes = 0;
    uint32_t queued = 0;
    uint32_t completions = 0;
    // Handles that Write may turn back into a mixer pointer. Shutdown removes the entry before the
    // object goes away.
    std::set<uintptr_t> live_handles;
};

MixerWorld &world()
{
    static MixerWorld w;
    return w;
}

class AmpMixer : public Device, public std::enable_shared_from_this<AmpMixer> {
public:
    // Started in the body rather than the initialiser list: thread_ is declared first, and Run
    // must not see members that are not yet initialised.
    AmpMixer() { thread_ = std::thread([this] { Run(); }); }

    ~AmpMixer() override { Shutdown(); }

    // May be called repeatedly, as the destructor does after an explicit call; quit_ makes later
    // calls return at once. Clearing world().open is what lets the next OpenMixer succeed.
    void Shutdown() override
    {
        {
            std::unique_lock lock(world().lock);
            if (quit_)
                return;
            StopLocked(lock);
            set_up_ = false;
            memory_.clear();
            quit_ = true;
            world().open = false;
            world().set_up = false;
            world().live_handles.erase(Handle());
            world().changed.notify_all();
        }
        // Outside the lock, because Run needs it to notice quit_ and leave. An event routine may
        // close the device on the player thread itself, and a thread cannot join itself.
        if (thread_.joinable()) {
            if (thread_.get_id() == std::this_thread::get_id())
                thread_.detach();
            else
                thread_.join();
        }
    }

    ULONG Command(USHORT message, ULONG flags, void *params) override
    {
        switch (message) {
        case MCI_MIXSETUP:
            return MixSetup(flags, static_cast<MCI_MIXSETUP_PARMS *>(params));
        case MCI_BUFFER:
            return Buffer(flags, static_cast<MCI_BUFFER_PARMS *>(params));
        case MCI_STOP: {
            // Drops the queue but keeps the set-up and memory, so the client can write again
            // straight away.
            std::unique_lock lock(world().lock);
            StopLocked(lock);
            return MCIERR_SUCCESS;
        }
        case MCI_ACQUIREDEVICE:
        case MCI_RELEASEDEVICE:
            return MCIERR_SUCCESS;
        default:
            return MCIERR_UNSUPPORTED_FUNCTION;
        }
    }

    // The client calls this through a plain function pointer, so it is static and finds its mixer
    // from the handle. Buffers are queued by address: the records and their data must stay valid
    // until completed or dropped. The checks come before the loop, so a failing call queues
    // nothing.
    static ULONG APIENTRY Write(HMIX handle, PMCI_MIX_BUFFER buffers, ULONG count)
    {
        MixerWorld &w = world();
        std::lock_guard guard(w.lock);
        // Looked up before the cast, so the handle of a closed mixer is never dereferenced.
        if (!w.live_handles.count(handle))
            return MCIERR_INVALID_DEVICE_ID;
        auto *mixer = reinterpret_cast<AmpMixer *>(handle);
        if (!mixer->set_up_)
            return MCIERR_DEVICE_NOT_READY;
        if (w.failing_writes)
            return MCIERR_DEVICE_NOT_READY;
        if (buffers == nullptr || count == 0)
            return MCIERR_MISSING_PARAMETER;
        // A buffer starts to play when the one before it ends, or now when
        // the mixer ran dry.
        for (ULONG i = 0; i < count; ++i) {
            const uint64_t now = os2emu_ClockNow();
            // At 48000 Hz, 16-bit stereo, 4800 bytes last 25 ms. Two such buffers written at time
            // 0 get deadlines of 25 and 50 ms; a third starts at 50 if written at 40 ms, but at 60
            // if written at 60 ms.
            const uint64_t start = mixer->busy_until_ > now ? mixer->busy_until_ : now;
            mixer->busy_until_ = start + mixer->Duration(buffers[i].ulBufferLength);
            mixer->queue_.push_back({&buffers[i], mixer->busy_until_});
        }
        w.queued = static_cast<uint32_t>(mixer->queue_.size());
        w.changed.notify_all();
        return MCIERR_SUCCESS;
    }

private:
    uintptr_t Handle() const { return reinterpret_cast<uintptr_t>(this); }

    // Reads the switches without locking, so the caller must hold the world's lock.
    bool Refused(ULONG bits, ULONG rate, ULONG channels) const
    {
        const MixerWorld &w = world();
        if (std::find(w.refused_bits.begin(), w.refused_bits.end(), bits) != w.refused_bits.end())
            return true;
        for (const Refusal &r : w.refused)
            if ((r.rate == 0 || r.rate == rate) && (r.channels == 0 || r.channels == channels))
                return true;
        return false;
    }

    ULONG MixSetup(ULONG flags, MCI_MIXSETUP_PARMS *setup)
    {
        if (setup == nullptr)
            return MCIERR_MISSING_PARAMETER;
        std::unique_lock lock(world().lock);
        if (flags & MCI_MIXSETUP_DEINIT) {
            // The handle stays in live_handles, so a later Write gets MCIERR_DEVICE_NOT_READY
            // rather than an invalid-handle error.
            StopLocked(lock);
            set_up_ = false;
            world().set_up = false;
            return MCIERR_SUCCESS;
        }
        if (!(flags & MCI_MIXSETUP_INIT))
            return MCIERR_INVALID_FLAG;
        const ULONG bits = setup->ulBitsPerSample, rate = setup->ulSamplesPerSec, channels = setup->ulChannels;
        if ((bits != 8 && bits != 16) || rate == 0 || channels == 0 || setup->ulFormatTag != MCI_WAVE_FORMAT_PCM ||
            setup->ulFormatMode != MCI_PLAY_MODE || setup->ulDeviceType != MCI_DEVTYPE_WAVEFORM_AUDIO ||
            Refused(bits, rate, channels))
            return MCIERR_UNSUPP_FORMAT_MODE;
        // Comes after the format checks, so a refused set-up leaves the present one playing, and
        // before the new format is stored, since queued deadlines were computed with the old one.
        StopLocked(lock);
        bits_ = bits;
        rate_ = rate;
        channels_ = channels;
        event_ = setup->pmixEvent;
        set_up_ = true;
        setup->ulMixHandle = Handle();
        setup->pmixWrite = &AmpMixer::Write;
        setup->ulBufferSize = 4096;
        setup->ulNumBuffers = 4;
        MixerWorld &w = world();
        w.set_up = true;
        w.bits = bits;
        w.rate = rate;
        w.channels = channels;
        w.live_handles.insert(Handle());
        return MCIERR_SUCCESS;
    }

    ULONG Buffer(ULONG flags, MCI_BUFFER_PARMS *parms)
    {
        if (parms == nullptr)
            return MCIERR_MISSING_PARAMETER;
        std::unique_lock lock(world().lock);
        if (flags & MCI_DEALLOCATE_MEMORY) {
            // The player thread reads buffer memory when a deadline is reached, so the queue has
            // to be empty before the memory is freed.
            StopLocked(lock);
            memory_.clear();
            return MCIERR_SUCCESS;
        }
        if (!(flags & MCI_ALLOCATE_MEMORY))
            return MCIERR_INVALID_FLAG;
        if (parms->pBufList == nullptr || parms->ulNumBuffers == 0)
            return MCIERR_MISSING_PARAMETER;
        const MixerWorld &w = world();
        const ULONG asked = parms->ulNumBuffers;
        const ULONG count = w.buffer_count ? w.buffer_count : asked;
        const ULONG size = w.buffer_size ? w.buffer_size : parms->ulBufferSize;
        if (size == 0 || size > (64u << 20))
            return MCIERR_INVALID_BUFFER;
        auto *records = static_cast<MCI_MIX_BUFFER *>(parms->pBufList);
        // The client's list has room for the asked number of records, so no more are filled
        // however large buffer_count is. Asked for 4 with buffer_count 2, two are filled.
        for (ULONG i = 0; i < std::min(count, asked); ++i) {
            memory_.push_back(std::make_unique<uint8_t[]>(size));
            records[i].ulStructLength = sizeof(MCI_MIX_BUFFER);
            // Points at the array itself, which stays put when memory_ grows, and is valid until
            // MCI_DEALLOCATE_MEMORY or Shutdown.
            records[i].pBuffer = memory_.back().get();
            records[i].ulBufferLength = size;
        }
        parms->ulNumBuffers = count;
        parms->ulBufferSize = size;
        return MCIERR_SUCCESS;
    }

    // Drops what is queued; returns once no completion routine runs.
    void StopLocked(std::unique_lock<std::mutex> &lock)
    {
        queue_.clear();
        busy_until_ = 0;
        // Tells Run that the buffer it is waiting on was dropped. An empty queue would not be
        // proof enough, as new buffers may be queued before Run wakes.
        ++generation_;
        world().queued = 0;
        world().changed.notify_all();
        // Gives up the lock while it waits. An event routine that itself stops the mixer is let
        // through, as it would otherwise wait for its own return.
        world().changed.wait(lock, [this] { return !in_callback_ || callback_thread_ == std::this_thread::get_id(); });
    }

    uint64_t FrameBytes() const { return static_cast<uint64_t>(bits_ / 8) * channels_; }

    // Counts whole frames and ignores a trailing part of one: 16-bit stereo has 4 bytes to a
    // frame, so 4098 bytes last as long as 4096. Before a set-up the result is 0.
    uint64_t Duration(ULONG bytes) const
    {
        const uint64_t frames = FrameBytes() ? bytes / FrameBytes() : 0;
        return rate_ ? frames * 1'000'000'000ull / rate_ : 0;
    }

    void Run()
    {
        MixerWorld &w = world();
        std::unique_lock lock(w.lock);
        while (!quit_) {
            if (queue_.empty() || !set_up_) {
                w.changed.wait(lock);
                continue;
            }
            // Copied under the lock, because the wait below releases it and the queue may be
            // cleared or refilled meanwhile; aborted compares against this copy.
            const uint64_t generation = generation_;
            MCI_MIX_BUFFER *buffer = queue_.front().buffer;
            const uint64_t deadline = queue_.front().deadline;
            const auto aborted = [&] { return quit_ || generation != generation_; };
            if (!WaitForClock(lock, w.changed, deadline, aborted))
                continue;
            while (w.stalled && !aborted())
                w.changed.wait_for(lock, std::chrono::milliseconds(2));
            if (aborted())
                continue;

            const auto *bytes = static_cast<const uint8_t *>(buffer->pBuffer);
            // Only the part that still fits under kPlayedMax is recorded. The samples are read
            // now, not at Write, so changes made to a queued buffer are recorded too.
            const uint64_t room = kPlayedMax - std::min<uint64_t>(kPlayedMax, w.played.size());
            w.played.insert(w.played.end(), bytes, bytes + std::min<uint64_t>(room, buffer->ulBufferLength));
            w.played_bytes += buffer->ulBufferLength;
            // Removed before the event routine runs, so that the routine can queue the same buffer
            // again.
            queue_.pop_front();
            w.queued = static_cast<uint32_t>(queue_.size());
            ++w.completions;

            PMIXEVENT event = event_;
            in_callback_ = true;
            callback_thread_ = std::this_thread::get_id();
            // The event routine may call Write or Command, which take this lock. in_callback_
            // stays set meanwhile so that StopLocked on another thread waits.
            lock.unlock();
            if (event != nullptr)
                event(0, buffer, MIX_WRITE_COMPLETE);
            lock.lock();
            in_callback_ = false;
            // Releases StopLocked and also wakes waiters for played_bytes, which grew before the
            // event routine was called.
            w.changed.notify_all();
        }
    }

    std::thread thread_;
    bool quit_ = false;
    bool set_up_ = false;
    ULONG bits_ = 0, rate_ = 0, channels_ = 0;
    PMIXEVENT event_ = nullptr;
    struct Queued {
        MCI_MIX_BUFFER *buffer;
        uint64_t deadline;  // clock time at which it has played
    };
    std::deque<Queued> queue_;
    uint64_t busy_until_ = 0;
    uint64_t generation_ = 0;
    bool in_callback_ = false;
    // Meaningful only while in_callback_ is set.
    std::thread::id callback_thread_;
    std::vector<std::unique_ptr<uint8_t[]>> memory_;
};

} // namespace

std::shared_ptr<Device> OpenMixer(ULONG &error)
{
    {
        std::lock_guard guard(world().lock);
        if (world().open) {
            error = MCIERR_DEVICE_LOCKED;
            return nullptr;
        }
        // Claimed in the same locked section as the test, before the mixer exists, so two
        // simultaneous opens cannot both succeed.
        world().open = true;
    }
    return std::make_shared<AmpMixer>();
}

// Clears switches and records only. An open mixer keeps its set-up, queue and handle, and the
// final notify lets a stalled player go on.
void ResetMixerSwitches()
{
    MixerWorld &w = world();
    std::lock_guard guard(w.lock);
    w.refused.clear();
    w.refused_bits.clear();
    w.buffer_count = 0;
    w.buffer_size = 0;
    w.stalled = false;
    w.failing_writes = false;
    w.played.clear();
    w.played_bytes = 0;
    w.completions = 0;
    w.changed.notify_all();
}

} // namespace os2emu::mci

using os2emu::mci::world;

// Consulted when a set-up is made, so a mixer already set up with this format carries on.
extern "C" OS2EMU_EXPORT void os2emu_MixerRefuse(uint32_t rate, uint32_t channels)
{
    std::lock_guard guard(world().lock);
    world().refused.push_back({rate, channels});
}

extern "C" OS2EMU_EXPORT void os2emu_MixerRefuseBits(uint32_t bits)
{
    std::lock_guard guard(world().lock);
    world().refused_bits.push_back(bits);
}

extern "C" OS2EMU_EXPORT void os2emu_MixerSetBufferCount(uint32_t count)
{
    std::lock_guard guard(world().lock);
    world().buffer_count = count;
}

extern "C" OS2EMU_EXPORT void os2emu_MixerSetBufferSize(uint32_t bytes)
{
    std::lock_guard guard(world().lock);
    world().buffer_size = bytes;
}

extern "C" OS2EMU_EXPORT void os2emu_MixerStall(int stalled)
{
    std::lock_guard guard(world().lock);
    world().stalled = stalled != 0;
    world().changed.notify_all();
}

extern "C" OS2EMU_EXPORT void os2emu_MixerFailWrites(int failing)
{
    std::lock_guard guard(world().lock);
    world().failing_writes = failing != 0;
}

// Returns whether a set-up is in force. The format is that of the last accepted one and remains
// readable after it has ended.
extern "C" OS2EMU_EXPORT int os2emu_MixerSetup(uint32_t *bits, uint32_t *rate, uint32_t *channels)
{
    std::lock_guard guard(world().lock);
    if (bits)
        *bits = world().bits;
    if (rate)
        *rate = world().rate;
    if (channels)
        *channels = world().channels;
    return world().set_up ? 1 : 0;
}

extern "C" OS2EMU_EXPORT uint64_t os2emu_MixerPlayedBytes(void)
{
    std::lock_guard guard(world().lock);
    return world().played_bytes;
}

// Copies from the recorded bytes and returns how many: with 100 recorded, offset 80 and len 50
// give 20. At or past the end it returns 0, so a caller can read in a loop.
extern "C" OS2EMU_EXPORT uint64_t os2emu_MixerCopyPlayed(void *buffer, uint64_t offset, uint64_t len)
{
    std::lock_guard guard(world().lock);
    const auto &played = world().played;
    if (offset >= played.size())
        return 0;
    const uint64_t n = std::min<uint64_t>(len, played.size() - offset);
    std::memcpy(buffer, played.data() + offset, n);
    return n;
}

extern "C" OS2EMU_EXPORT int os2emu_MixerWaitPlayed(uint64_t bytes, uint32_t real_timeout_ms)
{
    std::unique_lock lock(world().lock);
    return world().changed.wait_for(lock, std::chrono::milliseconds(real_timeout_ms),
                                    [&] { return world().played_bytes >= bytes; })
               ? 1
               : 0;
}

extern "C" OS2EMU_EXPORT uint32_t os2emu_MixerQueued(void)
{
    std::lock_guard guard(world().lock);
    return world().queued;
}

// Tests the present queue length, not a running total, so buffers completed in the meantime no
// longer count.
extern "C" OS2EMU_EXPORT int os2emu_MixerWaitQueued(uint32_t count, uint32_t real_timeout_ms)
{
    std::unique_lock lock(world().lock);
    return world().changed.wait_for(lock, std::chrono::milliseconds(real_timeout_ms),
                                    [&] { return world().queued >= count; })
               ? 1
               : 0;
}

// Raised just before the event routine is called, so the last completion counted may still have
// its routine running.
extern "C" OS2EMU_EXPORT uint32_t os2emu_MixerCompletions(void)
{
    std::lock_guard guard(world().lock);
    return world().completions;
}
