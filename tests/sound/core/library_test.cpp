// Starting and stopping the library, its decoder list, its version and its
// per-thread error texts.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "sound/core/decoder.h"
#include "sound/support/sound_test_support.h"

namespace {

using namespace vantu_test;

TEST(Library, VersionIsOneZeroThreeWhetherOrNotItRuns)
{
    Vantu_Version v{};
    Vantu_GetLinkedVersion(&v);
    EXPECT_EQ(v.major, 1);
    EXPECT_EQ(v.minor, 0);
    EXPECT_EQ(v.patch, 3);
    // A null target must be tolerated; the test only needs the call to return.
    Vantu_GetLinkedVersion(nullptr);
}

// Uses no fixture, since the library has to be stopped here.
TEST(Library, RefusesEverythingButTheConverterWhileStopped)
{
    EXPECT_STREQ(Vantu_GetError(), "Not initialized");
    // Read twice on purpose: this text is not used up by reading, unlike the stored texts of a
    // running library.
    EXPECT_STREQ(Vantu_GetError(), "Not initialized");
    EXPECT_EQ(Vantu_AvailableDecoders(), nullptr);
    EXPECT_EQ(Vantu_Quit(), 0);
    int closes = 0;
    // closes counts how often the stream is closed. The refused Vantu_NewSample must not touch it,
    // so the test closes the stream itself.
    QEL_RWops *rw = FaultyStream(Bytes(10, 0), FaultPlan{-1, 0, true, &closes});
    EXPECT_EQ(Vantu_NewSample(rw, "wav", nullptr, 4096), nullptr);
    EXPECT_EQ(closes, 0);   // still the caller's
    rw->close(rw);
    EXPECT_EQ(Vantu_NewSampleFromFile(DataPath("wav/pcm_u8_mono_8000.wav").c_str(), nullptr, 4096), nullptr);
    EXPECT_EQ(Vantu_Decode(nullptr), 0u);
    Vantu_ClearError();
    Vantu_AudioCVT cvt;
    EXPECT_EQ(Vantu_BuildAudioCVT(&cvt, QEL_AUDIO_U8, 1, 8000, QEL_AUDIO_S16LSB, 2, 8000, 0), 1);
}

TEST(Library, StartsOnceAndStartsAgainAfterQuit)
{
    ASSERT_EQ(Vantu_Init(), 1);
    // The second start is refused and not counted: the single quit below is enough to stop the
    // library.
    EXPECT_EQ(Vantu_Init(), 0);
    EXPECT_STREQ(Vantu_GetError(), "Already initialized");
    EXPECT_EQ(Vantu_Quit(), 1);
    EXPECT_EQ(Vantu_AvailableDecoders(), nullptr);
    ASSERT_EQ(Vantu_Init(), 1);
    EXPECT_NE(Vantu_AvailableDecoders(), nullptr);
    EXPECT_EQ(Vantu_GetError(), nullptr);   // the old texts went with the quit
    EXPECT_EQ(Vantu_Quit(), 1);
}

class Started : public LibraryTest {};

TEST_F(Started, ListsTheDecodersThatStartedInProbeOrder)
{
    const Vantu_DecoderInfo **list = Vantu_AvailableDecoders();
    ASSERT_NE(list, nullptr);
    // The order matters as well as the names, since the vectors are compared element by element.
    const std::vector<std::string> expected = {
        "Play modules through MikMod",  "Microsoft WAVE audio format",         "Audio Interchange File Format",
        "Sun/NeXT audio file format",   "Ogg Vorbis audio through VorbisFile", "Creative Labs Voice format",
        "Raw audio",                    "Free Lossless Audio Codec",
    };
    std::vector<std::string> built_in;
    // The list ends with a null pointer, not with a count.
    for (const Vantu_DecoderInfo **d = list; *d; ++d) {
        ASSERT_NE((*d)->extensions, nullptr);
        ASSERT_NE((*d)->extensions[0], nullptr);
        EXPECT_NE((*d)->author, nullptr);
        EXPECT_NE((*d)->url, nullptr);
        // The MPEG and MIDI decoders come from elsewhere and may or may not be built.
        const std::string name = (*d)->description;
        if (name.find("MPEG") == std::string::npos && name.find("MP3") == std::string::npos &&
            name.find("MIDI") == std::string::npos)
            built_in.push_back(name);
    }
    EXPECT_EQ(built_in, expected);
    // Pins a few extension lists by position. The MikMod list has 18 entries, the last at index
    // 17, and a null behind them.
    EXPECT_STREQ(Vantu_WAVDecoder.info.extensions[0], "WAV");
    EXPECT_STREQ(Vantu_FLACDecoder.info.extensions[1], "FLA");
    EXPECT_STREQ(Vantu_MikModDecoder.info.extensions[17], "XM");
    EXPECT_EQ(Vantu_MikModDecoder.info.extensions[18], nullptr);
}

TEST_F(Started, AnErrorIsHandedOutOnce)
{
    EXPECT_EQ(Vantu_GetError(), nullptr);
    EXPECT_EQ(Vantu_NewSample(nullptr, nullptr, nullptr, 4096), nullptr);
    EXPECT_STREQ(Vantu_GetError(), "Invalid argument");
    EXPECT_EQ(Vantu_GetError(), nullptr);
    // Freeing a null sample has to be tolerated.
    Vantu_FreeSample(nullptr);
    Vantu_ClearError();
    EXPECT_EQ(Vantu_GetError(), nullptr);
}

TEST_F(Started, LongTextsKeep127Characters)
{
    // 300 characters go in and the first 127 come back, cut off without a failure.
    const std::string long_text(300, 'x');
    Vantu_SetThreadError(long_text.c_str());
    const char *text = Vantu_GetError();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), long_text.substr(0, 127));
    Vantu_SetThreadError(nullptr);
    EXPECT_EQ(Vantu_GetError(), nullptr);
}

TEST_F(Started, EachThreadSeesOnlyItsOwnTexts)
{
    std::string seen_a, seen_b, after_a;
    bool b_saw_nothing_first = false;
    std::thread a([&] {
        Vantu_SetThreadError("text of A");
        seen_a = Vantu_GetError();
        // Left unread when the thread ends. A is joined before B starts, so the system may give B
        // the same thread id, and B must still find no text.
        Vantu_SetThreadError("A again");
    });
    a.join();
    std::thread b([&] {
        b_saw_nothing_first = Vantu_GetError() == nullptr;
        Vantu_SetThreadError("text of B");
        seen_b = Vantu_GetError();
    });
    b.join();
    EXPECT_EQ(seen_a, "text of A");
    EXPECT_TRUE(b_saw_nothing_first);
    EXPECT_EQ(seen_b, "text of B");
    EXPECT_EQ(Vantu_GetError(), nullptr);   // this thread had none

    // Both threads store and read at once, many times over.
    std::vector<std::thread> threads;
    // One slot for each thread, so the counters need no lock, and the totals are checked after the
    // joins.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &mismatches] {
            const std::string mine = "thread " + std::to_string(t);
            for (int i = 0; i < 2000; ++i) {
                Vantu_SetThreadError(mine.c_str());
                const char *text = Vantu_GetError();
                // The null test comes first, because a std::string must not be compared with a
                // null pointer.
                if (!text || mine != text)
                    ++mismatches[t];
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// A sample that opened successfully takes over its stream, so the quit has to close the streams of
// samples nobody freed.
TEST(LibraryQuit, FreesOpenSamplesAndClosesTheirStreams)
{
    ASSERT_EQ(Vantu_Init(), 1);
    int closes = 0;
    for (int i = 0; i < 3; ++i) {
        // The three streams share one counter, which the quit must bring from 0 to 3.
        QEL_RWops *rw = FaultyStream(ReadFile("wav/pcm_u8_mono_8000.wav"), FaultPlan{-1, 0, true, &closes});
        ASSERT_NE(Vantu_NewSample(rw, "wav", nullptr, 1024), nullptr);
    }
    EXPECT_EQ(Vantu_Quit(), 1);
    EXPECT_EQ(closes, 3);
    // A second run shows that the quit emptied the list of open samples: if old entries were still
    // there, the next quit could close their streams again and push the count past 3.
    ASSERT_EQ(Vantu_Init(), 1);
    EXPECT_EQ(Vantu_Quit(), 1);   // nothing left over from the earlier run
    EXPECT_EQ(closes, 3);
}

} // namespace
