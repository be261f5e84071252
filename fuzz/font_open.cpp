// libFuzzer target for fonts read through a stream: any bytes must open or be
// refused with an error, and whatever opens must measure and render a text in
// each quality without reading or writing out of bounds.  The first input byte
// picks the size and the style; seeds: tests/data/font.
#include <cstdint>

#include "krt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1 << 21))
        return 0;
    static const bool started = KRT_Init() == 0;
    if (!started)
        return 0;
    const int point_size = 4 + data[0] % 28;
    KRT_Font *font = KRT_OpenFontRW(QEL_RWFromConstMem(data + 1, static_cast<int>(size - 1)), 1, point_size);
    if (!font)
        return 0;
    KRT_SetFontStyle(font, data[0] >> 4);
    KRT_SetFontOutline(font, (data[0] >> 6) & 1);
    const QEL_Color fg{200, 100, 50, 0};
    const QEL_Color bg{0, 0, 0, 0};
    int w = 0;
    int h = 0;
    if (KRT_SizeUTF8(font, "Ag\xC3\xA9\xE2\x82\xAC", &w, &h) == 0 && w < 4096 && h < 4096) {
        QEL_FreeSurface(KRT_RenderUTF8_Solid(font, "Ag\xC3\xA9\xE2\x82\xAC", fg));
        QEL_FreeSurface(KRT_RenderUTF8_Shaded(font, "Ag\xC3\xA9\xE2\x82\xAC", fg, bg));
        QEL_FreeSurface(KRT_RenderUTF8_Blended(font, "Ag\xC3\xA9\xE2\x82\xAC", fg));
        QEL_FreeSurface(KRT_RenderGlyph_Solid(font, 'g', fg));
    }
    KRT_CloseFont(font);
    return 0;
}
