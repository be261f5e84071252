/*
 * font_stream.cpp - lets FreeType read a font through a qel12 byte stream.
 *
 * Depends on FreeType's stream record and qel12's QEL_RWops.  The font may
 * start anywhere in the source: FreeType's offsets count from that start, and
 * the size is what lies between it and the end.  Streams carry 32-bit offsets,
 * so a position beyond that range is a failed seek.
 */
#include "font/font_stream.h"

#include <climits>

namespace {

bool SeekSource(QEL_RWops *source, int64_t position) {
    if (position < 0 || position > INT_MAX) {
        return false;
    }
    return source->seek(source, static_cast<int>(position), QEL_RW_SEEK_SET) == position;
}

}  // namespace

unsigned long KRT_StreamReadCallback(FT_Stream stream, unsigned long offset, unsigned char *buffer,
                                     unsigned long count) {
    auto *font_stream = reinterpret_cast<KRT_FontStream *>(stream);
    QEL_RWops *source = font_stream->source;
    bool sought = offset <= static_cast<unsigned long>(INT_MAX) &&
                  SeekSource(source, font_stream->start + static_cast<int64_t>(offset));
    if (count == 0) {
        return sought ? 0 : 1;
    }
    if (!sought) {
        return 0;
    }
    // A stream may hand over less than asked for (a pipe, a custom reader);
    // FreeType takes a short answer as failure, so keep asking until it stops.
    unsigned long done = 0;
    while (done < count) {
        unsigned long chunk = count - done;
        if (chunk > static_cast<unsigned long>(INT_MAX)) {
            chunk = INT_MAX;
        }
        int got = source->read(source, buffer + done, 1, static_cast<int>(chunk));
        if (got <= 0) {
            break;
        }
        done += static_cast<unsigned long>(got);
    }
    return done;
}

bool KRT_InitFontStream(KRT_FontStream *stream, QEL_RWops *source, int64_t start) {
    stream->source = source;
    stream->start = start;
    stream->rec.descriptor.pointer = source;
    stream->rec.read = KRT_StreamReadCallback;
    stream->rec.pos = 0;
    if (source->seek(source, 0, QEL_RW_SEEK_END) < 0) {
        return false;
    }
    int end = source->seek(source, 0, QEL_RW_SEEK_CUR);
    if (end < start || !SeekSource(source, start)) {
        return false;
    }
    stream->rec.size = static_cast<unsigned long>(end - start);
    return true;
}
