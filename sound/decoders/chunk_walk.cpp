// Chunk walking for RIFF and IFF files (see chunk_walk.h).  Depends only on
// qel12's streams through the checked readers.
#include "sound/decoders/chunk_walk.h"

#include <algorithm>
#include <cstring>

#include "sound/core/stream_io.h"

namespace vantu {

namespace {

// Steps from chunk to chunk by id and size until the wanted id turns up. FindChunk reads each
// header and asks ChunkEnd where the next one starts; for odd sizes ChunkEnd uses KnownIdAt to
// look for a listed id. The lists thus only settle the padding question, and an unlisted chunk is
// still skipped normally.
constexpr const char *kRiffIds[] = {"fmt ", "data", "fact", "LIST", "JUNK", "cue ", "smpl", "inst", "PEAK",
                                    "bext", "id3 ", "ID3 ", "plst", "labl", "note", "ltxt", "iXML", "ds64",
                                    "wavl", "slnt", "acid", "strc", "DISP", "PAD "};
constexpr const char *kIffIds[] = {"COMM", "SSND", "FVER", "MARK", "INST", "MIDI", "AESD", "APPL", "COMT",
                                   "NAME", "AUTH", "(c) ", "ANNO", "ID3 ", "CHAN", "PAD "};

bool KnownIdAt(QEL_RWops *rw, const ChunkFormat &format, int64_t position)
{
    char tag[4];
    if (!io::SeekTo(rw, position) || !io::ReadTag(rw, tag))
        return false;
    return std::any_of(format.known_ids.begin(), format.known_ids.end(),
                       [&](const char *id) { return std::memcmp(tag, id, 4) == 0; });
}

} // namespace

const ChunkFormat kRiffChunks{false, kRiffIds};
const ChunkFormat kIffChunks{true, kIffIds};

int64_t ChunkEnd(QEL_RWops *rw, const ChunkFormat &format, int64_t data_start, uint32_t size)
{
    const int64_t unpadded = data_start + size;
    if ((size & 1) == 0)
        return unpadded;
    // With data at 100 and size 5, the candidates are 105 and 106. Both probes move the stream, so
    // its position is saved first and restored afterwards.
    const int here = io::Tell(rw);
    const bool take_unpadded = KnownIdAt(rw, format, unpadded) && !KnownIdAt(rw, format, unpadded + 1);
    if (here >= 0)
        io::SeekTo(rw, here);
    return take_unpadded ? unpadded : unpadded + 1;
}

bool FindChunk(QEL_RWops *rw, const ChunkFormat &format, const char *id)
{
    for (;;) {
        char tag[4];
        if (!io::ReadTag(rw, tag))
            return false;
        if (std::memcmp(tag, id, 4) == 0)
            return true;
        uint32_t size;
        if (!(format.big_endian_sizes ? io::ReadBE32(rw, size) : io::ReadLE32(rw, size)))
            return false;
        const int data_start = io::Tell(rw);
        if (data_start < 0)
            return false;
        // The end is kept in 64 bits, so a huge size makes SeekTo fail and ends the search rather
        // than wrapping to an earlier position.
        const int64_t next = ChunkEnd(rw, format, data_start, size);
        if (!io::SeekTo(rw, next))
            return false;
    }
}

} // namespace vantu
