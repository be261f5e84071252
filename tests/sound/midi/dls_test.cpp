// The DLS reader: the chunk tree and index of a small collection, instrument
// lookup and conversion, refused files, and damaged collections.
#include <random>

#include "sound/midi/dls_reader.h"
#include "sound/support/sound_test_support.h"
#include "tests/sound/midi/midi_test_util.h"

using namespace midi_test;

namespace {

// A null pointer never reaches dls_free here, because unique_ptr calls its deleter only for a
// pointer that is set. A refused load therefore needs no clean-up.
struct DlsFreed {
    void operator()(dls_collection *d) const { dls_free(d); }
};
using Collection = std::unique_ptr<dls_collection, DlsFreed>;

// Returns an empty pointer when dls_load refuses the bytes. The stream is closed before returning,
// and callers pass temporary vectors, so the collection has to stay usable after both are gone.
Collection load(const std::vector<uint8_t> &bytes)
{
    QEL_RWops *rw = QEL_RWFromConstMem(bytes.data(), int(bytes.size()));
    Collection d(dls_load(rw));
    rw->close(rw);
    return d;
}

class Dls : public MidiFixture {};

TEST_F(Dls, IndexesTheCollection)
{
    Collection d = load(read_file(data_dir() + "/test.dls"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->name, "qel test collection");
    EXPECT_EQ(d->copyright, "none");
    ASSERT_EQ(d->instruments.size(), 4u);
    EXPECT_EQ(d->instruments[0].name, "Sine");
    EXPECT_EQ(d->instruments[0].region.size(), 2u);
    EXPECT_EQ(d->instruments[0].art.size(), 5u);
    // The top bit marks a drum instrument and the bank number sits from bit 8 up: bank 5 gives
    // 0x80000500. The lookup of drums 1, bank 5, program 36 in the next test depends on this
    // split.
    EXPECT_EQ(d->instruments[2].bank, 0x80000000u | (5 << 8));
    ASSERT_EQ(d->waves.size(), 3u);
    // The wave after an odd-sized chunk is found at its padded place.
    EXPECT_EQ(d->waves[1].length, 4000u);
    EXPECT_EQ(d->waves[2].samples_per_sec, 11025u);
    EXPECT_EQ(d->instruments[0].region[0].wsmp.loop_start, 1000u);
    EXPECT_EQ(d->instruments[0].region[0].wsmp.loop_length, 500u);
}

TEST_F(Dls, InstrumentsBecomeSynthesizerInstruments)
{
    const auto bytes = read_file(data_dir() + "/f0_notes.mid");
    Collection d = load(read_file(data_dir() + "/test.dls"));
    ASSERT_TRUE(d);
    QEL_RWops *rw = QEL_RWFromConstMem(bytes.data(), int(bytes.size()));
    const QEL_AudioSpec s = spec();
    midi_song *song = midi_open_song_with_dls(rw, d.get(), &s);
    ASSERT_NE(song, nullptr);
    // The song's program 0 came from the collection, not from const.pat.
    const midi_instrument *sine = song->tonebank[0]->instrument[0];
    ASSERT_NE(sine, nullptr);
    ASSERT_EQ(sine->samples, 2);
    const midi_sample &a = sine->sample[0];
    // Positions carry 12 fraction bits, so sample 1000 is stored as 4096000. The file gives a loop
    // start and a length, while the synthesizer wants an end: 1000 + 500 = 1500.
    EXPECT_EQ(a.loop_start, 1000 << 12);
    EXPECT_EQ(a.loop_end, 1500 << 12);
    EXPECT_EQ(a.data_length, 2000 << 12);
    EXPECT_EQ(a.sample_rate, 22050);
    // Frequencies are in thousandths of a hertz: 261626 is middle C, key 60. The region itself
    // ends one key lower, at 59.
    EXPECT_EQ(a.root_freq, 261626);
    EXPECT_EQ(a.high_freq, midi_freq_table[59]);
    EXPECT_TRUE(a.modes & MIDI_MODE_ENVELOPE);
    EXPECT_EQ(a.envelope_offset[2], 125 << 22);  // sustain 50 %
    EXPECT_EQ(a.panning, 63);
    // With 2000 samples the last one has index 1999, so this reads the extra zero kept just past
    // the end.
    EXPECT_EQ(a.data[2000], 0);

    // Only whether name is null is checked. The text tells the reader which instrument is meant
    // and is not compared with the result.
    struct Case {
        int drums, bank, program;
        const char *name;  // null: none
        int samples;
    };
    const Case cases[] = {
        {1, 5, 36, "Kick", 1},
        {0, 0, 5, "Other bank", 1},  // bank 0 falls back to any bank
        {0, 3, 5, nullptr, 0},       // other banks do not
        {1, 0, 5, nullptr, 0},
        {0, 0, 9, nullptr, 0},       // its only region names a missing wave
    };
    for (const Case &c : cases) {
        midi_instrument *ip = dls_instrument_to_midi(song, c.drums, c.bank, c.program);
        EXPECT_EQ(ip != nullptr, c.name != nullptr) << c.program;
        if (ip) {
            EXPECT_EQ(ip->samples, c.samples);
            EXPECT_FALSE(ip->sample[0].modes & MIDI_MODE_ENVELOPE);
            EXPECT_EQ(ip->sample[0].panning, 63);
        }
        // Each converted instrument belongs to the caller, not to the song. The call stands
        // outside the if, so it also receives null for the lookups that find nothing.
        midi_free_instrument(ip);
    }
    // It plays.
    midi_start(song);
    // 4000 bytes hold 2000 sixteen-bit values, and one that is not zero is enough to pass.
    std::vector<uint8_t> buf(4000);
    ASSERT_EQ(midi_render(song, buf.data(), 4000), 4000);
    const auto pcm = as_s16(buf);
    EXPECT_TRUE(std::any_of(pcm.begin(), pcm.end(), [](int16_t v) { return v != 0; }));
    midi_close_song(song);
    rw->close(rw);
    // Without a collection nothing comes from DLS.
    Song plain(data_dir() + "/f0_notes.mid");
    EXPECT_EQ(dls_instrument_to_midi(plain.get(), 0, 0, 0), nullptr);
}

// The texts go to the sound library's error of this thread, which keeps
// them while the library runs.
class DlsRefusals : public vantu_test::LibraryTest {};

TEST_F(DlsRefusals, FilesSayWhy)
{
    struct Case {
        std::vector<uint8_t> bytes;
        const char *error;
    };
    auto good = read_file(data_dir() + "/test.dls");
    auto huge = good;
    // Bytes 4 to 7 are the little-endian RIFF length. They become 0x7FFFFFFF, the largest positive
    // 32-bit value and far more than the data that follows.
    huge[4] = huge[5] = huge[6] = 0xFF;
    huge[7] = 0x7F;
    const Case cases[] = {
        {{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'D', 'L', 'S', ' '}, "Not a RIFF file"},
        {read_file(data_dir() + "/f0_notes.mid"), "Not a RIFF file"},
        {{}, "Not a RIFF file"},
        {std::vector<uint8_t>(good.begin(), good.begin() + 100), "I/O error"},
        {huge, "I/O error"},
    };
    for (const Case &c : cases) {
        // Clearing first keeps the text of the previous case from satisfying this one, since
        // several cases expect the same words.
        Vantu_ClearError();
        EXPECT_FALSE(load(c.bytes));
        EXPECT_STREQ(Vantu_GetError(), c.error);
    }
}

TEST_F(Dls, DamagedCollectionsNeverReadOutside)
{
    const auto good = read_file(data_dir() + "/test.dls");
    const auto midi = read_file(data_dir() + "/f0_notes.mid");
    // The fixed seed gives the same damage on every run, so a failing round can be repeated.
    std::mt19937 rng(8);
    for (int round = 0; round < 300; ++round) {
        auto bytes = good;
        // Rounds cycle through 1 to 8 changed bytes: round 0 changes one, round 7 eight, round 8
        // one again. A byte may be hit twice or receive its old value.
        const int flips = 1 + round % 8;
        for (int i = 0; i < flips; ++i)
            bytes[12 + rng() % (bytes.size() - 12)] = uint8_t(rng());
        // Keep the outer length honest so the damage reaches the index.
        Collection d = load(bytes);
        // Refusal is an accepted outcome. A collection that does load must still let the song open
        // and survive the lookups below, whose results are not checked.
        if (!d)
            continue;
        QEL_RWops *rw = QEL_RWFromConstMem(midi.data(), int(midi.size()));
        const QEL_AudioSpec s = spec();
        midi_song *song = midi_open_song_with_dls(rw, d.get(), &s);
        ASSERT_NE(song, nullptr);
        for (int p = 0; p < 16; ++p)
            for (int drums = 0; drums < 2; ++drums)
                midi_free_instrument(dls_instrument_to_midi(song, drums, 0, p));
        // The song was opened with a plain pointer to the collection, so it is closed while d
        // still holds it.
        midi_close_song(song);
        rw->close(rw);
    }
}

TEST_F(Dls, PrintersShowTheTreeAndTheCollection)
{
    Collection d = load(read_file(data_dir() + "/test.dls"));
    ASSERT_TRUE(d);
    testing::internal::CaptureStdout();
    // Both printers write to standard output, so they run between starting and ending the capture.
    // The leading spaces searched for below show that nested chunks are indented.
    dls_print_chunks(d->chunk);
    dls_print_collection(d.get());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("RIFF DLS "), std::string::npos);
    EXPECT_NE(out.find("    LIST rgn "), std::string::npos);
    EXPECT_NE(out.find("EG1_ATTACKTIME"), std::string::npos);
    EXPECT_NE(out.find("Instrument 2: Kick"), std::string::npos);
}

}  // namespace
