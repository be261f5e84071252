/*
 * dive_calls.cpp - the DIVE calls: screen instances, image buffers in the
 * caller's memory, the blitter set-up and the blits (dive_blit.cpp), the
 * destination palette.  Instance handles carry a generation, so a closed or
 * reset handle is refused instead of reaching a reused slot.
 */
#include <cstring>
#include <new>

#include "dive/dive_state.h"

namespace os2emu::dive {

// Carries out the DIVE calls on one State, built on first use and never deleted, and works on it
// under its mutex. DiveOpen hands out a handle, image buffers belong to that handle, and
// DiveSetupBlitter stores the blit's settings in its instance; a blit needs all three. Calls that
// support planned failures take them before checking the handle. The desktop's locks are taken
// inside the DIVE lock, so code that holds a desktop lock must not call into DIVE.
State &S()
{
    static auto *s = new State;
    return *s;
}

namespace {

constexpr uint32_t kMaxSide = 16384;
// 256 MiB, the limit for one buffer whose memory is allocated here; pixels supplied by the caller
// are not measured against it.
constexpr uint64_t kMaxOwnBytes = 256ull << 20;

// The generation fills the upper 32 bits and the slot number plus one the lower, so 0 is never a
// valid handle: slot 2 in generation 1 gives 0x0000000100000003.
HDIVE HandleOf(size_t index, uint32_t generation)
{
    return static_cast<HDIVE>((static_cast<uint64_t>(generation) << 32) | (index + 1));
}

Instance *Lookup(State &s, HDIVE h)
{
    const uint64_t v = h;
    // A lower half of 0 wraps round to a huge number, so the one range check below refuses it
    // together with slots that are too large.
    const uint64_t index = (v & 0xFFFFFFFFu) - 1;
    if (index >= kMaxInstances)
        return nullptr;
    Instance &inst = s.instances[index];
    // The generation tells an old handle from the current one when its slot has been opened again.
    if (!inst.open || inst.generation != static_cast<uint32_t>(v >> 32))
        return nullptr;
    return &inst;
}

ImageBuffer *LookupBuffer(State &s, HDIVE owner, ULONG number)
{
    auto it = s.buffers.find(number);
    // Buffer numbers are shared by all instances, so the owner is compared too; another instance's
    // buffer is answered like an unknown number.
    if (it == s.buffers.end() || it->second.owner != owner)
        return nullptr;
    return &it->second;
}

ULONG BlitCommon(HDIVE h, ULONG src, ULONG dst, const BYTE *line_marks)
{
    State &s = S();
    std::lock_guard g(s.m);
    ULONG rc = 0;
    // A planned failure wins over a bad handle or buffer, as it comes before both checks.
    if (s.failures.Take(OS2EMU_DIVE_BLITIMAGE, rc))
        return rc;
    Instance *inst = Lookup(s, h);
    if (!inst)
        return DIVE_ERR_INVALID_INSTANCE;
    ImageBuffer *buffer = LookupBuffer(s, h, src);
    if (!buffer || dst != DIVE_BUFFER_SCREEN)
        return DIVE_ERR_INVALID_BUFFER_NUMBER;
    if (!inst->has_setup)
        return DIVE_ERR_BLITTER_NOT_SETUP;
    os2emu_DiveBlit log{};
    log.buffer = src;
    rc = Blit(*buffer, inst->setup, line_marks, log);
    // A refused blit is neither counted nor logged.
    if (rc != DIVE_SUCCESS)
        return rc;
    ++s.blit_count;
    s.blits.push_front(log);
    // Only the newest kLogSize blits are kept, while blit_count goes on counting.
    if (s.blits.size() > kLogSize)
        s.blits.pop_back();
    return DIVE_SUCCESS;
}

} // namespace

void Reset()
{
    State &s = S();
    std::lock_guard g(s.m);
    s.present = true;
    for (Instance &inst : s.instances) {
        // Advancing the generation makes handles from before the reset invalid even after their
        // slots are opened again. Closed slots were already advanced by DiveClose.
        if (inst.open)
            ++inst.generation;
        inst.open = false;
        inst.has_setup = false;
        inst.setup = Setup{};
    }
    s.buffers.clear();
    s.next_buffer = 1;
    s.failures.Clear();
    s.blit_count = 0;
    s.blits.clear();
    s.setup_count = 0;
    s.last_setup_valid = false;
    s.last_setup = Setup{};
    s.palette_count = 0;
}

} // namespace os2emu::dive

using namespace os2emu;
using namespace os2emu::dive;

extern "C" OS2EMU_EXPORT ULONG DiveQueryCaps(PDIVE_CAPS caps, ULONG plane)
{
    State &s = S();
    std::lock_guard g(s.m);
    ULONG rc = 0;
    if (s.failures.Take(OS2EMU_DIVE_QUERYCAPS, rc))
        return rc;
    if (!s.present)
        return DIVE_ERR_NO_DIVE;
    if (!caps || plane != DIVE_BUFFER_SCREEN)
        return DIVE_ERR_INVALID_PARAMETER;
    if (caps->ulStructLen < sizeof(DIVE_CAPS))
        return DIVE_ERR_INSUFFICIENT_LENGTH;
    const desktop::Geometry geo = desktop::Current();
    // The display's figures are written before the format list is checked, so a caller whose list
    // is missing or too short still gets them.
    caps->ulPlaneCount = 1;
    caps->fScreenDirect = TRUE;
    caps->fBankSwitched = FALSE;
    caps->ulDepth = static_cast<ULONG>(geo.bits_per_pixel);
    caps->ulWidth = static_cast<ULONG>(geo.width);
    caps->ulHeight = static_cast<ULONG>(geo.height);
    caps->ulScanLineBytes = static_cast<ULONG>(geo.pitch);
    caps->fccColorEncoding = desktop::Fourcc(geo.encoding);
    caps->ulApertureSize = static_cast<ULONG>(geo.pitch) * static_cast<ULONG>(geo.height);

    static constexpr desktop::Encoding kSources[] = {desktop::Encoding::LUT8, desktop::Encoding::R555,
                                                     desktop::Encoding::R565, desktop::Encoding::RGB3,
                                                     desktop::Encoding::BGR3, desktop::Encoding::BGR4};
    constexpr ULONG kInputs = sizeof kSources / sizeof kSources[0];
    // Room for the six source formats and the one screen format that follows them.
    constexpr ULONG kNeeded = (kInputs + 1) * sizeof(FOURCC);
    caps->ulInputFormats = kInputs;
    caps->ulOutputFormats = 1;
    // This allows two calls: the first, with no list, fails but reports the length needed, and the
    // second passes a list of that length.
    if (!caps->pFormatData || caps->ulFormatLength < kNeeded) {
        caps->ulFormatLength = kNeeded;
        return DIVE_ERR_INSUFFICIENT_LENGTH;
    }
    auto *out = static_cast<uint8_t *>(caps->pFormatData);
    for (ULONG i = 0; i < kInputs; ++i) {
        const FOURCC f = desktop::Fourcc(kSources[i]);
        // Copied as bytes because the caller's list is untyped memory that need not be aligned for
        // a FOURCC.
        std::memcpy(out + i * sizeof f, &f, sizeof f);
    }
    const FOURCC screen = desktop::Fourcc(geo.encoding);
    std::memcpy(out + kInputs * sizeof screen, &screen, sizeof screen);
    caps->ulFormatLength = kNeeded;
    return DIVE_SUCCESS;
}

extern "C" OS2EMU_EXPORT ULONG DiveOpen(PHDIVE ph, BOOL non_screen, PVOID frame_buffer)
{
    State &s = S();
    std::lock_guard g(s.m);
    ULONG rc = 0;
    if (s.failures.Take(OS2EMU_DIVE_OPEN, rc))
        return rc;
    if (!s.present)
        return DIVE_ERR_NO_DIVE;
    if (!ph || non_screen)
        return DIVE_ERR_INVALID_PARAMETER;
    // Takes the lowest free slot. Its generation is left alone, since closing or resetting the
    // earlier instance has already advanced it.
    for (size_t i = 0; i < kMaxInstances; ++i) {
        Instance &inst = s.instances[i];
        if (inst.open)
            continue;
        inst.open = true;
        inst.has_setup = false;
        inst.setup = Setup{};
        *ph = HandleOf(i, inst.generation);
        // The argument is the address of a pointer, which is set to null rather than left with its
        // old value.
        if (frame_buffer)
            *static_cast<PVOID *>(frame_buffer) = nullptr;
        return DIVE_SUCCESS;
    }
    return DIVE_ERR_TOO_MANY_INSTANCES;
}

extern "C" OS2EMU_EXPORT ULONG DiveClose(HDIVE h)
{
    State &s = S();
    std::lock_guard g(s.m);
    Instance *inst = Lookup(s, h);
    if (!inst)
        return DIVE_ERR_INVALID_INSTANCE;
    // An instance's buffers go with it; otherwise they would stay in the map with an owner that no
    // later lookup accepts. Memory supplied by the caller is not freed.
    std::erase_if(s.buffers, [h](const auto &entry) { return entry.second.owner == h; });
    inst->open = false;
    inst->has_setup = false;
    inst->setup = Setup{};
    ++inst->generation;
    return DIVE_SUCCESS;
}

extern "C" OS2EMU_EXPORT ULONG DiveAllocImageBuffer(HDIVE h, PULONG number, FOURCC fcc, ULONG width, ULONG height,
                                                    ULONG line_bytes, BYTE *pixels)
{
    State &s = S();
    std::lock_guard g(s.m);
    ULONG rc = 0;
    if (s.failures.Take(OS2EMU_DIVE_ALLOCIMAGEBUFFER, rc))
        return rc;
    if (!Lookup(s, h))
        return DIVE_ERR_INVALID_INSTANCE;
    desktop::Encoding encoding{};
    if (!desktop::EncodingFromFourcc(fcc, encoding))
        return DIVE_ERR_SOURCE_FORMAT;
    if (!number || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return DIVE_ERR_INVALID_PARAMETER;
    // The bytes that one row of pixels needs, worked out in 64 bits.
    const uint64_t least = static_cast<uint64_t>(width) * desktop::BytesPerPixel(encoding);
    // Rows allocated here are rounded up to a multiple of 4: 5 pixels of RGB3 need 15 bytes and
    // get 16. With the caller's own pixels a line size of 0 is not replaced, so the next check
    // refuses it.
    if (line_bytes == 0 && !pixels)
        line_bytes = static_cast<ULONG>((least + 3) & ~uint64_t{3});
    if (line_bytes < least)
        return DIVE_ERR_INVALID_LINESIZE;
    ImageBuffer buffer;
    buffer.owner = h;
    buffer.encoding = encoding;
    buffer.width = width;
    buffer.height = height;
    buffer.line_bytes = line_bytes;
    // Only the pointer is kept, and blits read through it, so the caller's memory must outlive the
    // buffer.
    buffer.pixels = pixels;
    if (!pixels) {
        const uint64_t bytes = static_cast<uint64_t>(line_bytes) * height;
        if (bytes > kMaxOwnBytes)
            return DIVE_ERR_ALLOCATION_ERROR;
        // The memory starts as zeros, and nothrow turns a failed allocation into an error code
        // instead of an exception crossing the C interface.
        buffer.own.reset(new (std::nothrow) uint8_t[bytes]());
        if (!buffer.own)
            return DIVE_ERR_ALLOCATION_ERROR;
        // Stays valid when the buffer is moved into the map, because the move passes on the
        // allocation without relocating its bytes.
        buffer.pixels = buffer.own.get();
    }
    const ULONG n = s.next_buffer++;
    // On overflow the count skips 0, so an image buffer never has that number.
    if (s.next_buffer == 0)
        s.next_buffer = 1;
    s.buffers[n] = std::move(buffer);
    *number = n;
    return DIVE_SUCCESS;
}

extern "C" OS2EMU_EXPORT ULONG DiveFreeImageBuffer(HDIVE h, ULONG number)
{
    State &s = S();
    std::lock_guard g(s.m);
    if (!Lookup(s, h))
        return DIVE_ERR_INVALID_INSTANCE;
    if (!LookupBuffer(s, h, number))
        return DIVE_ERR_INVALID_BUFFER_NUMBER;
    s.buffers.erase(number);
    return DIVE_SUCCESS;
}

extern "C" OS2EMU_EXPORT ULONG DiveSetupBlitter(HDIVE h, PSETUP_BLITTER setup)
{
    State &s = S();
    std::lock_guard g(s.m);
    ULONG rc = 0;
    if (s.failures.Take(OS2EMU_DIVE_SETUPBLITTER, rc))
        return rc;
    Instance *inst = Lookup(s, h);
    if (!inst)
        return DIVE_ERR_INVALID_INSTANCE;
    // Null withdraws the set-up: later blits answer DIVE_ERR_BLITTER_NOT_SETUP until a new one is
    // made. It still counts as a set-up call.
    if (!setup) {
        inst->has_setup = false;
        ++s.setup_count;
        s.last_setup_valid = false;
        return DIVE_SUCCESS;
    }
    if (setup->ulStructLen < sizeof(SETUP_BLITTER))
        return DIVE_ERR_INSUFFICIENT_LENGTH;
    // Everything is checked and gathered in next first, so a refused call leaves the instance's
    // earlier set-up in force.
    Setup next;
    if (!desktop::EncodingFromFourcc(setup->fccSrcColorFormat, next.source))
        return DIVE_ERR_SOURCE_FORMAT;
    // 0 accepts whatever the desktop uses. The format is compared only here; the blit itself
    // converts to the encoding that is current when it runs.
    if (setup->fccDstColorFormat != 0 &&
        setup->fccDstColorFormat != desktop::Fourcc(desktop::Current().encoding))
        return DIVE_ERR_DESTINATION_FORMAT;
    if (setup->ulNumDstRects > DIVE_MAX_VISIBLE_RECTS || (setup->ulNumDstRects && !setup->pVisDstRects))
        return DIVE_ERR_INVALID_PARAMETER;
    next.record = *setup;
    // The rectangles are copied below, and the stored pointer is cleared because the caller's
    // array may be gone by the time of a blit.
    next.record.pVisDstRects = nullptr;
    next.rects.assign(setup->pVisDstRects, setup->pVisDstRects + setup->ulNumDstRects);
    inst->setup = next;
    inst->has_setup = true;
    ++s.setup_count;
    // The move must come after the copy into the instance, as it may empty next.
    s.last_setup = std::move(next);
    s.last_setup_valid = true;
    return DIVE_SUCCESS;
}

extern "C" OS2EMU_EXPORT ULONG DiveBlitImage(HDIVE h, ULONG src, ULONG dst)
{
    return BlitCommon(h, src, dst, nullptr);
}

extern "C" OS2EMU_EXPORT ULONG DiveBlitImageLines(HDIVE h, ULONG src, ULONG dst, const BYTE *line_marks)
{
    if (!line_marks)
        return DIVE_ERR_INVALID_PARAMETER;
    return BlitCommon(h, src, dst, line_marks);
}

extern "C" OS2EMU_EXPORT ULONG DiveSetDestinationPalette(HDIVE h, ULONG first, ULONG count, const BYTE *entries)
{
    State &s = S();
    std::lock_guard g(s.m);
    ULONG rc = 0;
    if (s.failures.Take(OS2EMU_DIVE_SETDESTINATIONPALETTE, rc))
        return rc;
    if (!Lookup(s, h))
        return DIVE_ERR_INVALID_INSTANCE;
    // An empty change succeeds before the other arguments are checked, so entries may be null; it
    // is counted but alters no colour.
    if (count == 0) {
        ++s.palette_count;
        return DIVE_SUCCESS;
    }
    // Written as a subtraction because first + count could wrap round. The test of first before it
    // keeps 256 - first above 0: with first 250, up to 6 entries fit.
    if (!entries || first >= 256 || count > 256 - first)
        return DIVE_ERR_INVALID_PARAMETER;
    uint32_t colours[256];
    for (ULONG i = 0; i < count; ++i) {
        // Entries are four bytes in the order blue, green, red, unused: 10 20 30 00 (hex) becomes
        // 0x302010.
        const BYTE *e = entries + 4 * i;
        colours[i] = static_cast<uint32_t>(e[2]) << 16 | static_cast<uint32_t>(e[1]) << 8 | e[0];
    }
    desktop::SetPalette(static_cast<int>(first), static_cast<int>(count), colours);
    ++s.palette_count;
    return DIVE_SUCCESS;
}
