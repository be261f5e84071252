/*
 * vman_chain.cpp - the machine's mode list and the chain of adapters,
 * devices and mode records that the video manager answers with.
 *
 * Every second mode record is made longer than the record's declaration,
 * so a caller that steps through the records by their declared size instead
 * of their length field reads garbage here as it would on some real
 * adapters.
 */
#include <algorithm>
#include <cstring>

#include "desktop/desktop.h"
#include "vman/vman_state.h"

namespace os2emu::vman {
namespace {

// A whole uint64_t, so a lengthened record leaves the alignment of what follows it as it was.
constexpr size_t kLongerBy = 8;

// The index counts within one device, so records 0 and 2 have the declared size and record 1 has 8
// bytes more. BuildChain sizes its block and steps through it with this same function; the two
// passes must agree.
size_t RecordLength(size_t index) { return sizeof(VMI_MODEINFO) + (index % 2 ? kLongerBy : 0); }

// Rounds up to a multiple of 8: 20 becomes 27 and is masked to 24, while 24 stays 24.
size_t Align8(size_t n) { return (n + 7) & ~size_t{7}; }

// Working table of BuildChain. devices[d] holds the modes of the device numbered
// device_numbers[d], so both vectors must grow together. The mode pointers lead into s.modes and
// hold only while that list is unchanged.
struct Group {
    int chain;
    std::vector<std::vector<const os2emu_VmanMode *>> devices;
    std::vector<int> device_numbers;
};

} // namespace

State &S()
{
    // Initialised once, even with several threads arriving together, and never deleted, so it
    // stays usable while other static objects are destroyed at exit.
    static auto *s = [] {
        auto *state = new State;
        state->modes = DefaultModes();
        return state;
    }();
    return *s;
}

std::vector<os2emu_VmanMode> DefaultModes()
{
    std::vector<os2emu_VmanMode> modes;
    modes.push_back({0x13, 320, 200, FOURCC_LUT8, 0, 0});
    const struct {
        int w, h;
        uint32_t base;
    } sizes[] = {{640, 480, 0x100}, {800, 600, 0x110}, {1024, 768, 0x120}};
    for (const auto &size : sizes) {
        // The low digit of the id tells the encoding and the base tells the size: 0x112 is 800 x
        // 600 in R565.
        modes.push_back({size.base + 1, size.w, size.h, FOURCC_LUT8, 0, 0});
        modes.push_back({size.base + 2, size.w, size.h, FOURCC_R565, 0, 0});
        modes.push_back({size.base + 3, size.w, size.h, FOURCC_BGR4, 0, 0});
    }
    return modes;
}

void FillModeInfo(VMI_MODEINFO &info, uint32_t id, int width, int height, desktop::Encoding encoding)
{
    // The memset below would wipe the caller's length, which may exceed sizeof info for a
    // lengthened record. Only the declared part is cleared and filled.
    const ULONG length = info.ulLength;
    std::memset(&info, 0, sizeof info);
    info.ulLength = length;
    info.ulModeId = id;
    info.ulBpp = static_cast<ULONG>(desktop::BytesPerPixel(encoding) * 8);
    info.usWidth = static_cast<USHORT>(width);
    info.usHeight = static_cast<USHORT>(height);
    info.ulRefreshRate = 60;
    info.ulFlags = VMI_MODE_GRAPHICS;
    info.ulPageCount = 1;
    info.ulScanLineBytes = static_cast<ULONG>(width * desktop::BytesPerPixel(encoding));
    info.fccColorEncoding = desktop::Fourcc(encoding);
    info.ulMemoryModel = VMI_MEMORY_LINEAR;
    // Direct colour counts follow the bits used, 2^15 for R555 and 2^16 for R565; encodings
    // without a case of their own get 2^24.
    switch (encoding) {
    case desktop::Encoding::LUT8: info.ulColors = 256; break;
    case desktop::Encoding::R555: info.ulColors = 32768; break;
    case desktop::Encoding::R565: info.ulColors = 65536; break;
    default: info.ulColors = 16777216; break;
    }
}

// Works in three passes: group the modes by chain and device, add up the bytes, then lay
// everything out in one block as chain, device, that device's modes, next device. The result is
// reused until chain_built is cleared.
PVMI_CHAININFO BuildChain(State &s)
{
    // The flag is tested rather than the pointer, because an empty mode list is built too and its
    // chain is null.
    if (s.chain_built)
        return s.chain;
    std::vector<Group> groups;
    for (const os2emu_VmanMode &mode : s.modes) {
        // Looked up afresh for each mode, since push_back may move the groups. Chains and devices
        // keep the order in which the list first names them.
        Group *group = nullptr;
        for (Group &g : groups)
            if (g.chain == mode.chain)
                group = &g;
        if (!group) {
            groups.push_back(Group{mode.chain, {}, {}});
            group = &groups.back();
        }
        size_t d = 0;
        while (d < group->device_numbers.size() && group->device_numbers[d] != mode.device)
            ++d;
        // The search ran off the end, so the device is new; after both vectors grow, d is its
        // index.
        if (d == group->device_numbers.size()) {
            group->device_numbers.push_back(mode.device);
            group->devices.emplace_back();
        }
        group->devices[d].push_back(&mode);
    }

    // This sum must mirror the steps of the layout loop below, or the records would run past the
    // block.
    size_t bytes = 0;
    for (const Group &g : groups) {
        bytes += Align8(sizeof(VMI_CHAININFO));
        for (const auto &device : g.devices) {
            bytes += Align8(sizeof(VMI_DEVICEINFO));
            for (size_t i = 0; i < device.size(); ++i)
                bytes += RecordLength(i);
        }
    }
    if (bytes == 0) {
        s.chain = nullptr;
        s.chain_built = true;
        return nullptr;
    }
    // Allocated in uint64_t units for alignment, rounded up. make_unique zeroes the block, which
    // leaves pNext null in the last chain and device records.
    auto memory = std::make_unique<uint64_t[]>((bytes + 7) / 8);
    auto *base = reinterpret_cast<uint8_t *>(memory.get());
    size_t at = 0;
    VMI_CHAININFO *previous_chain = nullptr;
    PVMI_CHAININFO head = nullptr;
    for (const Group &g : groups) {
        auto *chain = reinterpret_cast<VMI_CHAININFO *>(base + at);
        at += Align8(sizeof(VMI_CHAININFO));
        chain->ulLength = sizeof(VMI_CHAININFO);
        chain->ulChainId = static_cast<ULONG>(g.chain);
        chain->ulDeviceCount = static_cast<ULONG>(g.devices.size());
        (previous_chain ? previous_chain->pNext : head) = chain;
        previous_chain = chain;
        // Starts null for each chain, so that its first device is hung on pDevices and the later
        // ones on the device before.
        VMI_DEVICEINFO *previous_device = nullptr;
        for (size_t d = 0; d < g.devices.size(); ++d) {
            auto *device = reinterpret_cast<VMI_DEVICEINFO *>(base + at);
            at += Align8(sizeof(VMI_DEVICEINFO));
            device->ulLength = sizeof(VMI_DEVICEINFO);
            device->ulDeviceId = static_cast<ULONG>(g.device_numbers[d]);
            device->ulAdapterId = static_cast<ULONG>(g.chain);
            device->ulModeCount = static_cast<ULONG>(g.devices[d].size());
            // The position has already moved past the device record, so this is where its first
            // mode goes.
            device->pModes = reinterpret_cast<VMI_MODEINFO *>(base + at);
            (previous_device ? previous_device->pNext : chain->pDevices) = device;
            previous_device = device;
            size_t memory_bytes = 0;
            for (size_t i = 0; i < g.devices[d].size(); ++i) {
                const os2emu_VmanMode &mode = *g.devices[d][i];
                auto *info = reinterpret_cast<VMI_MODEINFO *>(base + at);
                // Must come before FillModeInfo, which keeps the length it finds.
                info->ulLength = static_cast<ULONG>(RecordLength(i));
                desktop::Encoding encoding{};
                desktop::EncodingFromFourcc(mode.fourcc, encoding);
                FillModeInfo(*info, mode.id, mode.width, mode.height, encoding);
                // The device reports the memory of its largest mode: with 640 x 480 and 800 x 600
                // in LUT8 that is 480000 bytes.
                memory_bytes = std::max<size_t>(memory_bytes, size_t{info->ulScanLineBytes} * mode.height);
                at += RecordLength(i);
            }
            device->ulMemoryBytes = static_cast<ULONG>(memory_bytes);
        }
    }
    // Moving the owner does not move the block, so head and the links inside it stay valid.
    s.chains.push_back(std::move(memory));
    s.chain = head;
    s.chain_built = true;
    return head;
}

// The mode last switched to is preferred, because several listed modes may share a size and
// encoding. It counts only while the desktop still matches; otherwise the first matching mode is
// taken. The result points into s.modes.
const os2emu_VmanMode *CurrentMode(State &s)
{
    const desktop::Geometry g = desktop::Current();
    const uint32_t fourcc = desktop::Fourcc(g.encoding);
    auto matches = [&](const os2emu_VmanMode &m) {
        return m.width == g.width && m.height == g.height && m.fourcc == fourcc;
    };
    for (const os2emu_VmanMode &m : s.modes)
        if (m.id == s.current_id && matches(m))
            return &m;
    for (const os2emu_VmanMode &m : s.modes)
        if (matches(m))
            return &m;
    return nullptr;
}

} // namespace os2emu::vman
