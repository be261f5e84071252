// The flat player interface over the player object: opening from each kind of
// source, the information record, states and error texts, whole sample
// frames, looping, the display placement of the video part, and errors of
// the demultiplexer that arrive after the player was built.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "os2emu/control.h"
#include "qel.h"
#include "sound/mpeg/movla.h"
#include "sound/mpeg/mpeg_player.h"
#include "sound/mpeg/mpeg_stream_builder.h"
#include "sound/support/sound_test_support.h"
#include "support/eventually.h"

namespace {

using mpeg_test::Bytes;
using vantu_test::DataPath;
using vantu_test::ReadFile;

class Movla : public vantu_test::LibraryTest {};

// Opens a fixture from memory and sets it up as the sound library does.
MOVLA_Handle *OpenForPcm(const Bytes &data, MOVLA_StreamInfo *info, QEL_AudioSpec *spec)
{
    MOVLA_Handle *h = MOVLA_OpenMemory(data.data(), int(data.size()), info, 0);
    if (!h || MOVLA_GetErrorText(h))
        return h;
    MOVLA_SetVideoOn(h, 0);
    MOVLA_SetAudioOn(h, 1);
    MOVLA_SetLooping(h, 0);
    std::memset(spec, 0, sizeof *spec);
    MOVLA_GetWantedAudioSpec(h, spec);
    MOVLA_UseActualAudioSpec(h, spec);
    MOVLA_Start(h);
    return h;
}

// Everything the player mixes, pulled in requests of the given sizes in turn.
Bytes PullAll(MOVLA_Handle *h, std::initializer_list<int> sizes)
{
    Bytes out;
    for (int round = 0; round < 100000; ++round) {
        for (int size : sizes) {
            Bytes buffer(size_t(size), 0);
            const int n = MOVLA_DecodeAudio(h, buffer.data(), size);
            EXPECT_GE(n, 0);
            out.insert(out.end(), buffer.begin(), buffer.begin() + n);
            if (n < size - 3)
                return out;
        }
    }
    return out;
}

TEST_F(Movla, NullHandleAndHealthyPlayerTexts)
{
    EXPECT_STREQ(MOVLA_GetErrorText(nullptr), "NULL mpeg (unknown error)");
    EXPECT_EQ(MOVLA_GetState(nullptr), 0);
    MOVLA_QueryInfo(nullptr, nullptr);
    MOVLA_Close(nullptr);

    const Bytes data = ReadFile("mpeg/sys_audio_l2.mpg");
    MOVLA_Handle *h = MOVLA_OpenMemory(data.data(), int(data.size()), nullptr, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(MOVLA_GetErrorText(h), nullptr);
    EXPECT_EQ(MOVLA_GetState(h), 0);   // stopped, no error
    MOVLA_QueryInfo(h, nullptr);
    MOVLA_Close(h);
}

TEST_F(Movla, FailedOpensKeepTheirTexts)
{
    MOVLA_StreamInfo info;
    MOVLA_Handle *h = MOVLA_OpenFile(DataPath("mpeg/no such file.mpg").c_str(), &info, 0);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(MOVLA_GetErrorText(h), nullptr);
    EXPECT_NE(std::string(MOVLA_GetErrorText(h)).find("no such file.mpg"), std::string::npos);
    EXPECT_EQ(MOVLA_GetState(h), -1);
    EXPECT_EQ(info.audioPresent, 0);
    MOVLA_Close(h);

    const Bytes junk(30000, 0x42);
    h = MOVLA_OpenMemory(junk.data(), int(junk.size()), &info, 0);
    EXPECT_STREQ(MOVLA_GetErrorText(h), "Could not find the beginning of MPEG data\n");
    EXPECT_EQ(MOVLA_GetState(h), -1);
    MOVLA_Close(h);

    // Audio only with id 0xC1: queued, never played, so no stream is found.
    Bytes c1;
    mpeg_test::Pack(c1, 0);
    mpeg_test::SystemHeader(c1, {0xC1});
    mpeg_test::Packet(c1, 0xC1, mpeg_test::Counting(500), 0);
    mpeg_test::EndCode(c1);
    h = MOVLA_OpenMemory(c1.data(), int(c1.size()), &info, 0);
    EXPECT_STREQ(MOVLA_GetErrorText(h), "No audio/video stream found in MPEG");
    MOVLA_Close(h);
}

TEST_F(Movla, InformationOfASystemStreamWithVideo)
{
    MOVLA_StreamInfo info;
    const Bytes data = ReadFile("mpeg/sys_av_l3.mpg");
    MOVLA_Handle *h = MOVLA_OpenMemory(data.data(), int(data.size()), &info, 0);
    ASSERT_EQ(MOVLA_GetErrorText(h), nullptr);
    EXPECT_EQ(info.audioPresent, 1);
    EXPECT_EQ(info.videoPresent, 1);
    EXPECT_EQ(info.frameWidth, 200);
    EXPECT_EQ(info.frameHeight, 120);
    EXPECT_STREQ(info.audioDescription, "MPEG-1 Layer 3 128kbit/s 44100Hz stereo");
    EXPECT_EQ(info.byteLength, int(data.size()));
    EXPECT_GT(info.timeLength, 0.5);
    EXPECT_LT(info.timeLength, 3.0);

    // Video off: still present, its picture fields zero.
    MOVLA_SetVideoOn(h, 0);
    MOVLA_QueryInfo(h, &info);
    EXPECT_EQ(info.videoPresent, 1);
    EXPECT_EQ(info.frameWidth, 0);
    EXPECT_EQ(info.frameHeight, 0);
    MOVLA_Close(h);
}

TEST_F(Movla, DescriptionOfALowRateMonoStream)
{
    MOVLA_StreamInfo info;
    MOVLA_Handle *h = MOVLA_OpenFile(DataPath("mpeg/l2_16000_mono_32k.mp2").c_str(), &info, 0);
    ASSERT_EQ(MOVLA_GetErrorText(h), nullptr);
    EXPECT_EQ(info.videoPresent, 0);
    EXPECT_STREQ(info.audioDescription, "MPEG-2 Layer 2 32kbit/s 16000Hz mono");
    QEL_AudioSpec spec{};
    ASSERT_TRUE(MOVLA_GetWantedAudioSpec(h, &spec));
    EXPECT_EQ(spec.freq, 16000);
    EXPECT_EQ(spec.channels, 1);
    EXPECT_EQ(spec.format, QEL_AUDIO_S16LSB);
    MOVLA_Close(h);
}

TEST_F(Movla, DescriptorStaysTheCallers)
{
    const int fd = open(DataPath("mpeg/sys_audio_l2.mpg").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    MOVLA_StreamInfo info;
    MOVLA_Handle *h = MOVLA_OpenDescriptor(fd, &info, 0);
    EXPECT_EQ(MOVLA_GetErrorText(h), nullptr);
    EXPECT_EQ(info.audioPresent, 1);
    MOVLA_Close(h);
    char byte;
    EXPECT_EQ(pread(fd, &byte, 1, 0), 1);
    close(fd);
}

TEST_F(Movla, OddRequestsGetWholeSampleFrames)
{
    // The same PCM whatever the request sizes, as long as they are whole
    // stereo frames once rounded down.
    const Bytes data = ReadFile("mpeg/sys_audio_l2.mpg");
    MOVLA_StreamInfo info;
    QEL_AudioSpec spec;
    MOVLA_Handle *even = OpenForPcm(data, &info, &spec);
    ASSERT_EQ(MOVLA_GetErrorText(even), nullptr);
    ASSERT_EQ(spec.channels, 2);
    const Bytes reference = PullAll(even, {4096});
    MOVLA_Close(even);
    ASSERT_GT(reference.size(), 100000u);

    MOVLA_Handle *odd = OpenForPcm(data, &info, &spec);
    Bytes got;
    for (int i = 0;; ++i) {
        const int size = (i % 2) ? 4097 : 4098;
        Bytes buffer(size_t(size), 0);
        const int n = MOVLA_DecodeAudio(odd, buffer.data(), size);
        ASSERT_EQ(n % 4, 0);
        got.insert(got.end(), buffer.begin(), buffer.begin() + n);
        if (n < 4096)
            break;
    }
    EXPECT_EQ(MOVLA_DecodeAudio(odd, nullptr, 3), 0);
    EXPECT_EQ(got, reference);
    MOVLA_Close(odd);
}

TEST_F(Movla, StateAtTheEndAndLooping)
{
    const Bytes data = ReadFile("mpeg/sys_audio_l2.mp2");
    MOVLA_StreamInfo info;
    QEL_AudioSpec spec;
    MOVLA_Handle *h = OpenForPcm(data, &info, &spec);
    EXPECT_EQ(MOVLA_GetState(h), 1);
    const Bytes once = PullAll(h, {8192});
    EXPECT_EQ(MOVLA_GetState(h), 0);
    EXPECT_EQ(MOVLA_GetErrorText(h), nullptr);

    // Looping: the first state query after the end restarts from byte 0.
    MOVLA_SetLooping(h, 1);
    EXPECT_EQ(MOVLA_GetState(h), 1);
    const Bytes again = PullAll(h, {8192});
    EXPECT_GE(again.size(), once.size() - 2 * 4608);
    MOVLA_Close(h);
}

TEST_F(Movla, ScaleAndPlaceTheVideoDisplay)
{
    const Bytes data = ReadFile("mpeg/ipb_352x240_head.m1v");
    MOVLA_StreamInfo info;
    MOVLA_Handle *h = MOVLA_OpenMemory(data.data(), int(data.size()), &info, 0);
    ASSERT_EQ(MOVLA_GetErrorText(h), nullptr);
    EXPECT_EQ(info.audioPresent, 0);
    EXPECT_EQ(info.frameWidth, 352);
    EXPECT_EQ(info.frameHeight, 240);
    MOVLA_ScaleBy(h, 2);
    QEL_Rect dest = h->mpeg->VideoPart()->DestinationRect();
    EXPECT_EQ(dest.w, 704);
    EXPECT_EQ(dest.h, 480);
    MOVLA_PlaceDisplay(h, 10, 20);
    dest = h->mpeg->VideoPart()->DestinationRect();
    EXPECT_EQ(dest.x, 10);
    EXPECT_EQ(dest.y, 20);
    MOVLA_SetVisibleRegion(h, 0, 0, 100, 50);
    EXPECT_EQ(h->mpeg->VideoPart()->VisibleRegion().w, 100);
    // Without a display nothing decodes: start and state say so.
    MOVLA_Start(h);
    EXPECT_EQ(h->mpeg->VideoPart()->GetState(), -1);
    // The part starts with the null filter, which is now the caller's.
    MOVLA_Filter *previous = MOVLA_SetVideoFilter(h, nullptr);
    ASSERT_NE(previous, nullptr);
    previous->destroy(previous);
    MOVLA_Close(h);
}

TEST_F(Movla, DeviceModePlaysThroughTheAudioDevice)
{
    const Bytes data = ReadFile("mpeg/sys_audio_l2.mpg");
    MOVLA_StreamInfo info;
    QEL_AudioSpec spec;
    MOVLA_Handle *pulled = OpenForPcm(data, &info, &spec);
    const Bytes reference = PullAll(pulled, {4096});
    MOVLA_Close(pulled);
    ASSERT_GT(reference.size(), 100000u);

    // The player opens the device itself and its callback mixes into the
    // device's buffers on the audio thread; the stand-in's mixer keeps what
    // it played.  A fast clock plays the second of sound quickly.
    os2emu_MciReset();
    struct FastClock {
        FastClock() { os2emu_ClockSetSpeed(50.0); }
        ~FastClock() { os2emu_ClockSetSpeed(1.0); }
    } fast;
    MOVLA_Handle *h = MOVLA_OpenMemory(data.data(), int(data.size()), &info, 1);
    ASSERT_EQ(MOVLA_GetErrorText(h), nullptr);
    MOVLA_Start(h);
    EXPECT_TRUE(qeltest::Eventually([&] { return MOVLA_GetState(h) == 0; }));
    MOVLA_Close(h);
    uint32_t bits = 0, rate = 0, channels = 0;
    os2emu_MixerSetup(&bits, &rate, &channels);
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(channels, 2u);
    Bytes played(static_cast<size_t>(os2emu_MixerPlayedBytes()));
    ASSERT_GE(played.size(), reference.size());
    os2emu_MixerCopyPlayed(played.data(), 0, played.size());
    // Everything the caller would have pulled was played, in order, after
    // the device's leading silence.
    const auto at = std::search(played.begin(), played.end(), reference.begin(), reference.begin() + 4608);
    ASSERT_NE(at, played.end());
    ASSERT_GE(size_t(played.end() - at), reference.size());
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(), at));
}

// A stream whose bytes turn to zeros once it has been read to its end, so
// that the demultiplexer's rewind at the end finds no MPEG data.
struct SpoilingStream {
    Bytes data;
    int pos = 0;
    bool spoiled = false;
};

QEL_RWops *Spoiling(const Bytes &data)
{
    QEL_RWops *rw = QEL_AllocRW();
    auto *s = new SpoilingStream{data};
    rw->hidden.unknown.data1 = s;
    rw->seek = [](QEL_RWops *c, int offset, int whence) {
        auto *s = static_cast<SpoilingStream *>(c->hidden.unknown.data1);
        const int base = whence == QEL_RW_SEEK_SET ? 0 : whence == QEL_RW_SEEK_CUR ? s->pos : int(s->data.size());
        s->pos = base + offset;
        return s->pos;
    };
    rw->read = [](QEL_RWops *c, void *ptr, int size, int maxnum) {
        auto *s = static_cast<SpoilingStream *>(c->hidden.unknown.data1);
        const int left = int(s->data.size()) - s->pos;
        const int n = std::max(0, std::min(left, size * maxnum)) / size;
        if (n == 0)
            s->spoiled = true;
        if (s->spoiled)
            std::memset(ptr, 0, size_t(n * size));
        else
            std::memcpy(ptr, s->data.data() + s->pos, size_t(n * size));
        s->pos += n * size;
        return n;
    };
    rw->write = [](QEL_RWops *, const void *, int, int) { return 0; };
    rw->close = [](QEL_RWops *c) {
        delete static_cast<SpoilingStream *>(c->hidden.unknown.data1);
        QEL_FreeRW(c);
        return 0;
    };
    return rw;
}

TEST_F(Movla, DemultiplexerErrorsAfterOpeningReachThePlayer)
{
    MOVLA_StreamInfo info;
    MOVLA_Handle *h = MOVLA_OpenRW(Spoiling(ReadFile("mpeg/sys_av_l2.mpg")), &info, 0);
    ASSERT_EQ(MOVLA_GetErrorText(h), nullptr);
    MOVLA_SetVideoOn(h, 0);
    QEL_AudioSpec spec{};
    MOVLA_GetWantedAudioSpec(h, &spec);
    MOVLA_UseActualAudioSpec(h, &spec);
    MOVLA_Start(h);
    PullAll(h, {4096});
    EXPECT_STREQ(MOVLA_GetErrorText(h), "Could not find the beginning of MPEG data\n");
    EXPECT_EQ(MOVLA_GetState(h), -1);
    MOVLA_Close(h);
}

} // namespace
