/*
 * cvt_filters.h - the filters of the library's converter.  Each works in place
 * on the first len_cvt bytes of cvt->buf, handles only whole samples (or whole
 * frames), sets len_cvt to the new length and updates the running format.
 *
 * The rate filters need the frame size, which the record does not carry; the
 * channel count is therefore part of the filter chosen: RateFilterFor returns
 * the instance made for that many channels (1 to 255).
 */
#ifndef VANTU_CORE_CVT_FILTERS_H
#define VANTU_CORE_CVT_FILTERS_H

#include <cstdint>

#include "vantu.h"

void Vantu_CvtSwapBytes(Vantu_AudioCVT *cvt, uint16_t *format);
void Vantu_CvtToggleSign(Vantu_AudioCVT *cvt, uint16_t *format);
void Vantu_Cvt16To8(Vantu_AudioCVT *cvt, uint16_t *format);
void Vantu_Cvt8To16LSB(Vantu_AudioCVT *cvt, uint16_t *format);
void Vantu_Cvt8To16MSB(Vantu_AudioCVT *cvt, uint16_t *format);
void Vantu_CvtMonoToStereo(Vantu_AudioCVT *cvt, uint16_t *format);
void Vantu_CvtStereoToMono(Vantu_AudioCVT *cvt, uint16_t *format);

namespace vantu {

enum class RateFilter { double_rate, halve_rate, arbitrary };

// The rate filter of the given kind for data with `channels` channels (1-255).
Vantu_AudioFilter RateFilterFor(RateFilter kind, unsigned channels);

} // namespace vantu

#endif
