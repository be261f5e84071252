// libFuzzer target for the BMP reader: any input must load or be refused with
// an error, never read or write out of bounds.  A loaded surface is also saved
// again and blitted, which walks its format through the blit routes.
#include <cstdint>
#include <vector>

#include "qel_rwops.h"
#include "qel_video.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    QEL_Surface *s = QEL_LoadBMP_RW(QEL_RWFromConstMem(data, static_cast<int>(size)), 1);
    if (!s)
        return 0;
    if (static_cast<int64_t>(s->w) * s->h <= (1 << 16)) {
        std::vector<uint8_t> out(static_cast<size_t>(s->h) * (s->w * 3 + 4) + 2048);
        QEL_SaveBMP_RW(s, QEL_RWFromMem(out.data(), static_cast<int>(out.size())), 1);
        QEL_Surface *dst = QEL_CreateRGBSurface(0, s->w, s->h, 32, 0, 0, 0, 0);
        QEL_UpperBlit(s, nullptr, dst, nullptr);
        QEL_FreeSurface(dst);
    }
    QEL_FreeSurface(s);
    return 0;
}
