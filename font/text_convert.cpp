/*
 * text_convert.cpp - byte swapping, Latin-1 and UTF-8 to UCS-2.
 *
 * Depends on qel12's error texts only.  UCS-2 holds 16 bits, so a UTF-8
 * sequence for a code point above U+FFFF gives its low 16 bits, and
 * continuation bytes are taken as they come (only their low 6 bits count).
 */
#include "font/text_convert.h"

#include <climits>
#include <cstring>

#include "qel_error.h"

uint16_t KRT_Swap16(uint16_t unit) { return static_cast<uint16_t>((unit << 8) | (unit >> 8)); }

uint16_t *KRT_Latin1ToUCS2(uint16_t *dst, const char *src, int len) {
    for (int i = 0; i < len; ++i) {
        dst[i] = static_cast<uint8_t>(src[i]);
    }
    dst[len] = 0;
    return dst;
}

uint16_t *KRT_UTF8ToUCS2(uint16_t *dst, const char *src, int len) {
    const auto *in = reinterpret_cast<const uint8_t *>(src);
    uint16_t *out = dst;
    int i = 0;
    while (i < len) {
        uint8_t lead = in[i];
        int count = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (count > len - i) {
            break;
        }
        const uint8_t *b = in + i;
        uint32_t unit;
        switch (count) {
        case 4: unit = (b[1] & 0x3Fu) << 12 | (b[2] & 0x3Fu) << 6 | (b[3] & 0x3Fu); break;
        case 3: unit = (b[0] & 0x0Fu) << 12 | (b[1] & 0x3Fu) << 6 | (b[2] & 0x3Fu); break;
        case 2: unit = (b[0] & 0x1Fu) << 6 | (b[1] & 0x3Fu); break;
        default: unit = b[0]; break;
        }
        *out++ = static_cast<uint16_t>(unit);
        i += count;
    }
    *out = 0;
    return dst;
}

namespace krt {

UCS2Text::UCS2Text(const char *text, Converter convert) {
    size_t len = std::strlen(text);
    // Units for the mark, one per byte at most, and the end.
    if (len > static_cast<size_t>(INT_MAX) / 2 - 2 ||
        !(units_ = static_cast<uint16_t *>(std::malloc(2 * len + 4)))) {
        QEL_SetError("Out of memory");
        return;
    }
    units_[0] = 0xFEFF;
    convert(units_ + 1, text, static_cast<int>(len));
}

}  // namespace krt
