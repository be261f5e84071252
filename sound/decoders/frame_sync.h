/*
 * frame_sync.h - the test both MPEG adapters use to recognise MPEG audio:
 * anything named "MP3", or data whose first two bytes are a frame sync (0xFF,
 * then a byte with its top four bits set).  A refusal stores the adapter's
 * text under its own prefix.
 */
#ifndef VANTU_DECODERS_FRAME_SYNC_H
#define VANTU_DECODERS_FRAME_SYNC_H

#include <cstdio>

#include "sound/core/decoder.h"
#include "sound/core/stream_io.h"

namespace vantu {

// True when the adapter named by prefix takes the data; the stream is then
// where it was.
inline bool FrameSyncOrMp3(QEL_RWops *stream, const char *extension, const char *prefix)
{
    if (Vantu_CompareNoCase(extension, "MP3") == 0)
        return true;
    char text[64];
    uint8_t magic[2];
    if (io::Read(stream, magic, 1, 2) != 2) {
        std::snprintf(text, sizeof text, "%s: Could not read MP3 magic.", prefix);
        Vantu_SetThreadError(text);
        return false;
    }
    if (magic[0] != 0xFF || (magic[1] & 0xF0) != 0xF0) {
        std::snprintf(text, sizeof text, "%s: Not an MP3 stream.", prefix);
        Vantu_SetThreadError(text);
        return false;
    }
    stream->seek(stream, -2, QEL_RW_SEEK_CUR);
    return true;
}

} // namespace vantu

#endif
