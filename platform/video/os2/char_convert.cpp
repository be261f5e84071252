/*
 * char_convert.cpp - characters of the current code page to UCS-2 through
 * the system's conversion objects, one character at a time.
 */
#include "platform/video/os2/char_convert.h"

#include "os2/uconv.h"

void *QEL_Os2OpenCharConverter()
{
    // An empty code-set name is the process's current code page.
    const UniChar current[1] = {0};
    UconvObject object = nullptr;
    return UniCreateUconvObject(current, &object) == ULS_SUCCESS ? object : nullptr;
}

void QEL_Os2CloseCharConverter(void *converter)
{
    if (converter != nullptr)
        UniFreeUconvObject(static_cast<UconvObject>(converter));
}

bool QEL_Os2ConvertChar(void *converter, uint8_t ch, uint16_t *ucs)
{
    char in[2] = {static_cast<char>(ch), 0};
    UniChar out[8] = {};
    void *in_at = in;
    UniChar *out_at = out;
    size_t in_left = sizeof in, out_left = 8, substitutions = 0;
    if (UniUconvToUcs(static_cast<UconvObject>(converter), &in_at, &in_left, &out_at, &out_left, &substitutions) !=
        ULS_SUCCESS)
        return false;
    *ucs = out[0];
    return true;
}
