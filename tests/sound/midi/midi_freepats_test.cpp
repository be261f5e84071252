// Songs played with Debian's freepats through the configuration the project
// ships (data/qelmidi.cfg).  Skipped where freepats is not installed.
#include <algorithm>

#include "tests/sound/midi/midi_test_util.h"

using namespace midi_test;

namespace {

using MidiFreepats = FreepatsFixture;

TEST_F(MidiFreepats, SongRendersToItsEndAndAgainAfterRewind)
{
    Song song(data_dir() + "/freepats_song.mid");
    ASSERT_TRUE(song);
    EXPECT_NE(song->tonebank[0]->instrument[0], nullptr);   // piano
    EXPECT_NE(song->tonebank[0]->instrument[32], nullptr);  // bass
    EXPECT_NE(song->drumset[0]->instrument[36], nullptr);   // kick
    midi_set_amplification(song.get(), 100);
    midi_start(song.get());
    const auto first = render_all(song.get());
    // 32 quarters of half a second.
    EXPECT_NEAR(double(first.size()) / 4 / 44100, 16.0, 0.1);
    const auto pcm = as_s16(first);
    // 64 bits are needed: 16 s of stereo is about 1.4 million samples, each square up to 2^30.
    int64_t energy = 0;
    int peak = 0;
    for (int16_t s : pcm) {
        energy += int64_t(s) * s;
        peak = std::max(peak, std::abs(int(s)));
    }
    // Mean squares are compared, so no root is taken: this asks for an RMS above 100.
    EXPECT_GT(energy / int64_t(pcm.size()), 100 * 100);  // well above silence
    EXPECT_GT(peak, 4000);
    // Starting again must clear whatever the first render left behind, or the bytes differ.
    midi_start(song.get());
    EXPECT_EQ(render_all(song.get()), first);
}

TEST_F(MidiFreepats, DenseSongKeepsAllVoicesBusy)
{
    Song song(data_dir() + "/dense.mid");
    ASSERT_TRUE(song);
    midi_start(song.get());
    std::vector<uint8_t> buf(4096 * 4);
    int busiest = 0;
    // Voices are counted only between calls, every 4096 frames, so a shorter peak can go unseen.
    while (midi_render(song.get(), buf.data(), int(buf.size())) > 0) {
        int busy = 0;
        for (int i = 0; i < song->voices; ++i)
            busy += song->voice[i].status != MIDI_VOICE_FREE;
        busiest = std::max(busiest, busy);
    }
    EXPECT_EQ(busiest, 32);
    // With every voice taken, a new note either steals one (cut) or is dropped (lost); either
    // proves the overload.
    EXPECT_GT(song->cut_notes + song->lost_notes, 0);
}

}  // namespace
