// Rendering songs: exact output of a constant sample, the six output
// formats, panning, envelope stages, render sizes, the end of a song,
// seeking, voice allocation and stealing, pitch bend and amplification.
#include <algorithm>
#include <cmath>

#include "tests/sound/midi/midi_test_util.h"

using namespace midi_test;

namespace {

class MidiRender : public MidiFixture {};

// One note on program p of channel 0 at full volume, released after
// off_ticks (96 ticks a quarter, 0.5 s a quarter); the song goes on for
// 10 s after that (a pan change on another channel ends it).
std::vector<uint8_t> one_note(int program, int off_ticks = 960, int note = 60)
{
    const uint8_t d1 = uint8_t(0x80 | (off_ticks >> 7)), d2 = uint8_t(off_ticks & 0x7F);
    return smf(0, 96, {{0x00, 0xC0, uint8_t(program), 0x00, 0xB0, 0x07, 0x7F, 0x00, 0x90, uint8_t(note), 0x7F,
                        d1, d2, 0x80, uint8_t(note), 0x00, 0x8F, 0x00, 0xB1, 0x0A, 0x40}});
}

// Frames of n ticks at 96 ticks a quarter and 0.5 s a quarter.
constexpr int32_t ticks(int n)
{
    return int32_t(n * 44100LL / 192);
}

// A track body followed by a harmless event 10 s later, so that the song
// does not end with its last note.
std::vector<uint8_t> tail(std::vector<uint8_t> body)
{
    const uint8_t late[] = {0x8F, 0x00, 0xB1, 0x0A, 0x40};
    body.insert(body.end(), std::begin(late), std::end(late));
    return body;
}

std::vector<uint8_t> render_frames(midi_song *song, int frames, int bytes_per_frame = 4)
{
    std::vector<uint8_t> buf(size_t(frames) * bytes_per_frame);
    EXPECT_EQ(midi_render(song, buf.data(), int(buf.size())), int(buf.size()));
    return buf;
}

TEST_F(MidiRender, ConstantSamplePlaysUnchangedAtTheOutputRate)
{
    MemSong song(one_note(0));
    ASSERT_TRUE(song);
    midi_set_amplification(song.get(), 100);
    midi_start(song.get());
    const auto pcm = as_s16(render_frames(song.get(), 2000));
    // 127 × 127 × 127 / 2^21 × 4096 gives the gain 4000; 4000 × 16384 >> 13.
    for (int i = 0; i < 2000; ++i) {
        const int want = i < 1000 ? 8000 : 0;
        ASSERT_EQ(pcm[2 * i], want) << i;
        ASSERT_EQ(pcm[2 * i + 1], want) << i;
    }
    EXPECT_EQ(song->voice[0].status, MIDI_VOICE_FREE);
}

TEST_F(MidiRender, EveryOutputFormat)
{
    struct Case {
        uint16_t format;
        uint8_t channels;
        std::vector<uint8_t> frame;  // the first frame's bytes
    };
    const Case cases[] = {
        {0x8010, 2, {0x40, 0x1F, 0x40, 0x1F}},  // 8000
        {0x9010, 2, {0x1F, 0x40, 0x1F, 0x40}},
        {0x0010, 2, {0x40, 0x9F, 0x40, 0x9F}},  // 8000 ^ 0x8000
        {0x1010, 2, {0x9F, 0x40, 0x9F, 0x40}},
        {0x8008, 2, {0x1F, 0x1F}},              // 4000 × 16384 >> 21 = 31
        {0x0008, 2, {0x9F, 0x9F}},
        {0x8010, 1, {0x40, 0x1F}},
        {0x0008, 1, {0x9F}},
        {0x1234, 2, {0x40, 0x9F, 0x40, 0x9F}},  // unknown codes render unsigned 16-bit
    };
    for (const Case &c : cases) {
        MemSong song(one_note(0), spec(44100, c.format, c.channels));
        ASSERT_TRUE(song);
        midi_set_amplification(song.get(), 100);
        midi_start(song.get());
        const int bpf = int(c.frame.size());
        const auto out = render_frames(song.get(), 1200, bpf);
        for (int i = 0; i < 1000; ++i)
            ASSERT_TRUE(std::equal(c.frame.begin(), c.frame.end(), out.begin() + i * bpf))
                << std::hex << c.format << " frame " << std::dec << i;
        // After the sample's end every value is silence in its format.
        const std::vector<uint8_t> quiet = [&] {
            const uint16_t f = c.format == 0x1234 ? 0x0010 : c.format;
            std::vector<uint8_t> q(bpf, (f & 0x8000) ? 0x00 : 0x80);
            if (bpf / c.channels == 2 && !(f & 0x8000))
                for (int b = 0; b < bpf; b += 2)
                    q[b + ((f & 0x1000) ? 1 : 0)] = 0x00;
            return q;
        }();
        for (int i = 1100; i < 1200; ++i)
            ASSERT_TRUE(std::equal(quiet.begin(), quiet.end(), out.begin() + i * bpf))
                << std::hex << c.format << " frame " << std::dec << i;
    }
}

TEST_F(MidiRender, OutputConvertersClipAtTheMixLimits)
{
    const int32_t in[] = {0x0FFFFFFF, 0x10000000, -0x10000000, -0x10000001, 0x7FFFFFFF, 8192, -8192};
    int16_t s16[7];
    midi_out_s16(s16, in, 7);
    EXPECT_EQ(std::vector<int16_t>(s16, s16 + 7),
              (std::vector<int16_t>{0x7FFF, 0x7FFF, -0x8000, -0x8000, 0x7FFF, 1, -1}));
    int8_t s8[7];
    midi_out_s8(s8, in, 7);
    EXPECT_EQ(std::vector<int8_t>(s8, s8 + 7), (std::vector<int8_t>{127, 127, -128, -128, 127, 0, -1}));
}

TEST_F(MidiRender, PanningModes)
{
    struct Case {
        int program;
        int32_t panned;
        int16_t left, right;
    };
    const Case cases[] = {
        {0, MIDI_PANNED_CENTER, 8000, 8000},
        {8, MIDI_PANNED_LEFT, 16002, 0},     // 2^-20 instead of 2^-21: gain 8001
        {9, MIDI_PANNED_RIGHT, 0, 16002},
        {10, MIDI_PANNED_MYSTERY, 12002, 3874},  // pan -50 is 31 of 127: gains 6001 and 1937
    };
    for (const Case &c : cases) {
        MemSong song(one_note(c.program));
        ASSERT_TRUE(song);
        midi_set_amplification(song.get(), 100);
        midi_start(song.get());
        const auto pcm = as_s16(render_frames(song.get(), 10));
        EXPECT_EQ(song->voice[0].panned, c.panned) << c.program;
        EXPECT_EQ(pcm[0], c.left) << c.program;
        EXPECT_EQ(pcm[1], c.right) << c.program;
    }
    // Mono output puts every voice in the middle.
    MemSong mono(one_note(8), spec(44100, 0x8010, 1));
    ASSERT_TRUE(mono);
    midi_set_amplification(mono.get(), 100);
    midi_start(mono.get());
    const auto pcm = as_s16(render_frames(mono.get(), 10, 2));
    EXPECT_EQ(mono->voice[0].panned, MIDI_PANNED_CENTER);
    EXPECT_EQ(pcm[0], 8000);
}

TEST_F(MidiRender, EnvelopeStagesAttackDecayHoldRelease)
{
    // env.pat: attack to 255 at rate 40, down to 200 at rate 20, stage 2
    // already at 200 (skipped), hold; release to 0 at rate 30.  At 44100 Hz a
    // control period is 44 frames and a rate byte r moves r × 45056 per period.
    MemSong song(one_note(1, 96 * 8));  // released after 4 s
    ASSERT_TRUE(song);
    midi_start(song.get());
    const midi_voice &v = song->voice[0];
    render_frames(song.get(), 44 * 100);
    EXPECT_EQ(v.envelope_stage, 1);
    EXPECT_EQ(v.envelope_volume, 100 * 40 * 45056);
    EXPECT_EQ(v.envelope_target, 255 << 22);

    render_frames(song.get(), 44 * 494);  // 594 steps: the attack ends
    EXPECT_EQ(v.envelope_stage, 2);
    EXPECT_EQ(v.envelope_volume, 255 << 22);
    EXPECT_EQ(v.envelope_increment, -20 * 45056);

    render_frames(song.get(), 44 * 300);  // 256 more steps reach 200 exactly
    EXPECT_EQ(v.envelope_stage, 3);
    EXPECT_EQ(v.envelope_volume, 200 << 22);
    EXPECT_EQ(v.envelope_increment, 0);
    EXPECT_EQ(v.status, MIDI_VOICE_ON);

    // Released at 4 s (176400 frames): 621 steps of 30 × 45056 reach 0.
    render_frames(song.get(), 176400 - 44 * 894 + 1);
    EXPECT_EQ(v.status, MIDI_VOICE_OFF);
    render_frames(song.get(), 44 * 610);
    EXPECT_EQ(v.status, MIDI_VOICE_OFF);
    EXPECT_GT(v.envelope_volume, 0);
    render_frames(song.get(), 44 * 20);
    EXPECT_EQ(v.status, MIDI_VOICE_FREE);
    const auto tail = as_s16(render_frames(song.get(), 100));
    EXPECT_TRUE(std::all_of(tail.begin(), tail.end(), [](int16_t s) { return s == 0; }));
}

TEST_F(MidiRender, ReleasedLoopWithoutEnvelopePlaysToTheEndOfItsData)
{
    MemSong song(one_note(2, 48));  // loop.pat, released after 0.25 s
    ASSERT_TRUE(song);
    midi_start(song.get());
    render_frames(song.get(), 11025 + 10);
    const midi_voice &v = song->voice[0];
    EXPECT_EQ(v.status, MIDI_VOICE_OFF);
    // From inside the loop (frames 1000 to 3000) to the data end at 4000.
    render_frames(song.get(), 3100);
    EXPECT_EQ(v.status, MIDI_VOICE_FREE);
}

TEST_F(MidiRender, RenderSizesFillExactlyWhatTheyReturn)
{
    MemSong whole(read_file(data_dir() + "/f0_notes.mid"), spec(44100, 0x8010, 2, 512));
    MemSong parts(read_file(data_dir() + "/f0_notes.mid"), spec(44100, 0x8010, 2, 512));
    ASSERT_TRUE(whole && parts);
    midi_start(whole.get());
    midi_start(parts.get());
    const auto all = render_all(whole.get(), 1 << 20);
    EXPECT_EQ(all.size(), size_t(33075) * 4);
    std::vector<uint8_t> joined;
    // Requests below, at and above the 512-frame block, and odd sizes whose
    // trailing part frame stays untouched.
    const int sizes[] = {100, 2048, 4099, 7, 65536, 3};
    for (int i = 0; joined.size() < all.size(); ++i) {
        const int n = sizes[i % 6];
        std::vector<uint8_t> buf(n, 0xAB);
        const int got = midi_render(parts.get(), buf.data(), n);
        ASSERT_GE(got, 0);
        ASSERT_LE(got, n - n % 4);
        EXPECT_TRUE(std::all_of(buf.begin() + got, buf.end(), [](uint8_t b) { return b == 0xAB; }));
        joined.insert(joined.end(), buf.begin(), buf.begin() + got);
        if (got == 0 && n >= 4)
            break;
    }
    EXPECT_EQ(joined, all);
}

TEST_F(MidiRender, EndOfSongThenZeroUntilStartedAgain)
{
    Song song(data_dir() + "/f0_notes.mid");
    ASSERT_TRUE(song);
    midi_render(song.get(), nullptr, 0);
    std::vector<uint8_t> buf(4);
    EXPECT_EQ(midi_render(song.get(), buf.data(), 4), 0);  // not started
    midi_start(song.get());
    const auto first = render_all(song.get());
    ASSERT_EQ(first.size(), size_t(33075) * 4);
    EXPECT_EQ(midi_render(song.get(), buf.data(), 4), 0);
    EXPECT_EQ(midi_render(song.get(), buf.data(), 4), 0);
    midi_start(song.get());
    EXPECT_EQ(render_all(song.get()), first);
}

TEST_F(MidiRender, SeekReplaysControlsAndLandsOnTheSample)
{
    Song song(data_dir() + "/f0_notes.mid");
    ASSERT_TRUE(song);
    midi_set_amplification(song.get(), 100);
    midi_start(song.get());
    midi_seek_ms(song.get(), 500);
    EXPECT_EQ(song->current_sample, 22050);
    EXPECT_EQ(song->channel[0].volume, 127);  // replayed
    const auto pcm = as_s16(render_frames(song.get(), 10));
    EXPECT_EQ(pcm[0], 8000);  // the note at 22050 starts at once

    // Back to the start and forward again give the same audio as playing.
    midi_seek_ms(song.get(), 0);
    const auto from_start = render_all(song.get());
    EXPECT_EQ(from_start.size(), size_t(33075) * 4);

    midi_start(song.get());
    midi_seek_ms(song.get(), 60000);  // past the end
    std::vector<uint8_t> buf(400);
    EXPECT_EQ(midi_render(song.get(), buf.data(), 400), 0);
}

TEST_F(MidiRender, SeekFarIntoALongSongDoesNotWrap)
{
    Song song(data_dir() + "/long_song.mid");  // a note at 40 minutes
    ASSERT_TRUE(song);
    midi_set_amplification(song.get(), 100);
    midi_start(song.get());
    midi_seek_ms(song.get(), 30u * 60 * 1000);
    EXPECT_EQ(song->current_sample, 30 * 60 * 44100);
    midi_seek_ms(song.get(), (40u * 60 - 1) * 1000);
    EXPECT_EQ(song->current_sample, (40 * 60 - 1) * 44100);
    const auto pcm = as_s16(render_frames(song.get(), 44100 + 10));
    EXPECT_EQ(pcm[2 * 44099], 0);
    EXPECT_EQ(pcm[2 * 44100], 8000);
}

TEST_F(MidiRender, VoiceAllocationDyingLostAndStolen)
{
    // The same note twice: the first voice dies, the second takes a free one.
    {
        MemSong song(smf(0, 96, {tail({0x00, 0xC0, 0x02, 0x00, 0x90, 0x3C, 0x7F, 0x10, 0x90, 0x3C, 0x7F})}));
        ASSERT_TRUE(song);
        midi_start(song.get());
        render_frames(song.get(), ticks(16));
        EXPECT_EQ(song->voice[0].status, MIDI_VOICE_ON);
        // The first voice dies (it fades within the block) and the new note
        // takes the next free voice, not the dying one.
        render_frames(song.get(), 1);
        EXPECT_EQ(song->voice[0].status, MIDI_VOICE_FREE);
        EXPECT_EQ(song->voice[1].status, MIDI_VOICE_ON);
        EXPECT_EQ(song->cut_notes, 0);
        for (int i = 2; i < MIDI_VOICE_SLOTS; ++i)
            EXPECT_EQ(song->voice[i].status, MIDI_VOICE_FREE) << i;
    }
    // 33 different notes at once: 32 sound, one is lost.
    {
        std::vector<uint8_t> body = {0x00, 0xC0, 0x00};
        for (int n = 0; n < 33; ++n) {
            const uint8_t ev[] = {0x00, 0x90, uint8_t(30 + n), 0x7F};
            body.insert(body.end(), std::begin(ev), std::end(ev));
        }
        MemSong song(smf(0, 96, {tail(body)}));
        ASSERT_TRUE(song);
        midi_start(song.get());
        render_frames(song.get(), 10);
        EXPECT_EQ(song->lost_notes, 1);
        EXPECT_EQ(song->cut_notes, 0);
    }
    // 32 notes, one of them released at a lower velocity; a new note steals it.
    {
        std::vector<uint8_t> body = {0x00, 0xC0, 0x00};
        for (int n = 0; n < 32; ++n) {
            const uint8_t ev[] = {0x00, 0x90, uint8_t(30 + n), uint8_t(n == 5 ? 20 : 0x7F)};
            body.insert(body.end(), std::begin(ev), std::end(ev));
        }
        const uint8_t last[] = {0x00, 0x80, 35, 0x00, 0x00, 0x90, 100, 0x7F};
        body.insert(body.end(), std::begin(last), std::end(last));
        MemSong song(smf(0, 96, {tail(body)}));
        ASSERT_TRUE(song);
        midi_start(song.get());
        render_frames(song.get(), 10);
        EXPECT_EQ(song->lost_notes, 0);
        EXPECT_EQ(song->cut_notes, 1);
        EXPECT_EQ(song->voice[5].note, 100);  // where the released note 35 was
    }
}

TEST_F(MidiRender, ResetControllersReleasesSustainedNotes)
{
    MemSong song(smf(0, 96, {tail({0x00, 0xC0, 0x02, 0x00, 0xB0, 64, 127, 0x00, 0x90, 0x3C, 0x7F, 0x10, 0x80, 0x3C,
                                   0x00, 0x10, 0xB0, 121, 0x00, 0x10, 0x90, 0x40, 0x7F})}));
    ASSERT_TRUE(song);
    midi_start(song.get());
    render_frames(song.get(), ticks(16) + 20);
    EXPECT_EQ(song->voice[0].status, MIDI_VOICE_SUSTAINED);
    render_frames(song.get(), ticks(16));
    EXPECT_EQ(song->voice[0].status, MIDI_VOICE_OFF);
    EXPECT_EQ(song->channel[0].sustain, 0);
}

TEST_F(MidiRender, PitchWheelBendsAndRestores)
{
    MemSong song(smf(0, 96, {tail({0x00, 0xC0, 0x02, 0x00, 0x90, 0x45, 0x7F, 0x10, 0xE0, 0x7F, 0x7F, 0x10, 0xE0,
                                   0x00, 0x40})}));
    ASSERT_TRUE(song);
    midi_start(song.get());
    render_frames(song.get(), 1);
    const midi_voice &v = song->voice[0];
    EXPECT_EQ(v.frequency, 440000);
    render_frames(song.get(), ticks(16) + 10);
    // Sensitivity 2, bend 0x3FFF: 2^(1/12 + 255/3072), just under two semitones.
    const double bent = v.frequency / 440000.0;
    EXPECT_GT(bent, std::pow(2.0, 1.9 / 12));
    EXPECT_LT(bent, std::pow(2.0, 2.0 / 12));
    EXPECT_EQ(v.sample_increment, midi_sample_increment(song.get(), v.sample, v.frequency));
    render_frames(song.get(), ticks(16) + 10);
    EXPECT_EQ(v.frequency, 440000);
}

TEST_F(MidiRender, AmplificationIsClamped)
{
    MemSong song(one_note(0));
    ASSERT_TRUE(song);
    EXPECT_EQ(song->amplification, 70);
    midi_set_amplification(song.get(), 1000);
    EXPECT_EQ(song->amplification, 800);
    EXPECT_FLOAT_EQ(song->master_volume, 8.0f);
    midi_set_amplification(song.get(), -5);
    EXPECT_EQ(song->amplification, 0);
    midi_start(song.get());
    const auto pcm = as_s16(render_frames(song.get(), 100));
    EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](int16_t s) { return s == 0; }));
}

TEST_F(MidiRender, PreResampledDrumPlaysStraightFromItsData)
{
    MemSong song(smf(0, 96, {tail({0x00, 0x99, 36, 0x7F})}));
    ASSERT_TRUE(song);
    const midi_instrument *ip = song->drumset[0]->instrument[36];
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->sample[0].sample_rate, 0);
    // 1000 frames at 22050 Hz, rooted at middle C and fixed at note 36 (two
    // octaves down): 8000 frames at 44100 Hz, the clicks in the first 3200.
    EXPECT_NEAR(ip->sample[0].data_length >> 12, 8000, 2);
    midi_set_amplification(song.get(), 100);
    midi_start(song.get());
    const auto pcm = as_s16(render_frames(song.get(), 9000));
    int last = -1;
    for (int i = 0; i < 9000; ++i)
        if (pcm[2 * i])
            last = i;
    EXPECT_GT(last, 3000);
    EXPECT_LT(last, 3300);
    EXPECT_EQ(song->voice[0].status, MIDI_VOICE_FREE);
}

TEST_F(MidiRender, MissingInstrumentsAreSilent)
{
    MemSong song(one_note(11));  // names a patch that does not exist
    ASSERT_TRUE(song);
    EXPECT_EQ(song->tonebank[0]->instrument[11], nullptr);
    midi_start(song.get());
    const auto pcm = as_s16(render_frames(song.get(), 1000));
    EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](int16_t s) { return s == 0; }));
}

TEST(MidiOpen, RefusesNullStreamsAndUnusableSpecs)
{
    const auto bytes = read_file(data_dir() + "/f0_notes.mid");
    const QEL_AudioSpec good = spec();
    EXPECT_EQ(midi_open_song(nullptr, &good), nullptr);
    for (const QEL_AudioSpec &bad : {spec(0), spec(-1), spec(44100, 0x8010, 2, 0)}) {
        QEL_RWops *rw = QEL_RWFromConstMem(bytes.data(), int(bytes.size()));
        EXPECT_EQ(midi_open_song(rw, &bad), nullptr);
        rw->close(rw);
    }
}

}  // namespace

namespace {

TEST_F(MidiRender, ThirtyTwoLoudVoicesClipInsteadOfOverflowing)
{
    std::vector<uint8_t> body = {0x00, 0xC0, 0x00, 0x00, 0xB0, 0x07, 0x7F};
    for (int n = 0; n < 32; ++n) {
        const uint8_t ev[] = {0x00, 0x90, uint8_t(40 + n), 0x7F};
        body.insert(body.end(), std::begin(ev), std::end(ev));
    }
    MemSong song(smf(0, 96, {tail(body)}));
    ASSERT_TRUE(song);
    midi_set_amplification(song.get(), 800);
    midi_start(song.get());
    const auto pcm = as_s16(render_frames(song.get(), 200));
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(pcm[2 * i], 0x7FFF) << i;
}

}  // namespace
