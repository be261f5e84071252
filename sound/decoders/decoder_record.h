/*
 * decoder_record.h - the private record a container decoder keeps in the
 * sample: made before its header is read, freed when the header is refused
 * or the sample closes.
 */
#ifndef VANTU_DECODERS_DECODER_RECORD_H
#define VANTU_DECODERS_DECODER_RECORD_H

#include <new>

#include "sound/core/decoder.h"

namespace vantu {

template <typename Record>
Record &RecordOf(Vantu_Sample *sample)
{
    return *static_cast<Record *>(sample->state->decoder_private);
}

// Makes the record and hands it to read_header (which stores a text when it
// refuses); on acceptance keeps it and marks the sample seekable.
template <typename Record, typename ReadHeader>
int OpenWithRecord(Vantu_Sample *sample, ReadHeader &&read_header)
{
    auto *record = new (std::nothrow) Record{};
    if (!record) {
        Vantu_SetThreadError("Out of memory");
        return 0;
    }
    if (!read_header(*record)) {
        delete record;
        return 0;
    }
    sample->state->decoder_private = record;
    sample->flags = VANTU_FLAG_CANSEEK;
    return 1;
}

template <typename Record>
void CloseRecord(Vantu_Sample *sample)
{
    delete &RecordOf<Record>(sample);
    sample->state->decoder_private = nullptr;
}

} // namespace vantu

#endif
