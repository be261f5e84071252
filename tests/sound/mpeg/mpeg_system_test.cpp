// MPEGsystem: the corpus's system streams cut into payloads equal to their
// elementary streams, bare audio and video streams, the first-header search,
// lengths and times, seeking, and hand-made streams with faults.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include <unistd.h>

#include "sound/mpeg/mpeg_stream_builder.h"
#include "sound/mpeg/mpeg_system.h"
#include "sound/support/sound_test_support.h"

namespace {

using mpeg_test::Bytes;
using mpeg_test::Counting;
using vantu_test::ReadFile;

// A demultiplexer over its own memory stream.
struct Demux {
    explicit Demux(const Bytes &data) : bytes(data), stream(vantu_test::MemoryStream(bytes)), system(stream) {}
    explicit Demux(QEL_RWops *rw) : stream(rw), system(stream) {}
    ~Demux() { stream->close(stream); }
    Bytes bytes;
    QEL_RWops *stream;
    MPEGsystem system;
};

// Everything a queue delivers from its current place to its end.
Bytes Drain(MPEGqueue *queue)
{
    Bytes out;
    uint8_t block[1000];
    if (!queue->NextPacket())
        return out;
    for (;;) {
        const int n = queue->CopyData(block, sizeof block);
        if (n <= 0)
            break;
        out.insert(out.end(), block, block + n);
    }
    return out;
}

// A stream over the read end of a pipe that already holds all the bytes
// (they fit in the pipe's buffer), so that every seek fails as on a pipe.
QEL_RWops *PipeStream(const Bytes &bytes)
{
    int fds[2];
    if (pipe(fds) != 0)
        return nullptr;
    const ssize_t written = write(fds[1], bytes.data(), bytes.size());
    close(fds[1]);
    if (written != ssize_t(bytes.size()))
        return nullptr;
    return QEL_RWFromFP(fdopen(fds[0], "rb"), 1);
}

struct PayloadCase {
    const char *stream;
    const char *audio;
    const char *video;   // null: no video stream
};

class MpegSystemCorpus : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(MpegSystemCorpus, PayloadsEqualTheElementaryStreams)
{
    const PayloadCase &c = GetParam();
    Demux d(ReadFile(std::string("mpeg/") + c.stream));
    ASSERT_FALSE(d.system.Error().WasError());
    MPEGqueue *audio = d.system.FindQueue(0xC0);
    MPEGqueue *video = d.system.FindQueue(0xE0);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(video != nullptr, c.video != nullptr);
    EXPECT_EQ(d.system.Queues()[0]->StreamId(), 0xBB);

    // Audio first: the video packets wait in their queue meanwhile.
    EXPECT_EQ(Drain(audio), ReadFile(std::string("mpeg/") + c.audio));
    if (c.video) {
        // The stream's end code goes to the video queue too, so that the
        // video decoder sees where its data end.
        Bytes expected = ReadFile(std::string("mpeg/") + c.video);
        mpeg_test::EndCode(expected);
        EXPECT_EQ(Drain(video), expected);
    }
    EXPECT_TRUE(audio->AtEnd());
    EXPECT_FALSE(d.system.Error().WasError());
}

const PayloadCase kPayloadCases[] = {
    {"sys_audio_l2.mpg", "sys_audio_l2.mp2", nullptr},
    {"sys_av_l2.mpg", "sys_av_l2.mp2", "ipb_176x144.m1v"},
    {"sys_av_l3.mpg", "sys_av_l3.mp3", "ipb_200x120.m1v"},
};

INSTANTIATE_TEST_SUITE_P(Corpus, MpegSystemCorpus, ::testing::ValuesIn(kPayloadCases),
                         [](const auto &info) { return vantu_test::TestName(info.param.stream); });

TEST(MpegSystem, SystemStreamTimesAndPositions)
{
    const Bytes file = ReadFile("mpeg/sys_av_l2.mpg");
    Demux d(file);
    EXPECT_EQ(d.system.ByteLength(), int(file.size()));
    // The last pack's clock reference: 57 packs at the mux rate from 0.3 s.
    const double duration = d.system.Duration();
    EXPECT_GT(duration, 0.5);
    EXPECT_LT(duration, 2.0);
    EXPECT_EQ(d.system.TimeAtByte(0), -1.0);
    EXPECT_EQ(d.system.TimeAtByte(-1), -1.0);
    MPEGqueue *audio = d.system.FindQueue(0xC0);
    ASSERT_TRUE(audio->NextPacket());
    EXPECT_NEAR(audio->CurrentTimestamp(), 27000.0 / 90000.0, 1e-9);
    // Headers stepped over count for the system queue, payloads for theirs.
    EXPECT_GT(d.system.BytePosition(), 0);
    EXPECT_LE(d.system.BytePosition(), int(file.size()));
}

TEST(MpegSystem, BareAudioIsOneFramePerPacket)
{
    const Bytes file = ReadFile("mpeg/sys_audio_l2.mp2");
    Demux d(file);
    MPEGqueue **queues = d.system.Queues();
    ASSERT_NE(queues[0], nullptr);
    EXPECT_EQ(queues[1], nullptr);
    EXPECT_EQ(queues[0]->StreamId(), 0xC0);
    // 192 kbit/s at 44100 Hz: 626 or 627 bytes a frame; 21 frames read ahead
    // by the constructor.
    EXPECT_GE(queues[0]->QueuedBytes(), 21 * 626);
    EXPECT_LE(queues[0]->QueuedBytes(), 21 * 627);
    const double frame = 1152.0 / 44100.0;
    ASSERT_TRUE(queues[0]->NextPacket());
    EXPECT_NEAR(queues[0]->CurrentTimestamp(), frame, 1e-3);
    ASSERT_TRUE(queues[0]->NextPacket());
    EXPECT_NEAR(queues[0]->CurrentTimestamp(), 2 * frame, 2e-3);

    // 38 frames of constant bit rate.
    EXPECT_NEAR(d.system.Duration(), 38 * frame, 0.01);
    EXPECT_DOUBLE_EQ(d.system.TimeAtByte(0), d.system.Duration());
    EXPECT_NEAR(d.system.TimeAtByte(int(file.size()) / 2), d.system.Duration() / 2, 0.001);
}

TEST(MpegSystem, BareAudioAndVideoDeliverTheWholeStream)
{
    for (const char *name : {"mpeg/sys_audio_l2.mp2", "mpeg/ipb_176x144.m1v"}) {
        SCOPED_TRACE(name);
        const Bytes file = ReadFile(name);
        Demux d(file);
        MPEGqueue *queue = d.system.Queues()[0];
        EXPECT_EQ(queue->StreamId(), name[5] == 's' ? 0xC0 : 0xE0);
        EXPECT_EQ(Drain(queue), file);
    }
}

TEST(MpegSystem, BareVideoTimesComeFromPicturesAndGroups)
{
    Demux d(ReadFile("mpeg/ipb_176x144.m1v"));
    EXPECT_DOUBLE_EQ(d.system.FrameTime(), 1.0 / 25.0);
    EXPECT_GE(d.system.Duration(), 0.0);
    EXPECT_EQ(d.system.TimeAtByte(100), -1.0);
}

TEST(MpegSystem, JunkBeforeTheFirstPackIsSteppedOverAndCounted)
{
    Bytes data(777, 0x55);
    const Bytes stream = ReadFile("mpeg/sys_audio_l2.mpg");
    data.insert(data.end(), stream.begin(), stream.end());
    Demux d(data);
    ASSERT_FALSE(d.system.Error().WasError());
    EXPECT_GE(d.system.Queues()[0]->Position(), 777u);
    EXPECT_EQ(Drain(d.system.FindQueue(0xC0)), ReadFile("mpeg/sys_audio_l2.mp2"));
}

TEST(MpegSystem, NoMpegDataIsReported)
{
    for (const Bytes &data : {Bytes{}, Bytes(50000, 0x00), Counting(40000)}) {
        Demux d(data);
        ASSERT_TRUE(d.system.Error().WasError());
        EXPECT_STREQ(d.system.Error().TheError(), "Could not find the beginning of MPEG data\n");
    }
}

TEST(MpegSystem, SeekRestartsAtTheOffset)
{
    const Bytes file = ReadFile("mpeg/sys_audio_l2.mp2");
    Demux d(file);
    MPEGqueue *queue = d.system.Queues()[0];
    ASSERT_TRUE(d.system.SeekToByte(0));
    EXPECT_EQ(Drain(queue), file);
    ASSERT_TRUE(d.system.SeekToByte(5000));
    // Positions count from the offset, and the search for the next frame
    // header counts the bytes it steps over.
    EXPECT_GE(queue->Position(), 5000u);
    EXPECT_LT(queue->Position(), 5000u + 627u);
    const Bytes tail = Drain(queue);
    // The first frame header at or after the offset starts the data again.
    ASSERT_FALSE(tail.empty());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), file.end() - ptrdiff_t(tail.size())));
    EXPECT_GT(tail.size(), file.size() - 5000 - 700);
}

TEST(MpegSystem, SourceThatCannotSeekStaysUsable)
{
    Demux d(PipeStream(ReadFile("mpeg/sys_audio_l2.mpg")));
    ASSERT_FALSE(d.system.Error().WasError());
    MPEGqueue *audio = d.system.FindQueue(0xC0);
    ASSERT_NE(audio, nullptr);
    ASSERT_TRUE(audio->NextPacket());
    uint8_t block[100];
    ASSERT_EQ(audio->CopyData(block, 100), 100);
    EXPECT_FALSE(d.system.SeekToByte(0));
    EXPECT_FALSE(d.system.Error().WasError());
    EXPECT_EQ(d.system.ByteLength(), 0);
    EXPECT_EQ(d.system.Duration(), 0.0);
}

} // namespace
