// Whole renders pinned to the bit: a song over every fixture patch (constant,
// envelope, loop, back-and-forth, reversed, 8-bit, tremolo) with pans, bends
// and more than eight voices at once, in several output formats and rates,
// and the two freepats songs where freepats is installed.  A routine made
// faster must leave every sample as it was; a deliberate change of the
// arithmetic updates the table.
#include <algorithm>

#include "tests/sound/midi/midi_test_util.h"
#include "tests/support/pcm_digest.h"

using namespace midi_test;

namespace {

// Seven channels, one a patch, each with its own pan; chords that overlap
// (up to 21 voices), pitch bends up and down, notes across the keyboard.
std::vector<uint8_t> every_patch_song()
{
    std::vector<uint8_t> t;
    for (int ch = 0; ch < 7; ++ch) {
        const uint8_t c = uint8_t(ch);
        const uint8_t setup[] = {0x00, uint8_t(0xC0 | c), c, 0x00, uint8_t(0xB0 | c), 0x0A, uint8_t(ch * 21),
                                 0x00, uint8_t(0xB0 | c), 0x07, 0x70};
        t.insert(t.end(), std::begin(setup), std::end(setup));
    }
    for (int step = 0; step < 24; ++step) {
        for (int ch = 0; ch < 7; ++ch) {
            const uint8_t note = uint8_t(30 + (step * 7 + ch * 11) % 70);
            const uint8_t on[] = {0x00, uint8_t(0x90 | ch), note, uint8_t(60 + ch * 9)};
            t.insert(t.end(), std::begin(on), std::end(on));
        }
        const uint16_t bend = uint16_t((step * 2731) & 0x3FFF);
        const uint8_t wheel[] = {0x10, uint8_t(0xE0 | (step % 7)), uint8_t(bend & 0x7F), uint8_t(bend >> 7)};
        t.insert(t.end(), std::begin(wheel), std::end(wheel));
        for (int ch = 0; ch < 7; ++ch) {
            if ((step + ch) % 3 != 0)
                continue;
            const uint8_t note = uint8_t(30 + (step * 7 + ch * 11) % 70);
            const uint8_t off[] = {0x08, uint8_t(0x80 | ch), note, 0x40};
            t.insert(t.end(), std::begin(off), std::end(off));
        }
    }
    const uint8_t quiet[] = {0x83, 0x00, 0xB0, 0x7B, 0x00};
    t.insert(t.end(), std::begin(quiet), std::end(quiet));
    return smf(0, 96, {t});
}

// Envelope notes held past their attack and decay (many blocks at their
// sustain level) while another channel's controls split the blocks every
// few hundred frames, then released one by one: the release steps must come
// at the control periods they always did.
std::vector<uint8_t> held_envelopes_song()
{
    std::vector<uint8_t> notes, controls;
    notes.reserve(64);
    controls.reserve(600);
    const auto add = [](std::vector<uint8_t> &t, std::initializer_list<uint8_t> ev) { t.insert(t.end(), ev); };
    add(notes, {0x00, 0xC1, 0x01, 0x00, 0xB1, 0x0A, 30});
    for (int n = 0; n < 6; ++n)
        add(notes, {20, 0x91, uint8_t(48 + 5 * n), uint8_t(70 + 9 * n)});
    for (int n = 0; n < 6; ++n)
        add(notes, {uint8_t(n == 0 ? 100 : 37), 0x81, uint8_t(48 + 5 * n), 0x40});
    add(notes, {0x7F, 0x81, 0x00, 0x00});
    add(controls, {0x00, 0xB0, 0x07, 100});
    for (int i = 0; i < 140; ++i)
        add(controls, {3, 0xB0, 0x0B, uint8_t(60 + i % 50)});
    return smf(1, 96, {notes, controls});
}

struct Pinned {
    const char *name;
    int freq;
    uint16_t format;
    uint8_t channels;
    size_t bytes;
    uint64_t digest;
};

uint64_t render_digest(midi_song *song, size_t &bytes)
{
    midi_set_amplification(song, 100);
    midi_start(song);
    const auto out = render_all(song, 5000);
    bytes = out.size();
    // A render that stays silent would pin nothing.
    EXPECT_GT(std::count_if(out.begin(), out.end(), [&](uint8_t b) { return b != out[0]; }), 1000);
    return qeltest::Digest(out.data(), out.size());
}

// Renders a song whole and compares it with its pin; a mismatch prints the
// table row that would pin what it renders now.
void expect_pinned(midi_song *song, const Pinned &p)
{
    size_t bytes = 0;
    const uint64_t digest = render_digest(song, bytes);
    EXPECT_EQ(bytes, p.bytes);
    EXPECT_EQ(digest, p.digest) << "now {\"" << p.name << "\", " << p.freq << ", 0x" << std::hex << p.format
                                << std::dec << ", " << int(p.channels) << ", " << bytes << ", 0x" << std::hex
                                << digest << "ull},";
}

class MidiPinned : public MidiFixture {};

TEST_F(MidiPinned, EveryPatchSongRendersToItsPinnedBytes)
{
    const Pinned pinned[] = {
        {"every patch, 44100 S16 stereo", 44100, 0x8010, 2, 1117200, 0x6d5dff717a4d4706ull},
        {"every patch, 22050 U8 mono", 22050, 0x8, 1, 139650, 0x81e1941850659bd6ull},
        {"every patch, 48000 S16MSB stereo", 48000, 0x9010, 2, 1216000, 0x46a23b2a3b94f74full},
        {"every patch, 11025 S16 mono", 11025, 0x8010, 1, 139650, 0x6e64da0823c634bbull},
        {"every patch, 32000 U16 stereo", 32000, 0x10, 2, 810664, 0x39717250de03798dull},
    };
    for (const Pinned &p : pinned) {
        SCOPED_TRACE(p.name);
        MemSong song(every_patch_song(), spec(p.freq, p.format, p.channels));
        ASSERT_TRUE(song);
        expect_pinned(song.get(), p);
    }
}

TEST_F(MidiPinned, HeldEnvelopesRenderToTheirPinnedBytes)
{
    const Pinned pinned[] = {
        {"held envelopes, 44100 S16 stereo", 44100, 0x8010, 2, 470400, 0xdaf6662f3b0c99dcull},
        {"held envelopes, 22050 S16 mono", 22050, 0x8010, 1, 117600, 0xdd4d7a3456185cbdull},
    };
    for (const Pinned &p : pinned) {
        SCOPED_TRACE(p.name);
        MemSong song(held_envelopes_song(), spec(p.freq, p.format, p.channels));
        ASSERT_TRUE(song);
        expect_pinned(song.get(), p);
    }
}

using MidiPinnedFreepats = FreepatsFixture;

TEST_F(MidiPinnedFreepats, SongsRenderToTheirPinnedBytes)
{
    const Pinned pinned[] = {
        {"dense.mid", 44100, 0x8010, 2, 2821664, 0x638bd4bd102e0fbcull},
        {"freepats_song.mid", 44100, 0x8010, 2, 2822400, 0x841f2335a1853a7full},
        {"dense.mid", 22050, 0x8010, 1, 705416, 0xf75513f997c17507ull},
    };
    for (const Pinned &p : pinned) {
        SCOPED_TRACE(p.name);
        Song song(data_dir() + "/" + p.name, spec(p.freq, p.format, p.channels));
        ASSERT_TRUE(song);
        expect_pinned(song.get(), p);
    }
}

} // namespace
