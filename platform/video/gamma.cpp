// Gamma: ramps built from gamma values and back, and the device's gamma table.
// This system's display driver has no gamma of its own, so a table takes
// effect through the palette of a palettised display (or an emulated one).
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/video/gamma.h"
#include "platform/video/video_core.h"
#include "qel_error.h"

namespace {

// Keeps one table of three 256-entry ramps (red, green, blue in that order) on the video device
// and converts between ramps and single gamma values. QEL_GetGammaRamp and QEL_SetGammaRamp copy
// channels out of and into the table, which GammaTable creates on first use; the setter then
// applies it through the palette or the device. QEL_SetGamma and QEL_ReadGamma build on these two
// and turn to the device's own gamma values only when the ramp call fails.
constexpr int kRamp = 256;

uint16_t *GammaTable(QEL_VideoDevice *device)
{
    if (!device->gamma) {
        auto *table = static_cast<uint16_t *>(std::malloc(sizeof(uint16_t) * 3 * kRamp));
        if (!table) {
            QEL_Error(QEL_ERR_NOMEM);
            return nullptr;
        }
        // Without a table from the device each channel starts as the identity ramp; 255 * 257 =
        // 65535, so the full range is reached exactly.
        if (!device->GetGammaTable || device->GetGammaTable(device, table) < 0) {
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < kRamp; ++i)
                    table[c * kRamp + i] = static_cast<uint16_t>(i * 257);
        }
        device->gamma = table;
    }
    return device->gamma;
}

} // namespace

void QEL_RampFromGamma(float gamma, uint16_t *ramp)
{
    if (gamma <= 0.0f) {
        std::memset(ramp, 0, sizeof(uint16_t) * kRamp);
        return;
    }
    if (gamma == 1.0f) {
        for (int i = 0; i < kRamp; ++i)
            ramp[i] = static_cast<uint16_t>(i * 257);
        return;
    }
    const double exponent = 1.0 / gamma;
    for (int i = 0; i < kRamp; ++i) {
        // For gamma 2.0 and i = 64: 0.25 ^ 0.5 = 0.5, times 65535 plus 0.5 for rounding gives
        // 32768.
        const double v = std::pow(i * 0.00390625, exponent) * 65535.0 + 0.5;
        ramp[i] = v >= 65535.0 ? 65535 : static_cast<uint16_t>(v);
    }
}

void QEL_GammaFromRamp(float *gamma, const uint16_t *ramp)
{
    *gamma = 1.0f;
    float sum = 0.0f;
    int count = 0;
    // Each usable entry yields an exponent, log(output) / log(input): 32768 at i = 64 gives 0.5.
    // The exponents are averaged and the mean is inverted, here to 2.0. Entry 0 and outputs of 0
    // are left out because their logarithm is not finite, and 65535 because its exponent would be
    // 0.
    for (int i = 1; i < kRamp; ++i) {
        if (ramp[i] != 0 && ramp[i] != 65535) {
            sum += static_cast<float>(std::log(ramp[i] / 65535.0) / std::log(i / 256.0));
            ++count;
        }
    }
    if (count && sum > 0.0f)
        *gamma = 1.0f / (sum / static_cast<float>(count));
}

int QEL_ReadGamma(float *red, float *green, float *blue)
{
    uint16_t ramps[3][kRamp];
    if (QEL_GetGammaRamp(ramps[0], ramps[1], ramps[2]) == 0) {
        QEL_GammaFromRamp(red, ramps[0]);
        QEL_GammaFromRamp(green, ramps[1]);
        QEL_GammaFromRamp(blue, ramps[2]);
        return 0;
    }
    QEL_VideoDevice *device = QEL_CurrentVideo;
    if (device && device->GetGammaValues) {
        // Drops the error left by the failed ramp call, as the device may still answer.
        QEL_ClearError();
        return device->GetGammaValues(device, red, green, blue);
    }
    return -1;
}

extern "C" QEL_EXPORT int QEL_GetGammaRamp(uint16_t *red, uint16_t *green, uint16_t *blue)
{
    QEL_VideoDevice *device = QEL_CurrentVideo;
    if (!device) {
        QEL_SetError("Video subsystem has not been initialized");
        return -1;
    }
    const uint16_t *table = GammaTable(device);
    if (!table)
        return -1;
    uint16_t *out[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c)
        if (out[c])
            std::memcpy(out[c], table + c * kRamp, sizeof(uint16_t) * kRamp);
    return 0;
}

extern "C" QEL_EXPORT int QEL_SetGammaRamp(const uint16_t *red, const uint16_t *green, const uint16_t *blue)
{
    QEL_VideoDevice *device = QEL_CurrentVideo;
    if (!device || !device->public_surface) {
        QEL_SetError("No video mode has been set");
        return -1;
    }
    uint16_t *table = GammaTable(device);
    if (!table)
        return -1;
    // Null channels keep their present ramp. The table is changed before it is applied, so
    // QEL_GetGammaRamp returns the new values even if this call then ends in -1.
    const uint16_t *in[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c)
        if (in[c])
            std::memcpy(table + c * kRamp, in[c], sizeof(uint16_t) * kRamp);

    QEL_Surface *pub = device->public_surface;
    if (pub->flags & QEL_SURFACE_HWPALETTE) {
        // The table applies to the colours on their way to the display.
        const QEL_Palette *pal = device->physical_palette ? device->physical_palette : pub->format->palette;
        // The colours themselves stay the same; setting them again for the physical palette is
        // what brings the new table into effect.
        if (pal)
            QEL_SetPalette(pub, QEL_PHYSPAL, pal->colors, 0, pal->ncolors);
        return 0;
    }
    if (device->SetGammaTable)
        return device->SetGammaTable(device, table);
    QEL_SetError("Gamma ramp manipulation not supported");
    return -1;
}

extern "C" QEL_EXPORT int QEL_SetGamma(float red, float green, float blue)
{
    uint16_t ramps[3][kRamp];
    QEL_RampFromGamma(red, ramps[0]);
    QEL_RampFromGamma(green, ramps[1]);
    QEL_RampFromGamma(blue, ramps[2]);
    const int result = QEL_SetGammaRamp(ramps[0], ramps[1], ramps[2]);
    QEL_VideoDevice *device = QEL_CurrentVideo;
    if (result < 0 && device && device->SetGammaValues) {
        QEL_ClearError();
        return device->SetGammaValues(device, red, green, blue);
    }
    return result;
}
