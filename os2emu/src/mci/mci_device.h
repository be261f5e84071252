/*
 * mci_device.h - what the stand-in's media control interface is made of: a
 * device behind each open device id (the amplifier-mixer of dart_mixer.cpp,
 * the CD drives of cd_audio.cpp), the clock waits they share, and the resets
 * of their test switches.
 */
#ifndef OS2EMU_MCI_MCI_DEVICE_H
#define OS2EMU_MCI_MCI_DEVICE_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "os2/mci.h"
#include "os2emu/control_doscalls.h"

namespace os2emu::mci {

class Device {
public:
    virtual ~Device() = default;
    // One message with its flags and record; 0 or an MCIERR_ code.
    virtual ULONG Command(USHORT message, ULONG flags, void *params) = 0;
    // Called once when the device is closed, before it is destroyed.
    virtual void Shutdown() {}
};

// Opens the amplifier-mixer; nullptr with error set when it is busy.
std::shared_ptr<Device> OpenMixer(ULONG &error);
// Opens drive (from 0); nullptr with error set when there is none.
std::shared_ptr<Device> OpenCdDrive(int drive, ULONG &error);
// The drive named name ("CDAUDIO01" ...), or -1.
int CdDriveByName(const char *name);
int CdDriveCount();
void CdDriveName(int drive, char *out, size_t size);

void ResetMixerSwitches();
void ResetCdDrives();

// Waits on cv (whose mutex the lock holds) until the stand-in's clock reaches
// deadline_ns, or until stop() is true; true when the deadline was reached.
// The real sleeps are short, so that a clock that is advanced or sped up by a
// test is noticed soon.
template <typename Stop>
bool WaitForClock(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, uint64_t deadline_ns, Stop stop)
{
    constexpr int64_t kSliceNs = 2'000'000;
    for (;;) {
        if (stop())
            return false;
        const uint64_t now = os2emu_ClockNow();
        if (now >= deadline_ns)
            return true;
        const double speed = os2emu_ClockSpeed();
        int64_t real_ns = kSliceNs;
        if (speed > 0.0) {
            const double wanted = static_cast<double>(deadline_ns - now) / speed;
            if (wanted < static_cast<double>(kSliceNs))
                real_ns = wanted < 1000.0 ? 1000 : static_cast<int64_t>(wanted);
        }
        cv.wait_for(lock, std::chrono::nanoseconds(real_ns));
    }
}

} // namespace os2emu::mci

#endif
