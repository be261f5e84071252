/*
 * mp3_error.cpp - stores the MP3 decoder's texts through the sound library's
 * per-thread error (Vantu_SetThreadError keeps at most 127 characters).
 */
#include "sound/mp3/mp3_error.h"

#include <cstdarg>
#include <cstdio>

#include "sound/core/decoder.h"

void mp3_error(const char *format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Vantu_SetThreadError(text);
}
