// Vantu_MIDIDecoder through the sound library: available only with a
// configuration, songs decoding to the synthesizer's own bytes, rewind and
// seek, the desired formats, refused data, and a freepats song.
#include <algorithm>
#include <cstdlib>

#include "sound/core/decoder.h"
#include "sound/support/decoder_harness.h"
#include "sound/support/sound_test_support.h"
#include "tests/sound/midi/midi_test_util.h"

using namespace midi_test;
using vantu_test::DecodeToEnd;

namespace {

constexpr const char *kDescription = "MIDI decoder, using the built-in patch synthesizer";

bool listed()
{
    for (const Vantu_DecoderInfo **d = Vantu_AvailableDecoders(); d && *d; ++d)
        if (std::string((*d)->description) == kDescription)
            return true;
    return false;
}

// The library started in a directory whose qelmidi.cfg the decoder reads.
class LibraryIn : public ::testing::Test {
protected:
    explicit LibraryIn(std::string dir) : dir_(std::move(dir)) {}
    void SetUp() override
    {
        cwd_ = std::make_unique<ScopedDir>(dir_);
        midi_reset_reader_state();
        ASSERT_EQ(Vantu_Init(), 1);
    }
    void TearDown() override
    {
        Vantu_Quit();
        cwd_.reset();
    }

private:
    std::string dir_;
    std::unique_ptr<ScopedDir> cwd_;
};

class MidiDecoder : public LibraryIn {
protected:
    MidiDecoder() : LibraryIn(data_dir()) {}
};

// What the synthesizer renders of a song the way the decoder sets it up, in
// renders of chunk bytes.
std::vector<uint8_t> synthesized(const std::string &path, uint32_t seek_ms = 0, int chunk = 16384)
{
    Song song(path);
    EXPECT_TRUE(song);
    if (!song)
        return {};
    midi_set_amplification(song.get(), 100);
    midi_start(song.get());
    if (seek_ms)
        midi_seek_ms(song.get(), seek_ms);
    return render_all(song.get(), chunk);
}

bool audible(const std::vector<uint8_t> &bytes)
{
    const auto pcm = as_s16(bytes);
    return std::any_of(pcm.begin(), pcm.end(), [](int16_t s) { return std::abs(s) > 1000; });
}

TEST_F(MidiDecoder, IsListedWithItsExtensions)
{
    ASSERT_TRUE(listed());
    const Vantu_DecoderInfo &info = Vantu_MIDIDecoder.info;
    ASSERT_NE(info.extensions, nullptr);
    EXPECT_STREQ(info.extensions[0], "MIDI");
    EXPECT_STREQ(info.extensions[1], "MID");
    EXPECT_EQ(info.extensions[2], nullptr);
}

TEST_F(MidiDecoder, SongsDecodeToTheSynthesizersBytesAndAgainAfterRewind)
{
    const char *songs[] = {"f0_notes.mid", "f1_tracks.mid", "f2_patterns.mid", "tempo_change.mid",
                           "smpte.mid",    "sysex_meta.mid", "late_start.mid"};
    for (const char *name : songs) {
        SCOPED_TRACE(name);
        const std::string path = data_dir() + "/" + name;
        Vantu_Sample *sample = Vantu_NewSampleFromFile(path.c_str(), nullptr, 4096);
        ASSERT_NE(sample, nullptr) << Vantu_GetError();
        EXPECT_STREQ(sample->decoder->description, kDescription);
        EXPECT_EQ(sample->actual.format, QEL_AUDIO_S16LSB);
        EXPECT_EQ(sample->actual.channels, 2);
        EXPECT_EQ(sample->actual.rate, 44100u);
        EXPECT_TRUE(sample->flags & VANTU_FLAG_CANSEEK);
        const auto first = DecodeToEnd(sample);
        EXPECT_TRUE(sample->flags & VANTU_FLAG_EOF);
        EXPECT_FALSE(first.empty());
        EXPECT_TRUE(audible(first));
        EXPECT_EQ(first, synthesized(path));
        ASSERT_EQ(Vantu_Rewind(sample), 1);
        EXPECT_EQ(DecodeToEnd(sample), first);
        Vantu_FreeSample(sample);
    }
}

TEST_F(MidiDecoder, FoundByProbingAndInAnyBufferSize)
{
    const std::string path = data_dir() + "/f1_tracks.mid";
    const auto bytes = read_file(path);
    // No extension: every decoder before it refuses the data.  Each decode
    // is one render of the buffer's whole frames (the synthesizer's blocks
    // end with its renders, so the bytes are those of renders of that size).
    for (uint32_t size : {4u, 1002u, 65536u}) {
        Vantu_Sample *sample = Vantu_NewSample(vantu_test::MemoryStream(bytes), nullptr, nullptr, size);
        ASSERT_NE(sample, nullptr) << Vantu_GetError();
        EXPECT_STREQ(sample->decoder->description, kDescription);
        EXPECT_EQ(DecodeToEnd(sample), synthesized(path, 0, int(size & ~3u))) << size;
        Vantu_FreeSample(sample);
    }
}

TEST_F(MidiDecoder, SeekLandsOnTheSampleOfItsTime)
{
    const std::string path = data_dir() + "/tempo_change.mid";
    const auto whole = synthesized(path);
    for (uint32_t ms : {1u, 250u, 500u, 799u}) {
        Vantu_Sample *sample = Vantu_NewSampleFromFile(path.c_str(), nullptr, 4096);
        ASSERT_NE(sample, nullptr) << Vantu_GetError();
        // Some of the song first, so that a seek may also go back.
        Vantu_Decode(sample);
        ASSERT_EQ(Vantu_Seek(sample, ms), 1) << Vantu_GetError();
        const auto rest = DecodeToEnd(sample);
        const size_t skipped = size_t(uint64_t(ms) * 44100 / 1000) * 4;
        ASSERT_LT(skipped, whole.size());
        EXPECT_EQ(rest.size(), whole.size() - skipped) << ms;
        EXPECT_EQ(rest, synthesized(path, ms)) << ms;
        Vantu_FreeSample(sample);
    }
    // Past the end the song is over at once.
    Vantu_Sample *sample = Vantu_NewSampleFromFile(path.c_str(), nullptr, 4096);
    ASSERT_NE(sample, nullptr);
    ASSERT_EQ(Vantu_Seek(sample, 60000), 1);
    EXPECT_TRUE(DecodeToEnd(sample).empty());
    EXPECT_TRUE(sample->flags & VANTU_FLAG_EOF);
    Vantu_FreeSample(sample);
}

TEST_F(MidiDecoder, DesiredFormatsAreConvertedFromTheSynthesizersOutput)
{
    const std::string path = data_dir() + "/f0_notes.mid";
    const vantu_test::Pcm native = vantu_test::PcmFromBytes(synthesized(path), QEL_AUDIO_S16LSB, 2);
    struct Case {
        Vantu_AudioInfo desired;
        int rate_steps;
    };
    const Case cases[] = {
        {{QEL_AUDIO_U8, 1, 44100}, 0},
        {{QEL_AUDIO_S16MSB, 2, 22050}, -1},
        {{QEL_AUDIO_S8, 2, 88200}, 1},
        {{QEL_AUDIO_U16LSB, 1, 0}, 0},  // rate 0: the decoder's own
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.desired.format);
        Vantu_Sample *sample = Vantu_NewSampleFromFile(path.c_str(), &c.desired, 4096);
        ASSERT_NE(sample, nullptr) << Vantu_GetError();
        EXPECT_EQ(sample->actual.format, QEL_AUDIO_S16LSB);
        EXPECT_EQ(sample->desired.format, c.desired.format);
        EXPECT_EQ(sample->desired.channels, c.desired.channels);
        EXPECT_EQ(sample->desired.rate, c.desired.rate ? c.desired.rate : 44100u);
        const auto want =
            vantu_test::PcmToBytes(vantu_test::ModelConversion(native, c.desired.format, c.desired.channels, c.rate_steps));
        EXPECT_TRUE(DecodeToEnd(sample) == want);
        Vantu_FreeSample(sample);
    }
}

TEST_F(MidiDecoder, RefusesWhatIsNotAMidiFile)
{
    std::vector<std::vector<uint8_t>> refused = {{}, {'M', 'T', 'h', 'd'}, std::vector<uint8_t>(300, 0x4D)};
    for (const char *bad : {"format3.mid", "no_eot.mid", "not_mtrk.mid", "riff.mid", "short_header.mid",
                            "truncated.mid", "varlen5.mid"})
        refused.push_back(read_file(data_dir() + "/bad/" + bad));
    const auto good = read_file(data_dir() + "/f1_tracks.mid");
    // Cut inside the last end-of-track event, halfway and after the header.
    for (size_t cut : {good.size() - 2, good.size() / 2, size_t(14)})
        refused.emplace_back(good.begin(), good.begin() + cut);
    for (const auto &bytes : refused) {
        vantu_test::DecoderHarness h(Vantu_MIDIDecoder, bytes);
        EXPECT_FALSE(h.Open("mid")) << bytes.size() << " bytes";
        EXPECT_EQ(h.error(), "MIDI: Not a MIDI file.");
    }
    // Through the library nothing else takes it either.
    Vantu_Sample *sample =
        Vantu_NewSample(vantu_test::MemoryStream(read_file(data_dir() + "/bad/truncated.mid")), "mid", nullptr, 4096);
    EXPECT_EQ(sample, nullptr);
    EXPECT_STREQ(Vantu_GetError(), "Sound format unsupported");
}

// Without a readable configuration the decoder is not available; one with an
// error in it leaves it unavailable too, with what was read freed again.
TEST(MidiDecoderConfiguration, WithoutOneTheDecoderIsNotAvailable)
{
    for (const char *dir : {"/etc", "/usr/local/lib/qelmidi"})
        if (std::filesystem::exists(std::string(dir) + "/qelmidi.cfg"))
            GTEST_SKIP() << "a qelmidi.cfg is installed in " << dir;
    TempDir tmp;
    ScopedDir cwd(tmp.path());
    const std::string song = data_dir() + "/f0_notes.mid";
    for (const char *cfg : {"", "dir " QEL_TEST_DATA_DIR "/midi/patches\nbank 0\n0 const\nnot_a_keyword\n"}) {
        if (*cfg)
            write_file(tmp.file("qelmidi.cfg"), std::string(cfg));
        midi_reset_reader_state();
        ASSERT_EQ(Vantu_Init(), 1);
        EXPECT_FALSE(listed()) << cfg;
        EXPECT_EQ(Vantu_NewSampleFromFile(song.c_str(), nullptr, 4096), nullptr);
        EXPECT_STREQ(Vantu_GetError(), "Sound format unsupported");
        Vantu_Quit();
    }
    // A good one in the same place: available again after the failures.
    write_file(tmp.file("qelmidi.cfg"), std::string("dir " QEL_TEST_DATA_DIR "/midi/patches\nbank 0\n0 const\n"));
    midi_reset_reader_state();
    ASSERT_EQ(Vantu_Init(), 1);
    EXPECT_TRUE(listed());
    Vantu_Sample *sample = Vantu_NewSampleFromFile(song.c_str(), nullptr, 4096);
    ASSERT_NE(sample, nullptr) << Vantu_GetError();
    EXPECT_TRUE(audible(DecodeToEnd(sample)));
    Vantu_Quit();  // frees the sample too
}

class MidiDecoderFreepats : public LibraryIn {
protected:
    MidiDecoderFreepats() : LibraryIn(std::string(QEL_TEST_DATA_DIR) + "/../../data") {}
    void SetUp() override
    {
        if (!std::filesystem::exists("/usr/share/midi/freepats/Tone_000"))
            GTEST_SKIP() << "freepats is not installed (scripts/install-deps.sh installs it)";
        LibraryIn::SetUp();
    }
};

TEST_F(MidiDecoderFreepats, SongDecodesToItsEndRewindsAndSeeks)
{
    const std::string path = data_dir() + "/freepats_song.mid";
    Vantu_Sample *sample = Vantu_NewSampleFromFile(path.c_str(), nullptr, 16384);
    ASSERT_NE(sample, nullptr) << Vantu_GetError();
    EXPECT_STREQ(sample->decoder->description, kDescription);
    const auto first = DecodeToEnd(sample);
    EXPECT_NEAR(double(first.size()) / 4 / 44100, 16.0, 0.1);
    const auto pcm = as_s16(first);
    int64_t energy = 0;
    for (int16_t s : pcm)
        energy += int64_t(s) * s;
    EXPECT_GT(energy / int64_t(pcm.size()), 100 * 100);
    ASSERT_EQ(Vantu_Rewind(sample), 1);
    EXPECT_TRUE(DecodeToEnd(sample) == first);
    // A seek does not restart a song that has ended (a rewind does).
    ASSERT_EQ(Vantu_Rewind(sample), 1);
    ASSERT_EQ(Vantu_Seek(sample, 5000), 1);
    const auto rest = DecodeToEnd(sample);
    EXPECT_EQ(rest.size(), first.size() - size_t(5000) * 44100 / 1000 * 4);
    EXPECT_TRUE(audible(rest));
    Vantu_FreeSample(sample);
}

}  // namespace
