// The audio part's frame loop pinned to the bit for fixture streams of every
// layer (the MPEG-2.5 rates, which it leaves to the internal MP3 decoder,
// aside): the digest of all the samples it gives.  A routine made faster must
// leave every sample as it was; a deliberate change of the arithmetic
// updates the table.
#include <gtest/gtest.h>

#include "tests/sound/mpeg_audio/mpeg_audio_test_util.h"
#include "tests/support/pcm_digest.h"

namespace {

struct Pinned {
    const char *file;
    size_t samples;
    uint64_t digest;
};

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

TEST(MpegAudioPinned, EveryFixtureDecodesToItsPinnedSamples)
{
    for (const Pinned &p : kPinned) {
        SCOPED_TRACE(p.file);
        const mpa_test::Decoded d = mpa_test::DecodeStream(mpa_test::Fixture(p.file));
        uint64_t digest = qeltest::Digest(nullptr, 0);
        size_t samples = 0;
        for (const auto &f : d.frames) {
            digest = qeltest::Digest(f.pcm.data(), f.pcm.size() * 2, digest);
            samples += f.pcm.size();
        }
        EXPECT_EQ(samples, p.samples);
        EXPECT_EQ(digest, p.digest) << "now {\"" << p.file << "\", " << samples << ", 0x" << std::hex << digest
                                    << "ull},";
    }
}

} // namespace
