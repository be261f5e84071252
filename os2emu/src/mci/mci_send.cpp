/*
 * mci_send.cpp - mciSendCommand and mciGetErrorString: the table of open
 * device ids, opening by name or by device type, the system information of
 * the CD audio devices, and the test switches that make commands fail and
 * count them.
 *
 * Depends on the devices of dart_mixer.cpp and cd_audio.cpp.  The table's
 * lock is never held while a device works, so a device may block (a mixer
 * stop waits for its completion routine) without stopping the others.
 */
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "os2/mci.h"
#include "os2emu/control_mci.h"
#include "mci_device.h"

namespace {

using os2emu::mci::Device;

// An error that the next `times` commands of one message answer with instead of being carried out.
// The entry leaves the map when its count runs out.
struct Injected {
    ULONG error = 0;
    int times = 0;
};

// One lock guards all members. The devices are shared pointers, so a command that is still running
// keeps its device alive while another thread closes the id.
struct Table {
    std::mutex lock;
    std::map<USHORT, std::shared_ptr<Device>> devices;
    // The next id to try; Register steps over 0 and over ids still in use.
    USHORT next_id = 1;
    // These maps are keyed by message and not by device, so a command sent to an unknown id is
    // counted as well.
    std::map<USHORT, Injected> failures;
    std::map<USHORT, int> counts;
    std::map<USHORT, ULONG> last_flags;
};

// The table is built on the first call, and C++ makes that safe when several threads arrive at
// once.
Table &table()
{
    static Table t;
    return t;
}

// Counts the command and answers an injected failure, if one is due.
bool TakeInjectedFailure(USHORT message, ULONG flags, ULONG &error)
{
    Table &t = table();
    std::lock_guard guard(t.lock);
    // Counting comes before the failure lookup, so a command that is made to fail still counts and
    // its flags are remembered.
    ++t.counts[message];
    t.last_flags[message] = flags;
    auto it = t.failures.find(message);
    if (it == t.failures.end() || it->second.times <= 0)
        return false;
    error = it->second.error;
    // With times at 2, the first command leaves 1, the second erases the entry, and the third goes
    // through to the device.
    if (--it->second.times == 0)
        t.failures.erase(it);
    return true;
}

// Ids are handed out in rising order, so a stale id does not soon name a new device.
USHORT Register(std::shared_ptr<Device> device)
{
    Table &t = table();
    std::lock_guard guard(t.lock);
    // The increment of a USHORT goes from 65535 to 0, which this loop skips in the same way as an
    // id that is taken.
    while (t.next_id == 0 || t.devices.count(t.next_id))
        ++t.next_id;
    const USHORT id = t.next_id++;
    t.devices[id] = std::move(device);
    return id;
}

// Opens by packed type number or by name, depending on the flags. The caller's record gets its
// device id only on success.
ULONG Open(ULONG flags, void *params)
{
    auto *open = static_cast<MCI_OPEN_PARMS *>(params);
    if (open == nullptr)
        return MCIERR_MISSING_PARAMETER;
    ULONG error = MCIERR_SUCCESS;
    std::shared_ptr<Device> device;
    if (flags & MCI_OPEN_TYPE_ID) {
        // Under this flag the pointer field holds a number: the device type in the low 16 bits and
        // the index in the next 16. A high half of 0x0001 gives index 1, and OpenCdDrive counts
        // drives from 0. The mixer ignores the index.
        const auto value = reinterpret_cast<uintptr_t>(open->pszDeviceType);
        const unsigned type = value & 0xFFFF;
        const int index = static_cast<int>((value >> 16) & 0xFFFF);
        if (type == MCI_DEVTYPE_AUDIO_AMPMIX)
            device = os2emu::mci::OpenMixer(error);
        else if (type == MCI_DEVTYPE_CD_AUDIO)
            device = os2emu::mci::OpenCdDrive(index, error);
        else
            error = MCIERR_INVALID_DEVICE_NAME;
    } else if (open->pszDeviceType != nullptr) {
        const int drive = os2emu::mci::CdDriveByName(open->pszDeviceType);
        if (drive >= 0)
            device = os2emu::mci::OpenCdDrive(drive, error);
        else
            error = MCIERR_INVALID_DEVICE_NAME;
    } else {
        error = MCIERR_MISSING_PARAMETER;
    }
    // The opener's own error is passed on. The fallback keeps a missing device from being answered
    // with 0, which would read as success.
    if (!device)
        return error ? error : MCIERR_INVALID_DEVICE_NAME;
    open->usDeviceID = Register(std::move(device));
    return MCIERR_SUCCESS;
}

// Text that is too long is cut to fit, with its terminating zero inside ulRetSize. Without a
// buffer nothing is written.
void PutText(MCI_SYSINFO_PARMS *info, const char *text)
{
    if (info->pszReturn == nullptr || info->ulRetSize == 0)
        return;
    std::snprintf(info->pszReturn, info->ulRetSize, "%s", text);
}

// When both flags are set, the quantity is answered and the name is not looked at.
ULONG SystemInfo(ULONG flags, void *params)
{
    auto *info = static_cast<MCI_SYSINFO_PARMS *>(params);
    if (info == nullptr)
        return MCIERR_MISSING_PARAMETER;
    // Other device types have no devices: their quantity reads "0", and each name request for them
    // is out of range.
    const int drives = info->usDeviceType == MCI_DEVTYPE_CD_AUDIO ? os2emu::mci::CdDriveCount()
                       : info->usDeviceType == MCI_DEVTYPE_AUDIO_AMPMIX ? 1
                                                                         : 0;
    if (flags & MCI_SYSINFO_QUANTITY) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", drives);
        PutText(info, text);
        return MCIERR_SUCCESS;
    }
    if (flags & MCI_SYSINFO_NAME) {
        // Callers count from 1 and drives from 0, so number 1 is drive 0. Refusing 0 here also
        // keeps the subtraction below from wrapping round.
        if (info->ulNumber < 1 || info->ulNumber > static_cast<ULONG>(drives))
            return MCIERR_OUTOFRANGE;
        char name[32] = "Ampmix01";
        if (info->usDeviceType == MCI_DEVTYPE_CD_AUDIO)
            os2emu::mci::CdDriveName(static_cast<int>(info->ulNumber - 1), name, sizeof name);
        PutText(info, name);
        return MCIERR_SUCCESS;
    }
    return MCIERR_INVALID_FLAG;
}

struct ErrorText {
    ULONG code;
    const char *text;
};

constexpr ErrorText kErrorTexts[] = {
    {MCIERR_SUCCESS, "The command completed successfully."},
    {MCIERR_INVALID_DEVICE_ID, "The device ID is not valid."},
    {MCIERR_MISSING_PARAMETER, "A required parameter is missing."},
    {MCIERR_UNSUPPORTED_FUNCTION, "The device does not support this command."},
    {MCIERR_INVALID_FLAG, "A flag is not valid for this command."},
    {MCIERR_OUT_OF_MEMORY, "There is not enough memory for this command."},
    {MCIERR_DEVICE_NOT_READY, "The device is not ready."},
    {MCIERR_OUTOFRANGE, "The value is out of range."},
    {MCIERR_INVALID_DEVICE_NAME, "The device name is not valid or not installed."},
    {MCIERR_DEVICE_LOCKED, "The device is in use by another application."},
    {MCIERR_UNSUPP_FORMAT_MODE, "The device does not support this format."},
    {MCIERR_INVALID_BUFFER, "The buffer is not valid."},
    {MCIERR_HARDWARE, "The device reported a hardware error."},
    {MCIERR_INVALID_MEDIA_TYPE, "The media in the device is not of a supported type."},
};

} // namespace

// Injected failures come first, then the two commands that need no open id, then the table lookup.
// The device itself is called only after the table's lock is released.
extern "C" OS2EMU_EXPORT ULONG APIENTRY mciSendCommand(USHORT usDeviceID, USHORT usMessage, ULONG ulParam1,
                                                       PVOID pParam2, USHORT)
{
    ULONG error = MCIERR_SUCCESS;
    // This covers each message, open and close included. A close that fails here leaves its device
    // open and its id in the table.
    if (TakeInjectedFailure(usMessage, ulParam1, error))
        return error;
    if (usMessage == MCI_OPEN)
        return Open(ulParam1, pParam2);
    if (usMessage == MCI_SYSINFO)
        return SystemInfo(ulParam1, pParam2);

    std::shared_ptr<Device> device;
    {
        Table &t = table();
        std::lock_guard guard(t.lock);
        auto it = t.devices.find(usDeviceID);
        if (it == t.devices.end())
            return MCIERR_INVALID_DEVICE_ID;
        // This copy of the pointer keeps the device alive after the lock is gone, even if another
        // thread closes the id meanwhile.
        device = it->second;
        // Finding and erasing happen under one lock, so of two threads closing the same id only
        // one gets as far as Shutdown; the other is told that the id is invalid.
        if (usMessage == MCI_CLOSE)
            t.devices.erase(it);
    }
    if (usMessage == MCI_CLOSE) {
        device->Shutdown();
        return MCIERR_SUCCESS;
    }
    return device->Command(usMessage, ulParam1, pParam2);
}

extern "C" OS2EMU_EXPORT ULONG APIENTRY mciGetErrorString(ULONG ulError, PSZ pszBuffer, USHORT usLength)
{
    for (const auto &e : kErrorTexts) {
        // Only the low 16 bits are compared, so a caller may pass a value with something in the
        // upper half and still find the text.
        if (e.code == (ulError & 0xFFFF)) {
            if (pszBuffer != nullptr && usLength > 0)
                std::snprintf(pszBuffer, usLength, "%s", e.text);
            return MCIERR_SUCCESS;
        }
    }
    // An unknown code leaves an empty string, so the caller does not read old buffer contents.
    if (pszBuffer != nullptr && usLength > 0)
        pszBuffer[0] = '\0';
    return MCIERR_OUTOFRANGE;
}

// next_id is left as it is, so ids from before the reset are not handed out again right away.
extern "C" OS2EMU_EXPORT void os2emu_MciReset(void)
{
    std::vector<std::shared_ptr<Device>> open;
    {
        Table &t = table();
        std::lock_guard guard(t.lock);
        for (auto &entry : t.devices)
            open.push_back(entry.second);
        // Once the table is empty, commands with old ids are refused, while the local list keeps
        // the devices alive for their Shutdown outside the lock.
        t.devices.clear();
        t.failures.clear();
        t.counts.clear();
        t.last_flags.clear();
    }
    for (auto &device : open)
        device->Shutdown();
    // The last references held here go before the switches are reset, so a device is gone by then
    // unless a running command still holds it.
    open.clear();
    os2emu::mci::ResetMixerSwitches();
    os2emu::mci::ResetCdDrives();
}

// A new call replaces what was set for the message and does not add to it. A count of zero or less
// cancels it.
extern "C" OS2EMU_EXPORT void os2emu_MciFailCommand(uint16_t message, uint32_t error, int times)
{
    Table &t = table();
    std::lock_guard guard(t.lock);
    if (times <= 0)
        t.failures.erase(message);
    else
        t.failures[message] = {error, times};
}

extern "C" OS2EMU_EXPORT int os2emu_MciOpenDevices(void)
{
    Table &t = table();
    std::lock_guard guard(t.lock);
    return static_cast<int>(t.devices.size());
}

extern "C" OS2EMU_EXPORT int os2emu_MciCommandCount(uint16_t message)
{
    Table &t = table();
    std::lock_guard guard(t.lock);
    auto it = t.counts.find(message);
    return it == t.counts.end() ? 0 : it->second;
}

// The answer 0 can mean that the message was not sent or that it came without flags;
// os2emu_MciCommandCount tells the two apart.
extern "C" OS2EMU_EXPORT uint32_t os2emu_MciLastFlags(uint16_t message)
{
    Table &t = table();
    std::lock_guard guard(t.lock);
    auto it = t.last_flags.find(message);
    return it == t.last_flags.end() ? 0 : it->second;
}
