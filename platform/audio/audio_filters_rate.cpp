/*
 * audio_filters_rate.cpp - converter filters that change the sample rate:
 * doubling and halving for frames of 1, 2, 4 or 6 samples (every plan uses
 * these), and resampling by an arbitrary step (kept in the family, used by no
 * plan).
 *
 * Depends on audio_filters.h.  Doubling repeats frames and halving drops every
 * second one; there is no interpolation or low-pass filtering.
 */
#include <cstddef>
#include <cstring>

#include "platform/audio/audio_filters.h"
#include "platform/audio/audio_sample.h"
#include "platform/audio/audio_simd.h"

using namespace qel::audio;

namespace {

size_t ConvertedBytes(const QEL_AudioCVT *cvt)
{
    return cvt->len_cvt > 0 ? static_cast<size_t>(cvt->len_cvt) : 0;
}

// Writes each frame of FrameBytes twice, walking backwards from the end.
template <size_t FrameBytes>
void RepeatFrames(QEL_AudioCVT *cvt)
{
    uint8_t *p = cvt->buf;
    const size_t frames = ConvertedBytes(cvt) / FrameBytes;
    size_t done = 0;
    if constexpr (FrameBytes == 2 || FrameBytes == 4)
        done = qel::audio::simd::RepeatFramesFromEnd(p, frames, static_cast<int>(FrameBytes));
    for (size_t i = frames - done; i-- > 0;) {
        uint8_t frame[FrameBytes];
        std::memcpy(frame, p + i * FrameBytes, FrameBytes);
        std::memcpy(p + 2 * i * FrameBytes, frame, FrameBytes);
        std::memcpy(p + (2 * i + 1) * FrameBytes, frame, FrameBytes);
    }
    cvt->len_cvt = static_cast<int>(frames * 2 * FrameBytes);
}

// Keeps the first frame of every two, front to back.
template <size_t FrameBytes>
void DropFrames(QEL_AudioCVT *cvt)
{
    uint8_t *p = cvt->buf;
    const size_t frames = ConvertedBytes(cvt) / (2 * FrameBytes);
    for (size_t i = 0; i < frames; ++i) {
        uint8_t frame[FrameBytes];
        std::memcpy(frame, p + 2 * i * FrameBytes, FrameBytes);
        std::memcpy(p + i * FrameBytes, frame, FrameBytes);
    }
    cvt->len_cvt = static_cast<int>(frames * FrameBytes);
}

template <size_t Channels>
void DoubleRate(QEL_AudioCVT *cvt, uint16_t format)
{
    if (SampleBits(format) == 16)
        RepeatFrames<Channels * 2>(cvt);
    else
        RepeatFrames<Channels>(cvt);
    RunNextFilter(cvt, format);
}

template <size_t Channels>
void HalveRate(QEL_AudioCVT *cvt, uint16_t format)
{
    if (SampleBits(format) == 16)
        DropFrames<Channels * 2>(cvt);
    else
        DropFrames<Channels>(cvt);
    RunNextFilter(cvt, format);
}

} // namespace

void QEL_CvtDoubleRate1(QEL_AudioCVT *cvt, uint16_t format) { DoubleRate<1>(cvt, format); }
void QEL_CvtDoubleRate2(QEL_AudioCVT *cvt, uint16_t format) { DoubleRate<2>(cvt, format); }
void QEL_CvtDoubleRate4(QEL_AudioCVT *cvt, uint16_t format) { DoubleRate<4>(cvt, format); }
void QEL_CvtDoubleRate6(QEL_AudioCVT *cvt, uint16_t format) { DoubleRate<6>(cvt, format); }
void QEL_CvtHalveRate1(QEL_AudioCVT *cvt, uint16_t format) { HalveRate<1>(cvt, format); }
void QEL_CvtHalveRate2(QEL_AudioCVT *cvt, uint16_t format) { HalveRate<2>(cvt, format); }
void QEL_CvtHalveRate4(QEL_AudioCVT *cvt, uint16_t format) { HalveRate<4>(cvt, format); }
void QEL_CvtHalveRate6(QEL_AudioCVT *cvt, uint16_t format) { HalveRate<6>(cvt, format); }

void QEL_CvtAnyRate(QEL_AudioCVT *cvt, uint16_t format)
{
    const double step = cvt->rate_incr;
    const int bytes = SampleBits(format) == 16 ? 2 : 1;
    const size_t in_bytes = ConvertedBytes(cvt);
    const size_t in_samples = in_bytes / bytes;
    if (!(step > 0.0) || in_samples == 0) {
        RunNextFilter(cvt, format);
        return;
    }
    // Output length cut to whole samples and an even byte count; the caller's
    // buffer must have room for it (len_mult).
    const double wanted = static_cast<double>(in_bytes) / step;
    size_t out_bytes = wanted < 2147483647.0 ? static_cast<size_t>(wanted) : 2147483646;
    out_bytes &= ~static_cast<size_t>(1);
    const size_t out_samples = out_bytes / bytes;
    uint8_t *p = cvt->buf;
    auto copy = [&](size_t dst, size_t src) {
        if (src >= in_samples)
            src = in_samples - 1;
        std::memmove(p + dst * bytes, p + src * bytes, bytes);
    };
    if (step <= 1.0) {
        // More output than input: from the end, so sources are read before
        // they are overwritten.
        double pos = static_cast<double>(in_samples);
        for (size_t i = out_samples; i-- > 0;) {
            pos -= step;
            copy(i, pos > 0.0 ? static_cast<size_t>(pos) : 0);
        }
    } else {
        double pos = 0.0;
        for (size_t i = 0; i < out_samples; ++i) {
            copy(i, static_cast<size_t>(pos));
            pos += step;
        }
    }
    cvt->len_cvt = static_cast<int>(out_samples * bytes);
    RunNextFilter(cvt, format);
}
