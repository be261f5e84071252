// Streams the encoders never make: concatenations that change rate, layer and
// version, junk and false syncs between frames, truncated and tiny files, and
// frames whose every field is at its largest.  Each must decode what can be
// decoded and never write or read outside the decoder's buffers (the
// sanitizer build checks the latter).
#include <gtest/gtest.h>

#include <memory>

#include "sound/mpeg_audio/mpeg_audio_test_util.h"

namespace {

using namespace mpa_test;

Bytes Concat(std::initializer_list<const char *> names)
{
    Bytes all;
    for (const char *n : names) {
        const Bytes b = Fixture(n);
        all.insert(all.end(), b.begin(), b.end());
    }
    return all;
}

void ExpectWithinSlots(const Decoded &d)
{
    for (const DecodedFrame &f : d.frames)
        EXPECT_LE(f.pcm.size(), size_t(MPEG_SLOT_SAMPLES));
}

TEST(CraftedStreams, ChangesOfRateLayerAndVersionStayInsideTheSlot)
{
    struct Case {
        const char *first, *second;
        size_t samples_after;   // per frame of the second stream, output format kept
    } cases[] = {
        {"mp3/l3_22050_stereo_64k.mp3", "mp3/l3_44100_stereo_128k.mp3", 2304},
        {"mp3/l3_44100_mono_64k.mp3", "mpeg_audio/l2_48000_stereo_384k.mp2", 1152},
        {"mpeg_audio/l1_44100_stereo_384k.mp1", "mpeg_audio/l2_48000_js_112k_crc.mp2", 2304},
        {"mpeg_audio/l2_16000_mono_32k.mp2", "mpeg_audio/l1_32000_stereo_256k_crc.mp1", 384},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.first) + " + " + c.second);
        const Bytes first = Fixture(c.first);
        const Bytes data = Concat({c.first, c.second});
        const Decoded d = DecodeStream(data);
        ExpectWithinSlots(d);
        // The first frame of the second stream is dropped as a new rate (or
        // decoded, when the rate stays); its later frames decode in the
        // channel layout of the first.
        size_t later = 0;
        for (const DecodedFrame &f : d.frames)
            if (f.offset >= first.size()) {
                ++later;
                EXPECT_EQ(f.pcm.size(), c.samples_after);
            }
        const size_t second_frames = FrameOffsets(Fixture(c.second)).size();
        EXPECT_GE(later + 2, second_frames);
    }
}

TEST(CraftedStreams, JunkBetweenFramesIsSteppedOver)
{
    const Bytes clean = Fixture("mpeg_audio/l2_44100_js_128k.mp2");
    const std::vector<size_t> offsets = FrameOffsets(clean);
    Bytes junky;
    for (size_t k = 0; k < offsets.size(); ++k) {
        const size_t end = k + 1 < offsets.size() ? offsets[k + 1] : clean.size();
        if (k % 3 == 1)
            for (int j = 0; j < 37; ++j)
                junky.push_back(static_cast<uint8_t>(j * 7));   // no 0xFF among them
        junky.insert(junky.end(), clean.begin() + long(offsets[k]), clean.begin() + long(end));
    }
    const Decoded a = DecodeStream(clean);
    const Decoded b = DecodeStream(junky);
    ASSERT_EQ(a.frames.size(), b.frames.size());
    for (size_t k = 0; k < a.frames.size(); ++k)
        EXPECT_EQ(a.frames[k].pcm, b.frames[k].pcm) << "frame " << k;
    EXPECT_EQ(b.refused, 0);
}

TEST(CraftedStreams, FalseSyncIsRefusedAndTheSearchGoesOn)
{
    Bytes data = Fixture("mpeg_audio/l2_44100_stereo_224k.mp2");
    const std::vector<size_t> offsets = FrameOffsets(data);
    // A sync with reserved layer bits in front of frame 5.
    const Bytes bad = {0xFF, 0xF9, 0x90, 0x00};
    data.insert(data.begin() + long(offsets[5]), bad.begin(), bad.end());
    const Decoded d = DecodeStream(data);
    EXPECT_EQ(d.refused, 1);
    EXPECT_EQ(d.frames.size(), offsets.size() - 2) << "only the two frames of the start are lost";
}

TEST(CraftedStreams, TruncatedLastFrameStillDecodes)
{
    Bytes data = Fixture("mp3/l3_44100_stereo_128k.mp3");
    const std::vector<size_t> offsets = FrameOffsets(data);
    data.resize(offsets.back() + 100);
    const Decoded d = DecodeStream(data);
    ASSERT_FALSE(d.frames.empty());
    EXPECT_EQ(d.frames.back().offset, offsets.back());
    ExpectWithinSlots(d);
}

TEST(CraftedStreams, OneTwoAndThreeFrameFiles)
{
    const Bytes all = Fixture("mpeg_audio/l2_48000_mono_32k.mp2");
    const std::vector<size_t> offsets = FrameOffsets(all);
    for (int frames = 1; frames <= 3; ++frames) {
        SCOPED_TRACE(frames);
        const Bytes data(all.begin(), all.begin() + long(offsets[size_t(frames)]));
        auto dec = std::make_unique<MPEGaudioDecoder>();
        dec->InitializeDecoder();
        MemorySource src{&data};
        EXPECT_EQ(dec->LoadHeader(src), frames >= 2) << "the first frame of a stream is never kept";
        EXPECT_EQ(DecodeStream(data).frames.size(), size_t(frames >= 3 ? frames - 2 : 0));
    }
}

// Frames whose body is all ones: allocation 15 in layer I, the largest
// grouped codewords, scale factor 63, big_values 511 with region counts past
// the band table, every Huffman escape.  And all zeros, which is silence.
TEST(CraftedStreams, FramesOfAllOnesOrZerosStayInBounds)
{
    struct Case {
        const char *what;
        uint8_t b1, b2, b3;
        size_t samples;   // per frame, as output
    } cases[] = {
        {"layer I stereo", 0xFF, 0xE0, 0x00, 768},
        {"layer I joint stereo", 0xFF, 0xE0, 0x70, 768},
        {"layer II stereo 48 kHz", 0xFD, 0xE4, 0x00, 2304},
        {"layer II joint stereo 32 kHz low rate", 0xFD, 0x48, 0x70, 2304},
        {"layer II lower sampling rate", 0xF5, 0xE4, 0x00, 2304},
        {"layer III MPEG-1 joint stereo", 0xFB, 0xE0, 0x70, 2304},
        {"layer III MPEG-1 mono", 0xFB, 0xE0, 0xC0, 1152},
        {"layer III lower rate joint stereo", 0xF3, 0xE4, 0x70, 1152},
        {"layer III lower rate mono", 0xF3, 0xE4, 0xC0, 576},
    };
    for (const Case &c : cases) {
        for (const uint8_t fill : {uint8_t(0xFF), uint8_t(0x00)}) {
            SCOPED_TRACE(std::string(c.what) + (fill ? " ones" : " zeros"));
            MPEGframeHeader h;
            ASSERT_TRUE(MPEGparseHeader(c.b1, c.b2, c.b3, &h));
            const size_t len = size_t(MPEGframeBytes(h));
            Bytes data;
            for (int f = 0; f < 6; ++f) {
                data.insert(data.end(), {0xFF, c.b1, c.b2, c.b3});
                for (size_t k = 4; k < len; ++k)
                    data.push_back(fill);
            }
            const Decoded d = DecodeStream(data);
            // All ones: layer III frames point 511 bytes back; once the
            // reservoir holds that much, they decode.
            ASSERT_FALSE(d.frames.empty());
            for (const DecodedFrame &f : d.frames) {
                EXPECT_EQ(f.pcm.size(), c.samples);
                if (fill == 0) {
                    for (int16_t s : f.pcm)
                        ASSERT_EQ(s, 0);
                }
            }
        }
    }
}

}  // namespace

namespace {

// Found by fuzzing: an MPEG-1 frame whose side information stops early (window
// switching with block type 0) keeps the 9-bit scalefac_compress of a
// lower-rate frame before it, which must not index the 16-entry length table.
TEST(CraftedStreams, StaleLowerRateSideInformationStaysInBounds)
{
    const Bytes data = Fixture("mpeg_audio/stale_lsf_side_info.bin");
    const Decoded d = DecodeStream(data);
    ExpectWithinSlots(d);
    EXPECT_FALSE(d.frames.empty());
}

}  // namespace
