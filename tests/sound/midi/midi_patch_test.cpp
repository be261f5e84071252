// GUS patch loading: waveform conversions, loops, strip options, refused
// patches, and the bank fallback when a song's bank lacks a program.
#include <algorithm>
#include <functional>

#include "tests/sound/midi/midi_test_util.h"

using namespace midi_test;

namespace {

// Patches load against an open song, whose output rate and control ratio go into the converted
// envelope, tremolo and vibrato values, so each test gets one here.
class MidiPatch : public MidiFixture {
protected:
    void SetUp() override
    {
        MidiFixture::SetUp();
        song_ = std::make_unique<Song>(data_dir() + "/f0_notes.mid");
        ASSERT_TRUE(*song_);
    }
    void TearDown() override
    {
        // The song is closed before the base fixture is torn down, the reverse of the order in
        // SetUp.
        song_.reset();
        MidiFixture::TearDown();
    }
    // With amp at -1 the volume comes from the sample's peak, while amp 100 gives 1.0. A strip_env
    // of -1 lets the loader decide from the sample. The caller owns the result.
    midi_instrument *load(const std::string &name, int amp = -1, int strip_loop = 0, int strip_env = 0,
                          int strip_tail = 0, int note = -1)
    {
        return midi_load_patch(song_->get(), name.c_str(), 0, -1, amp, note, strip_loop, strip_env, strip_tail);
    }
    std::unique_ptr<Song> song_;
};

struct Freed {
    // Frees the instrument even when a failed ASSERT leaves the test early.
    void operator()(midi_instrument *ip) const { midi_free_instrument(ip); }
};
using Instrument = std::unique_ptr<midi_instrument, Freed>;

TEST_F(MidiPatch, EightBitUnsignedBecomesSigned16)
{
    Instrument ip(load("u8"));  // found with ".pat" appended, along the search path
    ASSERT_TRUE(ip);
    ASSERT_EQ(ip->samples, 1);
    const midi_sample &s = ip->sample[0];
    // An unsigned byte b becomes (b - 128) << 8, so 0x80 gives 0, 0xFF gives 0x7F00 and 0x00 gives
    // -0x8000.
    EXPECT_EQ(s.data[0], 0);
    EXPECT_EQ(s.data[1], 0x7F00);
    EXPECT_EQ(s.data[2], -0x8000);
    EXPECT_EQ(s.data[3], 0x4000);
    // Lengths and loop points count frames with 12 fractional bits.
    EXPECT_EQ(s.data_length, 1000 << 12);
    EXPECT_EQ(s.data[1000], 0);  // the spare frames
    EXPECT_EQ(s.data[1001], 0);
    // The peak is 32512, for a gain of about 1.008; counting -32768 would give exactly 1.0.
    EXPECT_FLOAT_EQ(s.volume, 32768.0f / 0x7F00);  // -32768 does not count as the peak
    EXPECT_EQ(s.modes & (MIDI_MODE_UNSIGNED | MIDI_MODE_16BIT), MIDI_MODE_16BIT);
}

TEST_F(MidiPatch, ReversedSampleComesOutForwardsWithTheLoopMirrored)
{
    Instrument ip(load("reverse", 100));
    ASSERT_TRUE(ip);
    const midi_sample &s = ip->sample[0];
    EXPECT_EQ(s.data[0], 9990);
    EXPECT_EQ(s.data[999], 0);
    // A mirrored loop swaps its ends: start = 1000 - 300, end = 1000 - 100.
    EXPECT_EQ(s.loop_start, 700 << 12);  // loop 100..300 of 1000 frames, mirrored
    EXPECT_EQ(s.loop_end, 900 << 12);
    EXPECT_TRUE(s.modes & MIDI_MODE_LOOPING);
    // The flag is cleared because the data itself has been turned round.
    EXPECT_FALSE(s.modes & MIDI_MODE_REVERSE);
    EXPECT_FLOAT_EQ(s.volume, 1.0f);
}

TEST_F(MidiPatch, LoopsFractionsAndStripOptions)
{
    // The sample header starts at byte 239: fractions at +7, data size at +8, loop start at +12,
    // loop end at +16.
    auto bytes = read_file(data_dir() + "/patches/loop.pat");
    bytes[239 + 7] = 0x3A;  // loop end fraction 3, loop start fraction 10
    TempDir tmp;
    write_file(tmp.file("frac.pat"), bytes);
    Instrument ip(load(tmp.file("frac.pat")));
    ASSERT_TRUE(ip);
    // A fraction counts sixteenths of a frame, so it moves up 8 bits to fill 12: 10/16 becomes
    // 2560/4096.
    EXPECT_EQ(ip->sample[0].loop_start, (1000 << 12) + (10 << 8));
    EXPECT_EQ(ip->sample[0].loop_end, (3000 << 12) + (3 << 8));
    EXPECT_EQ(ip->sample[0].modes & (MIDI_MODE_LOOPING | MIDI_MODE_SUSTAIN), MIDI_MODE_LOOPING | MIDI_MODE_SUSTAIN);

    Instrument stripped(load("loop", -1, 1, 1, 1));
    ASSERT_TRUE(stripped);
    EXPECT_EQ(stripped->sample[0].modes & (MIDI_MODE_LOOPING | MIDI_MODE_SUSTAIN | MIDI_MODE_ENVELOPE), 0);
    // The cut falls at the loop end, frame 3000 of 4000, although the same call also strips the
    // loop.
    EXPECT_EQ(stripped->sample[0].data_length, 3000 << 12);  // the tail after the loop is gone

    // Deciding: env.pat loops and has a real envelope, so it keeps it.
    Instrument decided(load("env", -1, 0, -1));
    ASSERT_TRUE(decided);
    EXPECT_TRUE(decided->sample[0].modes & MIDI_MODE_ENVELOPE);
    // const.pat does not loop: sustain and envelope go.
    Instrument one_shot(load("const", -1, 0, -1));
    ASSERT_TRUE(one_shot);
    EXPECT_EQ(one_shot->sample[0].modes & (MIDI_MODE_SUSTAIN | MIDI_MODE_ENVELOPE), 0);
}

TEST_F(MidiPatch, ConvertedEnvelopeAndModulation)
{
    Instrument ip(load("tremolo"));
    ASSERT_TRUE(ip);
    const midi_sample &s = ip->sample[0];
    // At 44100 Hz with a control ratio of 44.
    EXPECT_EQ(s.envelope_rate[0], (63 << 9) * 44 << 10);  // 0x3F: the slowest of its range
    EXPECT_EQ(s.envelope_offset[0], 250 << 22);
    // Integer division truncates: 144179200 / 1675800 gives 86.
    EXPECT_EQ(s.tremolo_phase_increment, ((44 << 10) * 100 << 5) / (44100 * 38));
    EXPECT_EQ(s.tremolo_depth, 200);
    EXPECT_EQ(s.tremolo_sweep_increment, 0);
    // 1675800 / 3840, truncated to 436.
    EXPECT_EQ(s.vibrato_control_ratio, (44100 * 38) / (60 * 64));
    EXPECT_EQ(s.vibrato_depth, 120);
}

TEST_F(MidiPatch, BrokenPatchesAreRefused)
{
    const auto good = read_file(data_dir() + "/patches/loop.pat");
    auto put32 = [](std::vector<uint8_t> &b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(v >> (8 * i));
    };
    struct Case {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> edit;
    };
    // Sizes and loop points in the file are bytes, two to a frame: the good patch has 8000 bytes
    // of data and loops from 2000 to 6000. So 8002 is one frame too far, and 2 << 20 bytes are
    // 2^20 frames, which shifted by 12 no longer fit 32 bits.
    const Case cases[] = {
        {"magic", [](auto &b) { b[3] = 'X'; }},
        {"id", [](auto &b) { b[12] = 'X'; }},
        {"two instruments", [](auto &b) { b[82] = 2; }},
        {"two layers", [](auto &b) { b[151] = 2; }},
        {"no samples", [](auto &b) { b[198] = 0; }},
        {"more samples than data", [](auto &b) { b[198] = 2; }},
        {"data past the file", [&](auto &b) { put32(b, 239 + 8, 9000); }},
        {"huge data", [&](auto &b) { put32(b, 239 + 8, 0x7FFFFFF0); }},
        {"too long for positions", [&](auto &b) { put32(b, 239 + 8, 2u << 20); }},
        {"empty data", [&](auto &b) { put32(b, 239 + 8, 0); }},
        {"loop end past the data", [&](auto &b) { put32(b, 239 + 16, 8002); }},
        {"loop start after its end", [&](auto &b) { put32(b, 239 + 12, 7000); }},
        {"header only", [](auto &b) { b.resize(239); }},
        {"short header", [](auto &b) { b.resize(100); }},
        {"empty", [](auto &b) { b.clear(); }},
    };
    TempDir tmp;
    for (const Case &c : cases) {
        // Each case edits a fresh copy, so only its own damage can cause the refusal.
        auto bytes = good;
        c.edit(bytes);
        write_file(tmp.file("bad.pat"), bytes);
        EXPECT_EQ(load(tmp.file("bad.pat")), nullptr) << c.what;
    }
    // Cuts run from an empty file through the headers into the sample data, and never reach the
    // full size.
    for (size_t n = 0; n < good.size(); n += 97) {
        write_file(tmp.file("cut.pat"), std::vector<uint8_t>(good.begin(), good.begin() + n));
        EXPECT_EQ(load(tmp.file("cut.pat")), nullptr) << n;
    }
    EXPECT_EQ(load("no-such-patch"), nullptr);
    // Called directly because load() takes a std::string, which cannot be made from a null
    // pointer.
    EXPECT_EQ(midi_load_patch(song_->get(), nullptr, 0, -1, -1, -1, 0, 0, 0), nullptr);
}

TEST(MidiPatchBanks, MissingProgramOfABankFallsBackToBankZero)
{
    TempDir tmp;
    // Bank 5 exists but defines only program 1, so program 3 can come from bank 0 alone.
    write_file(tmp.file("qelmidi.cfg"), "dir " + data_dir() + "/patches\nbank 0\n3 const amp=100 pan=center\n"
                                        "bank 5\n1 loop\n");
    ScopedDir in(tmp.path());
    midi_reset_reader_state();
    ASSERT_EQ(midi_init(), 0);
    {
        // Controller 0 selects bank 5, then come program 3, full volume and middle C for 96 ticks.
        MemSong song(smf(0, 96, {{0x00, 0xB0, 0x00, 0x05, 0x00, 0xC0, 0x03, 0x00, 0xB0, 0x07, 0x7F, 0x00, 0x90,
                                   0x3C, 0x7F, 0x60, 0x80, 0x3C, 0x00}}));
        ASSERT_TRUE(song);
        // The slot in bank 5 stays null, so the fallback is not a copy made at loading; the render
        // below shows it working.
        EXPECT_EQ(song->tonebank[5]->instrument[3], nullptr);
        EXPECT_NE(song->tonebank[0]->instrument[3], nullptr);
        midi_set_amplification(song.get(), 100);
        midi_start(song.get());
        std::vector<uint8_t> buf(40);
        ASSERT_EQ(midi_render(song.get(), buf.data(), 40), 40);
        // Gain 4000 on the constant 16384, shifted right by 13, is 8000; silence here would mean
        // the fallback failed.
        EXPECT_EQ(as_s16(buf)[0], 8000);
    }
    // The inner block has already closed the song, so it does not outlive the shutdown.
    midi_shutdown();
}

}  // namespace
