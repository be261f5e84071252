// gamma.h - converting between gamma values and 256-entry ramps, and reading
// the display's gamma back as values.
#ifndef QEL_VIDEO_GAMMA_H
#define QEL_VIDEO_GAMMA_H

#include <cstdint>

// ramp[i] = (i / 256) ^ (1 / gamma) scaled to 0..65535; identity for 1.0,
// all 0 for a gamma not above 0.
void QEL_RampFromGamma(float gamma, uint16_t *ramp);
// The mean gamma a ramp follows (1.0 when it tells nothing).
void QEL_GammaFromRamp(float *gamma, const uint16_t *ramp);
int QEL_ReadGamma(float *red, float *green, float *blue);

#endif
