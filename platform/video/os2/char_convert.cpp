/*
 * char_convert.cpp - characters of the current code page to UCS-2.  The
 * system's conversion objects are not offered here yet, so no converter is
 * made and key events carry no characters.
 */
#include "platform/video/os2/char_convert.h"

void *QEL_Os2OpenCharConverter() { return nullptr; }
void QEL_Os2CloseCharConverter(void *) {}
bool QEL_Os2ConvertChar(void *, uint8_t, uint16_t *) { return false; }
