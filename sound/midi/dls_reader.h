/*
 * dls_reader.h - DLS (levels 1 and 2) collections: the RIFF chunk tree, the
 * indexed collection, and the conversion of one instrument into a synthesizer
 * instrument.  Nothing in the library loads a collection; a caller that does
 * passes it to midi_open_song_with_dls.  Failures store a text as the sound
 * library's error of the calling thread ("Not a RIFF file", "Out of memory",
 * "I/O error"), kept while the library runs.
 */
#ifndef QEL_SOUND_MIDI_DLS_READER_H
#define QEL_SOUND_MIDI_DLS_READER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qel_rwops.h"

struct midi_song;
struct midi_instrument;

struct riff_chunk {
    uint32_t magic = 0;
    uint32_t length = 0;     // bytes of data (after the list type for lists)
    uint32_t subtype = 0;    // list type of "RIFF" and "LIST" chunks
    const uint8_t *data = nullptr;
    riff_chunk *child = nullptr;
    riff_chunk *next = nullptr;
};

struct dls_connection {
    uint16_t source, control, destination, transform;
    int32_t scale;
};

struct dls_sample_header {  // "wsmp"
    uint16_t unity_note = 60;
    int16_t fine_tune = 0;
    int32_t attenuation = 0;
    uint32_t options = 0;
    uint32_t loops = 0;
    uint32_t loop_type = 0, loop_start = 0, loop_length = 0;  // the first loop
    bool present = false;
};

struct dls_region {
    uint16_t key_low = 0, key_high = 0, vel_low = 0, vel_high = 0, options = 0, key_group = 0;
    uint16_t link_options = 0, phase_group = 0;
    uint32_t channel = 0, table_index = 0;
    dls_sample_header wsmp;
    std::vector<dls_connection> art;
};

struct dls_instrument {
    std::string name;
    uint32_t regions = 0, bank = 0, program = 0;
    std::vector<dls_region> region;
    std::vector<dls_connection> art;
};

struct dls_wave {
    uint16_t format_tag = 0, channels = 0;
    uint32_t samples_per_sec = 0;
    uint16_t bits_per_sample = 0;
    const uint8_t *data = nullptr;
    uint32_t length = 0;
    dls_sample_header wsmp;
};

struct dls_collection {
    std::vector<uint8_t> image;             // the whole "RIFF" chunk's data
    std::vector<std::unique_ptr<riff_chunk>> nodes;
    riff_chunk *chunk = nullptr;            // the top node
    std::vector<dls_instrument> instruments;
    std::vector<uint32_t> cues;
    std::vector<dls_wave> waves;
    std::string name, artist, copyright, comments;
};

dls_collection *dls_load(QEL_RWops *src);
void dls_free(dls_collection *data);
midi_instrument *dls_instrument_to_midi(midi_song *song, int drums, int bank, int program);

// Diagnostics on the standard output stream.
void dls_print_chunks(const riff_chunk *chunk);
void dls_print_collection(const dls_collection *data);

#endif
