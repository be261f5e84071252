// Number scanning, a case-insensitive comparison and a backward copy.
//
// The scans are deliberately simple: no blanks, no sign, no octal; base 0
// means 16 after a lower-case "0x" and 10 otherwise; decimal digits count in
// every base (a '9' in base 8 is 9) and letters only in base 16; values wrap
// without an overflow test.
#include <cstring>

#include "qel_stdlib.h"

namespace {

int DigitValue(char c, int base)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16) {
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
    }
    return -1;
}

template <typename T>
size_t Scan(const char *text, int base, T *out)
{
    const char *p = text;
    if (base == 16 && p[0] == '0' && p[1] == 'x')
        p += 2;
    T value = 0;
    for (int d; (d = DigitValue(*p, base)) >= 0; ++p)
        value = static_cast<T>(value * static_cast<T>(base) + static_cast<T>(d));
    if (out)
        *out = value;
    return static_cast<size_t>(p - text);
}

template <typename T>
T StrToUnsigned(const char *text, char **end, int base)
{
    if (base == 0)
        base = std::strlen(text) > 2 && text[0] == '0' && text[1] == 'x' ? 16 : 10;
    T value = 0;
    const size_t used = Scan<T>(text, base, &value);
    if (end)
        *end = const_cast<char *>(text) + used;
    return value;
}

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

extern "C" size_t QEL_ScanU32(const char *text, int base, uint32_t *value) { return Scan(text, base, value); }
extern "C" size_t QEL_ScanU64(const char *text, int base, uint64_t *value) { return Scan(text, base, value); }

extern "C" QEL_EXPORT uint32_t QEL_strtoul(const char *text, char **end, int base)
{
    return StrToUnsigned<uint32_t>(text, end, base);
}

extern "C" QEL_EXPORT uint64_t QEL_strtoull(const char *text, char **end, int base)
{
    return StrToUnsigned<uint64_t>(text, end, base);
}

extern "C" QEL_EXPORT int QEL_strncasecmp(const char *a, const char *b, uint32_t n)
{
    for (uint32_t i = 0; i < n && a[i] && b[i]; ++i) {
        const unsigned char fa = static_cast<unsigned char>(Fold(a[i]));
        const unsigned char fb = static_cast<unsigned char>(Fold(b[i]));
        if (fa != fb)
            return fa - fb;
    }
    // A string and its own prefix compare equal.
    return 0;
}

extern "C" QEL_EXPORT void *QEL_revcpy(void *dst, const void *src, uint32_t len)
{
    // The same bytes as a copy from the last one backwards wherever that
    // copy is safe (dst at or above an overlapping src), and right elsewhere.
    std::memmove(dst, src, len);
    return dst;
}
