// char_convert.h - characters of the current code page to UCS-2, for the
// key events of a program that asked for character translation.
#ifndef QEL_VIDEO_OS2_CHAR_CONVERT_H
#define QEL_VIDEO_OS2_CHAR_CONVERT_H

#include <cstdint>

// A converter for the current code page, or null when none can be made (then
// characters are not translated).
void *QEL_Os2OpenCharConverter();
void QEL_Os2CloseCharConverter(void *converter);
// One character of the code page; false when it does not convert.
bool QEL_Os2ConvertChar(void *converter, uint8_t ch, uint16_t *ucs);

#endif
