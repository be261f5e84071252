/*
 * audio_filters_channels.cpp - converter filters that change the number of
 * channels: duplicating mono, averaging pairs, dropping trailing channels of
 * a frame, and spreading stereo over four or six channels.
 *
 * Depends on audio_filters.h and audio_sample.h.  Loops run over whole frames;
 * a trailing part frame is dropped from the output length.
 */
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "platform/audio/audio_filters.h"
#include "platform/audio/audio_sample.h"
#include "platform/audio/audio_simd.h"

using namespace qel::audio;

namespace {

size_t ConvertedBytes(const QEL_AudioCVT *cvt)
{
    return cvt->len_cvt > 0 ? static_cast<size_t>(cvt->len_cvt) : 0;
}

// Keeps the first Keep samples of every Of, front to back.
template <int Keep, int Of, int SampleSize>
void KeepLeadingSized(QEL_AudioCVT *cvt)
{
    constexpr size_t in_frame = static_cast<size_t>(Of) * SampleSize;
    constexpr size_t out_frame = static_cast<size_t>(Keep) * SampleSize;
    uint8_t *p = cvt->buf;
    const size_t frames = ConvertedBytes(cvt) / in_frame;
    for (size_t i = 0; i < frames; ++i)
        std::memmove(p + i * out_frame, p + i * in_frame, out_frame);
    cvt->len_cvt = static_cast<int>(frames * out_frame);
}

template <int Keep, int Of>
void KeepLeading(QEL_AudioCVT *cvt, uint16_t format)
{
    if (SampleBits(format) == 16)
        KeepLeadingSized<Keep, Of, 2>(cvt);
    else
        KeepLeadingSized<Keep, Of, 1>(cvt);
}

} // namespace

// Mono to stereo, and any doubling of the channel count: each sample twice.
void QEL_CvtDuplicateSamples(QEL_AudioCVT *cvt, uint16_t format)
{
    uint8_t *p = cvt->buf;
    if (SampleBits(format) == 16) {
        const size_t n = ConvertedBytes(cvt) / 2;
        for (size_t i = n; i-- > 0;) {
            const uint8_t a = p[2 * i], b = p[2 * i + 1];
            p[4 * i] = a;
            p[4 * i + 1] = b;
            p[4 * i + 2] = a;
            p[4 * i + 3] = b;
        }
        cvt->len_cvt = static_cast<int>(n * 4);
    } else {
        const size_t n = ConvertedBytes(cvt);
        for (size_t i = n; i-- > 0;) {
            const uint8_t a = p[i];
            p[2 * i] = a;
            p[2 * i + 1] = a;
        }
        cvt->len_cvt = static_cast<int>(n * 2);
    }
    RunNextFilter(cvt, format);
}

void QEL_CvtStereoToMono(QEL_AudioCVT *cvt, uint16_t format)
{
    WithSampleType(format, [cvt]<typename S>(S) {
        uint8_t *p = cvt->buf;
        const size_t pairs = ConvertedBytes(cvt) / (2 * S::bytes);
        size_t i = 0;
        if constexpr (std::is_same_v<S, SampleS16LSB>)
            i = qel::audio::simd::StereoToMonoS16LSB(p, pairs);
        for (; i < pairs; ++i) {
            const int a = S::Load(p + 2 * i * S::bytes);
            const int b = S::Load(p + (2 * i + 1) * S::bytes);
            S::Store(p + i * S::bytes, (a + b) / 2);
        }
        cvt->len_cvt = static_cast<int>(pairs * S::bytes);
    });
    RunNextFilter(cvt, format);
}

void QEL_CvtSixToStereo(QEL_AudioCVT *cvt, uint16_t format)
{
    KeepLeading<2, 6>(cvt, format);
    RunNextFilter(cvt, format);
}

// Six channels to four: the four leading channels are the front and rear
// pairs, as QEL_CvtStereoToSix and QEL_CvtStereoToFour lay them out.
void QEL_CvtSixToFour(QEL_AudioCVT *cvt, uint16_t format)
{
    KeepLeading<4, 6>(cvt, format);
    RunNextFilter(cvt, format);
}

void QEL_CvtKeepTwoOfFour(QEL_AudioCVT *cvt, uint16_t format)
{
    KeepLeading<2, 4>(cvt, format);
    RunNextFilter(cvt, format);
}

namespace {

// Spreads each stereo frame L, R over Outputs (4 or 6) channels from the end
// backwards: the rear pair carries each side less the centre m = L/2 + R/2
// (for 16-bit data the rear pair is swapped), and six channels add m twice.
template <int Outputs>
void SpreadStereo(QEL_AudioCVT *cvt, uint16_t format)
{
    WithSampleType(format, [cvt]<typename S>(S) {
        uint8_t *p = cvt->buf;
        const size_t frames = ConvertedBytes(cvt) / (2 * S::bytes);
        for (size_t i = frames; i-- > 0;) {
            const int l = S::Load(p + 2 * i * S::bytes);
            const int r = S::Load(p + (2 * i + 1) * S::bytes);
            const int m = l / 2 + r / 2;
            int out[6] = {l, r, l - m, r - m, m, m};
            if constexpr (S::bytes == 2) {
                out[2] = r - m;
                out[3] = l - m;
            }
            uint8_t *o = p + i * Outputs * S::bytes;
            for (int c = Outputs; c-- > 0;)
                S::Store(o + c * S::bytes, out[c]);
        }
        cvt->len_cvt = static_cast<int>(frames * Outputs * S::bytes);
    });
}

} // namespace

void QEL_CvtStereoToSix(QEL_AudioCVT *cvt, uint16_t format)
{
    SpreadStereo<6>(cvt, format);
    RunNextFilter(cvt, format);
}

void QEL_CvtStereoToFour(QEL_AudioCVT *cvt, uint16_t format)
{
    SpreadStereo<4>(cvt, format);
    RunNextFilter(cvt, format);
}
