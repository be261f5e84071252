// The error holder of the MPEG player's objects.
#include "sound/mpeg/mpeg_errortext.h"

#include <cstdarg>
#include <cstdio>

void MPEGerrortext::SetText(const char *format, ...)
{
    // Withdraw the old text first: a reader on another thread then sees
    // either no error or the finished new text, never a half-written one.
    error_.store(nullptr, std::memory_order_release);
    va_list args;
    va_start(args, format);
    std::vsnprintf(text_, sizeof text_, format, args);
    va_end(args);
    error_.store(text_, std::memory_order_release);
}

bool MPEGerrortext::TakeErrorFrom(const MPEGerrortext &other)
{
    const char *text = other.TheError();
    if (!text)
        return false;
    SetText("%s", text);
    return true;
}

void MPEGerrortext::ClearError()
{
    error_.store(nullptr, std::memory_order_release);
    text_[0] = '\0';
}
