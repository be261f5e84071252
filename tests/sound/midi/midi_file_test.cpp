// The MIDI file reader: timing of events from tempo and division, the three
// formats, running status, skipped meta and system-exclusive data, the
// clean-up of bank and program changes, and refused files.
#include "tests/sound/midi/midi_test_util.h"

using namespace midi_test;

namespace {

class MidiFile : public MidiFixture {};

std::vector<int32_t> note_on_times(const midi_song *song, int channel = -1)
{
    std::vector<int32_t> t;
    for (const midi_event &e : events_of(song, MIDI_EV_NOTEON))
        if (e.b && (channel < 0 || e.channel == channel))
            t.push_back(e.time);
    return t;
}

TEST_F(MidiFile, NotesLandAtTheSampleTempoAndDivisionGive)
{
    struct Case {
        const char *file;
        std::vector<int32_t> onsets;
    };
    // 480 ticks per quarter at 500000 us and 44100 Hz: 45.9375 samples a tick.
    const Case cases[] = {
        {"f0_notes.mid", {0, 22050}},
        {"late_start.mid", {0, 22050}},                  // rests before the first note are dropped
        {"tempo_change.mid", {0, 22050, 33075}},         // the new tempo rules only after its tick
        {"smpte.mid", {0, 22050}},                       // 25 × 40 ticks a second, tempo ignored
        {"sysex_meta.mid", {0, 22050}},
        {"f2_patterns.mid", {0, 22050}},                 // the second pattern follows the first
    };
    for (const Case &c : cases) {
        Song song(data_dir() + "/" + c.file);
        ASSERT_TRUE(song) << c.file;
        EXPECT_EQ(note_on_times(song.get()), c.onsets) << c.file;
        const midi_event &end = song->events[song->event_count - 1];
        EXPECT_EQ(end.type, MIDI_EV_EOT) << c.file;
    }
}

TEST_F(MidiFile, RunningStatusAndVelocityZero)
{
    Song song(data_dir() + "/f0_notes.mid");
    ASSERT_TRUE(song);
    const auto ons = events_of(song.get(), MIDI_EV_NOTEON);
    ASSERT_EQ(ons.size(), 3u);
    // The last note-on came under running status with velocity 0.
    EXPECT_EQ(ons[2].a, 60);
    EXPECT_EQ(ons[2].b, 0);
    EXPECT_EQ(ons[2].time, 33075);
    EXPECT_EQ(song->events[song->event_count - 1].time, 33075);
}

TEST_F(MidiFile, FormatOneMergesTracksLaterTrackFirstAtEqualTimes)
{
    Song song(data_dir() + "/f1_tracks.mid");
    ASSERT_TRUE(song);
    const auto ons = events_of(song.get(), MIDI_EV_NOTEON);
    ASSERT_EQ(ons.size(), 2u);
    EXPECT_EQ(ons[0].time, 0);
    EXPECT_EQ(ons[1].time, 0);
    EXPECT_EQ(ons[0].channel, 1);
    EXPECT_EQ(ons[1].channel, 0);
    // Both programs were marked and loaded.
    EXPECT_NE(song->tonebank[0]->instrument[0], nullptr);
    EXPECT_NE(song->tonebank[0]->instrument[1], nullptr);
}

TEST_F(MidiFile, BrokenFilesAreRefused)
{
    for (const char *f : {"truncated.mid", "no_eot.mid", "format3.mid", "short_header.mid", "not_mtrk.mid",
                          "varlen5.mid", "zero_division.mid", "riff.mid"}) {
        Song song(data_dir() + "/bad/" + f);
        EXPECT_FALSE(song) << f;
    }
    const std::vector<uint8_t> empty;
    MemSong none(empty);
    EXPECT_FALSE(none);
    // Every cut of a good file short of its last track's end is refused.
    const auto good = read_file(data_dir() + "/f0_notes.mid");
    for (size_t n = 0; n + 1 < good.size(); ++n) {
        MemSong cut(std::vector<uint8_t>(good.begin(), good.begin() + n));
        EXPECT_FALSE(cut) << n;
    }
}

TEST_F(MidiFile, RedundantBankAndProgramChangesAreDropped)
{
    MemSong song(smf(0, 96, {{
        0x00, 0xC0, 0x02,        // program 2
        0x00, 0xC0, 0x02,        // the same again: dropped
        0x00, 0xB0, 0x00, 0x05,  // bank 5 does not exist: bank 0, the current one: dropped
        0x00, 0xC9, 0x05,        // drum set 5 on channel 10 does not exist: set 0, current: dropped
        0x00, 0x90, 0x3C, 0x64,
        0x00, 0x99, 0x24, 0x64,  // a drum note marks drum set 0's slot 36
        0x10, 0xC0, 0x03,        // program 3: kept
        0x00, 0x90, 0x3E, 0x64,
    }}));
    ASSERT_TRUE(song);
    const auto programs = events_of(song.get(), MIDI_EV_PROGRAM);
    ASSERT_EQ(programs.size(), 2u);
    EXPECT_EQ(programs[0].a, 2);
    EXPECT_EQ(programs[1].a, 3);
    EXPECT_TRUE(events_of(song.get(), MIDI_EV_TONE_BANK).empty());
    EXPECT_NE(song->tonebank[0]->instrument[2], nullptr);   // pingpong
    EXPECT_NE(song->tonebank[0]->instrument[3], nullptr);   // reverse
    EXPECT_NE(song->drumset[0]->instrument[36], nullptr);   // click
    EXPECT_EQ(song->tonebank[0]->instrument[0], nullptr);   // never needed
}

TEST_F(MidiFile, ControllersBecomeEvents)
{
    MemSong song(smf(0, 96, {{
        0x00, 0xB0, 101, 0, 0x00, 0xB0, 100, 0, 0x00, 0xB0, 6, 12,       // bend range 12
        0x00, 0xB0, 101, 127, 0x00, 0xB0, 100, 127, 0x00, 0xB0, 6, 40,   // null parameter: back to 2
        0x00, 0xB0, 99, 0, 0x00, 0xB0, 98, 0, 0x00, 0xB0, 6, 30,         // non-registered: nothing
        0x00, 0xB0, 7, 100, 0x00, 0xB0, 10, 20, 0x00, 0xB0, 11, 90, 0x00, 0xB0, 64, 127,
        0x00, 0xB0, 32, 1,                                               // bank LSB 1: ignored
        0x00, 0xB0, 120, 0, 0x00, 0xB0, 121, 0, 0x00, 0xB0, 123, 0,
        0x00, 0xE0, 0x00, 0x40,                                          // pitch wheel centre
        0x00, 0xA0, 0x3C, 0x20,                                          // key pressure
        0x00, 0xD0, 0x10,                                                // channel pressure: ignored
        0x00, 0x90, 0x3C, 0x64,
    }}));
    ASSERT_TRUE(song);
    std::vector<std::pair<int, int>> got;
    for (int i = 1; i < song->event_count - 1; ++i)
        got.emplace_back(song->events[i].type, song->events[i].a);
    const std::vector<std::pair<int, int>> want = {
        {MIDI_EV_PITCH_SENS, 12}, {MIDI_EV_PITCH_SENS, 2}, {MIDI_EV_MAINVOLUME, 100}, {MIDI_EV_PAN, 20},
        {MIDI_EV_EXPRESSION, 90}, {MIDI_EV_SUSTAIN, 127}, {MIDI_EV_ALL_SOUNDS_OFF, 0},
        {MIDI_EV_RESET_CONTROLLERS, 0}, {MIDI_EV_ALL_NOTES_OFF, 0}, {MIDI_EV_PITCHWHEEL, 0},
        {MIDI_EV_KEYPRESSURE, 0x3C}, {MIDI_EV_NOTEON, 0x3C}};
    EXPECT_EQ(got, want);
}

TEST_F(MidiFile, LongestVariableLengthNumbersAndOddTempoLengths)
{
    // A four-byte delta (the longest allowed) and a tempo event whose length
    // says 4: the extra byte is skipped and the next event reads cleanly.
    MemSong song(smf(0, 96, {{
        0x00, 0x90, 0x3C, 0x64,
        0x81, 0x80, 0x80, 0x00, 0x80, 0x3C, 0x00,
        0x00, 0xFF, 0x51, 0x04, 0x07, 0xA1, 0x20, 0x99,
        0x00, 0x90, 0x3E, 0x64,
    }}));
    ASSERT_TRUE(song);
    const auto ons = events_of(song.get(), MIDI_EV_NOTEON);
    ASSERT_EQ(ons.size(), 2u);
    EXPECT_EQ(ons[1].a, 0x3E);
    // 2^21 ticks of 1/96 quarter at 0.5 s: 2^21 × 44100 × 0.5 / 96 samples.
    EXPECT_EQ(ons[1].time, int32_t(int64_t(1 << 21) * 44100 / 2 / 96));
}

TEST_F(MidiFile, VeryLongSongsSaturateInsteadOfWrapping)
{
    // 16 deltas of 2^28 - 1 ticks at one tick a quarter: far past 2^31 samples.
    std::vector<uint8_t> body = {0x00, 0x90, 0x3C, 0x64};
    for (int i = 0; i < 16; ++i) {
        const uint8_t ev[] = {0xFF, 0xFF, 0xFF, 0x7F, 0x80, 0x3C, 0x00};
        body.insert(body.end(), std::begin(ev), std::end(ev));
    }
    MemSong song(smf(0, 1, {body}));
    ASSERT_TRUE(song);
    for (int i = 1; i < song->event_count; ++i)
        EXPECT_GE(song->events[i].time, song->events[i - 1].time);
    EXPECT_EQ(song->events[song->event_count - 1].time, INT32_MAX);
}

TEST(MidiFileDefault, LeadingProgramChangeToZeroIsKeptWithADefaultInstrument)
{
    TempDir tmp;
    write_file(tmp.file("qelmidi.cfg"), "dir " + data_dir() + "/patches\ndefault split\nbank 0\n0 const amp=100\n");
    ScopedDir in(tmp.path());
    midi_reset_reader_state();
    ASSERT_EQ(midi_init(), 0);
    {
        MemSong song(smf(0, 96, {{0x00, 0x90, 0x3C, 0x64, 0x60, 0xC0, 0x00, 0x00, 0x90, 0x3E, 0x64}}));
        ASSERT_TRUE(song);
        EXPECT_EQ(song->default_program, -1);
        ASSERT_NE(song->default_instrument, nullptr);
        EXPECT_EQ(song->default_instrument->samples, 2);
        const auto programs = events_of(song.get(), MIDI_EV_PROGRAM);
        ASSERT_EQ(programs.size(), 1u);
        EXPECT_EQ(programs[0].a, 0);
        EXPECT_NE(song->tonebank[0]->instrument[0], nullptr);

        // The first note plays the default instrument, the second program 0.
        std::vector<uint8_t> buf(4 * 100);
        midi_start(song.get());
        ASSERT_EQ(midi_render(song.get(), buf.data(), int(buf.size())), int(buf.size()));
        EXPECT_EQ(song->voice[0].sample, &song->default_instrument->sample[1]);
    }
    midi_shutdown();
}

}  // namespace
