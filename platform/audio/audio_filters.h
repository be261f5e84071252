/*
 * audio_filters.h - the filters that a QEL_AudioCVT plan chains: each
 * converts cvt->buf[0 .. len_cvt) in place, updates len_cvt and calls the
 * next filter of the plan with the format its output is in.
 *
 * Depends on qel_audio.h only.  The plan itself is made by QEL_BuildAudioCVT
 * (audio_cvt.cpp).
 */
#ifndef QEL_AUDIO_AUDIO_FILTERS_H
#define QEL_AUDIO_AUDIO_FILTERS_H

#include <cstdint>

#include "qel_audio.h"

// Sample layout.
void QEL_CvtSwapBytes(QEL_AudioCVT *cvt, uint16_t format);
void QEL_CvtFlipSign(QEL_AudioCVT *cvt, uint16_t format);
void QEL_Cvt8To16LSB(QEL_AudioCVT *cvt, uint16_t format);
void QEL_Cvt8To16MSB(QEL_AudioCVT *cvt, uint16_t format);
void QEL_Cvt16To8(QEL_AudioCVT *cvt, uint16_t format);

// Channels.
void QEL_CvtDuplicateSamples(QEL_AudioCVT *cvt, uint16_t format);
void QEL_CvtStereoToMono(QEL_AudioCVT *cvt, uint16_t format);
void QEL_CvtSixToStereo(QEL_AudioCVT *cvt, uint16_t format);
void QEL_CvtSixToFour(QEL_AudioCVT *cvt, uint16_t format);
void QEL_CvtKeepTwoOfFour(QEL_AudioCVT *cvt, uint16_t format);
void QEL_CvtStereoToSix(QEL_AudioCVT *cvt, uint16_t format);
void QEL_CvtStereoToFour(QEL_AudioCVT *cvt, uint16_t format);

// Rate, by powers of two, for frames of 1, 2, 4 or 6 samples.
void QEL_CvtDoubleRate1(QEL_AudioCVT *cvt, uint16_t format);
void QEL_CvtDoubleRate2(QEL_AudioCVT *cvt, uint16_t format);
void QEL_CvtDoubleRate4(QEL_AudioCVT *cvt, uint16_t format);
void QEL_CvtDoubleRate6(QEL_AudioCVT *cvt, uint16_t format);
void QEL_CvtHalveRate1(QEL_AudioCVT *cvt, uint16_t format);
void QEL_CvtHalveRate2(QEL_AudioCVT *cvt, uint16_t format);
void QEL_CvtHalveRate4(QEL_AudioCVT *cvt, uint16_t format);
void QEL_CvtHalveRate6(QEL_AudioCVT *cvt, uint16_t format);
// Any ratio by cvt->rate_incr, sample by sample (frames are not kept together).
void QEL_CvtAnyRate(QEL_AudioCVT *cvt, uint16_t format);

namespace qel::audio {

inline constexpr int kFilterSlots = 10;

// Hands the converted data on to the next filter of the plan, if any.
inline void RunNextFilter(QEL_AudioCVT *cvt, uint16_t format)
{
    if (++cvt->filter_index < kFilterSlots && cvt->filters[cvt->filter_index])
        cvt->filters[cvt->filter_index](cvt, format);
}

} // namespace qel::audio

#endif
