/*
 * audio_filters_layout.cpp - converter filters that change how each sample is
 * stored: byte order, sign and size (8 <-> 16 bits).
 *
 * Depends on audio_filters.h.  Works on whole samples; a trailing odd byte of
 * 16-bit data is left as it is.
 */
#include <cstddef>

#include "platform/audio/audio_filters.h"
#include "platform/audio/audio_sample.h"
#include "platform/audio/audio_simd.h"

using namespace qel::audio;
namespace simd = qel::audio::simd;

namespace {

size_t ConvertedBytes(const QEL_AudioCVT *cvt)
{
    return cvt->len_cvt > 0 ? static_cast<size_t>(cvt->len_cvt) : 0;
}

} // namespace

void QEL_CvtSwapBytes(QEL_AudioCVT *cvt, uint16_t format)
{
    uint8_t *p = cvt->buf;
    const size_t n = ConvertedBytes(cvt) / 2;
    for (size_t i = simd::SwapBytes16(p, n); i < n; ++i) {
        const uint8_t t = p[2 * i];
        p[2 * i] = p[2 * i + 1];
        p[2 * i + 1] = t;
    }
    RunNextFilter(cvt, format ^ kFormatBigEndian);
}

namespace {

// Widens in place from the end, so that no sample is overwritten before it
// has been read; every sample is XORed with flip on the way.
template <bool Big>
void Widen8To16(QEL_AudioCVT *cvt, uint8_t flip)
{
    uint8_t *p = cvt->buf;
    const size_t n = ConvertedBytes(cvt);
    const size_t done = simd::Widen8To16FromEnd(p, n, Big, flip);
    for (size_t i = n - done; i-- > 0;) {
        const uint8_t s = p[i] ^ flip;
        p[2 * i + (Big ? 0 : 1)] = s;
        p[2 * i + (Big ? 1 : 0)] = 0;
    }
    cvt->len_cvt = static_cast<int>(n * 2);
}

constexpr uint16_t Widened(uint16_t format, bool big)
{
    return static_cast<uint16_t>((format & ~0x0008) | (big ? 0x1010 : 0x0010));
}

} // namespace

void QEL_CvtFlipSign(QEL_AudioCVT *cvt, uint16_t format)
{
    uint8_t *p = cvt->buf;
    const size_t bytes = ConvertedBytes(cvt);
    if (SampleBits(format) == 16) {
        // The sign lives in the most significant byte.
        const size_t first = (format & kFormatBigEndian) ? 0 : 1;
        const size_t n = bytes / 2;
        const size_t done = simd::XorPattern16(p, n * 2, first ? 0x8000 : 0x0080) / 2;
        for (size_t i = done; i < n; ++i)
            p[2 * i + first] ^= 0x80;
    } else {
        // A plan widens 8-bit data right after flipping its sign: both in one
        // pass over the data rather than two, the widening step then skipped.
        const int next = cvt->filter_index + 1;
        const QEL_AudioFilter widen = next < kFilterSlots ? cvt->filters[next] : nullptr;
        if (widen == QEL_Cvt8To16LSB || widen == QEL_Cvt8To16MSB) {
            const bool big = widen == QEL_Cvt8To16MSB;
            big ? Widen8To16<true>(cvt, 0x80) : Widen8To16<false>(cvt, 0x80);
            cvt->filter_index = next;
            RunNextFilter(cvt, Widened(format ^ kFormatSigned, big));
            return;
        }
        for (size_t i = simd::XorPattern16(p, bytes, 0x8080); i < bytes; ++i)
            p[i] ^= 0x80;
    }
    RunNextFilter(cvt, format ^ kFormatSigned);
}

void QEL_Cvt8To16LSB(QEL_AudioCVT *cvt, uint16_t format)
{
    Widen8To16<false>(cvt, 0);
    RunNextFilter(cvt, Widened(format, false));
}

void QEL_Cvt8To16MSB(QEL_AudioCVT *cvt, uint16_t format)
{
    Widen8To16<true>(cvt, 0);
    RunNextFilter(cvt, Widened(format, true));
}

void QEL_Cvt16To8(QEL_AudioCVT *cvt, uint16_t format)
{
    uint8_t *p = cvt->buf;
    const size_t n = ConvertedBytes(cvt) / 2;
    const size_t high = (format & kFormatBigEndian) ? 0 : 1;
    for (size_t i = 0; i < n; ++i)
        p[i] = p[2 * i + high];
    cvt->len_cvt = static_cast<int>(n);
    RunNextFilter(cvt, static_cast<uint16_t>((format & ~0x1010) | 0x0008));
}
