// The resampler's walks on hand-made voices: back-and-forth reflection,
// one-shot ends, and loops the walks must survive (shorter than a step,
// ending on the data's end, empty) without reading or writing out of bounds.
#include "tests/sound/midi/midi_test_util.h"

using namespace midi_test;

namespace {

// Fixture that owns one song and one hand-made sample. A test calls voice_on to point voice 0 at
// that sample, then resample to run the voice. Position and direction stay in the voice between
// calls, so a second resample goes on where the first stopped.
class MidiResample : public MidiFixture {
protected:
    void SetUp() override
    {
        // The base class changes to the data directory and loads the configuration, so it has to
        // run before the song is opened.
        MidiFixture::SetUp();
        song_ = std::make_unique<Song>(data_dir() + "/f0_notes.mid", spec(44100, 0x8010, 2, 256));
        ASSERT_TRUE(*song_);
    }
    void TearDown() override
    {
        // The pointer may be null here, which free accepts: a test may not have called voice_on,
        // or may have freed the data itself. The song closes before the base class shuts the
        // synthesizer down.
        std::free(sample_.data);
        song_.reset();
        MidiFixture::TearDown();
    }
    // A ramp sample: frame i holds i × 10.
    midi_voice &voice_on(int frames, int loop_start, int loop_end, uint8_t modes, int32_t increment,
                         int32_t offset = 0)
    {
        // This drops the old data pointer without freeing it, so a test that calls voice_on again
        // must free sample_.data first.
        sample_ = midi_sample{};
        sample_.data = midi_alloc_sample_data(frames);
        for (int i = 0; i < frames; ++i)
            sample_.data[i] = int16_t(i * 10);
        // Lengths and offsets carry 12 fraction bits: 100 frames are 409600, and a step of 4096 is
        // one frame.
        sample_.data_length = frames << 12;
        sample_.loop_start = loop_start;
        sample_.loop_end = loop_end;
        sample_.modes = modes;
        sample_.sample_rate = 44100;
        sample_.root_freq = 261626;
        midi_voice &v = (*song_)->voice[0];
        // Clearing the whole voice also empties the increments that vibrato caches, so nothing
        // carries over from an earlier case.
        v = midi_voice{};
        v.status = MIDI_VOICE_ON;
        v.sample = &sample_;
        v.sample_increment = increment;
        v.sample_offset = offset;
        return v;
    }
    // count goes in as the number of frames wanted and comes back as the number produced, which
    // sets the length of the copy.
    std::vector<int16_t> resample(int32_t &count)
    {
        const int16_t *p = midi_resample_voice(song_->get(), 0, &count);
        return std::vector<int16_t>(p, p + count);
    }
    std::unique_ptr<Song> song_;
    midi_sample sample_{};
};

TEST_F(MidiResample, BackAndForthReflectsAnOvershoot)
{
    // From frame 199 at 4 frames a step: 199, then 203 folds back to 197.
    midi_voice &v = voice_on(400, 100 << 12, 200 << 12, MIDI_MODE_LOOPING | MIDI_MODE_PINGPONG, 4 << 12, 199 << 12);
    int32_t n = 4;
    EXPECT_EQ(resample(n), (std::vector<int16_t>{1990, 1970, 1930, 1890}));
    // The direction is kept as the sign of the increment, so the next call goes on downwards from
    // frame 185.
    EXPECT_LT(v.sample_increment, 0);
    // And at the loop start it turns forwards again.
    n = 30;
    // Twenty-two frames run down from 185 to 101, then eight run up from 103 to 131. On the ramp
    // the loop's bounds are the values 1000 and 2000.
    const auto more = resample(n);
    EXPECT_EQ(n, 30);
    for (int16_t s : more) {
        EXPECT_GE(s, 1000);
        EXPECT_LE(s, 2000);
    }
    EXPECT_EQ(more[22], 1030);  // 1850 ... 1010 backwards, then 2 × 100 - 97 = 103
    EXPECT_GT(v.sample_increment, 0);
}

TEST_F(MidiResample, OneShotEndsAtTheDataEnd)
{
    midi_voice &v = voice_on(100, 0, 0, 0, 1 << 12);
    int32_t n = 256;
    const auto out = resample(n);
    // Of the 256 frames asked for, the sample has 100, so the count comes back cut and the voice
    // is freed.
    EXPECT_EQ(n, 100);
    EXPECT_EQ(out[99], 990);
    EXPECT_EQ(v.status, MIDI_VOICE_FREE);
}

TEST_F(MidiResample, ForwardLoopWrapsAround)
{
    voice_on(100, 10 << 12, 20 << 12, MIDI_MODE_LOOPING, 3 << 12, 15 << 12);
    int32_t n = 5;
    // 15, 18, then 21 moves back by the loop length to 11, 14, 17.
    EXPECT_EQ(resample(n), (std::vector<int16_t>{150, 180, 110, 140, 170}));
}

TEST_F(MidiResample, HostileLoopsProduceEveryFrameInsideTheData)
{
    struct Case {
        const char *what;
        int frames, loop_start, loop_end;
        uint8_t modes;
        int32_t increment;
    };
    const uint8_t loop = MIDI_MODE_LOOPING, bidir = MIDI_MODE_LOOPING | MIDI_MODE_PINGPONG;
    // A loop end of (10 << 12) + 5 leaves a loop of 5/4096 of a frame under a step of seven
    // frames. An end of (50 << 12) + 0xF00 lies a fraction past the data's length, beyond the last
    // frame, 49.
    const Case cases[] = {
        {"loop shorter than a step", 50, 10 << 12, (10 << 12) + 5, loop, 7 << 12},
        {"bidir shorter than a step", 50, 10 << 12, (10 << 12) + 5, bidir, 7 << 12},
        {"loop ends on the data end with a fraction", 50, 40 << 12, (50 << 12) + 0xF00, loop, 4095},
        {"bidir ends on the data end with a fraction", 50, 40 << 12, (50 << 12) + 0xF00, bidir, 5000},
        {"loop over the whole sample", 50, 0, 50 << 12, loop, 1 << 20},
        {"bidir over the whole sample", 50, 0, 50 << 12, bidir, 1 << 20},
        {"huge step one shot", 50, 0, 0, 0, MIDI_MAX_INCREMENT},
        {"backwards increment on a forward loop", 50, 10 << 12, 30 << 12, loop, -(3 << 12)},
        {"backwards below the loop start", 50, 10 << 12, 30 << 12, bidir, -(3 << 12)},
    };
    for (const Case &c : cases) {
        // Looped voices start at half the loop start. From frame 5, a step of -3 gives 2 and then
        // -1, which tests the walk below frame 0.
        midi_voice &v = voice_on(c.frames, c.loop_start, c.loop_end, c.modes, c.increment,
                                 c.modes ? c.loop_start / 2 : 0);
        for (int round = 0; round < 50 && v.status != MIDI_VOICE_FREE; ++round) {
            int32_t n = 256;
            const auto out = resample(n);
            // A looped voice has no end, so it must fill the whole request; a one-shot may return
            // fewer frames.
            if (c.modes) {
                ASSERT_EQ(n, 256) << c.what;
            }
            ASSERT_LE(n, 256) << c.what;
            // The ramp of 50 frames spans 0 to 490, and interpolation stays between its two
            // frames, so a value outside that span betrays a read outside the data.
            for (int16_t s : out) {
                ASSERT_GE(s, 0) << c.what;
                ASSERT_LE(s, (c.frames - 1) * 10) << c.what;
            }
            ASSERT_GE(v.sample_offset, -(c.increment < 0 ? -c.increment : c.increment)) << c.what;
            // Past a loop end by at most one step: the next call wraps it first.
            ASSERT_LE(int64_t(v.sample_offset), int64_t(c.frames << 12 | 0xFFF) + std::abs(c.increment)) << c.what;
        }
        // The next voice_on would lose this pointer, and the null keeps TearDown from freeing it
        // twice after the last case.
        std::free(sample_.data);
        sample_.data = nullptr;
    }
}

TEST_F(MidiResample, VibratoChangesTheIncrementEveryPeriod)
{
    midi_voice &v = voice_on(400, 100 << 12, 300 << 12, MIDI_MODE_LOOPING, 1 << 12);
    sample_.vibrato_depth = 100;
    v.vibrato_control_ratio = 10;
    // The frequency equals root_freq and both rates are 44100, so the increment without vibrato is
    // 4096. A semitone either way gives about 3866 and 4340, inside the bounds below.
    v.frequency = 261626;
    std::vector<int32_t> increments;
    // Each call asks for 10 frames, the control ratio, so each covers one vibrato period and the
    // eight calls should fill eight cache entries.
    for (int i = 0; i < 8; ++i) {
        int32_t n = 10;
        resample(n);
        increments.push_back(v.sample_increment);
    }
    EXPECT_NE(increments.front(), increments[4]);
    for (int32_t inc : increments) {
        EXPECT_GT(inc, 3800);  // depth 100 bends by at most about a semitone
        EXPECT_LT(inc, 4400);
    }
    // Without a sweep the increments are cached by phase.
    int cached = 0;
    for (int32_t c : v.vibrato_sample_increment)
        cached += c != 0;
    EXPECT_EQ(cached, 8);
}

TEST_F(MidiResample, PreResamplingSkipsWhatItCannotInterpolate)
{
    midi_sample s{};
    s.data = midi_alloc_sample_data(2);
    s.data[0] = 100;
    s.data[1] = 200;
    s.data_length = 2 << 12;
    s.sample_rate = 44100;
    s.root_freq = 261626;
    s.note_to_use = 60;
    midi_preresample(song_->get(), &s);
    // A successful conversion sets sample_rate to 0, as the second half of this test asserts, so
    // an unchanged rate shows that the sample was skipped.
    EXPECT_EQ(s.sample_rate, 44100);  // too short: left as it is
    s.root_freq = 0;
    midi_preresample(song_->get(), &s);
    EXPECT_EQ(s.sample_rate, 44100);
    std::free(s.data);

    // Full-scale square: cubic overshoot clips instead of wrapping.
    midi_sample q{};
    q.data = midi_alloc_sample_data(1000);
    // Runs of three equal frames change sign at frames 3, 6, up to 999: 333 times. Resampling
    // should keep about that number, while a peak wrapped past 32767 would turn negative and add
    // two flips.
    for (int i = 0; i < 1000; ++i)
        q.data[i] = (i / 3) % 2 ? 32767 : -32768;
    q.data_length = 1000 << 12;
    q.sample_rate = 30000;
    q.root_freq = 261626;
    q.note_to_use = 60;
    midi_preresample(song_->get(), &q);
    ASSERT_EQ(q.sample_rate, 0);
    // The length is read back from the sample after the call, not assumed to be the 1000 frames
    // written above.
    const int n = q.data_length >> 12;
    int sign_flips = 0;
    for (int i = 1; i < n; ++i)
        sign_flips += (q.data[i] > 0) != (q.data[i - 1] > 0);
    EXPECT_GT(sign_flips, 300);
    EXPECT_LT(sign_flips, 340);  // no wrapped overshoots adding flips
    std::free(q.data);
}

}  // namespace
