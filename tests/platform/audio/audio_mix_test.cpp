// QEL_MixAudio's arithmetic and clipping per sample format, and where it
// takes the format from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/audio/audio_device.h"
#include "qel_audio.h"
#include "tests/platform/audio/audio_noise.h"
#include "qel_error.h"

namespace {

// Mixes as if a device of the given format were current, by pointing the
// mixer at a device record of our own.
class MixFormat : public testing::Test {
protected:
    std::vector<uint8_t> Mix(uint16_t format, std::vector<uint8_t> dst, const std::vector<uint8_t> &src, int volume)
    {
        device_.spec.format = format;
        qel::audio::SetCurrentDeviceForTest(&device_);
        QEL_MixAudio(dst.data(), src.data(), static_cast<uint32_t>(src.size()), volume);
        qel::audio::SetCurrentDeviceForTest(nullptr);
        return dst;
    }

    QEL_AudioDevice device_{};
};

std::vector<uint8_t> LE16(std::initializer_list<int> v)
{
    std::vector<uint8_t> out;
    for (int x : v) {
        out.push_back(static_cast<uint8_t>(x));
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(x) >> 8));
    }
    return out;
}

std::vector<uint8_t> BE16(std::initializer_list<int> v)
{
    std::vector<uint8_t> out;
    for (int x : v) {
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(x) >> 8));
        out.push_back(static_cast<uint8_t>(x));
    }
    return out;
}

using Bytes = std::vector<uint8_t>;

TEST_F(MixFormat, UnsignedEightBitClipsAt0And254)
{
    EXPECT_EQ(Mix(QEL_AUDIO_U8, {200, 128, 10, 128, 255}, {255, 128, 0, 0, 128}, 128),
              (Bytes{254, 128, 0, 0, 254}));
    // Half volume: (255 - 128) * 64 / 128 = 63.
    EXPECT_EQ(Mix(QEL_AUDIO_U8, {100}, {255}, 64), (Bytes{163}));
    // Volumes far above full wrap the scaled value instead of reading outside the table.
    EXPECT_EQ(Mix(QEL_AUDIO_U8, {128, 128}, {255, 0}, 100000).size(), 2u);
}

TEST_F(MixFormat, SignedEightBitClipsToItsRange)
{
    EXPECT_EQ(Mix(QEL_AUDIO_S8, {100, 0x9C, 5}, {100, 0x9C, 0xFB}, 128), (Bytes{127, 0x80, 0}));
    EXPECT_EQ(Mix(QEL_AUDIO_S8, {0}, {0x7F}, 64), (Bytes{63}));
}

TEST_F(MixFormat, SignedSixteenBitClipsInEitherByteOrder)
{
    EXPECT_EQ(Mix(QEL_AUDIO_S16LSB, LE16({30000, -30000, 1000}), LE16({10000, -10000, -3000}), 128),
              LE16({32767, -32768, -2000}));
    EXPECT_EQ(Mix(QEL_AUDIO_S16MSB, BE16({30000, -30000, 1000}), BE16({10000, -10000, -3000}), 128),
              BE16({32767, -32768, -2000}));
    EXPECT_EQ(Mix(QEL_AUDIO_S16LSB, LE16({0}), LE16({-1001}), 64), LE16({-500}));
    // A trailing odd byte is not a sample.
    EXPECT_EQ(Mix(QEL_AUDIO_S16LSB, {1, 0, 7}, {1, 0, 9}, 128), (Bytes{2, 0, 7}));
}

TEST_F(MixFormat, VolumeZeroMixesNothing)
{
    EXPECT_EQ(Mix(QEL_AUDIO_S16LSB, LE16({5}), LE16({100}), 0), LE16({5}));
}

TEST_F(MixFormat, UnsignedSixteenBitAndNoFormatAreRefused)
{
    for (uint16_t format : {uint16_t(QEL_AUDIO_U16LSB), uint16_t(QEL_AUDIO_U16MSB), uint16_t(0)}) {
        QEL_ClearError();
        EXPECT_EQ(Mix(format, LE16({5}), LE16({100}), 128), LE16({5}));
        EXPECT_STREQ(QEL_GetError(), "QEL_MixAudio(): unknown audio format");
    }
}

TEST_F(MixFormat, ConvertingDeviceMixesInTheApplicationsFormat)
{
    device_.converter.needed = 1;
    device_.converter.src_format = QEL_AUDIO_U8;
    EXPECT_EQ(Mix(QEL_AUDIO_S16LSB, {200}, {255}, 128), (Bytes{254}));
}

TEST(MixAudio, WithoutADeviceTheDataIsSigned16BitLittleEndian)
{
    ASSERT_EQ(qel::audio::CurrentDevice(), nullptr);
    Bytes dst = LE16({32000});
    const Bytes src = LE16({32000});
    QEL_MixAudio(dst.data(), src.data(), 2, 128);
    EXPECT_EQ(dst, LE16({32767}));
}

} // namespace

namespace {

using qeltest::Noise;

// Long buffers go through the wide loops; every sample must still follow
// the arithmetic of one sample at a time.
TEST_F(MixFormat, LongSigned16BitBuffersFollowTheSampleArithmetic)
{
    for (int volume : {1, 5, 64, 127, 128, 200, -3}) {
        SCOPED_TRACE(volume);
        const std::vector<uint8_t> src = Noise(2 * 1003, 7);
        const std::vector<uint8_t> dst = Noise(2 * 1003, 9);
        std::vector<uint8_t> expected = dst;
        for (size_t i = 0; i < 1003; ++i) {
            const int s = static_cast<int16_t>(static_cast<int16_t>(src[2 * i] | (src[2 * i + 1] << 8)) * volume / 128);
            int v = static_cast<int16_t>(dst[2 * i] | (dst[2 * i + 1] << 8)) + s;
            v = v < -32768 ? -32768 : v > 32767 ? 32767 : v;
            expected[2 * i] = static_cast<uint8_t>(v);
            expected[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
        }
        EXPECT_TRUE(Mix(QEL_AUDIO_S16LSB, dst, src, volume) == expected);
    }
}

} // namespace

namespace {

// Every placement of dst and src against a cache line (odd addresses too),
// with lengths that end before the first wide step, in one or in a tail,
// gives the sample arithmetic and leaves the bytes around the buffer alone.
TEST(MixAudio, AnyPlacementOfTheBuffersFollowsTheSampleArithmetic)
{
    ASSERT_EQ(qel::audio::CurrentDevice(), nullptr);
    constexpr size_t kRoom = 2 * 1003 + 256;
    const std::vector<uint8_t> src_noise = qeltest::Noise(kRoom, 21);
    const std::vector<uint8_t> dst_noise = qeltest::Noise(kRoom, 23);
    for (size_t dst_at : {0, 2, 6, 16, 34, 62, 63, 64})
        for (size_t src_at : {0, 1, 10})
            for (size_t len : {0, 2, 30, 62, 64, 66, 130, 2 * 1003, 2 * 1003 - 1})
                for (int volume : {64, 128}) {
                    SCOPED_TRACE(testing::Message() << "dst at " << dst_at << " src at " << src_at << " len " << len
                                                    << " volume " << volume);
                    // 64-byte aligned storage, so that dst_at is the offset from a line.
                    alignas(64) uint8_t dst[kRoom + 64];
                    std::copy(dst_noise.begin(), dst_noise.end(), dst);
                    std::vector<uint8_t> expected(dst, dst + kRoom);
                    const uint8_t *src = src_noise.data() + src_at;
                    for (size_t i = 0; i < len / 2; ++i) {
                        const auto s16 = static_cast<int16_t>(src[2 * i] | (src[2 * i + 1] << 8));
                        const int s = static_cast<int16_t>(s16 * volume / 128);
                        uint8_t *d = expected.data() + dst_at + 2 * i;
                        int v = static_cast<int16_t>(d[0] | (d[1] << 8)) + s;
                        v = v < -32768 ? -32768 : v > 32767 ? 32767 : v;
                        d[0] = static_cast<uint8_t>(v);
                        d[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
                    }
                    QEL_MixAudio(dst + dst_at, src, static_cast<uint32_t>(len), volume);
                    ASSERT_TRUE(std::vector<uint8_t>(dst, dst + kRoom) == expected);
                }
}

} // namespace
