// Shared helpers of the audio part's tests (see mpeg_audio_test_util.h).
#include "sound/mpeg_audio/mpeg_audio_test_util.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <memory>

#include "sound/support/sound_test_support.h"

namespace mpa_test {

Bytes Fixture(const std::string &relative) { return vantu_test::ReadFile(relative); }

std::vector<int16_t> Samples(const Bytes &s16le)
{
    // An odd byte at the end is dropped by the division.
    std::vector<int16_t> out(s16le.size() / 2);
    // The low byte comes first, and the cast brings the sign back: bytes 0x00 0x80 make 32768,
    // which becomes -32768.
    for (size_t i = 0; i < out.size(); i++)
        out[i] = int16_t(s16le[2 * i] | s16le[2 * i + 1] << 8);
    return out;
}

int MemorySource::CopyData(uint8_t *out, int n)
{
    // The inner minimum keeps the unsigned subtraction from wrapping if pos has been moved past
    // the end. Near the end the copy is short, and the returned count tells the caller how many
    // bytes it got.
    const size_t left = data->size() - std::min(pos, data->size());
    const size_t take = std::min(left, static_cast<size_t>(n));
    std::memcpy(out, data->data() + pos, take);
    pos += take;
    return static_cast<int>(take);
}

std::vector<size_t> FrameOffsets(const Bytes &data)
{
    std::vector<size_t> offsets;
    // Four bytes must remain, since the header check reads up to data[at + 3]; a shorter tail ends
    // the search.
    for (size_t at = 0; at + 4 <= data.size();) {
        MPEGframeHeader h;
        // The second byte must have its upper four bits set, so the MPEG 2.5 sync, which has one
        // of them clear, is not listed. Requiring a positive length also guarantees that the loop
        // moves on.
        if (data[at] == 0xFF && (data[at + 1] & 0xF0) == 0xF0 &&
            MPEGparseHeader(data[at + 1], data[at + 2], data[at + 3], &h) && MPEGframeBytes(h) > 0) {
            offsets.push_back(at);
            // Jumping by the whole frame length keeps bytes inside a frame that happen to look
            // like a sync from being listed as frames.
            at += static_cast<size_t>(MPEGframeBytes(h));
        } else {
            ++at;
        }
    }
    return offsets;
}

Decoded DecodeStream(const Bytes &data, bool stereo_wanted, bool half_rate)
{
    auto dec = std::make_unique<MPEGaudioDecoder>();
    dec->InitializeDecoder();
    MemorySource src{&data};
    Decoded d;
    // This first header settles the channel layout before the loop starts. If none is found the
    // result is empty, with channels and rate left at 0.
    if (!dec->LoadHeader(src))
        return d;
    // The output keeps the layout of the first frame (the sound library hands
    // the wanted audio spec back), or one channel when only one is wanted.
    dec->stereo_wanted_ = stereo_wanted && dec->output_stereo_;
    // This must follow the assignment above, which still needs the first frame's own
    // output_stereo_. A stream that is already mono needs no forcing.
    if (!stereo_wanted && dec->output_stereo_) {
        dec->force_mono_ = true;
        dec->output_stereo_ = 0;
    }
    dec->half_rate_ = half_rate;
    d.channels = dec->output_stereo_ ? 2 : 1;
    d.rate = dec->SamplingRate();
    std::vector<int16_t> slot(MPEG_SLOT_SAMPLES);
    while (src.pos < data.size()) {
        bool ok = false;
        bool refused = false;
        do {
            // The slot is set again on every try, so a frame that gave no samples leaves nothing
            // behind for the next. LoadHeader runs before each DecodeFrame, also the first time,
            // after the header read above.
            dec->SetOutput(slot.data(), MPEG_SLOT_SAMPLES);
            if (!dec->LoadHeader(src)) {
                refused = true;
                break;
            }
            dec->DecodeFrame();
            ok = dec->OutputCount() > 0;
        } while (!ok);
        // A refusal with all bytes consumed is just the end of the stream and is not counted. The
        // outer condition then ends the loop.
        if (refused) {
            // As the part does: an empty slot, and the search goes on.
            if (src.pos < data.size())
                ++d.refused;
            continue;
        }
        // Taking off the four header bytes gives the offset of the sync, the form FrameOffsets
        // lists, which CompareFrames matches by equality.
        d.frames.push_back({dec->frame_start_ - 4,
                            std::vector<int16_t>(slot.begin(), slot.begin() + dec->OutputCount())});
    }
    return d;
}

Agreement CompareFrames(const Decoded &d, const Bytes &data, const std::vector<int16_t> &ref,
                        int samples_per_frame, size_t skip)
{
    const std::vector<size_t> offsets = FrameOffsets(data);
    Agreement a;
    double signal = 0.0, noise = 0.0;
    for (size_t f = skip; f < d.frames.size(); ++f) {
        const auto it = std::find(offsets.begin(), offsets.end(), d.frames[f].offset);
        // A decoded frame that starts where FrameOffsets found none has no known place in the
        // reference and is left out. Callers should therefore check compared as well, since with
        // nothing compared the differences look perfect.
        if (it == offsets.end())
            continue;
        // The position comes from the frame's index in the stream, not in d.frames, so a frame the
        // decoder passed over does not shift the later ones. Index 3 with 1152 samples and 2
        // channels starts at 6912.
        const size_t base = static_cast<size_t>(it - offsets.begin()) * samples_per_frame * d.channels;
        const auto &pcm = d.frames[f].pcm;
        for (size_t i = 0; i < pcm.size() && base + i < ref.size(); ++i) {
            const int diff = pcm[i] - ref[base + i];
            a.max_diff = std::max(a.max_diff, std::abs(diff));
            signal += double(ref[base + i]) * ref[base + i];
            noise += double(diff) * diff;
            ++a.compared;
        }
    }
    // Identical samples have no noise to divide by and get 200 dB, above every limit in the
    // tables. A signal energy a million times the noise gives 60 dB.
    a.snr_db = noise > 0.0 ? 10.0 * std::log10(signal / noise) : 200.0;
    return a;
}

const std::vector<CorpusCase> kLayer12Streams = {
    {"mpeg_audio/l1_44100_mono_192k.mp1", "mpeg_audio/l1_44100_mono_192k.avc.s16", 1, 44100, 384, 60},
    {"mpeg_audio/l1_44100_stereo_384k.mp1", "mpeg_audio/l1_44100_stereo_384k.avc.s16", 2, 44100, 384, 60},
    {"mpeg_audio/l1_32000_stereo_256k_crc.mp1", "mpeg_audio/l1_32000_stereo_256k_crc.avc.s16", 2, 32000, 384, 60},
    {"mpeg_audio/l1_44100_js_b8_320k.mp1", "mpeg_audio/l1_44100_js_b8_320k.avc.s16", 2, 44100, 384, 70},
    {"mpeg_audio/l1_32000_js_b16_224k_crc.mp1", "mpeg_audio/l1_32000_js_b16_224k_crc.avc.s16", 2, 32000, 384, 70},
    {"mpeg_audio/l1_32000_mono_96k.mp1", "mpeg_audio/l1_32000_mono_96k.avc.s16", 1, 32000, 384, 70},
    {"mpeg_audio/l2_44100_js_128k.mp2", "mpeg_audio/l2_44100_js_128k.avc.s16", 2, 44100, 1152, 60},
    {"mpeg_audio/l2_48000_js_112k_crc.mp2", "mpeg_audio/l2_48000_js_112k_crc.avc.s16", 2, 48000, 1152, 60},
    {"mpeg_audio/l2_32000_dual_160k.mp2", "mpeg_audio/l2_32000_dual_160k.avc.s16", 2, 32000, 1152, 60},
    {"mpeg_audio/l2_32000_mono_48k.mp2", "mpeg_audio/l2_32000_mono_48k.avc.s16", 1, 32000, 1152, 60},
    {"mpeg_audio/l2_32000_stereo_192k.mp2", "mpeg_audio/l2_32000_stereo_192k.avc.s16", 2, 32000, 1152, 60},
    {"mpeg_audio/l2_44100_mono_128k.mp2", "mpeg_audio/l2_44100_mono_128k.avc.s16", 1, 44100, 1152, 60},
    {"mpeg_audio/l2_44100_stereo_224k.mp2", "mpeg_audio/l2_44100_stereo_224k.avc.s16", 2, 44100, 1152, 60},
    {"mpeg_audio/l2_48000_mono_32k.mp2", "mpeg_audio/l2_48000_mono_32k.avc.s16", 1, 48000, 1152, 50},
    {"mpeg_audio/l2_48000_stereo_384k.mp2", "mpeg_audio/l2_48000_stereo_384k.avc.s16", 2, 48000, 1152, 60},
    {"mpeg_audio/l2_16000_mono_32k.mp2", "mpeg_audio/l2_16000_mono_32k.avc.s16", 1, 16000, 1152, 70},
    {"mpeg_audio/l2_22050_stereo_64k.mp2", "mpeg_audio/l2_22050_stereo_64k.avc.s16", 2, 22050, 1152, 60},
    {"mpeg_audio/l2_24000_stereo_128k.mp2", "mpeg_audio/l2_24000_stereo_128k.avc.s16", 2, 24000, 1152, 60},
};

// Layer III frames hold 576 samples a channel at the three rates of 24000 and below, where layer
// II keeps 1152. A wrong count here would compare each frame with the wrong part of the reference.
const std::vector<CorpusCase> kLayer3Streams = {
    {"mp3/l3_44100_js_128k.mp3", "mp3/l3_44100_js_128k.avc.s16", 2, 44100, 1152, 60},
    {"mp3/l3_44100_stereo_128k.mp3", "mp3/l3_44100_stereo_128k.avc.s16", 2, 44100, 1152, 60},
    {"mp3/l3_44100_mono_64k.mp3", "mp3/l3_44100_mono_64k.avc.s16", 1, 44100, 1152, 60},
    {"mp3/l3_48000_stereo_160k.mp3", "mp3/l3_48000_stereo_160k.avc.s16", 2, 48000, 1152, 60},
    {"mp3/l3_32000_stereo_96k.mp3", "mp3/l3_32000_stereo_96k.avc.s16", 2, 32000, 1152, 60},
    {"mp3/l3_22050_stereo_64k.mp3", "mp3/l3_22050_stereo_64k.avc.s16", 2, 22050, 576, 60},
    {"mp3/l3_24000_mono_48k.mp3", "mp3/l3_24000_mono_48k.mad.s16", 1, 24000, 576, 60},
    {"mp3/l3_16000_stereo_32k.mp3", "mp3/l3_16000_stereo_32k.avc.s16", 2, 16000, 576, 60},
    {"mp3/l3_44100_vbr_q4.mp3", "mp3/l3_44100_vbr_q4.avc.s16", 2, 44100, 1152, 60},
    {"mp3/l3_44100_vbr_xing.mp3", "mp3/l3_44100_vbr_xing.avc.s16", 2, 44100, 1152, 60},
    {"mp3/l3_44100_id3.mp3", "mp3/l3_44100_id3.avc.s16", 2, 44100, 1152, 60},
    {"mp3/l3_44100_transient.mp3", "mp3/l3_44100_transient.avc.s16", 2, 44100, 1152, 50},
};

// GoogleTest accepts only letters, digits and underscores in these names, so
// mp3/l3_44100_js_128k.mp3 becomes l3_44100_js_128k_mp3. Without a slash, find gives npos, and
// adding 1 wraps to 0, which keeps the whole string.
std::string CaseName(const CorpusCase &c)
{
    std::string s = c.stream;
    s = s.substr(s.find('/') + 1);
    for (char &ch : s)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return s;
}

Bytes PcmBytes(const Decoded &d, bool doubled)
{
    Bytes out;
    for (const DecodedFrame &f : d.frames)
        for (int16_t s : f.pcm)
            for (int k = 0; k < (doubled ? 2 : 1); ++k) {
                out.push_back(uint8_t(s));
                // Going through uint16_t makes the shift work on the plain bit pattern: -2 is
                // stored as 0xFE 0xFF.
                out.push_back(uint8_t(uint16_t(s) >> 8));
            }
    return out;
}

}  // namespace mpa_test
