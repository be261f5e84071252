// The audio part over a real demultiplexer and packet queue: construction and
// the wanted spec, the decode thread feeding the ring, the output mixing with
// volume and byte order, the clock, rewinds, skips, and streams that end,
// stop or refuse a header.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "qel.h"
#include "qel_timer.h"
#include "sound/mpeg/audio/mpeg_audio.h"
#include "sound/mpeg/mpeg_system.h"
#include "sound/mpeg_audio/mpeg_audio_test_util.h"
#include "sound/support/sound_test_support.h"
#include "support/frozen_clock.h"

namespace {

using namespace mpa_test;

// A demultiplexer over a bare audio stream and its audio part, the way the
// player makes them (caller-driven, wanted spec handed back).
struct Part {
    // Pass false for `hand_back_spec` when a test must change the spec first, or look at the part
    // before any spec has come back. An invalid part never gets a spec, whatever the flag says.
    explicit Part(const Bytes &data, bool hand_back_spec = true)
        : bytes(data), stream(vantu_test::MemoryStream(bytes)), system(stream)
    {
        queue = system.FindQueue(0xC0);
        // The part reads frame headers while it is being built, so the queue must already stand on
        // its first packet by then.
        if (queue)
            queue->NextPacket();
        part = std::make_unique<MPEGaudio>(queue, false);
        if (hand_back_spec && part->Valid()) {
            part->GetWantedSpec(&spec);
            part->UseActualSpec(&spec);
        }
    }
    ~Part()
    {
        // The part goes first because its decode thread may still be reading through the queue and
        // the stream. Left to the member destructors, it would outlive the close below.
        part.reset();
        stream->close(stream);
    }
    // Everything the output delivers, in pieces of `piece` bytes.
    Bytes PlayAll(int piece = 4096)
    {
        Bytes out;
        std::vector<uint8_t> buf(static_cast<size_t>(piece), 0);
        // The bound makes a part that never leaves the playing state fail the comparison instead
        // of hanging the test.
        for (int guard = 0; guard < 100000; ++guard) {
            // Play_MPEGaudio mixes onto what the buffer holds, so samples left from the last round
            // would be added to the new ones.
            std::fill(buf.begin(), buf.end(), 0);
            const int n = Play_MPEGaudio(part.get(), buf.data(), piece);
            // Only the n delivered bytes are kept, and they are kept before the state is checked,
            // because the call that ends the stream may still deliver a short piece.
            out.insert(out.end(), buf.begin(), buf.begin() + n);
            if (part->GetState() != 1)
                break;
        }
        return out;
    }
    // The order of these members matters: the stream reads from this copy of the data and the
    // demultiplexer from the stream, so each must be initialised after the one it uses.
    Bytes bytes;
    QEL_RWops *stream;
    MPEGsystem system;
    MPEGqueue *queue = nullptr;
    std::unique_ptr<MPEGaudio> part;
    QEL_AudioSpec spec{};
};

TEST(MpegAudioPart, WantedSpecAndSlotsFollowTheStream)
{
    struct Case {
        const char *file;
        int rate, channels, slot_samples;
    } cases[] = {
        {"mp3/l3_44100_stereo_128k.mp3", 44100, 2, 2304},
        {"mp3/l3_22050_stereo_64k.mp3", 22050, 2, 1152},
        {"mpeg_audio/l2_32000_mono_48k.mp2", 32000, 1, 1152},
        {"mpeg_audio/l1_44100_stereo_384k.mp1", 44100, 2, 768},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Part p(Fixture(c.file), false);
        ASSERT_TRUE(p.part->Valid());
        QEL_AudioSpec s;
        ASSERT_TRUE(p.part->GetWantedSpec(&s));
        EXPECT_EQ(s.freq, c.rate);
        EXPECT_EQ(s.format, QEL_AUDIO_S16LSB);
        EXPECT_EQ(s.channels, c.channels);
        EXPECT_EQ(s.samples, 4096);
        EXPECT_EQ(s.callback, &Play_MPEGaudioDevice);
        EXPECT_EQ(s.userdata, p.part.get());
        EXPECT_EQ(p.part->SlotSamples(), c.slot_samples);
        EXPECT_EQ(p.part->GetState(), 0) << "valid but not started";
    }
}

TEST(MpegAudioPart, OutputIsTheFrameLoopsPcmFromTheThirdFrameOn)
{
    for (const char *file : {"mpeg_audio/l2_44100_stereo_224k.mp2", "mp3/l3_44100_js_128k.mp3",
                             "mp3/l3_16000_stereo_32k.mp3", "mpeg_audio/l1_32000_js_b16_224k_crc.mp1"}) {
        SCOPED_TRACE(file);
        const Bytes data = Fixture(file);
        const Bytes want = PcmBytes(DecodeStream(data));
        // Whole buffers, and pieces that split slots.
        for (int piece : {4096, 1000}) {
            // Playing uses up the stream, so each piece size needs a fresh part. With pieces of
            // 1000 bytes, a 4608-byte slot is spread over at least five calls.
            Part p(data);
            p.part->Start();
            EXPECT_EQ(p.PlayAll(piece), want) << "pieces of " << piece;
            EXPECT_EQ(p.part->GetState(), 0);
            EXPECT_GE(p.part->PlayedFrames(), p.part->DecodedFrames());
        }
    }
}

TEST(MpegAudioPart, MonoStreamOnTwoChannelsIsDoubled)
{
    const Bytes data = Fixture("mpeg_audio/l2_44100_mono_128k.mp2");
    Part p(data, false);
    QEL_AudioSpec s;
    p.part->GetWantedSpec(&s);
    // Changing the spec between the two calls stands for a device that opened with another channel
    // count than the one asked for.
    s.channels = 2;
    p.part->UseActualSpec(&s);
    EXPECT_EQ(p.part->SlotSamples(), 2304);
    // Two channels of two bytes each make 4 bytes per sample time, hence 176400 bytes a second.
    EXPECT_DOUBLE_EQ(p.part->BytesPerSecond(), 44100.0 * 4);
    p.part->Start();
    EXPECT_EQ(p.PlayAll(), PcmBytes(DecodeStream(data), true));
}

TEST(MpegAudioPart, StereoStreamOnOneChannelSynthesisesTheLeft)
{
    const Bytes data = Fixture("mpeg_audio/l2_44100_stereo_224k.mp2");
    Part p(data, false);
    QEL_AudioSpec s;
    p.part->GetWantedSpec(&s);
    s.channels = 1;
    p.part->UseActualSpec(&s);
    p.part->Start();
    const Bytes got = p.PlayAll();
    const Decoded stereo = DecodeStream(data);
    // The frame that construction left read was parsed for two channels; the
    // ones after it follow the spec.
    Bytes left;
    // Stereo PCM is interleaved, so the even indexes are the left channel. Each sample is written
    // low byte first, as the wanted format has it, and a frame of 2304 samples leaves 1152.
    for (size_t f = 0; f < stereo.frames.size(); ++f)
        for (size_t i = 0; i < stereo.frames[f].pcm.size(); i += 2) {
            left.push_back(uint8_t(stereo.frames[f].pcm[i]));
            left.push_back(uint8_t(uint16_t(stereo.frames[f].pcm[i]) >> 8));
        }
    ASSERT_EQ(got.size(), left.size());
    EXPECT_EQ(got, left);
}

TEST(MpegAudioPart, PartialReadsKeepTheRestOfTheSlot)
{
    Part p(Fixture("mp3/l3_44100_stereo_128k.mp3"));
    p.part->Start();
    std::vector<uint8_t> buf(8216, 0);
    EXPECT_EQ(Play_MPEGaudio(p.part.get(), buf.data(), 1000), 1000);
    // A slot counts as played only once its last byte is taken. It holds 2304 * 2 = 4608 bytes, so
    // 3608 are still waiting after this call.
    EXPECT_EQ(p.part->PlayedFrames(), 0);
    EXPECT_EQ(Play_MPEGaudio(p.part.get(), buf.data(), 8216), 8216);
    EXPECT_EQ(p.part->PlayedFrames(), 2) << "3608 + 4608 bytes end two slots";
}

TEST(MpegAudioPart, MixesOntoTheBufferAtTheVolumeWithClipping)
{
    const Bytes data = Fixture("mpeg_audio/l2_44100_stereo_224k.mp2");
    const Bytes plain = PcmBytes(DecodeStream(data));
    {
        Part p(data);
        p.part->SetVolume(50);
        // Percent is scaled to the range 0..128: 50 * 128 / 100 = 64.
        EXPECT_EQ(p.part->Volume(), 64);
        p.part->SetVolume(101);
        p.part->SetVolume(-1);
        EXPECT_EQ(p.part->Volume(), 64) << "values outside 0..100 are ignored";
    }
    // Full volume (the sound library's) and a scaled one, onto a loud buffer.
    for (const int percent : {100, 50}) {
        SCOPED_TRACE(percent);
        Part p(data);
        p.part->SetVolume(percent);
        const int volume = p.part->Volume();
        p.part->Start();
        std::vector<uint8_t> buf(4608);
        for (size_t i = 0; i < buf.size(); i += 2) {
            buf[i] = 0xF0;   // 30192 in every sample
            buf[i + 1] = 0x75;
        }
        ASSERT_EQ(Play_MPEGaudio(p.part.get(), buf.data(), 4608), 4608);
        int clipped = 0;
        for (size_t i = 0; i < buf.size(); i += 2) {
            const int s = int16_t(plain[i] | plain[i + 1] << 8);
            // The division rounds toward zero, which a right shift would not do for negative
            // samples: -3 at volume 64 is -192 / 128 = -1, where a shift gives -2.
            int want = 30192 + int16_t(int64_t(s) * volume / 128);
            clipped += want > 32767;
            // Only the upper limit can be reached, since the lowest sum is 30192 - 32768 = -2576.
            // At volume 64 a sample of 5152 adds 2576, and the sum of 32768 becomes 32767.
            want = want > 32767 ? 32767 : want;
            ASSERT_EQ(int16_t(buf[i] | buf[i + 1] << 8), want) << "sample " << i / 2;
        }
        EXPECT_GT(clipped, 0) << "the fixture reaches the clipping";
    }
}

TEST(MpegAudioPart, BigEndianDeviceGetsSwappedSamples)
{
    const Bytes data = Fixture("mpeg_audio/l2_44100_stereo_224k.mp2");
    Part p(data, false);
    QEL_AudioSpec s;
    p.part->GetWantedSpec(&s);
    s.format = QEL_AUDIO_S16MSB;
    p.part->UseActualSpec(&s);
    p.part->Start();
    Bytes got = p.PlayAll();
    // Swapping each pair back gives low byte first again, so the result can be compared with the
    // same reference as the other tests.
    for (size_t i = 0; i + 1 < got.size(); i += 2)
        std::swap(got[i], got[i + 1]);
    EXPECT_EQ(got, PcmBytes(DecodeStream(data)));
}

class MpegAudioClock : public FrozenClock {
protected:
    void SetUp() override
    {
        // The tick base only, no timer thread to wait on the stopped clock.
        FrozenClock::SetUp();
        QEL_Init(QEL_INIT_NOSIGNALS);
        os2emu_ClockAdvanceMs(10);
    }
    void TearDown() override
    {
        // The clock fixture is undone first, so that the library does not shut down under a
        // stopped clock.
        FrozenClock::TearDown();
        QEL_Quit();
    }
};

TEST_F(MpegAudioClock, RunsFromTheSecondOutputCallAndAddsEachCallsLength)
{
    Part p(Fixture("mpeg_audio/l2_44100_stereo_224k.mp2"));
    p.part->ResetClock(5.0);
    EXPECT_EQ(p.part->PlayTime(), 5.0);
    p.part->Start();
    std::vector<uint8_t> buf(4096);
    Play_MPEGaudio(p.part.get(), buf.data(), 4096);
    Play_MPEGaudio(p.part.get(), buf.data(), 4096);
    EXPECT_EQ(p.part->PlayTime(), 5.0) << "the first two calls start the clock";
    os2emu_ClockAdvanceMs(250);
    EXPECT_NEAR(p.part->PlayTime(), 5.25, 0.002) << "between calls the tick counts";
    Play_MPEGaudio(p.part.get(), buf.data(), 4096);
    // Each call sets the time anew from the lengths of the calls and drops the ticks counted since
    // the last one. The 250 ms therefore vanish, and the time goes back from 5.25 to about 5.023,
    // one buffer of 4096 bytes after the start.
    EXPECT_NEAR(p.part->PlayTime(), 5.0 + 4096.0 / 176400.0, 1e-9);
}

TEST(MpegAudioPart, DescribesTheLastFrame)
{
    Part p(Fixture("mpeg_audio/l2_48000_js_112k_crc.mp2"));
    MPEGaudioDetails d{};
    ASSERT_TRUE(p.part->DescribeAudio(&d));
    EXPECT_EQ(d.mpegversion, 0);
    EXPECT_EQ(d.mode, 1);
    EXPECT_EQ(d.frequency, 48000);
    EXPECT_EQ(d.layer, 2);
    EXPECT_EQ(d.bitrate, 112);
    // The part was never started; the header read during construction is enough for the other
    // fields.
    EXPECT_EQ(d.current_frame, 0);
    // With a null pointer the call only tells whether there is a header to describe.
    EXPECT_TRUE(p.part->DescribeAudio(nullptr));
}

TEST(MpegAudioPart, StreamWithoutFramesGivesAnInvalidPartWithoutText)
{
    for (const Bytes &data : {Bytes(3000, 0x11), Fixture("mp3/l3_8000_mono_16k.mp3")}) {
        Part p(data);
        if (!p.queue)
            continue;   // the demultiplexer found nothing to queue
        EXPECT_FALSE(p.part->Valid());
        // A stream without frames shows in Valid() and in the state -1, while Error() stays unset,
        // so a caller that checks only the error would miss it.
        EXPECT_EQ(p.part->GetState(), -1);
        EXPECT_FALSE(p.part->Error().WasError());
        MPEGaudioDetails d{};
        EXPECT_FALSE(p.part->DescribeAudio(&d)) << "no header to describe";
        // Starting an invalid part must do no harm: the output call after it delivers nothing.
        p.part->Start();
        uint8_t buf[64];
        EXPECT_EQ(Play_MPEGaudio(p.part.get(), buf, 64), 0);
    }
}

TEST(MpegAudioPart, ReturnToStartDecodesFromTheFirstFrame)
{
    const Bytes data = Fixture("mpeg_audio/l2_44100_stereo_224k.mp2");
    const size_t frames = FrameOffsets(data).size();
    Part p(data);
    p.part->Start();
    std::vector<uint8_t> buf(5000);
    // This takes the first slot of 4608 bytes and 392 bytes of the second, so the rewind also has
    // to discard a slot that is partly read.
    Play_MPEGaudio(p.part.get(), buf.data(), 5000);
    // The player's rewind: part halted and its thread joined, then the queues.
    p.part->ReturnToStart();
    ASSERT_TRUE(p.system.SeekToByte(0));
    // The seek leaves the queue without a current packet for the part, so one is fetched here just
    // as before construction.
    ASSERT_TRUE(p.queue->NextPacket());
    p.part->ResetClock(0.0);
    p.part->Start();
    EXPECT_EQ(p.PlayAll().size(), frames * 2304 * 2) << "the rate is known now: no frame is dropped";
}

TEST(MpegAudioPart, SkipSecondsStepsOverWholeFrames)
{
    const Bytes data = Fixture("mpeg_audio/l2_44100_stereo_224k.mp2");
    Part whole(data);
    whole.part->Start();
    const size_t all = whole.PlayAll().size();
    Part p(data);
    p.part->SkipSeconds(0.2f);   // 1152 / 44100 / 2 per frame: eight frames
    p.part->Start();
    // 0.2 s is 8820 samples per channel, or 7.66 frames of 1152. The frame begun counts whole, so
    // eight are skipped, each worth 2304 * 2 = 4608 bytes of output.
    EXPECT_EQ(p.PlayAll().size(), all - 8 * 4608);
}

TEST(MpegAudioPart, FalseSyncEndsTheReadShortAndPlayGoesOn)
{
    Bytes data = Fixture("mpeg_audio/l2_44100_stereo_224k.mp2");
    const std::vector<size_t> offsets = FrameOffsets(data);
    const Bytes bad = {0xFF, 0xF9, 0x90, 0x00};
    // The second byte 0xF9 has the reserved layer bits 00, so the header is refused although its
    // sync is good.
    data.insert(data.begin() + long(offsets[6]), bad.begin(), bad.end());
    Part p(data);
    p.part->Start();
    // There is room for 20 frames, so a short count can only come from the refused header and not
    // from a full buffer.
    std::vector<uint8_t> buf(4608 * 20);
    const int first = Play_MPEGaudio(p.part.get(), buf.data(), int(buf.size()));
    EXPECT_EQ(first, 4 * 4608) << "frames 3 to 6, then the refused header";
    const Bytes rest = p.PlayAll();
    // The refused header costs no frame: the total is short only by the two that every fresh part
    // loses at its start.
    EXPECT_EQ(size_t(first) + rest.size(), (offsets.size() - 2) * 4608);
}

TEST(MpegAudioPart, StopsAThreadBlockedOnAFullRing)
{
    // Started and never read: the decode thread fills the ring and waits.
    for (int round = 0; round < 3; ++round) {
        // Round 0 leaves the stopping to the destructor, round 1 to ReturnToStart and round 2 to
        // SkipSeconds. Each must wake the waiting thread before joining it.
        Part p(Fixture("mp3/l3_44100_vbr_q4.mp3"));
        p.part->Start();
        if (round == 1)
            p.part->ReturnToStart();
        if (round == 2)
            p.part->SkipSeconds(0.1f);
    }
    // There is no value to check: a thread that was not woken would show as a test that never
    // ends.
    SUCCEED();
}

}  // namespace
