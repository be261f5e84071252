// Frames of a real stream with bit-edited side information: each damage gets
// the decoder's text and its documented outcome, never a crash or a read out
// of bounds.
#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "sound/mp3/mp3_test_util.h"
#include "sound/mp3/mp3dec.h"
#include "sound/support/sound_test_support.h"

namespace {

using namespace mp3_test;

// Field offsets inside one granule and channel of the side information.
constexpr int kPart23 = 0, kBigValues = 12, kWindowSwitching = 33, kBlockType = 34, kMixed = 36;
// Bits 34 onward have two layouts, chosen by the window-switching bit at 33. When it is 1 they
// hold the block type and the mixed flag. When it is 0 they hold three 5-bit table selects, 34 to
// 48, and then the two region counts. A test must know that bit before it edits either set.
constexpr int kTableSelect0 = 34, kRegion0Count = 49, kRegion1Count = 53;

class Mp3Crafted : public vantu_test::LibraryTest {
protected:
    // The offsets in `frames` stay valid when a test reloads the same fixture into `stream`, so
    // they are worked out once.
    void SetUp() override {
        vantu_test::LibraryTest::SetUp();
        stream = Fixture("l3_44100_stereo_128k.mp3");
        frames = FrameOffsets(stream);
        ASSERT_GT(frames.size(), 4u);
        // Frame 0 must start its main data in itself, since several tests decode it from an empty
        // reservoir.
        ASSERT_EQ(GetBits(&stream[0], kMainDataBeginBit, 9), 0u);
    }

    uint8_t *Frame(size_t k) { return &stream[frames[k]]; }
    // Writes one side-information field in place: the bit position of the granule and channel plus
    // the field's offset, counted from the start of the frame.
    void Set(size_t frame, int gr, int ch, int field, int bits, uint32_t v) {
        SetBits(Frame(frame), GranuleBit(gr, ch) + size_t(field), bits, v);
    }
    uint32_t Get(size_t frame, int gr, int ch, int field, int bits) {
        return GetBits(Frame(frame), GranuleBit(gr, ch) + size_t(field), bits);
    }
    // Frame 2 of this stream has long blocks in every granule.
    static constexpr size_t kLong = 2;
    void ExpectLongFrame() {
        for (int gr = 0; gr < 2; gr++)
            for (int ch = 0; ch < 2; ch++)
                ASSERT_EQ(Get(kLong, gr, ch, kWindowSwitching, 1), 0u);
        // With more than 20 value pairs in region 0 and beyond, an edited table or part length
        // meets real Huffman data.
        ASSERT_GT(Get(kLong, 0, 0, kBigValues, 9), 20u);
    }

    // Decodes the first `count` frames one call each: the bytes and the text
    // of every call.
    struct Call {
        // 0 means a frame was consumed, even one that gave no samples; a negative value is a
        // refusal. The 1 that asks for more input ends the loop and is not recorded.
        int result;
        int bytes;
        std::string text;
    };
    // All the input goes in with the first call; the later ones pass no data and draw the
    // remaining frames from what the decoder holds. Each run starts from a fresh state, so no
    // reservoir carries over from an earlier one.
    std::vector<Call> Decode(size_t count) {
        auto state = std::make_unique<mp3_state>();
        mp3_init(state.get());
        damaged.clear();
        std::vector<Call> calls;
        // Stops exactly at the start of frame `count`, so the decoder asks for more input after
        // that many frames.
        const size_t end = count < frames.size() ? frames[count] : stream.size();
        uint8_t out[MP3_MAX_OUTPUT];
        int done = 0;
        Vantu_ClearError();
        int r = mp3_decode(state.get(), stream.data(), int(end), out, sizeof out, &done);
        while (r != 1) {
            const char *text = Vantu_GetError();
            calls.push_back({r, done, text ? text : ""});
            // Read before the next call, which works on the same frame structure.
            damaged.push_back(state->fr.damaged);
            // The refused call is already recorded here, so it is the last entry.
            if (r < 0)
                break;
            r = mp3_decode(state.get(), nullptr, 0, out, sizeof out, &done);
        }
        mp3_exit(state.get());
        return calls;
    }

    Bytes stream;
    std::vector<size_t> frames;
    // Runs parallel to the calls of the latest Decode: entry k is the mark after call k.
    std::vector<int> damaged;
};

// The number of bits depends on where decoding stopped, so only the form of the text is checked,
// over its whole length.
bool IsOverrunText(const std::string &text) {
    return std::regex_match(text, std::regex("MP3DEC: Can't rewind stream by [0-9]+ bits!"));
}

TEST_F(Mp3Crafted, TheUneditedFramesDecodeWhole) {
    for (const Call &c : Decode(4)) {
        EXPECT_EQ(c.result, 0);
        // 1152 samples in 2 channels of 2 bytes each.
        EXPECT_EQ(c.bytes, 4608);
        EXPECT_EQ(c.text, "");
    }
}

TEST_F(Mp3Crafted, BigValuesAbove288DecodeAs288) {
    // 288 pairs are 576 lines, a full granule; 289 would already be 578. The run at 288 is the
    // reference, so the test need not know how this edited frame itself turns out.
    Set(0, 0, 0, kBigValues, 9, 288);
    const std::vector<Call> at288 = Decode(1);
    for (uint32_t v : {289u, 300u, 511u}) {
        Set(0, 0, 0, kBigValues, 9, v);
        const std::vector<Call> calls = Decode(1);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].result, 0);
        EXPECT_EQ(calls[0].bytes, at288[0].bytes) << v;
        EXPECT_EQ(calls[0].text, at288[0].text) << v;
    }
}

TEST_F(Mp3Crafted, BlockTypeZeroWithWindowSwitchingDropsTheFrame) {
    // Only one channel of granule 1 is edited, yet the whole frame gives 0 bytes, not the 2304 of
    // a surviving granule 0.
    Set(1, 1, 0, kWindowSwitching, 1, 1);
    Set(1, 1, 0, kBlockType, 2, 0);
    const std::vector<Call> calls = Decode(3);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].bytes, 4608);
    EXPECT_EQ(calls[1].result, 0);
    EXPECT_EQ(calls[1].bytes, 0);
    EXPECT_EQ(calls[1].text, "MP3DEC: Blocktype == 0 and window-switching == 1 not allowed.");
    EXPECT_EQ(calls[2].bytes, 4608) << "the next frame still finds its reservoir";
}

TEST_F(Mp3Crafted, OverrunInGranuleOneKeepsGranuleZero) {
    // 4095 is the largest value of the field. Frame 0 is 417 bytes, or 3336 bits, and has no
    // reservoir behind it, so the part must run past the data. What remains is granule 0: 576
    // samples in 2 channels of 2 bytes, 2304 in all.
    Set(0, 1, 1, kPart23, 12, 4095);
    const std::vector<Call> calls = Decode(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].result, 0);
    EXPECT_EQ(calls[0].bytes, 2304);
    EXPECT_TRUE(IsOverrunText(calls[0].text)) << calls[0].text;
}

TEST_F(Mp3Crafted, HuffmanDataLongerThanItsPartEndsTheFrame) {
    ExpectLongFrame();
    // 30 bits must hold the scalefactors and more than 20 pairs, so decoding passes the end of the
    // part. This is granule 0, so no finished granule is left to keep.
    Set(kLong, 0, 0, kPart23, 12, 30);
    const std::vector<Call> calls = Decode(kLong + 2);
    ASSERT_EQ(calls.size(), kLong + 2);
    EXPECT_EQ(calls[kLong].result, 0);
    EXPECT_EQ(calls[kLong].bytes, 0);
    EXPECT_TRUE(IsOverrunText(calls[kLong].text)) << calls[kLong].text;
    EXPECT_EQ(calls[kLong + 1].result, 0) << "the next frame is decoded";
}

TEST_F(Mp3Crafted, TablesFourAndFourteenReadAsEmptyAndMarkTheFrame) {
    ExpectLongFrame();
    for (uint32_t table : {4u, 14u}) {
        // A fresh copy for each table, so that one damage is tested at a time.
        stream = Fixture("l3_44100_stereo_128k.mp3");
        // The standard defines no Huffman table 4 or 14. The 5-bit select lies at this offset only
        // because ExpectLongFrame found window switching off.
        Set(kLong, 0, 0, kTableSelect0, 5, table);
        const std::vector<Call> calls = Decode(kLong + 2);
        ASSERT_EQ(calls.size(), kLong + 2) << table;
        EXPECT_EQ(calls[kLong].result, 0);
        EXPECT_EQ(damaged[kLong - 1], 0);
        EXPECT_EQ(damaged[kLong], 1) << table;
        EXPECT_EQ(damaged[kLong + 1], 0) << "the mark belongs to one frame";
    }
}

TEST_F(Mp3Crafted, RegionCountsPastTheBandTableAreClamped) {
    ExpectLongFrame();
    // The counts are stored less one: region 0 covers 15 + 1 = 16 bands and region 1 ends at 16 +
    // 7 + 1 = 24, but there are only 22 long bands. 288 pairs make the regions reach the end of
    // the granule.
    Set(kLong, 0, 1, kRegion0Count, 4, 15);
    Set(kLong, 0, 1, kRegion1Count, 3, 7);
    Set(kLong, 0, 1, kBigValues, 9, 288);
    const std::vector<Call> calls = Decode(kLong + 2);
    ASSERT_EQ(calls.size(), kLong + 2);
    for (const Call &c : calls)
        EXPECT_EQ(c.result, 0);
    // The size of the damaged frame is left open; the one after it must be whole.
    EXPECT_EQ(calls[kLong + 1].bytes, 4608);
}

// Mixed blocks (long lower subbands, short upper ones) on data that was coded
// otherwise: the values are wrong, the decoding is still bounded and whole.
TEST_F(Mp3Crafted, MixedBlocksDecodeWithinBounds) {
    for (int gr = 0; gr < 2; gr++)
        for (int ch = 0; ch < 2; ch++) {
            // The flag has to be set already: then bits 34 to 36 are the block type and the mixed
            // flag, and the edit does not change the layout of the rest.
            ASSERT_EQ(Get(0, gr, ch, kWindowSwitching, 1), 1u);
            Set(0, gr, ch, kBlockType, 2, 2);
            Set(0, gr, ch, kMixed, 1, 1);
        }
    const std::vector<Call> calls = Decode(3);
    ASSERT_EQ(calls.size(), 3u);
    for (const Call &c : calls)
        EXPECT_EQ(c.result, 0);
    EXPECT_EQ(calls[2].bytes, 4608);
}

TEST_F(Mp3Crafted, FirstFrameWithMainDataBeginGivesNothingThenDecodes) {
    // Asks for 100 bytes from before the first frame, where the reservoir is still empty.
    SetBits(Frame(0), kMainDataBeginBit, 9, 100);
    const std::vector<Call> calls = Decode(3);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].result, 0);
    EXPECT_EQ(calls[0].bytes, 0);
    EXPECT_EQ(calls[0].text, "MP3DEC: Can't step back! 100!");
    EXPECT_EQ(calls[1].bytes, 4608);
    EXPECT_EQ(calls[2].bytes, 4608);
}

// The reservoir never holds more than the frames before it left behind: a
// step past that is refused like the first frame's, not read from stale bytes.
TEST_F(Mp3Crafted, StepBeyondTheReservoirGivesNothing) {
    // 511 is the largest step the 9 bits can hold. Frame 0 leaves at most 417 - 4 - 32 = 381 bytes
    // after its header and side information.
    SetBits(Frame(1), kMainDataBeginBit, 9, 511);
    const std::vector<Call> calls = Decode(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].bytes, 4608);
    EXPECT_EQ(calls[1].bytes, 0);
    EXPECT_EQ(calls[1].text, "MP3DEC: Can't step back! 511!");
}

TEST_F(Mp3Crafted, RefusedHeadersEndDecodingWithTheirText) {
    struct Case {
        uint8_t byte1, byte2;
        // Bytes 0 and 3 keep the stream's values. The second byte gives bitrate index 15 as 0xF0,
        // index 0 as 0x00 and the reserved sampling index 3 as 0x9C; the first selects the layer.
        const char *text;
    } cases[] = {{0xFB, 0xF0, "MP3DEC: Corrupted header"},
                 {0xFB, 0x00, "MP3DEC: Free format not supported."},
                 {0xFF, 0x90, "MP3DEC: Not supported!"},
                 {0xFD, 0x90, "MP3DEC: Not supported!"},
                 {0xF9, 0x90, "MP3DEC: Unknown layer type."},
                 {0xFB, 0x9C, "MP3DEC: Corrupted header"}};
    for (const Case &c : cases) {
        stream = Fixture("l3_44100_stereo_128k.mp3");
        Frame(2)[1] = c.byte1;
        Frame(2)[2] = c.byte2;
        const std::vector<Call> calls = Decode(4);
        // Two good frames and the refusal; frame 3 is in the input but is not asked for.
        ASSERT_EQ(calls.size(), 3u) << c.text;
        EXPECT_EQ(calls[1].bytes, 4608);
        EXPECT_EQ(calls[2].result, -1);
        EXPECT_EQ(calls[2].text, c.text);
    }
}

// The second byte of the tag, 'D' or 0x44, has layer bits 10, the code of layer II.
TEST_F(Mp3Crafted, Id3v2PrefixIsRefusedAsLayerTwo) {
    const Bytes tagged = Fixture("l3_44100_id3.mp3");
    ASSERT_EQ(tagged[0], 'I');
    const Decoded d = DecodeBytes(tagged);
    EXPECT_EQ(d.last, -1);
    EXPECT_TRUE(d.pcm.empty());
    EXPECT_STREQ(Vantu_GetError(), "MP3DEC: Not supported!");
}

}  // namespace
