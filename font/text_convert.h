/*
 * text_convert.h - Latin-1 and UTF-8 texts into UCS-2 units, and the buffer
 * that every Latin-1 and UTF-8 operation converts its text into.
 */
#ifndef KRT_TEXT_CONVERT_H
#define KRT_TEXT_CONVERT_H

#include <cstdint>
#include <cstdlib>

uint16_t KRT_Swap16(uint16_t unit);
// dst[i] = src[i] for i below len, then a 0 unit; dst holds len + 1 units.
uint16_t *KRT_Latin1ToUCS2(uint16_t *dst, const char *src, int len);
// One unit per sequence (the code point's low 16 bits), then a 0 unit; reads
// no byte at or beyond len, and drops a sequence that the end cuts short.
// dst holds len + 1 units.
uint16_t *KRT_UTF8ToUCS2(uint16_t *dst, const char *src, int len);

namespace krt {

// A 0-terminated text converted into UCS-2 after a native-order mark, so that
// the UCS-2 operations read it whatever the library-wide default says.
class UCS2Text {
public:
    using Converter = uint16_t *(*)(uint16_t *, const char *, int);
    UCS2Text(const char *text, Converter convert);
    ~UCS2Text() { std::free(units_); }
    UCS2Text(const UCS2Text &) = delete;
    UCS2Text &operator=(const UCS2Text &) = delete;
    // Null when the buffer could not be allocated ("Out of memory" is set).
    const uint16_t *units() const { return units_; }

private:
    uint16_t *units_ = nullptr;
};

}  // namespace krt

#endif
