// The internal decoder's output pinned to the bit for every fixture stream:
// the digest of all its samples, in each of its forms.  A routine
// made faster must leave every sample as it was; a deliberate change of the
// arithmetic updates the table.
#include <gtest/gtest.h>

#include <cstdio>

#include "sound/mp3/mp3_tables.h"
#include "tests/sound/mp3/mp3_test_util.h"
#include "tests/support/pcm_digest.h"

namespace {

using Pinned = qeltest::PinnedStream;

const Pinned kPinned[] = {
    {"l3_11025_mono_24k.mp3", 14400, 0x8d2af9a0ae2723b3ull},
    {"l3_12000_stereo_32k.mp3", 31104, 0xfbc4e160544225aull},
    {"l3_16000_stereo_32k.mp3", 34560, 0x44eb9ba3a5f76815ull},
    {"l3_22050_stereo_64k.mp3", 47232, 0x478bcd8b9b3cbfbeull},
    {"l3_24000_mono_48k.mp3", 25344, 0xcb87b19f4367c394ull},
    {"l3_32000_stereo_96k.mp3", 55296, 0x3987f307f26114b5ull},
    {"l3_44100_js_128k.mp3", 73728, 0x3202755a00c70cf2ull},
    {"l3_44100_mono_64k.mp3", 36864, 0x4388279f5bf4291aull},
    {"l3_44100_stereo_128k.mp3", 73728, 0x4edc4eca0cff61baull},
    {"l3_44100_transient.mp3", 73728, 0xe63d4207607659cdull},
    {"l3_44100_vbr_q4.mp3", 73728, 0x6fb0e4f1a2360406ull},
    {"l3_44100_vbr_xing.mp3", 76032, 0x7fd6bad5d7a1c8a3ull},
    {"l3_48000_stereo_160k.mp3", 71424, 0x14dceed51306ba89ull},
    {"l3_8000_mono_16k.mp3", 13248, 0x6619d4905ac25aa6ull},
};

class Mp3Pinned : public ::testing::TestWithParam<Mp3Form> {
protected:
    void SetUp() override
    {
        if (GetParam() > mp3_best_form())
            GTEST_SKIP() << "the processor lacks this form";
        mp3_use_form(GetParam());
    }
    void TearDown() override { mp3_use_wide(true); }
};

TEST_P(Mp3Pinned, EveryFixtureDecodesToItsPinnedSamples)
{
    for (const Pinned &p : kPinned) {
        SCOPED_TRACE(p.file);
        const mp3_test::Decoded d = mp3_test::DecodeBytes(mp3_test::Fixture(p.file));
        const uint64_t digest = qeltest::Digest(d.pcm.data(), d.pcm.size() * 2);
        EXPECT_EQ(d.pcm.size(), p.samples);
        EXPECT_EQ(digest, p.digest) << "now {\"" << p.file << "\", " << d.pcm.size() << ", 0x" << std::hex
                                    << digest << "ull},";
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, Mp3Pinned, ::testing::Values(MP3_FORM_PLAIN, MP3_FORM_AVX2, MP3_FORM_AVX512),
                         [](const auto &info) {
                             return info.param == MP3_FORM_PLAIN ? "Plain" : info.param == MP3_FORM_AVX2 ? "Wide" : "Widest";
                         });

} // namespace
