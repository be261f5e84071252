// The audio part's frame loop pinned to the bit for fixture streams of every
// layer (the MPEG-2.5 rates, which it leaves to the internal MP3 decoder,
// aside): the digest of all the samples it gives.  A routine made faster must
// leave every sample as it was; a deliberate change of the arithmetic
// updates the table.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "sound/mpeg/audio/mpeg_audio_derived.h"
#include "tests/sound/mpeg_audio/mpeg_audio_test_util.h"
#include "tests/support/pcm_digest.h"

namespace {

using Pinned = qeltest::PinnedStream;

const Pinned kPinned[] = {
    {"mpeg_audio/l1_32000_js_b16_224k_crc.mp1", 32256, 0x83fb0417cc7d11a7ull},
    {"mpeg_audio/l1_32000_mono_96k.mp1", 19200, 0xb74e1bb03553a02full},
    {"mpeg_audio/l1_32000_stereo_256k_crc.mp1", 32256, 0x24d6b94a3dd5e801ull},
    {"mpeg_audio/l1_44100_js_b8_320k.mp1", 43776, 0x72eeb539b50476c6ull},
    {"mpeg_audio/l1_44100_mono_192k.mp1", 21888, 0x98617b91b4aceebeull},
    {"mpeg_audio/l1_44100_stereo_384k.mp1", 43776, 0x9dea25540eead5f1ull},
    {"mpeg_audio/l2_16000_mono_32k.mp2", 12672, 0x89624b8ab549d953ull},
    {"mpeg_audio/l2_22050_stereo_64k.mp2", 39168, 0xab7c9c947171f936ull},
    {"mpeg_audio/l2_24000_stereo_128k.mp2", 41472, 0x11b2dd46a658761bull},
    {"mpeg_audio/l2_32000_dual_160k.mp2", 34560, 0xbe2872d1eb323b4full},
    {"mpeg_audio/l2_32000_mono_48k.mp2", 23040, 0x6ac95e7c373f6962ull},
    {"mpeg_audio/l2_32000_stereo_192k.mp2", 46080, 0x5c1725084d5bd3e9ull},
    {"mpeg_audio/l2_44100_js_128k.mp2", 57600, 0x6a1a88343d9505beull},
    {"mpeg_audio/l2_44100_mono_128k.mp2", 27648, 0x79a2611defc79f0ull},
    {"mpeg_audio/l2_44100_stereo_224k.mp2", 55296, 0x6feb5c9f276cfc92ull},
    {"mpeg_audio/l2_48000_js_112k_crc.mp2", 52992, 0x330c276d190bbe55ull},
    {"mpeg_audio/l2_48000_mono_32k.mp2", 26496, 0x642409cd5c94d3c5ull},
    {"mpeg_audio/l2_48000_stereo_384k.mp2", 52992, 0x24cf2d1a14493be3ull},
    {"mp3/l3_16000_stereo_32k.mp3", 31104, 0x98b5e6d3b02f0fd2ull},
    {"mp3/l3_22050_stereo_64k.mp3", 43776, 0xe3448f2c862f11bull},
    {"mp3/l3_24000_mono_48k.mp3", 23616, 0x678da899fc26e793ull},
    {"mp3/l3_32000_stereo_96k.mp3", 48384, 0xe7719d36b6065750ull},
    {"mp3/l3_44100_js_128k.mp3", 66816, 0x55d42cf1d4c2708ull},
    {"mp3/l3_44100_mono_64k.mp3", 33408, 0xca5c8139cefb834dull},
    {"mp3/l3_44100_stereo_128k.mp3", 66816, 0x8e33a40858ae9ee5ull},
    {"mp3/l3_44100_transient.mp3", 66816, 0x4304dd5e7ffa2cf9ull},
    {"mp3/l3_44100_vbr_q4.mp3", 66816, 0x2fa5b64cf7491d6aull},
    {"mp3/l3_44100_vbr_xing.mp3", 69120, 0x8478fbb487f3555full},
    {"mp3/l3_48000_stereo_160k.mp3", 64512, 0x80b46b433d838cb9ull},
};

// The output modes the audio spec can ask for: one channel of a stereo
// stream, and half the sampling rate (every second sample of the synthesis).
struct PinnedMode {
    const char *file;
    bool stereo_wanted;
    bool half_rate;
    size_t samples;
    uint64_t digest;
};

const PinnedMode kPinnedModes[] = {
    {"mpeg_audio/l1_44100_stereo_384k.mp1", false, false, 21888, 0x98235a76df96f929ull},
    {"mpeg_audio/l2_44100_stereo_224k.mp2", true, true, 27648, 0xb3ac042d84dfc1fcull},
    {"mpeg_audio/l2_48000_js_112k_crc.mp2", false, true, 13248, 0xdc55af20a8933fd8ull},
    {"mp3/l3_44100_js_128k.mp3", false, false, 33408, 0x8efffad7395ba915ull},
    {"mp3/l3_44100_stereo_128k.mp3", true, true, 33408, 0xc452b2ae2fe8cd8aull},
    {"mp3/l3_24000_mono_48k.mp3", true, true, 11808, 0xbe33d849f0841ed7ull},
};

// The digest of every sample of a decode, and how many there were.
std::pair<uint64_t, size_t> DigestOf(const mpa_test::Decoded &d)
{
    uint64_t digest = qeltest::Digest(nullptr, 0);
    size_t samples = 0;
    for (const auto &f : d.frames) {
        digest = qeltest::Digest(f.pcm.data(), f.pcm.size() * 2, digest);
        samples += f.pcm.size();
    }
    return {digest, samples};
}

// Every test runs in each form of the synthesis the processor has: SSE2,
// AVX2, AVX-512.
class MpegAudioPinned : public ::testing::TestWithParam<MPEGaudioForm> {
protected:
    void SetUp() override
    {
        if (GetParam() > MPEGaudioBestForm())
            GTEST_SKIP() << "the processor lacks this form";
        MPEGaudioTables();
        MPEGaudioUseForm(GetParam());
    }
    void TearDown() override { MPEGaudioUseWide(true); }
};

TEST_P(MpegAudioPinned, EveryFixtureDecodesToItsPinnedSamples)
{
    for (const Pinned &p : kPinned) {
        SCOPED_TRACE(p.file);
        const auto [digest, samples] = DigestOf(mpa_test::DecodeStream(mpa_test::Fixture(p.file)));
        EXPECT_EQ(samples, p.samples);
        EXPECT_EQ(digest, p.digest) << "now {\"" << p.file << "\", " << samples << ", 0x" << std::hex << digest
                                    << "ull},";
    }
}

TEST_P(MpegAudioPinned, OneChannelAndHalfRateDecodeToTheirPinnedSamples)
{
    for (const PinnedMode &p : kPinnedModes) {
        SCOPED_TRACE(p.file);
        const auto [digest, samples] =
            DigestOf(mpa_test::DecodeStream(mpa_test::Fixture(p.file), p.stereo_wanted, p.half_rate));
        EXPECT_EQ(samples, p.samples);
        EXPECT_EQ(digest, p.digest) << "now {\"" << p.file << "\", " << p.stereo_wanted << ", " << p.half_rate
                                    << ", " << samples << ", 0x" << std::hex << digest << "ull},";
    }
}

// The synthesis alone on noise loud enough to clip, in every channel and
// rate mode: the sums, their scaling and the conversion to 16 bits.
TEST_P(MpegAudioPinned, SynthesisOfLoudNoiseGivesItsPinnedSamples)
{
    struct Case {
        bool stereo, half;
        uint64_t digest;
    } cases[] = {{false, false, 0xe51c3d3869bc946cull},
                 {true, false, 0x17243d78ae100506ull},
                 {false, true, 0x8f7417e142fe055dull},
                 {true, true, 0xfa292239cad398cbull}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "stereo " << c.stereo << " half " << c.half);
        auto dec = std::make_unique<MPEGaudioDecoder>();
        dec->InitializeDecoder();
        dec->output_stereo_ = c.stereo ? 1 : 0;
        dec->half_rate_ = c.half;
        std::mt19937 rng(2718);
        std::uniform_real_distribution<float> amp(-1.0f, 1.0f);
        uint64_t digest = qeltest::Digest(nullptr, 0);
        int16_t pcm[64];
        for (int slot = 0; slot < 300; ++slot) {
            float l[32], r[32];
            for (int k = 0; k < 32; ++k) {
                // From quiet to far past full scale and back.
                const float level = 0.001f * static_cast<float>(1 << ((slot / 20) % 14));
                l[k] = amp(rng) * level;
                r[k] = amp(rng) * level * 0.5f;
            }
            dec->SetOutput(pcm, 64);
            dec->Synthesize(l, r);
            digest = qeltest::Digest(pcm, static_cast<size_t>(dec->OutputCount()) * 2, digest);
        }
        EXPECT_EQ(digest, c.digest) << "now 0x" << std::hex << digest << "ull";
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, MpegAudioPinned,
                         ::testing::Values(MPEG_AUDIO_FORM_PLAIN, MPEG_AUDIO_FORM_AVX2, MPEG_AUDIO_FORM_AVX512),
                         [](const auto &info) {
                             return info.param == MPEG_AUDIO_FORM_PLAIN  ? "Plain"
                                    : info.param == MPEG_AUDIO_FORM_AVX2 ? "Wide"
                                                                         : "Widest";
                         });

} // namespace
