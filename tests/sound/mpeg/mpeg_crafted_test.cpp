// The demultiplexer and the video probe over hand-made system streams with
// faults: packet lengths shorter than their headers, a system header whose
// entries never end, a stream cut inside its first video packet, a stream the
// system header announces but that never comes, and a system stream small
// enough to end inside the first buffer.
#include <gtest/gtest.h>

#include "sound/mpeg/mpeg_stream_builder.h"
#include "sound/mpeg/mpeg_system.h"
#include "sound/mpeg/mpeg_units.h"
#include "sound/mpeg/video/mpeg_video.h"
#include "sound/support/sound_test_support.h"

namespace {

using namespace mpeg_test;
using vantu_test::ReadFile;

struct Demux {
    explicit Demux(const Bytes &data) : bytes(data), stream(vantu_test::MemoryStream(bytes)), system(stream) {}
    ~Demux() { stream->close(stream); }
    Bytes bytes;
    QEL_RWops *stream;
    MPEGsystem system;
};

Bytes Drain(MPEGqueue *queue)
{
    Bytes out;
    uint8_t block[512];
    if (!queue->NextPacket())
        return out;
    for (int n; (n = queue->CopyData(block, sizeof block)) > 0;)
        out.insert(out.end(), block, block + n);
    return out;
}

// Packs of one audio packet each, 0.1 s apart.
Bytes AudioSystemStream(int packs, size_t payload, bool with_header = true)
{
    Bytes out;
    for (int i = 0; i < packs; ++i) {
        Pack(out, uint64_t(i) * 9000);
        if (i == 0 && with_header)
            SystemHeader(out, {0xC0});
        Packet(out, 0xC0, Counting(payload, uint8_t(i)), int64_t(i) * 9000);
    }
    EndCode(out);
    return out;
}

TEST(MpegCrafted, SmallSystemStreamIsStillASystemStream)
{
    // All of it fits in the first buffer, end code included.
    const Bytes data = AudioSystemStream(3, 100);
    Demux d(data);
    ASSERT_FALSE(d.system.Error().WasError());
    EXPECT_EQ(d.system.Queues()[0]->StreamId(), 0xBB);
    Bytes expected;
    for (int i = 0; i < 3; ++i) {
        const Bytes p = Counting(100, uint8_t(i));
        expected.insert(expected.end(), p.begin(), p.end());
    }
    EXPECT_EQ(Drain(d.system.FindQueue(0xC0)), expected);
}

TEST(MpegCrafted, PacketLengthsShorterThanTheirHeadersAreNoPackets)
{
    // A length field of 0 to 3 with a time stamp in the header would leave a
    // negative payload.  Met past the first buffer, such a packet is stepped
    // over while the demultiplexer finds its place again; every good packet
    // before and after it arrives whole, and nothing of the bad one.
    for (int bad_length : {0, 1, 3}) {
        SCOPED_TRACE(bad_length);
        Bytes data, expected;
        Pack(data, 0);
        SystemHeader(data, {0xC0});
        for (int i = 0; i < 33; ++i) {
            const Bytes payload = Counting(1000, uint8_t(i));
            Pack(data, uint64_t(i + 1) * 900);
            if (i == 30)
                Packet(data, 0xC0, Counting(1000, 0x77), 100, bad_length);
            Packet(data, 0xC0, payload, int64_t(i) * 900);
            expected.insert(expected.end(), payload.begin(), payload.end());
        }
        EndCode(data);
        Demux d(data);
        MPEGqueue *audio = d.system.FindQueue(0xC0);
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(Drain(audio), expected);
    }
}

TEST(MpegCrafted, PacketHeaderTable)
{
    struct Row {
        const char *name;
        Bytes bytes;
        mpeg_units::Unit unit;
        int header;
        int payload;
        double stamp;
    };
    const double pack = 7.0;
    const Row rows[] = {
        {"PlainNoStamp", {0, 0, 1, 0xC0, 0, 11, 0x0F, 1, 2, 3}, mpeg_units::Unit::Accepted, 7, 10, pack},
        {"EightyMarker", {0, 0, 1, 0xE3, 0, 4, 0x80, 1, 2, 3}, mpeg_units::Unit::Accepted, 7, 3, pack},
        {"StuffingAndBuffer", {0, 0, 1, 0xC0, 0, 20, 0xFF, 0xFF, 0x40, 0x20, 0x0F, 9}, mpeg_units::Unit::Accepted, 11,
         15, pack},
        {"PresentationStamp", {0, 0, 1, 0xC0, 0, 10, 0x21, 0x00, 0x01, 0x00, 0x01, 9}, mpeg_units::Unit::Accepted, 11,
         5, 0.0},
        {"BothStamps", {0, 0, 1, 0xE0, 0, 12, 0x31, 0, 1, 0, 1, 0x11, 0, 1, 0, 1, 9}, mpeg_units::Unit::Accepted, 16, 2,
         0.0},
        {"LengthBelowHeader", {0, 0, 1, 0xC0, 0, 3, 0x21, 0, 1, 0, 1, 9}, mpeg_units::Unit::Refused, 0, 0, 0.0},
        {"ZeroLengthWithMarker", {0, 0, 1, 0xC0, 0, 0, 0x0F, 9, 9}, mpeg_units::Unit::Refused, 0, 0, 0.0},
        {"BadFlagByte", {0, 0, 1, 0xC0, 0, 9, 0x05, 1, 2}, mpeg_units::Unit::Refused, 0, 0, 0.0},
        {"NotAPacketId", {0, 0, 1, 0xBD, 0, 9, 0x0F, 1, 2}, mpeg_units::Unit::Refused, 0, 0, 0.0},
        {"StampCutByTheData", {0, 0, 1, 0xC0, 0, 30, 0x21, 0}, mpeg_units::Unit::CutShort, 0, 0, 0.0},
        {"StuffingToTheEnd", {0, 0, 1, 0xC0, 0, 30, 0xFF, 0xFF}, mpeg_units::Unit::CutShort, 0, 0, 0.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        mpeg_units::Packet p{-1, -1, 0, -1.0};
        EXPECT_EQ(mpeg_units::ParsePacket(row.bytes.data(), int64_t(row.bytes.size()), pack, &p), row.unit);
        if (row.unit == mpeg_units::Unit::Accepted) {
            EXPECT_EQ(p.header_size, row.header);
            EXPECT_EQ(p.payload_size, row.payload);
            EXPECT_EQ(p.stream_id, row.bytes[3]);
            EXPECT_DOUBLE_EQ(p.timestamp, row.stamp);
        } else {
            EXPECT_EQ(p.header_size, -1);   // nothing handed out
        }
    }
}

TEST(MpegCrafted, TimeStampsTakeAllThirtyThreeBits)
{
    for (uint64_t ticks : {uint64_t(0), uint64_t(27000), uint64_t(1) << 32, (uint64_t(1) << 33) - 1}) {
        Bytes b;
        PutStamp(b, 2, ticks);
        EXPECT_DOUBLE_EQ(MPEGsystem_ReadTimeStamp(b.data()), double(ticks) / 90000.0);
    }
}

TEST(MpegCrafted, AudioFrameHeaderTable)
{
    struct Row {
        const char *name;
        uint8_t b[4];
        bool accepted;
        int layer, rate, bitrate, size;
    };
    const Row rows[] = {
        {"LayerOne44100", {0xFF, 0xFF, 0x90, 0x00}, true, 1, 44100, 288, 312},
        {"LayerOne44100Padded", {0xFF, 0xFF, 0x92, 0x00}, true, 1, 44100, 288, 316},
        {"LayerTwo24000At64", {0xFF, 0xF5, 0x84, 0xC0}, true, 2, 24000, 64, 384},
        {"LayerTwo44100At192Padded", {0xFF, 0xFD, 0xA2, 0x00}, true, 2, 44100, 192, 627},
        {"LayerThree44100At128", {0xFF, 0xFB, 0x90, 0x40}, true, 3, 44100, 128, 417},
        {"LayerThree22050At64", {0xFF, 0xF3, 0x80, 0x40}, true, 3, 22050, 64, 208},
        {"ReservedLayer", {0xFF, 0xF9, 0x90, 0x00}, false, 0, 0, 0, 0},
        {"ReservedRate", {0xFF, 0xFB, 0x9C, 0x00}, false, 0, 0, 0, 0},
        {"ForbiddenBitRate", {0xFF, 0xFB, 0xF0, 0x00}, false, 0, 0, 0, 0},
        {"FreeFormat", {0xFF, 0xFB, 0x00, 0x00}, false, 0, 0, 0, 0},
        {"NoSync", {0xFF, 0xEB, 0x90, 0x00}, false, 0, 0, 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        mpeg_units::AudioFrame f{};
        ASSERT_EQ(mpeg_units::ParseAudioFrame(row.b, &f), row.accepted);
        if (!row.accepted)
            continue;
        EXPECT_EQ(f.layer, row.layer);
        EXPECT_EQ(f.rate, row.rate);
        EXPECT_EQ(f.bitrate, row.bitrate);
        EXPECT_EQ(f.size, row.size);
        EXPECT_DOUBLE_EQ(f.seconds, row.size * 8.0 / (row.bitrate * 1000.0));
    }
}

TEST(MpegCrafted, ZeroRunsLandOnAStartCodePrefix)
{
    struct Row {
        Bytes bytes;
        int stepped;
    } rows[] = {
        {{0, 0, 1, 0xBA, 9, 9}, 0},
        {{0, 0, 0, 1, 0xBA, 9}, 1},
        {{0, 0, 0, 0, 0, 0, 1, 0xBA, 9}, 4},
        {{0, 0, 0, 0, 0}, 0},   // the run reaches the last four bytes
        {{9, 0, 0, 1}, 0},
    };
    for (const Row &row : rows)
        EXPECT_EQ(MPEGsystem::CountZeroPadding(row.bytes.data(), int(row.bytes.size())), row.stepped);
}

TEST(MpegCrafted, RunawaySystemHeaderStopsAtTheData)
{
    // A system header that claims the longest length and whose entries run
    // on past every buffer.
    Bytes data;
    Pack(data, 0);
    Put(data, {0, 0, 1, 0xBB, 0xFF, 0xFF, 0x80, 0x0F, 0xA1, 0x04, 0xE1, 0xFF});
    data.insert(data.end(), 40000, 0xC0);
    Demux d(data);
    // One queue for the repeated id, nothing read past the data.
    int queues = 0;
    for (MPEGqueue **q = d.system.Queues(); *q; ++q)
        ++queues;
    EXPECT_EQ(queues, 2);
    MPEGqueue *audio = d.system.FindQueue(0xC0);
    ASSERT_NE(audio, nullptr);
    EXPECT_TRUE(Drain(audio).empty());
    EXPECT_TRUE(audio->AtEnd());
}

TEST(MpegCrafted, StreamCutInsideItsFirstVideoPacket)
{
    Bytes data;
    Pack(data, 0);
    SystemHeader(data, {0xE0, 0xC0});
    Packet(data, 0xC0, Counting(400), 0);
    const Bytes video = ReadFile("mpeg/ipb_176x144.m1v");
    Packet(data, 0xE0, Bytes(video.begin(), video.begin() + 2000), 0);
    data.resize(data.size() - 1500);   // the video packet loses its end
    Demux d(data);
    MPEGqueue *queue = d.system.FindQueue(0xE0);
    ASSERT_NE(queue, nullptr);
    queue->NextPacket();
    // The video probe meets an end marker where its first packet should be:
    // no mark to take, nothing found, no crash.
    MPEGvideo part(queue);
    EXPECT_STREQ(part.Error().TheError(), "Not a valid MPEG video stream");
    EXPECT_EQ(part.Width(), 0);
    EXPECT_TRUE(queue->AtEnd());
    // The audio that came before the cut is whole.
    EXPECT_EQ(Drain(d.system.FindQueue(0xC0)), Counting(400));
}

TEST(MpegCrafted, AnnouncedStreamThatNeverComesHoldsBoundedData)
{
    // The system header announces video, but only audio follows: looking
    // for the video may not pull the whole stream into the audio queue.
    const size_t payload = 2000;
    const int packs = int((MPEG_ABSENT_STREAM_HOLD_LIMIT + 4 * 1024 * 1024) / payload);
    Bytes data;
    data.reserve(size_t(packs) * (payload + 30));
    for (int i = 0; i < packs; ++i) {
        Pack(data, uint64_t(i) * 900);
        if (i == 0)
            SystemHeader(data, {0xE0, 0xC0});
        Packet(data, 0xC0, Counting(payload, uint8_t(i)), int64_t(i) * 900);
    }
    EndCode(data);
    Demux d(data);
    MPEGqueue *video = d.system.FindQueue(0xE0);
    MPEGqueue *audio = d.system.FindQueue(0xC0);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_FALSE(video->NextPacket());
    EXPECT_LE(audio->QueuedBytes(), MPEG_ABSENT_STREAM_HOLD_LIMIT + int(payload));
    EXPECT_GT(audio->QueuedBytes(), MPEG_ABSENT_STREAM_HOLD_LIMIT - int(payload));
    // The audio is still there for its reader, from its first packet.
    ASSERT_TRUE(audio->NextPacket());
    uint8_t first[4];
    ASSERT_EQ(audio->CopyData(first, 4), 4);
    EXPECT_EQ(first[0], Counting(payload, 0)[0]);
}

TEST(MpegCrafted, VideoProbeFindsTheSizeAndLeavesTheQueueInPlace)
{
    struct Row {
        const char *file;
        int width, height, padded_width, padded_height;
        float rate;
    } rows[] = {
        {"mpeg/ipb_176x144.m1v", 176, 144, 176, 144, 25.0f},
        {"mpeg/ipb_200x120.m1v", 200, 120, 208, 128, 24.0f},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.file);
        // Junk in front of the first sequence header, inside the first packet.
        Bytes video(30, 0x11);
        const Bytes file = ReadFile(row.file);
        video.insert(video.end(), file.begin(), file.end());
        Bytes data;
        Pack(data, 0);
        SystemHeader(data, {0xE0});
        for (size_t at = 0; at < video.size(); at += 2000) {
            if (at)
                Pack(data, at);
            Packet(data, 0xE0, Bytes(video.begin() + ptrdiff_t(at), video.begin() + ptrdiff_t(std::min(at + 2000, video.size()))),
                   int64_t(at));
        }
        EndCode(data);
        Demux d(data);
        MPEGqueue *queue = d.system.FindQueue(0xE0);
        ASSERT_TRUE(queue->NextPacket());
        MPEGvideo part(queue);
        EXPECT_FALSE(part.Error().WasError());
        EXPECT_EQ(part.Width(), row.width);
        EXPECT_EQ(part.Height(), row.height);
        EXPECT_EQ(part.PaddedWidth(), row.padded_width);
        EXPECT_EQ(part.PaddedHeight(), row.padded_height);
        EXPECT_FLOAT_EQ(part.FrameRate(), row.rate);
        EXPECT_EQ(part.VisibleRegion().w, row.width);
        EXPECT_EQ(part.GetState(), -1);   // no decoder without a display
        uint8_t head[30];
        ASSERT_EQ(queue->CopyData(head, 30), 30);
        EXPECT_EQ(Bytes(head, head + 30), Bytes(30, 0x11));
    }
}

} // namespace
