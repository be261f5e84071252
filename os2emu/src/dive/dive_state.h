/*
 * dive_state.h - what the stand-in's DIVE keeps: the machine's switches,
 * the open instances with their blitter set-ups, the image buffers, and the
 * log the test control reads.  One mutex guards all of it; a blit holds it
 * and then the framebuffer's (never the other way round).
 */
#ifndef OS2EMU_DIVE_DIVE_STATE_H
#define OS2EMU_DIVE_DIVE_STATE_H

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "desktop/desktop.h"
#include "os2/dive.h"
#include "os2emu/control_display.h"
#include "support/injected_failures.h"

namespace os2emu::dive {

inline constexpr size_t kMaxInstances = 16;
inline constexpr size_t kLogSize = 256;

struct ImageBuffer {
    HDIVE owner = 0;
    desktop::Encoding encoding = desktop::Encoding::BGR4;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t line_bytes = 0;
    uint8_t *pixels = nullptr;
    std::unique_ptr<uint8_t[]> own; // when DIVE allocated the pixels itself
};

struct Setup {
    SETUP_BLITTER record{};
    std::vector<RECTL> rects;
    desktop::Encoding source = desktop::Encoding::BGR4;
};

struct Instance {
    bool open = false;
    uint32_t generation = 1;
    bool has_setup = false;
    Setup setup;
};

struct State {
    std::mutex m;
    bool present = true;
    std::array<Instance, kMaxInstances> instances;
    std::map<ULONG, ImageBuffer> buffers;
    ULONG next_buffer = 1;
    InjectedFailures<int> failures;

    uint32_t blit_count = 0;
    std::deque<os2emu_DiveBlit> blits; // newest first
    uint32_t setup_count = 0;
    bool last_setup_valid = false;
    Setup last_setup;
    uint32_t palette_count = 0;
};

State &S();

// Forgets every instance, buffer, switch and log entry.
void Reset();

// Draws lines (all of them when line_marks is null) of an image buffer
// through a set-up into the framebuffer, filling in the log entry.  Checks
// the source rectangle against the buffer; DIVE_SUCCESS or an error code.
ULONG Blit(const ImageBuffer &buffer, const Setup &setup, const BYTE *line_marks, os2emu_DiveBlit &log);

} // namespace os2emu::dive

#endif
