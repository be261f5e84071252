/*
 * audio_format.cpp - the small format helpers of the audio core: buffer sizes
 * of a spec, the text form of QEL_AUDIO_FORMAT, and the per-format preference
 * rows that drivers walk to find a format their output takes.
 *
 * Depends on audio_device.h.  The walk position is one process-wide state, as
 * drivers open on the application's thread one at a time.
 */
#include <cstdlib>
#include <cstring>

#include "platform/audio/audio_device.h"

void QEL_FillSpecSizes(QEL_AudioSpec *spec)
{
    spec->silence = spec->format == QEL_AUDIO_U8 ? 0x80 : 0x00;
    spec->size = static_cast<uint32_t>((spec->format & 0xFF) / 8) * spec->channels * spec->samples;
}

uint16_t QEL_AudioFormatFromText(const char *text)
{
    if (text == nullptr)
        return 0;
    uint16_t format;
    switch (text[0]) {
    case 'U':
        format = 0;
        break;
    case 'S':
        format = 0x8000;
        break;
    default:
        return 0;
    }
    switch (std::atoi(text + 1)) {
    case 8:
        return static_cast<uint16_t>(format | 8);
    case 16:
        format |= 16;
        break;
    default:
        return 0;
    }
    if (std::strcmp(text + 3, "MSB") == 0)
        format |= 0x1000;
    return format;
}

namespace {

constexpr int kChoices = 6;
constexpr uint16_t kPreferences[][kChoices] = {
    {QEL_AUDIO_U8, QEL_AUDIO_S8, QEL_AUDIO_S16LSB, QEL_AUDIO_S16MSB, QEL_AUDIO_U16LSB, QEL_AUDIO_U16MSB},
    {QEL_AUDIO_S8, QEL_AUDIO_U8, QEL_AUDIO_S16LSB, QEL_AUDIO_S16MSB, QEL_AUDIO_U16LSB, QEL_AUDIO_U16MSB},
    {QEL_AUDIO_S16LSB, QEL_AUDIO_S16MSB, QEL_AUDIO_U16LSB, QEL_AUDIO_U16MSB, QEL_AUDIO_U8, QEL_AUDIO_S8},
    {QEL_AUDIO_S16MSB, QEL_AUDIO_S16LSB, QEL_AUDIO_U16MSB, QEL_AUDIO_U16LSB, QEL_AUDIO_U8, QEL_AUDIO_S8},
    {QEL_AUDIO_U16LSB, QEL_AUDIO_U16MSB, QEL_AUDIO_S16LSB, QEL_AUDIO_S16MSB, QEL_AUDIO_U8, QEL_AUDIO_S8},
    {QEL_AUDIO_U16MSB, QEL_AUDIO_U16LSB, QEL_AUDIO_S16MSB, QEL_AUDIO_S16LSB, QEL_AUDIO_U8, QEL_AUDIO_S8},
};

const uint16_t *search_row = nullptr;
int search_column = 0;

} // namespace

uint16_t QEL_BeginFormatSearch(uint16_t format)
{
    search_row = nullptr;
    search_column = 0;
    for (const auto &row : kPreferences) {
        if (row[0] == format) {
            search_row = row;
            break;
        }
    }
    return QEL_NextFormatChoice();
}

uint16_t QEL_NextFormatChoice(void)
{
    if (search_row == nullptr || search_column >= kChoices)
        return 0;
    return search_row[search_column++];
}
